#include "installer/install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "installer/json.hpp"
#include "installer/text.hpp"

namespace installer {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoManifest = "Manifest not loaded";
constexpr const char* kNoBase = "Base path not loaded";

bool reachable(const std::string& p) {
    if (has_nul(p)) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool is_dir(const std::string& p) {
    if (has_nul(p)) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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

// The whole of a regular file of at most `max_bytes`, or the errno of the failure. Everything the
// installer reads is read on the window's thread: a pipe or a device is never opened, and the
// open does not wait should one be put in its place.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes, int& err) {
    if (has_nul(path)) {
        err = kNulInName;
        return std::nullopt;
    }
    const auto refuse = [&err, max_bytes](const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            if (static_cast<std::uintmax_t>(st.st_size) <= max_bytes) return false;
            err = EFBIG;
        } else {
            err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        }
        return true;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return std::nullopt;
    }
    if (refuse(st)) return std::nullopt;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        err = errno;
        return std::nullopt;
    }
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

// Creates a folder and its missing parents; 0 or the errno of the failure.
int create_dir_all(const fs::path& p) {
    if (p.empty()) return 0;
    if (has_nul(p.native())) return kNulInName;
    if (::mkdir(p.c_str(), 0777) == 0) return 0;
    int err = errno;
    if (err != ENOENT) return is_dir(p) ? 0 : err;
    const auto parent = parent_of(p);
    if (!parent) return err;
    if (const int e = create_dir_all(*parent)) return e;
    if (::mkdir(p.c_str(), 0777) == 0) return 0;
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

// ---- writing one file, link or folder -------------------------------------------------------
//
// Nothing is ever written under a target's final name: a file is written beside it under a
// temporary name and renamed over it once complete, so that a failed or killed copy leaves the
// previous file as it was. A killed run leaves its temporary file behind; the name tells the
// next install of the same entry to remove it. (Into a folder the install has just made, a
// file is written without any name and linked in once complete.)

constexpr std::string_view kPartMarker = ".installing-";
constexpr std::size_t kPartRandom = 6;
constexpr std::size_t kNameMax = 255;

// "." + name + ".installing-": what every temporary name for `name` starts with. A long name is
// cut so that the temporary one still fits in a folder entry.
std::string part_prefix(std::string_view name) {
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

// A fresh temporary name for `name`; the caller creates it exclusively and retries on EEXIST.
std::string part_name(std::string_view name) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string out = part_prefix(name);
    for (std::size_t i = 0; i < kPartRandom; ++i) out += kChars[random() % (sizeof kChars - 1)];
    return out;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the temporary files and links that a killed install left in `folder`: all of them, or
// only those made for `name`.
void remove_leftovers(const std::string& folder, std::optional<std::string_view> name = std::nullopt) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = name ? part_prefix(*name) : std::string();
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view n = e->d_name;
        if (!is_part_name(n)) continue;
        if (name && (n.size() != prefix.size() + kPartRandom || n.substr(0, prefix.size()) != prefix)) continue;
        found.emplace_back(n);
    }
    ::closedir(dir);
    for (const auto& n : found) {
        const std::string path = folder + "/" + n;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(path.c_str());
    }
}

// A scratch buffer for copies the kernel cannot do itself, allocated once per thread. Left
// uninitialised: a thread that only copies small files touches only the first pages of it.
struct Scratch {
    static constexpr std::size_t kBytes = std::size_t{1} << 20;
    std::unique_ptr<char[]> bytes{new char[kBytes]};
    char* data() { return bytes.get(); }
    static constexpr std::size_t size() { return kBytes; }
};

Scratch& scratch() {
    thread_local Scratch buffer;
    return buffer;
}

// Copies bytes [from, to) of `in` to the same offsets of `out`; 0 or the errno of the failure.
// A source that ends early ends the copy there.
int copy_range(int in, int out, off_t from, off_t to, bool& kernel) {
    off_t at = from;
    while (kernel && at < to) {
        off_t in_at = at, out_at = at;
        const ssize_t n = ::copy_file_range(in, &in_at, out, &out_at, static_cast<std::size_t>(to - at), 0);
        if (n > 0) {
            at += n;
            continue;
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        // Across file systems, or where the kernel cannot, the bytes go through this process.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
            errno == EPERM) {
            kernel = false;
            break;
        }
        return errno;
    }
    if (at >= to) return 0;
    auto& buf = scratch();
    while (at < to) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(to - at, static_cast<off_t>(buf.size())));
        const ssize_t n = ::pread(in, buf.data(), want, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, buf.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += w;
        }
        at += n;
    }
    return 0;
}

// Copies the content of `in` (of `size` bytes) to the empty `out`; a file with fewer blocks than
// its size has holes, which stay holes. 0 or the errno of the failure.
int copy_content(int in, int out, const struct stat& st) {
    const off_t size = st.st_size;
    // A small file goes through this process in one read and one write: cheaper than the
    // kernel's own copy, which sets up a transfer for every file.
    bool kernel = size > (off_t{64} << 10);
    const bool sparse = static_cast<std::uintmax_t>(st.st_blocks) * 512 < static_cast<std::uintmax_t>(size);
    if (!sparse) return copy_range(in, out, 0, size, kernel);
    for (off_t at = 0; at < size;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole up to the end
            return copy_range(in, out, at, size, kernel);
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        if (const int e = copy_range(in, out, data, std::min(hole, size), kernel)) return e;
        at = hole;
    }
    return ::ftruncate(out, size) == 0 ? 0 : errno;
}

// What every copy of one install needs to know about the process, found once.
struct Writer {
    mode_t umask = 0777;  // unknown: the bits are always set after the file is made
    uid_t euid = ::geteuid();
    gid_t egid = ::getegid();
    std::vector<gid_t> groups;

    Writer() {
        if (const int n = ::getgroups(0, nullptr); n > 0) {
            groups.resize(static_cast<std::size_t>(n));
            groups.resize(static_cast<std::size_t>(std::max(0, ::getgroups(n, groups.data()))));
        }
        // Asking by setting it would change it for a moment for every thread of the window.
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    umask = static_cast<mode_t>(value);
                    break;
                }
            }
            std::fclose(status);
        }
    }

    // Whether the mode bits let this process read a file (access lists aside: a file they
    // lock is refused when it is opened).
    bool readable(const struct stat& st) const {
        if (euid == 0) return true;
        if (st.st_uid == euid) return (st.st_mode & S_IRUSR) != 0;
        if (st.st_gid == egid || std::find(groups.begin(), groups.end(), st.st_gid) != groups.end())
            return (st.st_mode & S_IRGRP) != 0;
        return (st.st_mode & S_IROTH) != 0;
    }
};

// Writes the open source file over the file `dst_name` in `dst_dir` where it stands, content and
// permission bits; `denied` is the failure to report when the file cannot be written either.
std::optional<std::string> overwrite_in_place(int in, const struct stat& src_st, int dst_dir,
                                              const std::string& dst_name, int denied) {
    // Not blocking: something other than a file at that name is refused, never waited for.
    Fd out(::openat(dst_dir, dst_name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (out.get() < 0) return os_error_text(errno == EACCES || errno == EPERM ? denied : errno);
    struct stat dst_st {};
    if (::fstat(out.get(), &dst_st) != 0 || !S_ISREG(dst_st.st_mode)) return os_error_text(denied);
    if (::ftruncate(out.get(), 0) != 0) return os_error_text(errno);
    if (const int e = copy_content(in, out.get(), src_st)) return os_error_text(e);
    const mode_t mode = src_st.st_mode & 07777;
    if ((dst_st.st_mode & 07777) != mode && ::fchmod(out.get(), mode) != 0) return os_error_text(errno);
    if (::close(out.release()) != 0) return os_error_text(errno);
    return std::nullopt;
}

// Writes the regular file `src_name` (in the folder `src_dir`) over `dst_name` (in `dst_dir`)
// through a temporary file beside it. The content and permission bits go with it; on any
// failure the target stays as it was. `fresh` says the target folder was just made, so that
// nothing can stand at the target yet. Returns the failure's text.
std::optional<std::string> copy_file_to(int src_dir, const std::string& src_name, int dst_dir, std::string dst_name,
                                        bool fresh, const Writer& writer) {
    Fd in(::openat(src_dir, src_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) return os_error_text(errno);
    struct stat src_st {};
    if (::fstat(in.get(), &src_st) != 0) return os_error_text(errno);
    if (!S_ISREG(src_st.st_mode))
        return std::string("the source path is neither a regular file nor a symlink to a regular file");

    bool replacing = false;
    Fd through(-1);
    if (!fresh) {
        struct stat dst_st {};
        replacing = ::fstatat(dst_dir, dst_name.c_str(), &dst_st, 0) == 0;
        if (replacing) {
            if (S_ISDIR(dst_st.st_mode)) return os_error_text(EISDIR);
            // Copying a file onto itself would leave nothing to copy.
            if (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) return std::nullopt;
            // A file the user owns is replaced even when read-only, as an earlier install of a
            // read-only source leaves it; a read-only file of someone else is not theirs to replace.
            if (::faccessat(dst_dir, dst_name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES &&
                dst_st.st_uid != writer.euid) {
                return os_error_text(EACCES);
            }
            // A link at the target is written through, as a plain overwrite would.
            struct stat link_st {};
            if (::fstatat(dst_dir, dst_name.c_str(), &link_st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link_st.st_mode)) {
                const std::string link = "/proc/self/fd/" + std::to_string(dst_dir) + "/" + dst_name;
                if (auto real = real_path(dst_dir == AT_FDCWD ? dst_name : link)) {
                    through = Fd(::open(folder_of(*real).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                    if (through.get() < 0) return os_error_text(errno);
                    dst_dir = through.get();
                    dst_name = name_of(*real);
                }
            }
        }
    }

    const mode_t mode = src_st.st_mode & 07777;
    const bool set_mode = ((mode | S_IWUSR) & writer.umask) != 0 || (mode & S_IWUSR) == 0 || (mode & 07000) != 0;
    // Into a folder just made, the file is written without a name and linked in once complete:
    // a killed copy then leaves nothing behind at all.
    if (fresh) {
        if (Fd unnamed(::openat(dst_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode | S_IWUSR)); unnamed.get() >= 0) {
            if (const int e = copy_content(in.get(), unnamed.get(), src_st)) return os_error_text(e);
            if (set_mode && ::fchmod(unnamed.get(), mode) != 0) return os_error_text(errno);
            const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
            if (::linkat(AT_FDCWD, self.c_str(), dst_dir, dst_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                if (::close(unnamed.release()) != 0) return os_error_text(errno);
                return std::nullopt;
            }
            if (errno != ENOENT) return os_error_text(errno);
        }
    }
    std::string part;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        part = part_name(dst_name);
        fd = ::openat(dst_dir, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
        if (fd < 0 && errno != EEXIST) {
            const int err = errno;
            // A folder the user may not add to can still hold a file they may write: with no
            // room for a working file beside it, that file is written over where it stands.
            if (replacing && (err == EACCES || err == EPERM))
                return overwrite_in_place(in.get(), src_st, dst_dir, dst_name, err);
            return os_error_text(err);
        }
    }
    if (fd < 0) return os_error_text(EEXIST);
    Fd out(fd);
    const auto fail = [&part, dst_dir](int err) {
        ::unlinkat(dst_dir, part.c_str(), 0);
        return std::optional<std::string>(os_error_text(err));
    };
    if (const int e = copy_content(in.get(), out.get(), src_st)) return fail(e);
    // The mask of the process took bits off at creation, or the owner's write bit was added.
    if (set_mode && ::fchmod(out.get(), mode) != 0) return fail(errno);
    // The working file is only given up for one that is on the disk.
    if (replacing && ::fdatasync(out.get()) != 0) return fail(errno);
    if (::close(out.release()) != 0) return fail(errno);
    if (::renameat(dst_dir, part.c_str(), dst_dir, dst_name.c_str()) != 0) return fail(errno);
    return std::nullopt;
}

// Makes `name` in `dir` a link with the text `text`, replacing a file or link of that name.
// Returns the failure's text.
std::optional<std::string> make_link(const std::string& text, int dir, const std::string& name) {
    if (::symlinkat(text.c_str(), dir, name.c_str()) == 0) return std::nullopt;
    if (errno != EEXIST) return os_error_text(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string part = part_name(name);
        if (::symlinkat(text.c_str(), dir, part.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return os_error_text(errno);
        }
        if (::renameat(dir, part.c_str(), dir, name.c_str()) == 0) return std::nullopt;
        const int e = errno;
        ::unlinkat(dir, part.c_str(), 0);
        return os_error_text(e);
    }
    return os_error_text(EEXIST);
}

// ---- copying the files of a folder side by side --------------------------------------------
//
// The files of a folder are copied by a few threads at once: while one waits for the disk (a
// replaced file is flushed before it takes the working one's place) or for the kernel's copy,
// the others go on. Each job is numbered in walk order; a job is not started once one before
// it has failed, so that the failure reported is the one a copy in walk order would meet first.

constexpr unsigned kFileCopiers = 8;

class FileCopiers {
public:
    using Job = std::function<std::optional<std::string>()>;

    explicit FileCopiers(unsigned most) : most_(most) {}
    FileCopiers(const FileCopiers&) = delete;
    FileCopiers& operator=(const FileCopiers&) = delete;
    ~FileCopiers() { stop(); }

    // Numbers the job after every job and failure before it, and hands it to a copier.
    void add(Job job) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < kQueued; });
        queue_.push_back(Numbered{next_++, std::move(job)});
        if (idle_ == 0 && threads_.size() < most_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // With no thread to be had, the job waits for a running copier, or runs here.
                if (threads_.empty()) {
                    Numbered only = std::move(queue_.back());
                    queue_.pop_back();
                    lock.unlock();
                    run(only);
                    return;
                }
            }
        }
        ready_.notify_one();
    }

    // A failure of the walk itself, after every job added so far.
    void fail(std::string text) {
        const std::lock_guard lock(mutex_);
        record(next_++, std::move(text));
    }

    bool failed() const {
        const std::lock_guard lock(mutex_);
        return failure_.has_value();
    }

    // Waits for the copiers and returns the failure first in walk order.
    std::optional<std::string> finish() {
        stop();
        if (!failure_) return std::nullopt;
        return std::move(failure_->second);
    }

private:
    static constexpr std::size_t kQueued = 64;  // keeps the open folders few
    struct Numbered {
        std::size_t index;
        Job job;
    };

    void record(std::size_t index, std::string text) {
        if (!failure_ || index < failure_->first) failure_.emplace(index, std::move(text));
    }

    void run(Numbered& numbered) {
        std::optional<std::string> failure;
        try {
            failure = numbered.job();
        } catch (const std::exception& e) { failure = e.what(); }
        numbered.job = nullptr;  // lets go of the folders it holds
        if (failure) {
            const std::lock_guard lock(mutex_);
            record(numbered.index, std::move(*failure));
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            Numbered numbered = std::move(queue_.front());
            queue_.pop_front();
            room_.notify_one();
            if (failure_ && failure_->first < numbered.index) continue;
            lock.unlock();
            run(numbered);
            lock.lock();
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }

    const unsigned most_;
    mutable std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Numbered> queue_;
    std::vector<std::thread> threads_;
    std::size_t next_ = 0;
    unsigned idle_ = 0;
    bool stopping_ = false;
    std::optional<std::pair<std::size_t, std::string>> failure_;
};

// ---- checking a folder before anything is written ------------------------------------------

// One thing to make inside a copied folder, found by walking the source before the copy. A
// folder comes before its files and links, and they come before its sub-folders.
struct Node {
    enum class Kind { Folder, File, Link };
    Kind kind;
    std::string rel;  // below the folder, "/"-led; empty for the folder itself
    std::string name() const { return rel.substr(rel.rfind('/') + 1); }
};

// Walks the folder `src` without following its links and lists what the copy will make, or
// says what cannot be copied.
std::optional<std::string> plan_folder(const std::string& src, const std::string& rel, const Writer& writer,
                                       std::vector<Node>& plan) {
    plan.push_back(Node{Node::Kind::Folder, rel});
    const std::string here = src + rel;
    DIR* dir = ::opendir(here.c_str());
    if (!dir) return "cannot read folder " + here + ": " + os_error_text(errno);
    std::vector<std::string> folders;
    std::optional<std::string> failure;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child_rel = rel + "/" + name;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failure = "cannot read " + src + child_rel + ": " + os_error_text(errno);
        } else if (S_ISDIR(st.st_mode)) {
            folders.push_back(child_rel);
        } else if (S_ISREG(st.st_mode)) {
            if (!writer.readable(st)) failure = "cannot read " + src + child_rel + ": " + os_error_text(EACCES);
            plan.push_back(Node{Node::Kind::File, child_rel});
        } else if (S_ISLNK(st.st_mode)) {
            plan.push_back(Node{Node::Kind::Link, child_rel});
        } else {
            failure = "cannot copy " + src + child_rel + ": not a regular file, folder or link";
        }
        if (failure) break;
    }
    ::closedir(dir);
    if (failure) return failure;
    for (const auto& folder : folders) {
        if (auto e = plan_folder(src, folder, writer, plan)) return e;
    }
    return std::nullopt;
}

// Copies the folder `src` so that it lies at `target` inside `dest`, making what `plan` lists.
// Returns the copier's text.
std::optional<std::string> copy_folder(const std::string& src, const std::string& dest, const std::string& name,
                                       const std::string& target, const std::vector<Node>& plan, const Writer& writer) {
    // A target inside the source would be copied into itself again and again.
    const auto real_src = real_path(src);
    std::optional<std::string> real_target = real_path(target);
    if (!real_target) {
        if (auto real_dest = real_path(dest.empty() ? "." : dest)) real_target = *real_dest + "/" + name;
    }
    if (real_src && real_target && *real_target != *real_src) {
        const std::string prefix = *real_src == "/" ? "/" : *real_src + "/";
        if (real_target->compare(0, prefix.size(), prefix) == 0) {
            return "the destination " + target + " lies inside the folder itself";
        }
    }
    // The folders being filled, open, so that each file is reached by its name alone; shared
    // with the copiers of the files inside them.
    struct Folders {
        Fd from{-1}, to{-1};
        bool fresh = false;
    };
    std::shared_ptr<const Folders> here;
    FileCopiers copiers(kFileCopiers);
    const auto make = [&](const Node& node) -> std::optional<std::string> {
        const std::string from = src + node.rel;
        const std::string to = target + node.rel;
        switch (node.kind) {
        case Node::Kind::Folder: {
            auto made = std::make_shared<Folders>();
            made->fresh = ::mkdir(to.c_str(), 0777) == 0;
            if (!made->fresh) {
                const int e = errno;
                if (!(e == EEXIST && is_dir(to))) return "cannot create folder " + to + ": " + os_error_text(e);
                remove_leftovers(to);
            }
            made->from = Fd(::open(from.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (made->from.get() < 0) return "cannot read folder " + from + ": " + os_error_text(errno);
            made->to = Fd(::open(to.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (made->to.get() < 0) return "cannot create folder " + to + ": " + os_error_text(errno);
            here = std::move(made);
            break;
        }
        case Node::Kind::File:
            copiers.add([folders = here, &node, &src, &writer]() -> std::optional<std::string> {
                if (auto e = copy_file_to(folders->from.get(), node.name(), folders->to.get(), node.name(),
                                          folders->fresh, writer))
                    return "cannot copy " + src + node.rel + ": " + *e;
                return std::nullopt;
            });
            break;
        case Node::Kind::Link: {
            std::string text(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(here->from.get(), node.name().c_str(), text.data(), text.size());
            if (n < 0) return "cannot read " + from + ": " + os_error_text(errno);
            text.resize(static_cast<std::size_t>(n));
            if (auto e = make_link(text, here->to.get(), node.name())) return "cannot copy " + from + ": " + *e;
            break;
        }
        }
        return std::nullopt;
    };
    for (const Node& node : plan) {
        // Nothing later in the walk is started once something earlier has failed.
        if (copiers.failed()) break;
        std::optional<std::string> failure;
        try {
            failure = make(node);
        } catch (const std::exception& e) { failure = e.what(); }
        if (failure) {
            copiers.fail(std::move(*failure));
            break;
        }
    }
    // What was completed stays.
    return copiers.finish();
}

// The text after the last ".": none for ".hidden" or a name without "."; empty for "name.".
std::optional<std::string> extension_of(const std::string& name) {
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool deliver(EventSink& events, const std::string& event, const std::string& payload, std::string& failure) {
    try {
        events.emit(event, payload);
        return true;
    } catch (const std::exception& e) { failure = e.what(); } catch (...) {
        failure = "event could not be delivered";
    }
    return false;
}

}  // namespace

// ---- payloads -----------------------------------------------------------------------------

std::string to_json(const InstalledFile& row) {
    std::string out = "{\"source\":";
    json::write_string(out, row.source);
    out += ",\"dest\":";
    json::write_string(out, row.dest);
    out += '}';
    return out;
}

std::string to_json(const std::vector<InstalledFile>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out += to_json(rows[i]);
    }
    out += ']';
    return out;
}

std::string to_json(const ProgressPayload& p) {
    std::string out =
        "{\"current\":" + std::to_string(p.current) + ",\"total\":" + std::to_string(p.total) + ",\"file\":";
    json::write_string(out, p.file);
    out += '}';
    return out;
}

std::string to_json(const ErrorPayload& p) {
    std::string out = "{\"file\":";
    json::write_string(out, p.file);
    out += ",\"error\":";
    json::write_string(out, p.error);
    out += '}';
    return out;
}

std::string to_json(const DiskSpaceInfo& d) {
    return "{\"available\":" + std::to_string(d.available) + ",\"required\":" + std::to_string(d.required) + "}";
}

// ---- commands -----------------------------------------------------------------------------

std::optional<std::string> last_component(std::string_view path) {
    std::vector<std::string_view> parts;
    const bool absolute = !path.empty() && path.front() == '/';
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t slash = std::min(path.find('/', i), path.size());
        const std::string_view piece = path.substr(i, slash - i);
        // "." only counts at the start of a relative path; "a/./b" and "a/." name a and b.
        if (!piece.empty() && !(piece == "." && (absolute || !parts.empty() || i != 0))) parts.push_back(piece);
        i = slash + 1;
    }
    if (parts.empty()) return std::nullopt;
    const std::string_view last = parts.back();
    if (last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

Outcome<InstallManifest> load_manifest(AppState& state, const std::optional<std::string>& path) {
    using R = Outcome<InstallManifest>;
    fs::path base;
    if (path) {
        base = *path;
    } else {
        std::optional<fs::path> found;
        if (const auto exe = state.executable()) found = find_base_dir(*exe);
        if (!found)
            return R::failure("Could not find install.json. Make sure the installer is in the correct directory.");
        base = *found;
    }
    const fs::path in_assets = base / ".qwind" / "install.json";
    const fs::path file = reachable(in_assets) ? in_assets : base / "install.json";
    int read_err = 0;
    const auto text = read_regular_file(file, kMaxManifestBytes, read_err);
    if (!text) return R::failure("Failed to read install.json: " + os_error_text(read_err));
    if (!is_valid_utf8(*text)) return R::failure("Failed to read install.json: stream did not contain valid UTF-8");
    auto parsed = parse_manifest(*text);
    if (auto* err = std::get_if<std::string>(&parsed)) return R::failure("Invalid install.json: " + *err);
    auto& manifest = std::get<InstallManifest>(parsed);
    state.store(manifest, base);
    return std::move(manifest);
}

fs::path resolve_asset_path(const fs::path& base, std::string_view name) {
    fs::path candidate = base / ".qwind" / fs::path(name);
    if (reachable(candidate)) return candidate;
    return base / fs::path(name);
}

Outcome<std::string> read_text_asset(const AppState& state, const std::string& path) {
    const auto base = state.base_path();
    if (!base) return Outcome<std::string>::failure(kNoBase);
    int err = 0;
    auto bytes = read_regular_file(resolve_asset_path(*base, path), kMaxTextAssetBytes, err);
    if (!bytes) return Outcome<std::string>::failure("Failed to read " + path + ": " + os_error_text(err));
    if (!is_valid_utf8(*bytes))
        return Outcome<std::string>::failure("Failed to read " + path + ": stream did not contain valid UTF-8");
    return std::move(*bytes);
}

Outcome<std::string> read_image_asset(const AppState& state, const std::string& path) {
    const auto base = state.base_path();
    if (!base) return Outcome<std::string>::failure(kNoBase);
    const fs::path resolved = resolve_asset_path(*base, path);
    int err = 0;
    const auto bytes = read_regular_file(resolved, kMaxImageAssetBytes, err);
    if (!bytes) return Outcome<std::string>::failure("Failed to read " + path + ": " + os_error_text(err));
    std::string ext = "png";
    if (const auto name = last_component(resolved.native())) {
        if (auto e = extension_of(*name); e && is_valid_utf8(*e)) ext = *e;
    }
    return "data:image/" + ext + ";base64," + base64_encode(*bytes);
}

Outcome<std::vector<InstalledFile>> install(const AppState& state, const std::vector<std::string>& options,
                                            EventSink& events) {
    using R = Outcome<std::vector<InstalledFile>>;
    const auto manifest = state.manifest();
    if (!manifest) return R::failure(kNoManifest);
    const auto base = state.base_path();
    if (!base) return R::failure(kNoBase);

    std::vector<const FileEntry*> selected;
    for (const auto& entry : manifest->files) {
        if (is_selected(entry, options)) selected.push_back(&entry);
    }

    // Everything that can be found out before the first byte is written, is: a source that
    // cannot be copied refuses the whole install, rather than leaving it half-done with a
    // part that depends on the order in which folders list their entries.
    struct Step {
        const FileEntry* entry;
        std::string src;
        bool found = false;
        struct stat st {};
        std::vector<Node> plan;  // for a folder
    };
    const Writer writer;
    std::vector<Step> steps;
    steps.reserve(selected.size());
    for (const FileEntry* entry : selected) {
        Step& step = steps.emplace_back(Step{entry, (*base / entry->source).native(), false, {}, {}});
        step.found = !has_nul(step.src) && ::stat(step.src.c_str(), &step.st) == 0;
        if (!step.found) continue;
        if (S_ISDIR(step.st.st_mode)) {
            if (auto e = plan_folder(step.src, "", writer, step.plan))
                return R::failure("Failed to copy directory " + entry->source + ": " + *e);
        } else if (!S_ISREG(step.st.st_mode)) {
            return R::failure("Failed to copy file " + entry->source +
                              ": the source path is neither a regular file nor a symlink to a regular file");
        } else if (!writer.readable(step.st)) {
            return R::failure("Failed to copy file " + entry->source + ": " + os_error_text(EACCES));
        }
    }

    const std::uint64_t total = steps.size();
    std::uint64_t counter = 0;
    std::vector<InstalledFile> rows;
    std::string failure;

    for (const Step& step : steps) {
        const FileEntry* entry = step.entry;
        ++counter;
        const fs::path dest = expand_path(entry->dest.at("linux"));

        if (!step.found) {
            std::string ignored;
            deliver(events, "install-error", to_json(ErrorPayload{entry->source, "Source file not found"}), ignored);
            continue;
        }
        if (const int e = create_dir_all(dest)) {
            return R::failure("Failed to create directory " + quote_path(dest.native()) + ": " + os_error_text(e));
        }
        const auto name = last_component(step.src);
        if (!name) return R::failure("Invalid source path: " + entry->source);
        const fs::path target = dest / *name;

        if (S_ISDIR(step.st.st_mode)) {
            if (auto e = copy_folder(step.src, dest.native(), *name, target.native(), step.plan, writer)) {
                return R::failure("Failed to copy directory " + entry->source + ": " + *e);
            }
        } else {
            remove_leftovers(dest.empty() ? "." : dest.native(), *name);
            const Fd dest_dir(::open(dest.empty() ? "." : dest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (dest_dir.get() < 0) {
                return R::failure("Failed to copy file " + entry->source + ": " + os_error_text(errno));
            }
            if (auto e = copy_file_to(AT_FDCWD, step.src, dest_dir.get(), *name, false, writer)) {
                return R::failure("Failed to copy file " + entry->source + ": " + *e);
            }
        }
        rows.push_back(InstalledFile{entry->source, utf8_lossy(target.native())});
        if (!deliver(events, "install-progress", to_json(ProgressPayload{counter, total, entry->source}), failure)) {
            return R::failure(failure);
        }
    }
    if (!deliver(events, "install-done", "null", failure)) return R::failure(failure);
    return rows;
}

Outcome<DiskSpaceInfo> get_disk_space(const AppState& state, const std::vector<std::string>& options) {
    const auto manifest = state.manifest();
    if (!manifest) return Outcome<DiskSpaceInfo>::failure(kNoManifest);
    const auto base = state.base_path();
    if (!base) return Outcome<DiskSpaceInfo>::failure(kNoBase);
    return measure_disk_space(*manifest, *base, options);
}

}  // namespace installer
