#pragma once
// Makes one call of the system fail as a flaky disk, a full disk or a missing right would, in a
// forked process: the kernel hands each call of the kinds below to a watching thread, which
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

class SyscallFaults {
public:
    // From the call of `kind` numbered `at` (from 1; 0 for none) after arm(), `err`. Only once per
    // process, in a child that has not started a thread yet: every thread it starts afterwards is
    // watched too.
    SyscallFaults(CallKind kind, int at, int err) : kind_(kind), at_(at), err_(err) {
        // The watcher starts before the filter, so that its own calls are never handed to it.
        watcher_ = std::thread([this] { watch(); });
        watcher_.detach();
        std::vector<sock_filter> code = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        const auto calls = watched();
        for (std::size_t i = 0; i < calls.size(); ++i)
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i].first),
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
        listener_.store(ok_ ? fd : -2);
        listener_.notify_one();
    }
    SyscallFaults(const SyscallFaults&) = delete;
    SyscallFaults& operator=(const SyscallFaults&) = delete;

    bool ok() const { return ok_; }
    void arm(bool on) { armed_.store(on); }
    bool failed() const { return failed_.load(); }

    // How many calls of each kind were made while armed, as "n n n ...".
    std::string counts() const {
        std::string out;
        for (const auto& c : counts_) out += std::to_string(c.load()) + " ";
        return out;
    }

private:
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

    void watch() {
        listener_.wait(-1);
        const int fd = listener_.load();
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
            if (armed_.load()) {
                CallKind kind = CallKind::Count;
                for (const auto& [nr, k] : calls) {
                    if (nr == request.data.nr) kind = k;
                }
                const int n = ++counts_[static_cast<std::size_t>(kind)];
                if (kind == kind_ && n == at_) {
                    response.flags = 0;
                    response.error = -err_;
                    failed_.store(true);
                }
            }
            ::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    const CallKind kind_;
    const int at_, err_;
    std::atomic<int> listener_{-1};
    bool ok_ = false;
    std::atomic<bool> armed_{false}, failed_{false};
    std::array<std::atomic<int>, kCallKinds + 1> counts_{};
    std::thread watcher_;
};

}  // namespace testsupport
