#include "installer/install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "fault.hpp"
#include "files.hpp"
#include "installer/json.hpp"
#include "installer/text.hpp"
#include "journal.hpp"
#include "reach.hpp"

namespace installer {
namespace fs = std::filesystem;

namespace {
using namespace detail;

constexpr const char* kNoManifest = "Manifest not loaded";
constexpr const char* kNoBase = "Base path not loaded";

bool reachable(const std::string& p) {
    if (has_nul(p)) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// ---- one install, one transaction -----------------------------------------------------------
//
// Every file, link and folder of the chosen entries is first made under a temporary name beside
// its target: a folder that is not there yet is made whole under one temporary name, with its
// content under the final names inside it; into a folder that is there, each file and link is
// made under a temporary name of its own. Only when everything is made, and whatever replaces an
// installed file is on the disk, does each temporary name swap places with its target, one rename
// each, in the order of the entries. A failure before that removes what was made, so that every
// installed file stays as it was; a failure among the renames swaps back the ones already done.
// Whatever stood at a target (a file, a link, a folder) is swapped out and removed once
// everything is in place: nothing at a target is ever opened for writing, so a link found there
// is never written through. A killed install leaves its temporary names behind, and its journal
// (journal.cpp), through which the next start finishes or undoes it.

bool deliver(EventSink& events, const std::string& event, const std::string& payload, std::string& failure) {
    try {
        events.emit(event, payload);
        return true;
    } catch (const std::exception& e) { failure = e.what(); } catch (...) {
        failure = "event could not be delivered";
    }
    return false;
}

// Thrown when the window can no longer be told how the copy goes: the install stops there.
struct Undeliverable {
    std::string text;
};

// Tells the page which entry is being copied and, as its bytes are written, how far the whole
// install has come: at the start of each entry, at every further hundredth of the bytes, and at
// least every kEvery while bytes are written. Then, as its own step, how many of the replaced
// items have been removed. The bytes may be written and the items removed on other threads; the
// events are sent from the install's own thread.
class Progress {
public:
    static constexpr std::chrono::milliseconds kEvery{150};

    Progress(EventSink& events, std::uint64_t total, std::uint64_t size)
        : events_(events), total_(total), size_(size), owner_(std::this_thread::get_id()) {}

    void begin(std::uint64_t current, const std::string& file) {
        current_ = current;
        file_ = file;
        send();
    }

    // `bytes` more of the install's files are in place (holes and skipped files included).
    void advance(std::uint64_t bytes) {
        written_.fetch_add(bytes, std::memory_order_relaxed);
        changed();
    }

    // Sends what has changed since the last event; on the install's own thread only.
    void report() {
        const auto now = std::chrono::steady_clock::now();
        if (removing_) {
            const std::uint64_t done = removed_.load(std::memory_order_relaxed);
            if ((done != sent_removed_ && done == remove_total_) || now - last_ >= kEvery) send_removing();
            return;
        }
        // Also while one file takes long: the page hears that the install goes on.
        if (size_ != 0 && hundredths() != sent_) {
            send();
        } else if (now - last_ >= kEvery) {
            send();
        }
    }

    // While the copies are put in place: the page hears that the install still goes on. A page
    // that cannot be told no longer stops anything: the swaps are best finished.
    void keep_alive() {
        if (std::chrono::steady_clock::now() - last_ < kEvery) return;
        try {
            send();
        } catch (const Undeliverable&) {}
    }

    // The step that removes what the install replaced, `total` items.
    void start_removing(std::uint64_t total) {
        removing_ = true;
        remove_total_ = total;
        send_removing();
    }
    void removed_one() {
        removed_.fetch_add(1, std::memory_order_relaxed);
        changed();
    }

    // Called by a copier thread that has written bytes, so that the install's thread reports them.
    void on_written_elsewhere(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    void changed() {
        if (std::this_thread::get_id() == owner_) {
            report();
        } else if (wake_) {
            wake_();
        }
    }

    std::uint64_t written() const { return std::min(written_.load(std::memory_order_relaxed), size_); }
    std::uint64_t hundredths() const {
        return static_cast<std::uint64_t>(static_cast<unsigned __int128>(written()) * 100 / size_);
    }

    void send() {
        sent_ = size_ != 0 ? hundredths() : 0;
        sent_written_ = written();
        last_ = std::chrono::steady_clock::now();
        std::string failure;
        const CopyingPayload payload{current_, total_, file_, sent_written_, size_};
        if (!deliver(events_, "install-copying", to_json(payload), failure)) throw Undeliverable{failure};
    }

    void send_removing() {
        sent_removed_ = removed_.load(std::memory_order_relaxed);
        last_ = std::chrono::steady_clock::now();
        std::string ignored;
        deliver(events_, "install-removing", to_json(ProgressPayload{sent_removed_, remove_total_, ""}), ignored);
    }

    EventSink& events_;
    const std::uint64_t total_, size_;
    const std::thread::id owner_;
    std::atomic<std::uint64_t> written_{0}, removed_{0};
    std::uint64_t current_ = 0, sent_ = 0, sent_written_ = 0, sent_removed_ = 0, remove_total_ = 0;
    bool removing_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::string file_;
    std::function<void()> wake_;
};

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

// The kernel's copy is asked for at most this much at a time, so that progress can be told.
constexpr off_t kKernelChunk = off_t{4} << 20;

// Copies bytes [from, to) of `in` to the same offsets of `out`; 0 or the errno of the failure.
// A source that ends early ends the copy there.
int copy_range(int in, int out, off_t from, off_t to, bool& kernel, Progress& progress) {
    off_t at = from;
    while (kernel && at < to) {
        off_t in_at = at, out_at = at;
        const ssize_t n =
            ::copy_file_range(in, &in_at, out, &out_at, static_cast<std::size_t>(std::min(to - at, kKernelChunk)), 0);
        if (n > 0) {
            // Its writing to the disk starts while the rest is copied: the install flushes every
            // file before it is done.
            ::sync_file_range(out, at, n, SYNC_FILE_RANGE_WRITE);
            at += n;
            progress.advance(static_cast<std::uint64_t>(n));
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
        ::sync_file_range(out, at, n, SYNC_FILE_RANGE_WRITE);
        at += n;
        progress.advance(static_cast<std::uint64_t>(n));
    }
    return 0;
}

// Copies the content of `in` (of `size` bytes) to the empty `out`; a file with fewer blocks than
// its size has holes, which stay holes. 0 or the errno of the failure.
int copy_content(int in, int out, const struct stat& st, Progress& progress) {
    const off_t size = st.st_size;
    // A small file goes through this process in one read and one write: cheaper than the
    // kernel's own copy, which sets up a transfer for every file.
    bool kernel = size > (off_t{64} << 10);
    const bool sparse = static_cast<std::uintmax_t>(st.st_blocks) * 512 < static_cast<std::uintmax_t>(size);
    if (!sparse) return copy_range(in, out, 0, size, kernel, progress);
    off_t at = 0;
    while (at < size) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole up to the end
            return copy_range(in, out, at, size, kernel, progress);
        }
        progress.advance(static_cast<std::uint64_t>(std::min(data, size) - at));
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        if (const int e = copy_range(in, out, data, std::min(hole, size), kernel, progress)) return e;
        at = std::max(hole, data);
    }
    if (at < size) progress.advance(static_cast<std::uint64_t>(size - at));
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

    // Whether a file created with `mode` plus the owner's write bit needs its bits set afterwards:
    // the mask of the process took some off, or the write bit was added, or special bits are wanted.
    bool mode_needs_setting(mode_t mode) const {
        return ((mode | S_IWUSR) & umask) != 0 || (mode & S_IWUSR) == 0 || (mode & 07000) != 0;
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

// One thing to make inside a copied folder, found by walking the source before the copy. A
// folder comes before its files and links, and they come before its sub-folders.
struct Node {
    enum class Kind { Folder, File, Link };
    Kind kind;
    std::string rel;         // below the folder, "/"-led; empty for the folder itself
    std::uint64_t size = 0;  // of a file
    std::string name() const { return rel.substr(rel.rfind('/') + 1); }
};

// Where the journal could not record that an install is being undone.
constexpr const char* kOrFinishes =
    ", or, should it find every new file still there, puts them in place (the journal could not record the undoing).";

constexpr const char* kPayloadAdvice =
    ", so someone else could change what is installed: copy the payload to a folder that only you (and root) "
    "may change, and run the installer from there";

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
    int listing = 0;
    while (const dirent* e = next_entry(dir, listing)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child_rel = rel + "/" + name;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failure = "cannot read " + src + child_rel + ": " + os_error_text(errno);
        } else if (auto why = others_reach_item(st, src + child_rel,
                                                S_ISDIR(st.st_mode)   ? "folder"
                                                : S_ISLNK(st.st_mode) ? "link"
                                                                      : "file")) {
            // What another user may change while it is copied would be theirs to choose.
            failure = *why + kPayloadAdvice;
        } else if (S_ISDIR(st.st_mode)) {
            folders.push_back(child_rel);
        } else if (S_ISREG(st.st_mode)) {
            if (!writer.readable(st)) failure = "cannot read " + src + child_rel + ": " + os_error_text(EACCES);
            plan.push_back(Node{Node::Kind::File, child_rel, static_cast<std::uint64_t>(st.st_size)});
        } else if (S_ISLNK(st.st_mode)) {
            plan.push_back(Node{Node::Kind::Link, child_rel});
        } else {
            failure = "cannot copy " + src + child_rel + ": not a regular file, folder or link";
        }
        if (failure) break;
    }
    ::closedir(dir);
    if (failure) return failure;
    if (listing != 0) return "cannot read folder " + here + ": " + os_error_text(listing);
    for (const auto& folder : folders) {
        if (auto e = plan_folder(src, folder, writer, plan)) return e;
    }
    return std::nullopt;
}

// One file's copy, opened and created, still to be written; on any thread.
struct CopyJob {
    Fd in{-1}, out{-1};
    struct stat st {};
    bool set_mode = false;
    bool replacing = false;

    // The content and permission bits; returns the failure's text.
    std::optional<std::string> run(Progress& progress) {
        if (const int e = copy_content(in.get(), out.get(), st, progress)) return os_error_text(e);
        // The mask of the process took bits off at creation, or the owner's write bit was added.
        if (set_mode && ::fchmod(out.get(), st.st_mode & 07777) != 0) return os_error_text(errno);
        // Every file goes to the disk before the install is done (what replaces an installed one,
        // before the renames): its writing starts now, while the next ones are copied.
        ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        if (::close(out.release()) != 0) return os_error_text(errno);
        return std::nullopt;
    }
};

// ---- copying the files of a folder side by side --------------------------------------------
//
// The files of a folder are written by a few threads at once, so that one waiting for the disk
// or for the kernel's copy does not hold up the others; everything else (walking, naming,
// creating, the events) stays on the install's own thread. Each copy is numbered in walk order,
// and none is started once one before it has failed, so that the failure reported is the one a
// copy in walk order would meet first.

constexpr unsigned kFileCopiers = 8;

class FileCopiers {
public:
    using Job = std::function<std::optional<std::string>()>;

    FileCopiers(unsigned most, Progress& progress) : most_(most), progress_(progress) {
        progress_.on_written_elsewhere([this] {
            const std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
    }
    FileCopiers(const FileCopiers&) = delete;
    FileCopiers& operator=(const FileCopiers&) = delete;
    ~FileCopiers() {
        {
            // Left by a failure of the install's own thread: what has not started never will.
            const std::lock_guard lock(mutex_);
            queue_.clear();
        }
        stop();
        progress_.on_written_elsewhere(nullptr);
    }

    // Numbers the job after every job and failure before it, and hands it to a copier.
    void add(Job job) {
        std::unique_lock lock(mutex_);
        wait_reporting(lock, [this] { return queue_.size() < kQueued; });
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

    // Waits for the copiers, telling the page how far they get, and returns the failure first in
    // walk order.
    std::optional<std::string> finish() {
        {
            std::unique_lock lock(mutex_);
            wait_reporting(lock, [this] { return queue_.empty() && busy_ == 0; });
        }
        stop();
        progress_.report();
        if (!failure_) return std::nullopt;
        return std::move(failure_->second);
    }

private:
    static constexpr std::size_t kQueued = 64;  // keeps the open files few
    struct Numbered {
        std::size_t index;
        Job job;
    };

    // Waits until `done`, sending the page the bytes written meanwhile.
    template <class Done> void wait_reporting(std::unique_lock<std::mutex>& lock, Done done) {
        while (!done()) {
            changed_.wait_for(lock, Progress::kEvery / 4);
            lock.unlock();
            progress_.report();
            lock.lock();
        }
    }

    void record(std::size_t index, std::string text) {
        if (!failure_ || index < failure_->first) failure_.emplace(index, std::move(text));
    }

    void run(Numbered& numbered) {
        std::optional<std::string> failure;
        try {
            failure = numbered.job();
        } catch (const std::exception& e) { failure = e.what(); }
        numbered.job = nullptr;  // closes its files
        const std::lock_guard lock(mutex_);
        if (failure) record(numbered.index, std::move(*failure));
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
            if (failure_ && failure_->first < numbered.index) {
                numbered.job = nullptr;
                changed_.notify_all();
                continue;
            }
            ++busy_;
            lock.unlock();
            run(numbered);
            lock.lock();
            --busy_;
            changed_.notify_all();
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
    Progress& progress_;
    mutable std::mutex mutex_;
    std::condition_variable ready_, changed_;
    std::deque<Numbered> queue_;
    std::vector<std::thread> threads_;
    std::size_t next_ = 0;
    unsigned idle_ = 0, busy_ = 0;
    bool stopping_ = false;
    std::optional<std::pair<std::size_t, std::string>> failure_;
};

// A folder that things are made in: an installed one, into which each thing goes under a
// temporary name, or one this install is making, into which they go under their final names.
struct Place {
    std::string path;
    bool fresh = false;
};

// Whether the folder holds anything at all: 0, or the errno of a look that failed.
int holds_anything(const std::string& folder, bool& found) {
    found = false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return errno;
    int listing = 0;
    while (const dirent* e = next_entry(dir, listing)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found ? 0 : listing;
}

// Whether the entry `name` of `dir` may be written to: 0, or the errno of a look that failed;
// `denied` tells a missing right from a read-only disk.
int may_write(int dir, const std::string& name, bool& writable, bool* denied = nullptr) {
    writable = ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) == 0;
    const int e = writable ? 0 : errno;
    if (denied) *denied = e == EACCES;
    return e == 0 || e == EACCES || e == EROFS || e == EPERM || e == ETXTBSY ? 0 : e;
}

// The refusal for a folder of the user's that stands where a file or link of the install goes.
std::string folder_in_the_way(const std::string& path, const char* what) {
    return "the folder " + path + " stands where this " + what +
           " goes and holds files of its own: move them elsewhere and remove the folder, then install again";
}

class Transaction {
public:
    Transaction(const Writer& writer, Progress& progress, Journal& journal)
        : writer_(writer), progress_(progress), journal_(journal) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() { restore_modes(); }

    // Makes the regular file `src` (links followed) ready to take the place of `name` in the
    // installed folder `dest`; `failed` is the text the failure of its rename begins with.
    std::optional<std::string> stage_file(const std::string& src, const std::string& dest, const std::string& name,
                                          std::string failed) {
        Fd dir(::open(dest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) return os_error_text(errno);
        in_folder_ = false;
        if (auto e = clear_leftovers(dest, name)) return e;
        auto job = file_into(AT_FDCWD, src, true, dir.get(), Place{dest, false}, name, std::move(failed));
        if (!job.ok()) return job.error();
        return job.value() ? job.value()->run(progress_) : std::nullopt;
    }

    // Makes the folder `src`, as listed in `plan`, ready to lie at `target`, the entry `name`
    // of the installed folder `dest`; `failed` as above. Returns the copier's text.
    std::optional<std::string> stage_folder(const std::string& src, const std::string& dest, const std::string& name,
                                            const std::string& target, const std::vector<Node>& plan,
                                            const std::string& failed) {
        // A target inside the source would be copied into itself again and again.
        const auto real_src = real_path(src);
        std::optional<std::string> real_target = real_path(target);
        if (!real_target) {
            if (auto real_dest = real_path(dest)) real_target = join(*real_dest, name);
        }
        if (real_src && real_target && *real_target != *real_src) {
            const std::string prefix = *real_src == "/" ? "/" : *real_src + "/";
            if (real_target->compare(0, prefix.size(), prefix) == 0) {
                return "the destination " + target + " lies inside the folder itself";
            }
        }
        in_folder_ = true;
        if (auto e = clear_leftovers(dest, name)) return e;
        // The places of the folders, by name.
        std::vector<std::pair<std::string, Place>> places;  // by `rel`, in walk order
        const auto place_of = [&places](const std::string& rel) -> const Place& {
            for (auto it = places.rbegin(); it != places.rend(); ++it) {
                if (it->first == rel) return it->second;
            }
            throw std::logic_error("a folder is listed before its parent");
        };
        // The folders being filled stay open for the copiers of the files inside them.
        std::shared_ptr<Fd> from, to;
        Place here;
        FileCopiers copiers(kFileCopiers, progress_);
        const auto stop = [&copiers](std::string text) {
            copiers.fail(std::move(text));
            return copiers.finish();
        };
        for (const Node& node : plan) {
            // Nothing later in the walk is started once something earlier has failed.
            if (copiers.failed()) break;
            // The copiers may be writing while this thread names and creates: the page hears of it.
            progress_.report();
            const std::string from_path = src + node.rel;
            switch (node.kind) {
            case Node::Kind::Folder: {
                const std::size_t slash = node.rel.rfind('/');
                Place parent = node.rel.empty() ? Place{dest, false} : place_of(node.rel.substr(0, slash));
                auto made = folder_into(parent, node.rel.empty() ? name : node.name(), target + node.rel, failed);
                if (!made.ok()) return stop(made.error());
                here = made.value();
                places.emplace_back(node.rel, here);
                from = std::make_shared<Fd>(::open(from_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (from->get() < 0) return stop("cannot read folder " + from_path + ": " + os_error_text(errno));
                to = std::make_shared<Fd>(::open(here.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (to->get() < 0)
                    return stop("cannot create folder " + target + node.rel + ": " + os_error_text(errno));
                break;
            }
            case Node::Kind::File: {
                if (here.fresh) {
                    // Nothing stands in a folder this install makes: the whole copy goes to a copier.
                    copiers.add([from, to, node_name = node.name(), final_path = join(here.path, node.name()),
                                 from_path, this]() -> std::optional<std::string> {
                        if (auto e = fresh_file(from->get(), node_name, to->get(), final_path))
                            return "cannot copy " + from_path + ": " + *e;
                        return std::nullopt;
                    });
                    break;
                }
                auto job = file_into(from->get(), node.name(), false, to->get(), here, node.name(), failed);
                if (!job.ok()) return stop("cannot copy " + from_path + ": " + job.error());
                if (!job.value()) break;
                copiers.add([job = job.value(), from_path, this]() -> std::optional<std::string> {
                    if (auto e = job->run(progress_)) return "cannot copy " + from_path + ": " + *e;
                    return std::nullopt;
                });
                break;
            }
            case Node::Kind::Link: {
                std::string text(PATH_MAX, '\0');
                const ssize_t n = ::readlinkat(from->get(), node.name().c_str(), text.data(), text.size());
                if (n < 0) return stop("cannot read " + from_path + ": " + os_error_text(errno));
                text.resize(static_cast<std::size_t>(n));
                if (auto e = link_into(text, to->get(), here, node.name(), failed))
                    return stop("cannot copy " + from_path + ": " + *e);
                break;
            }
            }
        }
        return copiers.finish();
    }

    // Where the folder `dest` is until the install is put in place: inside a folder that an
    // earlier entry is making under a temporary name, when it lies in one.
    std::string where(const std::string& path) {
        // `path` is resolved: real and absolute, as the journal names places.
        if (made_folders_.empty()) return path;
        const MadeFolder* best = nullptr;
        for (const auto& made : made_folders_) {
            if ((path == made.target || (path.starts_with(made.target) && path[made.target.size()] == '/')) &&
                (!best || made.target.size() > best->target.size()))
                best = &made;
        }
        if (!best) return path;
        made_[best->index].hosts = true;
        return made_[best->index].temp_path() + path.substr(best->target.size());
    }

    // The journal's lines for an entry `name` staged into `folder`: every folder in which it may
    // make a temporary name (for a folder entry, those of `plan` too).
    static std::string folder_lines(const std::string& folder, const std::string& name, const std::vector<Node>& plan) {
        std::string lines = "F " + encode(folder) + ' ' + encode(name) + "\n";
        const std::string top = join(folder, name);
        for (const Node& node : plan) {
            if (node.kind == Node::Kind::Folder) lines += "F " + encode(top + node.rel) + "\n";
        }
        return lines;
    }

    // Creates `folder` with every missing parent, each written in the journal first, so that a
    // failure or a kill takes away the folders this install made, and only those; `lines` go to
    // the journal with them, before the entry makes anything (one flush for both). 0 or an errno.
    int make_folders(const std::string& folder, const std::string& lines, bool& journal_failed) {
        if (folder.empty() || has_nul(folder)) {
            if (const int e = record(lines)) {
                journal_failed = true;
                return e;
            }
            return folder.empty() ? 0 : kNulInName;
        }
        std::vector<std::string> missing;
        for (std::string at = folder;;) {
            struct stat st {};
            if (::stat(at.c_str(), &st) == 0) break;
            if (errno != ENOENT) return errno;
            missing.push_back(at);
            const auto parent = parent_of(at);
            if (!parent || parent->empty()) break;
            at = parent->native();
        }
        std::string made;
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) made += "D " + encode(*it) + "\n";
        if (const int e = record(made + lines)) {
            journal_failed = true;
            return e;
        }
        if (missing.empty()) {
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0) return errno;
            return S_ISDIR(st.st_mode) ? 0 : EEXIST;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0777) == 0) {
                made_dirs_.push_back(*it);
            } else if (const int e = errno; e != EEXIST || !is_dir(*it)) {
                return e;
            }
        }
        return 0;
    }

    // Puts everything made in place; on failure puts back what was replaced and returns the
    // failure's text, with what is left changed.
    std::optional<std::string> commit() {
        if (auto e = flush()) return *e;
        {
            // Every swap, with the identity of its new item, on the disk before the first.
            std::string lines;
            for (Made& m : made_) {
                progress_.keep_alive();
                struct stat st {};
                if (::lstat(m.temp_path().c_str(), &st) != 0) {
                    // The rollback below clears made_: the text is taken before it.
                    std::string text = m.failed + "cannot look at " + m.temp_path() + ": " + os_error_text(errno);
                    return text + rollback();
                }
                for (int attempt = 0; attempt < 100 && (m.aside.empty() || exists(join(m.folder, m.aside))); ++attempt)
                    m.aside = part_name(m.name);
                lines += swap_line(SwapRecord{st.st_dev, st.st_ino, static_cast<mode_t>(st.st_mode & S_IFMT),
                                              st.st_size, st.st_mtim, m.folder, m.temp, m.name, m.aside});
            }
            lines += "S\n";
            if (const int e = telling([&] { return record(lines); }))
                return "Failed to keep the install's journal: " + os_error_text(e) + rollback();
        }
        for (std::size_t i = 0; i < made_.size(); ++i) {
            Made& m = made_[i];
            const std::string was = m.temp_path();
            progress_.keep_alive();
            if (const int e = swap_in(m)) {
                std::string text = m.failed;
                if (m.in_folder) text += "cannot put " + m.final_path() + " in place: ";
                text += os_error_text(e);
                // What a file replaced where it could be kept under no second name is gone: such
                // an install can only be finished. Its journal stays for the next start, and so
                // does the write bit of a folder opened for it, which the next start takes back.
                if (std::any_of(made_.begin(), made_.end(), [](const Made& x) { return x.in_place && x.lost_old; })) {
                    journal_.keep();
                    made_.clear();
                    made_folders_.clear();
                    made_dirs_.clear();
                    opened_.clear();
                    return text + "\n" + kFinishedNextStart;
                }
                return text + rollback();
            }
            // What later entries made inside this folder has moved with it.
            if (!m.hosts) continue;
            const std::string now = m.final_path();
            for (std::size_t k = i + 1; k < made_.size(); ++k) {
                std::string& folder = made_[k].folder;
                if (folder == was || (folder.starts_with(was) && folder[was.size()] == '/'))
                    folder = now + folder.substr(was.size());
            }
        }
        // Every new file and folder, and the names that put them in place, are on the disk before
        // the install says it is done.
        if (auto e = flush_placed()) return *e;
        // Only now is what stood at the targets given up: side by side, since freeing the blocks
        // of a replaced file takes about as long as writing its replacement.
        std::uint64_t olds = 0;
        for (const Made& m : made_) olds += m.old.empty() ? 0 : 1;
        if (olds != 0) {
            progress_.start_removing(olds);
            FileCopiers removers(kFileCopiers, progress_);
            for (const Made& m : made_) {
                if (m.old.empty()) continue;
                removers.add([old = m.old, this]() -> std::optional<std::string> {
                    int e = injected_fault("remove", old);
                    if (e == 0) e = remove_entry(old);
                    progress_.removed_one();
                    if (e != 0) return "Failed to remove " + old + ": " + os_error_text(e);
                    return std::nullopt;
                });
            }
            // Every new item is in place: what could not be removed is removed by the next start,
            // through the journal, which stays.
            if (auto e = removers.finish()) {
                journal_.keep();
                made_.clear();
                made_folders_.clear();
                made_dirs_.clear();
                opened_.clear();
                return *e + "\n" + kFinishedNextStart;
            }
        }
        made_.clear();
        made_folders_.clear();
        made_dirs_.clear();
        if (const auto e = restore_modes()) {
            journal_.keep();
            return "Failed to give " + e->first + " back its mode: " + os_error_text(e->second) + "\n" +
                   kFinishedNextStart;
        }
        // A journal left behind finds everything in place at the next start, which removes it.
        journal_.remove();
        return std::nullopt;
    }

    // Removes everything made, after putting back whatever a rename had replaced; returns the
    // sentence that tells the user what this leaves changed.
    std::string rollback() {
        // Without this record, a next start that finds every new item still there finishes the
        // install instead: it is tried again once the rollback has freed what it made.
        bool undo_recorded = journal_.append("R\n") == 0;
        std::size_t stuck = 0;
        // The first of what could not be removed or given back, with why.
        std::optional<std::pair<std::string, int>> left;
        const auto removed = [&left](const std::string& path, int e) {
            if (e != 0 && !left) left.emplace(path, e);
        };
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (it->in_place && !swap_out(*it)) {
                ++stuck;
                continue;
            }
            for (const std::string& path :
                 {it->temp_path(), it->aside.empty() ? std::string() : join(it->folder, it->aside)}) {
                if (path.empty()) continue;
                int e = injected_fault("undo-remove", path);
                if (e == 0) e = remove_entry(path);
                removed(path, e);
            }
        }
        made_.clear();
        made_folders_.clear();
        if (stuck == 0) {
            for (auto it = made_dirs_.rbegin(); it != made_dirs_.rend(); ++it) {
                if (::rmdir(it->c_str()) != 0 && errno != ENOENT) removed(*it, errno);
            }
        }
        made_dirs_.clear();
        if (auto e = restore_modes(); e && !left) left = e;
        if (stuck == 0 && !left) {
            journal_.remove();
            return std::string("\n") + kNothingChanged;
        }
        if (stuck == 0) {
            // Every installed file is as it was; what the install made is still in the way.
            if (!undo_recorded) undo_recorded = journal_.append("R\n") == 0;
            journal_.keep();
            return std::string("\n") + kNothingChanged + " What it made could not all be removed yet (" + left->first +
                   ": " + os_error_text(left->second) + "): the next start of the installer removes it" +
                   (undo_recorded ? "." : kOrFinishes);
        }
        // The journal stays: the next start tries again to take them back.
        journal_.keep();
        return "\nThe install is incomplete: " + std::to_string(stuck) + (stuck == 1 ? " item was" : " items were") +
               " put in place and could not be taken back.";
    }

private:
    // One temporary name waiting to take the place of its final name.
    struct Made {
        std::string folder, temp, name;
        std::string failed;      // the start of the text when its rename fails
        bool in_folder = false;  // part of a folder entry: the text names the path
        bool in_place = false;   // renamed into place
        bool hosts = false;      // a folder that later entries made things in
        std::string old;         // where what stood at the final name went, if anything did
        std::string aside;       // the name it goes to where two names cannot be exchanged
        bool lost_old = false;   // what stood there could not be kept for a rollback
        std::string temp_path() const { return join(folder, temp); }
        std::string final_path() const { return join(folder, name); }
    };

    // Makes a new temporary name for `name` in `dir` with `make`, which answers 0 or an errno
    // (EEXIST to be asked again); the name is recorded before anything is written under it.
    template <class Make> int make_temp(const Place& place, const std::string& name, std::string failed, Make make) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temp = part_name(name);
            const int e = make(temp);
            if (e == EEXIST) continue;
            if (e != 0) return e;
            Made m;
            m.folder = place.path;
            m.temp = std::move(temp);
            m.name = name;
            m.failed = std::move(failed);
            m.in_folder = in_folder_;
            made_.push_back(std::move(m));
            ours_.insert(made_.back().temp_path());
            return 0;
        }
        return EEXIST;
    }

    // The file `src_name` (in `src_dir`) made ready to be copied as `name` into `place` (open as
    // `dir`): opened, and its copy created. Returns the copy still to be made (none when there is
    // nothing to copy), or the failure's text.
    Outcome<std::shared_ptr<CopyJob>> file_into(int src_dir, const std::string& src_name, bool follow, int dir,
                                                const Place& place, const std::string& name, std::string failed) {
        using R = Outcome<std::shared_ptr<CopyJob>>;
        auto job = std::make_shared<CopyJob>();
        job->in = Fd(::openat(src_dir, src_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW)));
        if (job->in.get() < 0) return R::failure(os_error_text(errno));
        struct stat& src_st = job->st;
        if (::fstat(job->in.get(), &src_st) != 0) return R::failure(os_error_text(errno));
        if (!S_ISREG(src_st.st_mode))
            return R::failure("the source path is neither a regular file nor a symlink to a regular file");
        // Judged as opened: what is copied is what was judged.
        if (auto why = others_reach_item(src_st, src_name, "file", job->in.get()))
            return R::failure(*why + kPayloadAdvice);
        const mode_t mode = src_st.st_mode & 07777;
        job->set_mode = writer_.mode_needs_setting(mode);
        const std::string final_path = join(place.path, name);

        bool writable_file = false;
        if (!place.fresh) {
            struct stat dst_st {};
            if (const int e = look(dir, name, dst_st, job->replacing))
                return R::failure("cannot look at " + final_path + ": " + os_error_text(e));
            // A folder in the way may hold the user's own files: it is never removed with them.
            if (job->replacing && S_ISDIR(dst_st.st_mode)) {
                bool full = false;
                if (const int e = holds_anything(final_path, full))
                    return R::failure("cannot look at " + final_path + ": " + os_error_text(e));
                if (full) return R::failure(folder_in_the_way(final_path, "file"));
            }
            bool denied = false;
            if (job->replacing && S_ISREG(dst_st.st_mode)) {
                if (const int e = may_write(dir, name, writable_file, &denied))
                    return R::failure("cannot look at " + final_path + ": " + os_error_text(e));
            }
            // Whether a new name may go into a read-only folder opened for this install does not
            // depend on the order the files come in: only writable files are replaced there.
            if (!writable_file && opened(place.path)) return R::failure(os_error_text(EACCES));
            if (job->replacing && S_ISREG(dst_st.st_mode)) {
                // Copying a file onto itself would leave nothing to copy.
                if (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) {
                    progress_.advance(static_cast<std::uint64_t>(src_st.st_size));
                    return std::shared_ptr<CopyJob>();
                }
                // A file the user owns is replaced even when read-only, as an earlier install of a
                // read-only source leaves it; a read-only file of someone else is not theirs to replace.
                if (denied && dst_st.st_uid != writer_.euid) { return R::failure(os_error_text(EACCES)); }
            }
        }
        if (const int e = injected_fault("write", final_path)) return R::failure(os_error_text(e));
        const auto create = [&](const std::string& as) {
            job->out =
                Fd(::openat(dir, as.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode | S_IWUSR));
            return job->out.get() < 0 ? errno : 0;
        };
        if (place.fresh) {
            if (const int e = create(name)) return R::failure(os_error_text(e));
        } else {
            int e = make_temp(place, name, failed, create);
            // A folder the user may not add to can still hold a file they may write: their own
            // folder is opened for the install, and closed again after it.
            if ((e == EACCES || e == EPERM) && job->replacing) {
                std::string why;
                const int opening = open_up(place.path, dir, name, why);
                if (opening > 0) return R::failure(why);
                if (opening == 0) e = make_temp(place, name, failed, create);
            }
            if (e != 0) return R::failure(os_error_text(e));
        }
        return job;
    }

    // The file `name` of the folder `src_dir` copied under the same name into `dir`, a folder this
    // install has made; on a copier's thread. Returns the failure's text.
    std::optional<std::string> fresh_file(int src_dir, const std::string& name, int dir,
                                          const std::string& final_path) {
        CopyJob job;
        job.in = Fd(::openat(src_dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (job.in.get() < 0) return os_error_text(errno);
        if (::fstat(job.in.get(), &job.st) != 0) return os_error_text(errno);
        if (!S_ISREG(job.st.st_mode))
            return std::string("the source path is neither a regular file nor a symlink to a regular file");
        if (auto why = others_reach_item(job.st, name, "file", job.in.get())) return *why + kPayloadAdvice;
        const mode_t mode = job.st.st_mode & 07777;
        job.set_mode = writer_.mode_needs_setting(mode);
        if (const int e = injected_fault("write", final_path)) return os_error_text(e);
        job.out = Fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode | S_IWUSR));
        if (job.out.get() < 0) return os_error_text(errno);
        return job.run(progress_);
    }

    // A link with the text `text` made as `name` in `place` (open as `dir`).
    std::optional<std::string> link_into(const std::string& text, int dir, const Place& place, const std::string& name,
                                         const std::string& failed) {
        if (place.fresh) {
            if (::symlinkat(text.c_str(), dir, name.c_str()) != 0) return os_error_text(errno);
            return std::nullopt;
        }
        struct stat st {};
        bool there = false;
        if (const int e = look(dir, name, st, there))
            return "cannot look at " + join(place.path, name) + ": " + os_error_text(e);
        if (there && S_ISDIR(st.st_mode)) {
            bool full = false;
            if (const int e = holds_anything(join(place.path, name), full))
                return "cannot look at " + join(place.path, name) + ": " + os_error_text(e);
            if (full) return folder_in_the_way(join(place.path, name), "link");
        }
        if (opened(place.path)) return os_error_text(EACCES);
        const int e = make_temp(place, name, failed, [&](const std::string& as) {
            return ::symlinkat(text.c_str(), dir, as.c_str()) == 0 ? 0 : errno;
        });
        return e == 0 ? std::nullopt : std::optional<std::string>(os_error_text(e));
    }

    // The folder `name` inside `parent`: the installed one when a folder stands there (links
    // are not folders), else a new one, made under a temporary name when the parent is installed.
    Outcome<Place> folder_into(const Place& parent, const std::string& name, const std::string& target,
                               const std::string& failed) {
        const std::string path = join(parent.path, name);
        if (parent.fresh) {
            if (::mkdir(path.c_str(), 0777) != 0)
                return Outcome<Place>::failure("cannot create folder " + target + ": " + os_error_text(errno));
            return Place{path, true};
        }
        // A folder an earlier entry is making at the same place takes this entry's content too.
        // The folder's own name is not followed: a link standing there is replaced, not entered.
        // `target` lies in a resolved destination: its text is its place.
        const std::string final_path = target;
        for (const auto& made : made_folders_) {
            if (made.target != final_path) continue;
            made_[made.index].hosts = true;
            return Place{made_[made.index].temp_path(), false};
        }
        // Only a folder that is not there is made anew: one that cannot be looked at may hold
        // the user's own files, which an exchange would take away with what it replaced.
        struct stat st {};
        bool there = false;
        if (const int e = look(path, st, there))
            return Outcome<Place>::failure("cannot look at " + path + ": " + os_error_text(e));
        if (there && S_ISDIR(st.st_mode)) {
            // Another user's folder inside the destination would be theirs to steer.
            if (auto why = others_reach_item(st, path, "folder", -1, true))
                return Outcome<Place>::failure("cannot install into " + target + ": " + *why);
            if (auto e = clear_leftovers(path)) return Outcome<Place>::failure(*e);
            return Place{path, false};
        }
        if (opened(parent.path))
            return Outcome<Place>::failure("cannot create folder " + target + ": " + os_error_text(EACCES));
        const Place in{parent.path, false};
        const int e = make_temp(in, name, failed, [&](const std::string& as) {
            return ::mkdir(join(parent.path, as).c_str(), 0777) == 0 ? 0 : errno;
        });
        if (e != 0) return Outcome<Place>::failure("cannot create folder " + target + ": " + os_error_text(e));
        made_folders_.push_back(MadeFolder{final_path, made_.size() - 1});
        return Place{made_.back().temp_path(), true};
    }

    // Lets the user's own read-only folder take new names for the rest of the install, when
    // the file to replace there is one they may write: 0 when it was opened, -1 when it is not
    // one to open, or the errno of a step that failed, with `why` naming it.
    int open_up(const std::string& folder, int dir, const std::string& name, std::string& why) {
        struct stat st {};
        bool writable = false;
        if (const int e = may_write(dir, name, writable)) {
            why = "cannot look at " + join(folder, name) + ": " + os_error_text(e);
            return e;
        }
        if (!writable) return -1;
        if (::stat(folder.c_str(), &st) != 0) {
            why = "cannot look at " + folder + ": " + os_error_text(errno);
            return errno;
        }
        if (st.st_uid != writer_.euid || (st.st_mode & S_IWUSR) != 0) return -1;
        // Written down first: a kill must not leave the folder writable for good.
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
        if (const int e = record("M " + encode(folder) + ' ' + mode + '\n')) {
            why = "cannot keep the install's journal: " + os_error_text(e);
            return e;
        }
        if (::chmod(folder.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
            why = "cannot open the read-only folder " + folder + " for the install: " + os_error_text(errno);
            return errno;
        }
        opened_.emplace_back(folder, st.st_mode & 07777);
        return 0;
    }

    bool opened(const std::string& folder) const {
        return std::any_of(opened_.begin(), opened_.end(), [&folder](const auto& o) { return o.first == folder; });
    }

    // What a killed install left in `folder` (for `name` only, or all of it); never what this
    // install has made there itself.
    // Returns the failure's text: a folder that cannot be listed may hide one.
    std::optional<std::string> clear_leftovers(const std::string& folder,
                                               std::optional<std::string_view> name = std::nullopt) {
        int listing = 0;
        const auto found = leftovers(folder, name, listing);
        if (listing != 0) return "cannot read folder " + folder + ": " + os_error_text(listing);
        for (const std::string& path : found) {
            if (ours_.count(path)) continue;
            if (const int e = remove_entry(path)) return "cannot remove " + path + ": " + os_error_text(e);
        }
        return std::nullopt;
    }

    // The first folder whose mode could not be given back, with why.
    std::optional<std::pair<std::string, int>> restore_modes() {
        std::optional<std::pair<std::string, int>> failed;
        for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) {
            if (::chmod(it->first.c_str(), it->second) != 0 && !failed) failed.emplace(it->first, errno);
        }
        opened_.clear();
        return failed;
    }

    // Whatever a swap replaces, be it a file, a link or anything else, gives way only once what
    // replaces it is on the disk, so that a crash leaves one version or the other. One flush of
    // each file system that receives such a swap, before the first: far cheaper than one per
    // file, since each waits for the disk.
    std::optional<std::string> flush() { return flush_file_systems("flush", true); }

    // Once everything is in place: each file system that received anything, flushed once, so
    // that no new file is found empty, or missing, after a power loss once the install has said
    // it is done.
    std::optional<std::string> flush_placed() { return flush_file_systems("flush-placed", false); }

    // Flushes each file system holding a folder of what was made, once; with `replacing_only`,
    // only those where a swap replaces something. On failure, rolls back and returns the text.
    std::optional<std::string> flush_file_systems(std::string_view step, bool replacing_only) {
        std::set<dev_t> flushed;
        for (const Made& m : made_) {
            progress_.keep_alive();
            struct stat st {};
            bool there = true;
            int looked = replacing_only ? look(m.final_path(), st, there) : 0;
            std::string where = m.final_path();
            if (looked == 0 && there) {
                where = m.folder;
                looked = ::stat(m.folder.c_str(), &st) == 0 ? 0 : errno;
            }
            if (looked != 0) {
                std::string text = "Failed to write " + m.folder + " to the disk: cannot look at " + where + ": " +
                                   os_error_text(looked);
                return text + rollback();
            }
            if (!there || flushed.count(st.st_dev)) continue;
            Fd dir(::open(m.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            int e = dir.get() < 0 ? errno : injected_fault(step, m.folder);
            if (e == 0) e = telling([&dir] { return ::syncfs(dir.get()) == 0 ? 0 : errno; });
            if (e != 0) {
                // The rollback below clears made_: the text is taken before it.
                std::string text = "Failed to write " + m.folder + " to the disk: " + os_error_text(e);
                return text + rollback();
            }
            flushed.insert(st.st_dev);
        }
        return std::nullopt;
    }

    int record(const std::string& lines) { return journal_.append(lines); }

    // Runs `work`, a flush that may take seconds, on a thread of its own while the page hears that
    // the install goes on. Returns what `work` returns.
    template <class Work> int telling(Work work) {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        int result = 0;
        std::thread flusher;
        try {
            flusher = std::thread([&] {
                const int e = work();
                const std::lock_guard lock(mutex);
                result = e;
                done = true;
                ended.notify_all();
            });
        } catch (const std::system_error&) { return work(); }
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, Progress::kEvery, [&] { return done; })) {
            lock.unlock();
            progress_.keep_alive();
            lock.lock();
        }
        lock.unlock();
        flusher.join();
        return result;
    }

    // Puts the temporary name in place of the final one, keeping what stood there under the
    // temporary name, or under its name aside where the file system cannot exchange two names.
    int swap_in(Made& m) {
        const std::string temp = m.temp_path(), final = m.final_path();
        if (const int e = injected_fault("commit", final)) return e;
        struct stat st {};
        bool there = false;
        if (const int e = look(final, st, there)) return e;
        if (!there) {
            // Nothing stands there.
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) {
                m.in_place = true;
                return 0;
            }
            const int e = errno;
            if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return e;
            if (::rename(temp.c_str(), final.c_str()) != 0) return errno;
            m.in_place = true;
            return 0;
        }
        int e = injected_fault("exchange", final);
        if (e == 0) {
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_EXCHANGE) == 0) {
                m.old = temp;
                m.in_place = true;
                return 0;
            }
            e = errno;
        }
        if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return e;
        const std::string aside = join(m.folder, m.aside);
        bool final_folder = false, temp_folder = false;
        if (const int look_failed = folder_entry(final, final_folder)) return look_failed;
        if (const int look_failed = folder_entry(temp, temp_folder)) return look_failed;
        if (!final_folder && !temp_folder) {
            // A file or link replaces another in one rename, so that the name is never missing;
            // a second name keeps what stood there until the install is through.
            const bool kept = injected_fault("link", final) == 0 &&
                              ::linkat(AT_FDCWD, final.c_str(), AT_FDCWD, aside.c_str(), 0) == 0;
            if (::rename(temp.c_str(), final.c_str()) != 0) {
                e = errno;
                if (kept) ::unlink(aside.c_str());
                return e;
            }
            m.old = kept ? aside : std::string();
            m.lost_old = !kept;
            m.in_place = true;
            return 0;
        }
        // A folder on either side: what stands there is moved aside first; the journal knows both
        // names, so a kill between the two renames is put right at the next start.
        if (::rename(final.c_str(), aside.c_str()) != 0) return errno;
        e = injected_fault("aside", final);
        if (e != 0 || ::rename(temp.c_str(), final.c_str()) != 0) {
            if (e == 0) e = errno;
            ::rename(aside.c_str(), final.c_str());
            return e;
        }
        m.old = aside;
        m.in_place = true;
        return 0;
    }

    // Undoes swap_in: what stood there back in place, the new thing under its temporary name.
    bool swap_out(Made& m) {
        const std::string temp = m.temp_path(), final = m.final_path();
        if (m.lost_old) return false;
        if (m.old.empty()) {
            if (const int e = injected_fault("undo", final)) return false;
            if (::rename(final.c_str(), temp.c_str()) != 0) return false;
        } else {
            std::string away = m.old == temp ? std::string() : temp;
            if (put_at(m.old, final, away, m.folder, m.name, "undo") != 0) return false;
        }
        m.in_place = false;
        return true;
    }

    const Writer& writer_;
    Progress& progress_;
    Journal& journal_;
    std::vector<Made> made_;
    std::vector<std::string> made_dirs_;  // created by this install, outermost first
    std::vector<std::pair<std::string, mode_t>> opened_;
    std::unordered_set<std::string> ours_;
    // The folders made under a temporary name, by their final path.
    struct MadeFolder {
        std::string target;
        std::size_t index;  // in made_
    };
    std::vector<MadeFolder> made_folders_;
    bool in_folder_ = false;
};

// Puts right what killed installs left, and tells the page in one line each.
void announce_repairs(EventSink* events) {
    for (const std::string& line : repair_interrupted()) {
        if (!events) continue;
        std::string payload, ignored;
        json::write_string(payload, line);
        deliver(*events, "install-repaired", payload, ignored);
    }
}
void announce_repairs(EventSink& events) { announce_repairs(&events); }

// The text after the last ".": none for ".hidden" or a name without "."; empty for "name.".
std::optional<std::string> extension_of(const std::string& name) {
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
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

std::string to_json(const CopyingPayload& p) {
    std::string out =
        "{\"current\":" + std::to_string(p.current) + ",\"total\":" + std::to_string(p.total) + ",\"file\":";
    json::write_string(out, p.file);
    out += ",\"written\":" + std::to_string(p.written) + ",\"size\":" + std::to_string(p.size) + "}";
    return out;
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

Outcome<InstallManifest> load_manifest(AppState& state, const std::optional<std::string>& path, EventSink* events) {
    using R = Outcome<InstallManifest>;
    // Before the page shows any choice, an install that was killed is finished or undone.
    announce_repairs(events);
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
    const auto [manifest, base] = state.loaded();
    if (!manifest) return R::failure(kNoManifest);
    if (!base) return R::failure(kNoBase);

    std::vector<const FileEntry*> selected;
    for (const auto& entry : manifest->files) {
        if (is_selected(entry, options)) selected.push_back(&entry);
    }

    // Everything that can be found out before the first byte is written, is: a source that
    // cannot be copied refuses the whole install before anything is made.
    struct Step {
        const FileEntry* entry;
        std::string src;
        bool found = false;
        struct stat st {};
        std::vector<Node> plan;  // for a folder
    };
    const Writer writer;
    const std::string unchanged = std::string("\n") + kNothingChanged;
    // Nobody but this user (and root) may change where the install writes or what it reads.
    std::unordered_map<const FileEntry*, std::string> resolved_dest;
    for (const FileEntry* entry : selected) {
        const std::string src = (*base / entry->source).native();
        if (has_nul(src)) continue;
        int look = 0;
        std::string looked_at;
        if (auto why = others_reach(src, look, looked_at))
            return R::failure("Refused to install " + entry->source + ": " + *why + kPayloadAdvice + "." + unchanged);
        if (look != 0)
            return R::failure("Failed to copy file " + entry->source + ": cannot look at " + quote_path(looked_at) +
                              ": " + os_error_text(look) + unchanged);
        const fs::path dest = expand_path(entry->dest.at("linux"));
        const std::string place = dest.empty() ? "." : dest.native();
        if (has_nul(place)) continue;
        // The destination is resolved once, as the kernel resolves it, and the install works on
        // what was judged: never on its text tidied apart.
        std::string resolved;
        auto why = others_reach(place, look, looked_at, &resolved, true);
        if (look != 0)
            return R::failure("Failed to install into " + quote_path(place) + ": cannot look at " +
                              quote_path(looked_at) + ": " + os_error_text(look) + unchanged);
        if (!why && resolved == "/")
            return R::failure("Refused to install into " + quote_path(place) +
                              ": the root folder is no place for an install. Choose a folder below it." + unchanged);
        if (why)
            return R::failure("Refused to install into " + quote_path(place) + ": " + *why +
                              ", so someone else could change where its files land. Run the installer as the user who "
                              "owns that folder, or choose a folder that only you (and root) may change." +
                              unchanged);
        resolved_dest.emplace(entry, std::move(resolved));
    }
    std::vector<Step> steps;
    steps.reserve(selected.size());
    std::uint64_t size = 0;
    for (const FileEntry* entry : selected) {
        Step& step = steps.emplace_back(Step{entry, (*base / entry->source).native(), false, {}, {}});
        step.found = !has_nul(step.src) && ::stat(step.src.c_str(), &step.st) == 0;
        // Only a source that is not there is missing: one that cannot be looked at stops the install.
        if (!step.found && !has_nul(step.src) && errno != ENOENT && errno != ENOTDIR)
            return R::failure("Failed to copy file " + entry->source + ": " + os_error_text(errno) + unchanged);
        if (!step.found) continue;
        if (S_ISDIR(step.st.st_mode)) {
            if (auto e = plan_folder(step.src, "", writer, step.plan))
                return R::failure("Failed to copy directory " + entry->source + ": " + *e + unchanged);
            for (const Node& node : step.plan) size += node.size;
        } else if (!S_ISREG(step.st.st_mode)) {
            return R::failure("Failed to copy file " + entry->source +
                              ": the source path is neither a regular file nor a symlink to a regular file" +
                              unchanged);
        } else if (!writer.readable(step.st)) {
            return R::failure("Failed to copy file " + entry->source + ": " + os_error_text(EACCES) + unchanged);
        } else {
            size += static_cast<std::uint64_t>(step.st.st_size);
        }
    }

    // What a killed install left is put right before anything else is changed; the repair takes
    // the same locks as this install, and lets them go before this one takes them.
    announce_repairs(events);
    std::string no_state;
    const auto state_dir = state_folder(&no_state);
    if (!state_dir) return R::failure("Failed to keep the install's journal: " + no_state + unchanged);
    if (const int e = create_dir_all(*state_dir, 0700))
        return R::failure("Failed to create directory " + quote_path(*state_dir) + ": " + os_error_text(e) + unchanged);
    {
        // The journal is acted on only in a folder of this user's that nobody else may write in.
        struct stat st {};
        if (::lstat(state_dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return R::failure("Failed to keep the install's journal: " + quote_path(*state_dir) +
                              " is not a folder of this user's" + unchanged);
        if ((st.st_mode & 022) != 0 && ::chmod(state_dir->c_str(), st.st_mode & 07755) != 0)
            return R::failure("Failed to keep the install's journal: " + os_error_text(errno) + unchanged);
    }
    // One install at a time into each destination, and into any folder around or inside it.
    std::vector<std::string> places;
    for (const Step& step : steps) {
        const auto found = resolved_dest.find(step.entry);
        if (found == resolved_dest.end()) continue;
        const std::string& place = found->second;
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
    DestinationLocks locks;
    {
        std::string busy;
        if (const int e = locks.take(places, busy)) {
            if (e == EWOULDBLOCK)
                return R::failure("Another install is running into " + busy +
                                  ". Wait until it has finished, then install again." + unchanged);
            return R::failure("Failed to lock the destination " + busy + ": " + os_error_text(e) + unchanged);
        }
    }
    Journal journal;
    if (const int e = journal.open(*state_dir, places))
        return R::failure("Failed to keep the install's journal: " + os_error_text(e) + unchanged);

    const std::uint64_t total = steps.size();
    std::uint64_t counter = 0;
    std::vector<InstalledFile> rows;
    std::string failure;
    Progress progress(events, total, size);
    Transaction transaction(writer, progress, journal);
    try {
        for (const Step& step : steps) {
            const FileEntry* entry = step.entry;
            ++counter;
            const fs::path dest = expand_path(entry->dest.at("linux"));

            if (!step.found) {
                std::string ignored;
                deliver(events, "install-error", to_json(ErrorPayload{entry->source, "Source file not found"}),
                        ignored);
                continue;
            }
            progress.begin(counter, entry->source);
            const auto found = resolved_dest.find(entry);
            if (found == resolved_dest.end()) {
                return R::failure("Failed to create directory " + quote_path(dest.native()) + ": " +
                                  os_error_text(kNulInName) + transaction.rollback());
            }
            const std::string folder = transaction.where(found->second);
            const auto name = last_component(step.src);
            bool journal_failed = false;
            if (const int e = transaction.make_folders(
                    folder, name ? Transaction::folder_lines(folder, *name, step.plan) : std::string(),
                    journal_failed)) {
                if (journal_failed)
                    return R::failure("Failed to keep the install's journal: " + os_error_text(e) +
                                      transaction.rollback());
                return R::failure("Failed to create directory " + quote_path(dest.native()) + ": " + os_error_text(e) +
                                  transaction.rollback());
            }
            if (!name) return R::failure("Invalid source path: " + entry->source + transaction.rollback());
            const fs::path target = dest / *name;
            const std::string placed = join(found->second, *name);

            if (S_ISDIR(step.st.st_mode)) {
                const std::string failed = "Failed to copy directory " + entry->source + ": ";
                if (auto e = transaction.stage_folder(step.src, folder, *name, placed, step.plan, failed))
                    return R::failure(failed + *e + transaction.rollback());
            } else {
                const std::string failed = "Failed to copy file " + entry->source + ": ";
                if (auto e = transaction.stage_file(step.src, folder, *name, failed))
                    return R::failure(failed + *e + transaction.rollback());
            }
            rows.push_back(InstalledFile{entry->source, utf8_lossy(target.native())});
            if (!deliver(events, "install-progress", to_json(ProgressPayload{counter, total, entry->source}),
                         failure)) {
                return R::failure(failure + transaction.rollback());
            }
        }
        if (auto e = transaction.commit()) return R::failure(*e);
    } catch (const Undeliverable& stop) {
        return R::failure(stop.text + transaction.rollback());
    } catch (const std::exception& e) { return R::failure(e.what() + transaction.rollback()); }
    journal.remove();
    if (!deliver(events, "install-done", "null", failure)) return R::failure(failure + "\n" + kAllInPlace);
    return rows;
}

Outcome<DiskSpaceInfo> get_disk_space(const AppState& state, const std::vector<std::string>& options) {
    const auto [manifest, base] = state.loaded();
    if (!manifest) return Outcome<DiskSpaceInfo>::failure(kNoManifest);
    if (!base) return Outcome<DiskSpaceInfo>::failure(kNoBase);
    return measure_disk_space(*manifest, *base, options,
                              [&state](const std::string& source) { return state.sizes().size_of(source); });
}

}  // namespace installer
