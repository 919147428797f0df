#pragma once
// What the install engine and its journal both do with files: descriptors, whole reads, the
// temporary names of an install, and the renames that put a name in place.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace installer::detail {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The next entry of a listing, or none at its end; `err` tells a listing that failed (a flaky
// disk, a share gone away) from one that ended.
const dirent* next_entry(DIR* dir, int& err);

// Looks at `path` (`dir`-relative, links not followed): 0 with `there` telling whether anything
// stands there (nothing where the path, or a folder on it, is missing), or the errno of a look
// that failed, from which nothing may be decided.
int look(int dir, const std::string& path, struct stat& st, bool& there);
inline int look(const std::string& path, struct stat& st, bool& there) { return look(AT_FDCWD, path, st, there); }

bool is_dir(const std::string& p);
bool exists(const std::string& path);  // anything, links not followed
// Whether `path` is a folder, links not followed: 0, or the errno of a look that failed; a
// missing entry is no folder.
int folder_entry(const std::string& path, bool& folder);

// The whole of a regular file of at most `max_bytes`, or the errno of the failure; never waits
// on the open, and never opens a pipe or a device.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes, int& err);

// Creates a folder and its missing parents with `mode`; 0 or the errno of the failure.
int create_dir_all(const std::filesystem::path& p, mode_t mode = 0777);

std::optional<std::string> real_path(const std::string& p);

// `name` inside `folder`, with one separator between them.
std::string join(const std::string& folder, std::string_view name);

// The temporary names of an install: "." + name + ".installing-" + six letters or digits.
inline constexpr std::string_view kPartMarker = ".installing-";
inline constexpr std::size_t kPartRandom = 6;
inline constexpr std::size_t kNameMax = 255;
std::string part_prefix(std::string_view name);
bool is_part_name(std::string_view name);
// Whether `temp` is a temporary name that an install makes for `name`.
bool is_part_name_of(std::string_view temp, std::string_view name);
std::string part_name(std::string_view name);

// Removes whatever stands at `path` without following a link: a file, a link or a whole folder.
// 0 or the errno of the failure (nothing there counts as done).
int remove_entry(const std::string& path);

// The temporary names in `folder`: all of them, or only those made for `name`. A folder that is
// not there holds none; one that cannot be listed sets `err`.
std::vector<std::string> leftovers(const std::string& folder, std::optional<std::string_view> name, int& err);

int sync_folder(const std::string& folder);

// Whether `path` holds the item of that identity, links not followed.
bool holds(const std::string& path, dev_t dev, ino_t ino);

// Puts `from` at `to`; whatever stood at `to` is left under a temporary name beside it (in
// `away`, which is given or chosen) or is gone, where one rename replaces it. A file or link
// takes the place of another in one rename; only a folder on either side needs a rename out of
// the way first. `step` is what the tests' hook is asked. 0 or an errno.
int put_at(const std::string& from, const std::string& to, std::string& away, const std::string& folder,
           const std::string& name, const std::string& step);

}  // namespace installer::detail
