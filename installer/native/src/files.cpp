/*
 * Implements the file steps shared by the install engine and its journal: looks that tell a
 * missing path from a failed look, bounded reads of regular files, folder creation with parents,
 * and the temporary ".installing-" names. part_prefix and part_name build those names,
 * is_part_name and is_part_name_of recognise them, and leftovers finds them again in a folder.
 * put_at, which swap_out uses to undo a swap, exchanges two names where the file system can and
 * falls back to plain renames otherwise. Failures come back as errno values, with 0 for success.
 */
#include "files.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

#include "fault.hpp"
#include "installer/paths.hpp"
#include "installer/text.hpp"

namespace installer::detail {
namespace fs = std::filesystem;

const dirent* next_entry(DIR* dir, int& err) {
    // readdir returns null both at the end and on failure; only an errno set during the call tells
    // them apart.
    errno = 0;
    const dirent* e = ::readdir(dir);
    err = e ? 0 : errno;
    return e;
}

int look(int dir, const std::string& path, struct stat& st, bool& there) {
    there = ::fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // ENOENT or ENOTDIR mean the path, or a folder on it, is missing: a look that worked, with
    // `there` false.
    if (there || errno == ENOENT || errno == ENOTDIR) return 0;
    return errno;
}

bool is_dir(const std::string& p) {
    if (has_nul(p)) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int folder_entry(const std::string& path, bool& folder) {
    struct stat st {};
    folder = false;
    // A missing entry is no folder and no failure.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    folder = S_ISDIR(st.st_mode);
    return 0;
}

// Everything the installer reads is read on the window's thread: a pipe or a device is never
// opened, and the open does not wait should one be put in its place.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes, int& err) {
    // Checked first: c_str would end the name at the NUL and act on the part before it.
    if (has_nul(path)) {
        err = kNulInName;
        return std::nullopt;
    }
    const auto refuse = [&err, max_bytes](const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            // Example: with max_bytes 10, a 10-byte file passes and an 11-byte one gives EFBIG.
            if (static_cast<std::uintmax_t>(st.st_size) <= max_bytes) return false;
            err = EFBIG;
        } else {
            err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        }
        return true;
    };
    struct stat st {};
    // stat follows links, so a link to a pipe or device is refused here, before open could block
    // on it.
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return std::nullopt;
    }
    if (refuse(st)) return std::nullopt;
    // O_NONBLOCK keeps the open from waiting should a pipe be put in place after the stat.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        err = errno;
        return std::nullopt;
    }
    // The second check judges what was actually opened, not what the path named before.
    if (::fstat(fd.get(), &st) != 0) {
        err = errno;
        return std::nullopt;
    }
    if (refuse(st)) return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            err = EFBIG;
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

int create_dir_all(const fs::path& p, mode_t mode) {
    // An empty path is done; it also ends the climb through the parents.
    if (p.empty()) return 0;
    if (has_nul(p.native())) return kNulInName;
    if (::mkdir(p.c_str(), mode) == 0) return 0;
    int err = errno;
    // Any other error, such as EEXIST, counts as done only where a folder stands, so a file in the
    // way still fails.
    if (err != ENOENT) return is_dir(p) ? 0 : err;
    const auto parent = parent_of(p);
    if (!parent) return err;
    if (const int e = create_dir_all(*parent, mode)) return e;
    // Another process may have made it meanwhile, which is_dir accepts.
    if (::mkdir(p.c_str(), mode) == 0) return 0;
    err = errno;
    return is_dir(p) ? 0 : err;
}

std::optional<std::string> real_path(const std::string& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r) return std::nullopt;
    std::string out(r);
    std::free(r);
    return out;
}

std::string join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    // Example: "a" and "a/" both join with "b" as "a/b".
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// A long name is cut so that the temporary one still fits in a folder entry.
std::string part_prefix(std::string_view name) {
    // Example: 255 - 1 - 12 - 6 leaves 236 bytes of the name, so the temporary name never exceeds
    // 255.
    const std::size_t room = kNameMax - 1 - kPartMarker.size() - kPartRandom;
    std::string out(1, '.');
    out.append(name.substr(0, room));
    out.append(kPartMarker);
    return out;
}

bool is_part_name(std::string_view name) {
    const std::size_t tail = kPartMarker.size() + kPartRandom;
    if (name.size() < 2 + tail || name.front() != '.') return false;
    if (name.substr(name.size() - tail, kPartMarker.size()) != kPartMarker) return false;
    for (const char c : name.substr(name.size() - kPartRandom)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool is_part_name_of(std::string_view temp, std::string_view name) {
    const std::string prefix = part_prefix(name);
    // The length check refuses a temporary name of a longer name that starts with this prefix,
    // such as one made for "a.installing-b" when asked about "a".
    return is_part_name(temp) && temp.size() == prefix.size() + kPartRandom && temp.substr(0, prefix.size()) == prefix;
}

std::string part_name(std::string_view name) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string out = part_prefix(name);
    // sizeof counts the string's final NUL, which is left out: 62 characters.
    for (std::size_t i = 0; i < kPartRandom; ++i) out += kChars[random() % (sizeof kChars - 1)];
    return out;
}

int remove_entry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) {
        std::error_code error;
        // A folder goes whole; remove_all removes links inside it without following them.
        fs::remove_all(path, error);
        return error ? error.value() : 0;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

std::vector<std::string> leftovers(const std::string& folder, std::optional<std::string_view> name, int& err) {
    std::vector<std::string> found;
    err = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        // A folder that is not there holds no temporary names.
        err = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return found;
    }
    while (const dirent* e = next_entry(dir, err)) {
        const std::string_view n = e->d_name;
        if (name ? !is_part_name_of(n, *name) : !is_part_name(n)) continue;
        // A listing that fails midway returns what was found so far, with `err` set by next_entry.
        found.push_back(join(folder, n));
    }
    ::closedir(dir);
    return found;
}

int sync_folder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    return ::fsync(dir.get()) == 0 ? 0 : errno;
}

bool holds(const std::string& path, dev_t dev, ino_t ino) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

int put_at(const std::string& from, const std::string& to, std::string& away, const std::string& folder,
           const std::string& name, const std::string& step) {
    if (const int e = injected_fault(step, to)) return e;
    // The exchange leaves what stood at `to` under `from`, so that name becomes `away`.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        away = from;
        return 0;
    }
    // Which of the two ways is taken is decided from looks that worked, never from a failed one.
    bool from_folder = false, to_folder = false;
    if (const int e = folder_entry(from, from_folder)) return e;
    if (const int e = folder_entry(to, to_folder)) return e;
    // Nothing at `to`, or no folder on either side: one rename replaces it, and what stood there
    // is gone.
    if (!exists(to) || (!from_folder && !to_folder)) {
        away.clear();
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    // A given `away` is kept unless something already stands there; up to 100 names are tried.
    for (int attempt = 0; attempt < 100 && (away.empty() || exists(away)); ++attempt)
        away = join(folder, part_name(name));
    // A folder is involved, which one rename cannot replace, so what stands at `to` moves aside
    // first.
    if (::rename(to.c_str(), away.c_str()) != 0) return errno;
    if (const int e = injected_fault("aside", to)) return e;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace installer::detail
