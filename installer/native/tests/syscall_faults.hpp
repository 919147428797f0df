#pragma once
// Makes one call of the system fail as a flaky disk, a full disk or a missing right would, in a
// program of its own (a part of a test, see start_part): the kernel hands each call of the kinds below to a watching thread, which
// counts them and answers the chosen one with an error, and lets every other go on as made.
// Nothing of the engine is asked: the calls inside the C and C++ libraries (a listing's
// getdents64, a removal's unlinkat) fail as they would on a real disk.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The kinds of calls made to fail, in the order they are swept.
enum class CallKind { List, Open, Read, Write, Flush, Rename, Remove, MakeFolder, Mode, Look, Close, Count };
constexpr std::size_t kCallKinds = static_cast<std::size_t>(CallKind::Count);

// Count names the run where nothing fails.
inline const char* name_of(CallKind kind) {
    static constexpr const char* kNames[] = {"listing", "open",          "read", "write", "flush", "rename",
                                             "remove",  "folder-making", "mode", "look",  "close", "no"};
    static_assert(std::size(kNames) == kCallKinds + 1);
    return kNames[static_cast<std::size_t>(kind)];
}

// A call that names a path: its number, and which of its arguments is the path; -1 when it is
// given a descriptor as its first argument, whose path then counts.
struct PathCall {
    long nr;
    int path_arg;
};

// The write-right checks; the opening of a listing and the listing itself; the looks at one name.
inline const std::vector<PathCall> kRightChecks = {{SYS_access, 0}, {SYS_faccessat, 1}, {439 /* faccessat2 */, 1}};
inline const std::vector<PathCall> kListings = {{SYS_openat, 1}, {SYS_getdents64, -1}};
inline const std::vector<PathCall> kNameLooks = {{SYS_lstat, 0}, {SYS_newfstatat, 1}, {SYS_statx, 1}};

class SyscallFaults {
public:
    // From the call of `kind` numbered `at` (from 1; 0 for none) after arm(), `err`. Only once per
    // process, in a child that has not started a thread yet: every thread it starts afterwards is
    // watched too.
    SyscallFaults(CallKind kind, int at, int err) : s_(*new State{kind, at, err, {}, {}}) {
        std::vector<long> calls;
        for (const auto& [nr, k] : watched()) calls.push_back(nr);
        start(calls);
    }
    // Once armed, the first of `calls` on a path that is `name` or ends in "/name", `err`: a
    // step that looks at one entry among many, made to fail wherever it comes in the order.
    SyscallFaults(std::vector<PathCall> calls, std::string name, int err)
        : s_(*new State{CallKind::Count, 0, err, std::move(calls), std::move(name)}) {
        std::vector<long> nrs;
        for (const auto& call : s_.targets) nrs.push_back(call.nr);
        start(nrs);
    }
    // The calls after it, a part's report among them, go on as made.
    ~SyscallFaults() { s_.armed.store(false); }
    SyscallFaults(const SyscallFaults&) = delete;
    SyscallFaults& operator=(const SyscallFaults&) = delete;

    bool ok() const { return ok_; }
    void arm(bool on) { s_.armed.store(on); }
    bool failed() const { return s_.failed.load(); }

    // How many calls of each kind were made while armed, as "n n n ...".
    std::string counts() const {
        std::string out;
        for (const auto& c : s_.counts) out += std::to_string(c.load()) + " ";
        return out;
    }

private:
    // What the watcher works on. The filter stays for the life of the process, and so must the
    // watcher and what it reads: the watched threads go on making calls after this object is
    // gone, down to the last write of a part's report. Never freed, on purpose.
    struct State {
        CallKind kind;
        int at, err;
        std::vector<PathCall> targets;
        std::string name;
        std::atomic<int> listener{-1};
        std::atomic<bool> armed{false}, failed{false};
        std::array<std::atomic<int>, kCallKinds + 1> counts{};
    };
    void start(const std::vector<long>& calls) {
        // The watcher starts before the filter, so that its own calls are never handed to it.
        std::thread([&state = s_] { watch(state); }).detach();
        std::vector<sock_filter> code = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (std::size_t i = 0; i < calls.size(); ++i)
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]),
                                    static_cast<unsigned char>(calls.size() - i), 0));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
        int fd = -1;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            fd = static_cast<int>(
                ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        ok_ = fd >= 0;
        // Handed over without a call the filter watches (a futex): the watcher waits for nothing else.
        s_.listener.store(ok_ ? fd : -2);
        s_.listener.notify_one();
    }

    static std::vector<std::pair<long, CallKind>> watched() {
        using K = CallKind;
        return {
            {SYS_getdents64, K::List},
            {SYS_getdents, K::List},
            {SYS_open, K::Open},
            {SYS_openat, K::Open},
            {SYS_openat2, K::Open},
            {SYS_creat, K::Open},
            {SYS_read, K::Read},
            {SYS_pread64, K::Read},
            {SYS_readv, K::Read},
            {SYS_preadv, K::Read},
            {SYS_preadv2, K::Read},
            {SYS_write, K::Write},
            {SYS_pwrite64, K::Write},
            {SYS_writev, K::Write},
            {SYS_pwritev, K::Write},
            {SYS_pwritev2, K::Write},
            {SYS_copy_file_range, K::Write},
            {SYS_ftruncate, K::Write},
            {SYS_sendfile, K::Write},
            {SYS_fsync, K::Flush},
            {SYS_fdatasync, K::Flush},
            {SYS_syncfs, K::Flush},
            {SYS_sync_file_range, K::Flush},
            {SYS_sync, K::Flush},
            {SYS_rename, K::Rename},
            {SYS_renameat, K::Rename},
            {SYS_renameat2, K::Rename},
            {SYS_link, K::Rename},
            {SYS_linkat, K::Rename},
            {SYS_symlink, K::Rename},
            {SYS_symlinkat, K::Rename},
            {SYS_unlink, K::Remove},
            {SYS_unlinkat, K::Remove},
            {SYS_rmdir, K::Remove},
            {SYS_mkdir, K::MakeFolder},
            {SYS_mkdirat, K::MakeFolder},
            {SYS_chmod, K::Mode},
            {SYS_fchmod, K::Mode},
            {SYS_fchmodat, K::Mode},
            {452 /* fchmodat2 */, K::Mode},
            {SYS_stat, K::Look},
            {SYS_lstat, K::Look},
            {SYS_fstat, K::Look},
            {SYS_newfstatat, K::Look},
            {SYS_statx, K::Look},
            {SYS_readlink, K::Look},
            {SYS_readlinkat, K::Look},
            {SYS_getcwd, K::Look},
            {SYS_close, K::Close},
        };
    }

    static void watch(State& s) {
        s.listener.wait(-1);
        const int fd = s.listener.load();
        if (fd < 0) return;
        const auto calls = watched();
        for (;;) {
            seccomp_notif request;
            std::memset(&request, 0, sizeof request);
            if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
                if (errno == EINTR || errno == ENOENT) continue;
                return;
            }
            seccomp_notif_resp response;
            std::memset(&response, 0, sizeof response);
            response.id = request.id;
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            if (s.armed.load() && !s.name.empty()) {
                if (!s.failed.load() && names_the_target(s, request)) {
                    response.flags = 0;
                    response.error = -s.err;
                    s.failed.store(true);
                }
            } else if (s.armed.load()) {
                CallKind kind = CallKind::Count;
                for (const auto& [nr, k] : calls) {
                    if (nr == request.data.nr) kind = k;
                }
                const int n = ++s.counts[static_cast<std::size_t>(kind)];
                if (kind == s.kind && n == s.at) {
                    response.flags = 0;
                    response.error = -s.err;
                    s.failed.store(true);
                }
            }
            ::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    // Whether the held call is one of the targets on the path named: the calling thread waits in
    // the call meanwhile, so its path, in this same process, is still there to be read.
    static bool names_the_target(const State& s, const seccomp_notif& request) {
        for (const auto& call : s.targets) {
            if (call.nr != request.data.nr) continue;
            std::string path;
            if (call.path_arg >= 0) {
                path = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(request.data.args[call.path_arg]));
            } else {
                const std::string link = "/proc/self/fd/" + std::to_string(static_cast<int>(request.data.args[0]));
                char buffer[4096];
                const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
                if (n > 0) path.assign(buffer, static_cast<std::size_t>(n));
            }
            return path == s.name || path.ends_with("/" + s.name);
        }
        return false;
    }

    State& s_;
    bool ok_ = false;
};

}  // namespace testsupport
