#include "reach.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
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

bool trusted(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// Whether the group of a group-writable item holds nobody but this user: their own group,
// listing no other member.
bool group_is_ours(gid_t gid) {
    if (gid != ::getegid()) return false;
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || !found) return true;
    const std::string me = user_name(::geteuid());
    for (char** member = found->gr_mem; member && *member; ++member) {
        if (me != *member) return false;
    }
    return true;
}

bool others_may_write(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return false;  // a link's own bits mean nothing
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) != 0 && !group_is_ours(st.st_gid);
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

}  // namespace

std::optional<std::string> others_reach_item(const struct stat& st, const std::string& path, const char* what) {
    if (!trusted(st.st_uid))
        return "the " + std::string(what) + " " + quote_path(path) + " belongs to another user (" +
               user_name(st.st_uid) + ")";
    if (others_may_write(st)) return "others may change the " + std::string(what) + " " + quote_path(path);
    return std::nullopt;
}

std::optional<std::string> others_reach(const std::string& path, int& look, std::string& looked_at) {
    look = 0;
    looked_at.clear();
    // Nothing is judged from a look that failed: the caller stops with where and why.
    const auto failed = [&look, &looked_at](const std::string& at) -> std::optional<std::string> {
        look = errno;
        looked_at = at;
        return std::nullopt;
    };
    std::string start = path;
    if (start.empty() || start.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return failed(".");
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
    struct stat st {};
    if (::lstat("/", &st) != 0) return failed("/");
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            at = parent_text(at);
            if (::lstat(at.c_str(), &st) != 0) return failed(at);
            continue;
        }
        // `at` holds the next name: whoever may change it decides where the path leads.
        if (!trusted(st.st_uid))
            return "the folder " + quote_path(at) + " belongs to another user (" + user_name(st.st_uid) + ")";
        const std::string next = join(at, name);
        struct stat nst {};
        const bool there = ::lstat(next.c_str(), &nst) == 0;
        if (!there && errno != ENOENT) return failed(next);
        if (others_may_write(st)) {
            if (!(st.st_mode & S_ISVTX)) return "others may change the folder " + quote_path(at);
            if (!there)
                return "others may make names in the folder " + quote_path(at) + ", where " + quote_path(next) +
                       " is still to be made";
            if (!trusted(nst.st_uid))
                return "the " + std::string(kind_of(nst)) + " " + quote_path(next) + " belongs to another user (" +
                       user_name(nst.st_uid) + ")";
        }
        // The rest is made by this user, inside a folder nobody else may change.
        if (!there) return std::nullopt;
        if (S_ISLNK(nst.st_mode)) {
            if (!trusted(nst.st_uid))
                return "the link " + quote_path(next) + " belongs to another user (" + user_name(nst.st_uid) + ")";
            if (++links > 40) return std::nullopt;
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0) return failed(next);
            target.resize(static_cast<std::size_t>(n));
            push_front(target);
            if (!target.empty() && target.front() == '/') {
                at = "/";
                if (::lstat("/", &st) != 0) return failed("/");
            }
            continue;
        }
        if (!S_ISDIR(nst.st_mode)) {
            // A file ends the path; anything after it is not found.
            for (const std::string& more : rest) {
                if (!more.empty() && more != ".") return std::nullopt;
            }
            return others_reach_item(nst, next, "file");
        }
        at = next;
        st = nst;
    }
    return others_reach_item(st, at, "folder");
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
