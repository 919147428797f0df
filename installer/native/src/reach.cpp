#include "reach.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "files.hpp"
#include "installer/text.hpp"

namespace installer::detail {

namespace {

std::string user_name(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) return found->pw_name;
    return "user " + std::to_string(uid);
}

std::string group_name(gid_t gid) {
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found && found->gr_name) return found->gr_name;
    return std::to_string(gid);
}

bool trusted(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// Whether a group holds nobody but this user (and root): this user's own group, listing no other
// member, and no other user's primary group. A group that cannot be looked up, or whose users
// cannot be listed, may hold anyone.
bool group_is_ours(gid_t gid) {
    if (gid != ::getegid()) return false;
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || !found) return false;
    const uid_t me = ::geteuid();
    const std::string my_name = user_name(me);
    for (char** member = found->gr_mem; member && *member; ++member) {
        if (my_name != *member && std::strcmp(*member, "root") != 0) return false;
    }
    // The users whose primary group it is are in it without being listed. The database is walked
    // through one stream for the whole process: one walk at a time.
    static std::mutex walking;
    const std::lock_guard lock(walking);
    std::vector<char> pbuf(16384);
    passwd pw{};
    passwd* user = nullptr;
    bool ours = true;
    ::setpwent();
    for (;;) {
        const int e = ::getpwent_r(&pw, pbuf.data(), pbuf.size(), &user);
        if (e == ERANGE && pbuf.size() < (std::size_t{1} << 20)) {
            pbuf.resize(pbuf.size() * 2);
            continue;
        }
        if (e == ENOENT) break;  // the end of the list
        if (e != 0 || !user) {
            ours = false;
            break;
        }
        if (user->pw_gid == gid && !trusted(user->pw_uid)) {
            ours = false;
            break;
        }
    }
    ::endpwent();
    return ours;
}

// The access lists of the kernel, as it keeps them in an item's extended attributes: a version,
// then entries of a tag, permission bits and a user or group id, all little-endian.
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};
constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;

// The entries of the access list `name` of the item (open as `fd`, else at `path`, links not
// followed); none where it has no such list or its file system keeps none. 0 or an errno.
int read_acl(int fd, const std::string& path, const char* name, std::vector<AclEntry>& entries) {
    entries.clear();
    std::vector<unsigned char> buf(4 + 8 * 32);
    ssize_t n = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        n = fd >= 0 ? ::fgetxattr(fd, name, buf.data(), buf.size())
                    : ::lgetxattr(path.c_str(), name, buf.data(), buf.size());
        if (n >= 0 || errno != ERANGE) break;
        const ssize_t want = fd >= 0 ? ::fgetxattr(fd, name, nullptr, 0) : ::lgetxattr(path.c_str(), name, nullptr, 0);
        if (want < 0) break;
        buf.resize(static_cast<std::size_t>(want) + 64);
    }
    if (n < 0) return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    const auto u16 = [&buf](std::size_t at) { return static_cast<std::uint16_t>(buf[at] | (buf[at + 1] << 8)); };
    const auto u32 = [&buf](std::size_t at) {
        return static_cast<std::uint32_t>(buf[at]) | static_cast<std::uint32_t>(buf[at + 1]) << 8 |
               static_cast<std::uint32_t>(buf[at + 2]) << 16 | static_cast<std::uint32_t>(buf[at + 3]) << 24;
    };
    const auto size = static_cast<std::size_t>(n);
    if (size < 4 || (size - 4) % 8 != 0 || u32(0) != 2) return EINVAL;
    for (std::size_t at = 4; at < size; at += 8) entries.push_back(AclEntry{u16(at), u16(at + 2), u32(at + 4)});
    return 0;
}

// Who else may write in or to the item: none, or their name ("others", "the user ...", "the
// group ..."); `err` is set where the access list could not be read.
std::optional<std::string> other_writer(const struct stat& st, const std::vector<AclEntry>& acl) {
    if (st.st_mode & S_IWOTH) return "others";
    // With an access list the group bits are its mask, which bounds every named entry and the
    // owning group: without the write bit there, only the owner and others may write.
    if (!(st.st_mode & S_IWGRP)) return std::nullopt;
    const auto group_writer = [](gid_t gid) -> std::optional<std::string> {
        if (group_is_ours(gid)) return std::nullopt;
        return "the group " + group_name(gid);
    };
    if (acl.empty()) return group_writer(st.st_gid);
    for (const AclEntry& e : acl) {
        if (!(e.perm & kAclWrite)) continue;
        if (e.tag == kAclUser && !trusted(e.id)) return "the user " + user_name(e.id);
        if (e.tag == kAclGroupObj) {
            if (auto who = group_writer(st.st_gid)) return who;
        }
        if (e.tag == kAclGroup) {
            if (auto who = group_writer(e.id)) return who;
        }
    }
    return std::nullopt;
}

// Who else could write to what is made inside the folder, by its default access list.
std::optional<std::string> default_writer(const struct stat& st, const std::vector<AclEntry>& acl) {
    bool masked = false;
    for (const AclEntry& e : acl) masked = masked || (e.tag == kAclMask && !(e.perm & kAclWrite));
    for (const AclEntry& e : acl) {
        if (!(e.perm & kAclWrite) || e.tag == kAclUserObj || e.tag == kAclMask) continue;
        if (e.tag == kAclUser || e.tag == kAclGroup || e.tag == kAclGroupObj) {
            if (masked) continue;
        }
        if (e.tag == kAclUser) {
            if (!trusted(e.id)) return "the user " + user_name(e.id);
        } else if (e.tag == kAclGroup || e.tag == kAclGroupObj) {
            // What is made takes the folder's group where it passes it on, else this user's.
            const gid_t gid = e.tag == kAclGroup ? e.id : (st.st_mode & S_ISGID) ? st.st_gid : ::getegid();
            if (!group_is_ours(gid)) return "the group " + group_name(gid);
        } else {
            return "others";
        }
    }
    return std::nullopt;
}

const char* kind_of(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISLNK(st.st_mode)) return "link";
    return "file";
}

std::string parent_text(const std::string& at) {
    const std::size_t slash = at.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
}

std::string cannot_look(const std::string& path, int e) {
    return quote_path(path) + " could not be looked at (" + os_error_text(e) + ")";
}

// Who else may write the item, its access list read; or why that cannot be told.
std::optional<std::string> writer_of(const struct stat& st, const std::string& path, int fd, bool& failed) {
    failed = false;
    if (S_ISLNK(st.st_mode)) return std::nullopt;  // a link's own bits mean nothing
    std::vector<AclEntry> acl;
    // Without the group's write bit no entry of the list can grant writing: it is read only then.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == S_IWGRP) {
        if (const int e = read_acl(fd, path, "system.posix_acl_access", acl)) {
            failed = true;
            return "the access list of " + cannot_look(path, e);
        }
    }
    return other_writer(st, acl);
}

std::optional<std::string> changed_by(const std::string& who, const char* what, const std::string& path) {
    return (who == "others" ? std::string("others") : who) + " may change the " + what + " " + quote_path(path);
}

// Why another user could change what is made inside the folder, by its default access list.
std::optional<std::string> made_in_reach(const struct stat& st, const std::string& path, int fd) {
    std::vector<AclEntry> acl;
    if (const int e = read_acl(fd, path, "system.posix_acl_default", acl))
        return "the default access list of " + cannot_look(path, e);
    if (auto who = default_writer(st, acl))
        return *who + " may change what is made in the folder " + quote_path(path) +
               ", as its default access list "
               "allows";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> others_reach_item(const struct stat& st, const std::string& path, const char* what, int fd,
                                             bool made_in) {
    if (!trusted(st.st_uid))
        return "the " + std::string(what) + " " + quote_path(path) + " belongs to another user (" +
               user_name(st.st_uid) + ")";
    bool failed = false;
    if (auto who = writer_of(st, path, fd, failed)) return failed ? who : changed_by(*who, what, path);
    if (made_in && S_ISDIR(st.st_mode)) return made_in_reach(st, path, fd);
    return std::nullopt;
}

std::optional<std::string> others_reach(const std::string& path, int& look, std::string& looked_at,
                                        std::string* resolved, bool made_in) {
    look = 0;
    looked_at.clear();
    // Nothing is judged from a look that failed: the caller stops with where and why.
    const auto cannot = [&look, &looked_at](const std::string& at, int e) -> std::optional<std::string> {
        look = e;
        looked_at = at;
        return std::nullopt;
    };
    std::string start = path;
    if (start.empty() || start.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return cannot(".", errno);
        start = join(cwd, start);
    }
    std::deque<std::string> rest;
    const auto push_front = [&rest](const std::string& text) {
        std::vector<std::string> parts;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t slash = std::min(text.find('/', at), text.size());
            parts.push_back(text.substr(at, slash - at));
            at = slash + 1;
        }
        rest.insert(rest.begin(), parts.begin(), parts.end());
    };
    push_front(start);
    std::string at = "/";
    // The names still to be made below `at`, as the install will make them: folders of its own,
    // so that a ".." among them steps back through them as written.
    std::vector<std::string> to_make;
    const auto place = [&at, &to_make, &rest](bool with_rest) {
        std::string out = at;
        for (const std::string& name : to_make) out = join(out, name);
        if (with_rest) {
            for (const std::string& name : rest) {
                if (!name.empty() && name != ".") out = join(out, name);
            }
        }
        return out;
    };
    const auto give = [&](bool with_rest) {
        if (resolved) *resolved = place(with_rest);
    };
    struct stat st {};
    if (::lstat("/", &st) != 0) return cannot("/", errno);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".") continue;
        if (!to_make.empty()) {
            if (name == "..") {
                to_make.pop_back();
            } else {
                to_make.push_back(name);
            }
            continue;
        }
        if (name == "..") {
            // Every folder above `at` was judged on the way down to it.
            at = parent_text(at);
            if (::lstat(at.c_str(), &st) != 0) return cannot(at, errno);
            continue;
        }
        // `at` holds the next name: whoever may change it decides where the path leads.
        if (!trusted(st.st_uid))
            return "the folder " + quote_path(at) + " belongs to another user (" + user_name(st.st_uid) + ")";
        const std::string next = join(at, name);
        struct stat nst {};
        const bool there = ::lstat(next.c_str(), &nst) == 0;
        if (!there && errno != ENOENT) return cannot(next, errno);
        bool failed = false;
        if (auto who = writer_of(st, at, -1, failed)) {
            if (failed) return who;
            if (!(st.st_mode & S_ISVTX)) return changed_by(*who, "folder", at);
            if (!there)
                return *who + " may make names in the folder " + quote_path(at) + ", where " + quote_path(next) +
                       " is still to be made";
            if (!trusted(nst.st_uid))
                return "the " + std::string(kind_of(nst)) + " " + quote_path(next) + " belongs to another user (" +
                       user_name(nst.st_uid) + ")";
        }
        // The rest is made by this user, inside a folder nobody else may change.
        if (!there) {
            to_make.push_back(name);
            continue;
        }
        if (S_ISLNK(nst.st_mode)) {
            if (!trusted(nst.st_uid))
                return "the link " + quote_path(next) + " belongs to another user (" + user_name(nst.st_uid) + ")";
            if (++links > 40) return cannot(path, ELOOP);
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0) return cannot(next, errno);
            target.resize(static_cast<std::size_t>(n));
            push_front(target);
            if (!target.empty() && target.front() == '/') {
                at = "/";
                if (::lstat("/", &st) != 0) return cannot("/", errno);
            }
            continue;
        }
        if (!S_ISDIR(nst.st_mode)) {
            // A file ends the path; anything after it is not found, and the install fails there.
            at = next;
            give(true);
            for (const std::string& more : rest) {
                if (!more.empty() && more != ".") return std::nullopt;
            }
            return others_reach_item(nst, next, "file");
        }
        at = next;
        st = nst;
    }
    give(false);
    // The folder the install makes its things in: the path's own, or the deepest one there is.
    if (!to_make.empty()) return made_in ? made_in_reach(st, at, -1) : std::nullopt;
    return others_reach_item(st, at, "folder", -1, made_in);
}

bool no_links_on(const std::string& path, int& look, std::string& looked_at) {
    look = 0;
    looked_at.clear();
    if (path.empty() || path.front() != '/') return false;
    for (std::size_t at = 1; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string upto = path.substr(0, slash);
        struct stat st {};
        if (::lstat(upto.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            look = errno;
            looked_at = upto.empty() ? "/" : upto;
            return false;
        }
        if (S_ISLNK(st.st_mode)) return false;
        at = slash + 1;
    }
    return true;
}

}  // namespace installer::detail
