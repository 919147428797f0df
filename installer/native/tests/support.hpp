#pragma once
// Real temporary folders, files, environment overrides and a recording event sink.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "installer/install.hpp"

extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;

// ---- parts of a test run in a program of their own ------------------------------------------
//
// A test never forks: a child forked beside another thread holds for ever whatever that thread
// held (the lock of an earlier install's walker of the payload's sizes, say). A part of a test
// that must run in a process of its own (as another user, under a filter of its calls, to be
// killed) is this test binary started again on the same test alone, told which part to run and
// in which folder. The test declares its parts before it arranges anything; started as a part,
// it meets that part's declaration first, runs it, hands its report over and ends there.

constexpr const char* kPartRole = "CG_TEST_PART";
constexpr const char* kPartArg = "CG_TEST_PART_ARG";
constexpr const char* kPartDir = "CG_TEST_PART_DIR";
// A part's report goes to this descriptor; the ones after it are what the test handed over.
constexpr int kReportFd = 3;

// Whether this process runs a part of a test, and then which.
inline const char* part_role() { return std::getenv(kPartRole); }
inline std::string part_arg() {
    const char* arg = std::getenv(kPartArg);
    return arg ? arg : "";
}

// In a part: hands `report` to the test that started it and ends, without running the rest.
[[noreturn]] inline void end_part(const std::string& report) {
    std::size_t sent = 0;
    while (sent < report.size()) {
        const ssize_t n = ::write(kReportFd, report.data() + sent, report.size() - sent);
        if (n <= 0) ::_exit(1);
        sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

// A part started; its report comes through `report`.
struct Started {
    pid_t pid = -1;
    int report = -1;
    // Everything the part wrote to its standard output and error: shown when it fails.
    int output = -1;
};

// Starts `role` of the running test with `arg`, in `dir` (the test's own temporary folder);
// `handed` become its descriptors 4, 5, ... What it has to say is its report; its output is kept
// in a file of no name and shown only when it fails, so that a failure explains itself.
inline Started start_part(const std::string& role, const std::string& arg, const fs::path& dir,
                          const std::vector<int>& handed = {}) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env_text = {std::string(kPartRole) + "=" + role, std::string(kPartArg) + "=" + arg,
                                         std::string(kPartDir) + "=" + dir.string()};
    for (char** e = environ; *e; ++e) {
        const std::string_view item(*e);
        if (!item.starts_with("CG_TEST_PART")) env_text.emplace_back(item);
    }
    std::vector<char*> env;
    for (auto& item : env_text) env.push_back(item.data());
    env.push_back(nullptr);
    std::string self = "/proc/self/exe", filter_arg = filter;
    char* argv[] = {self.data(), filter_arg.data(), nullptr};

    int channel[2];
    const int output = ::memfd_create("part-output", MFD_CLOEXEC);
    if (output < 0) return {};
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        ::close(output);
        return {};
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output, 1);
    ::posix_spawn_file_actions_adddup2(&actions, output, 2);
    ::posix_spawn_file_actions_adddup2(&actions, channel[1], kReportFd);
    for (std::size_t i = 0; i < handed.size(); ++i)
        ::posix_spawn_file_actions_adddup2(&actions, handed[i], kReportFd + 1 + static_cast<int>(i));
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    if (failed != 0) {
        ::close(channel[0]);
        ::close(output);
        return {};
    }
    return {pid, channel[0], output};
}

// Waits for a started part: its report, or "killed by signal N", or "the part failed" with its
// exit status and output.
inline std::string finish_part(const Started& part) {
    if (part.pid <= 0) return "the part could not be started";
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(part.report, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) report.append(buffer, static_cast<std::size_t>(n));
    ::close(part.report);
    int status = 0;
    while (::waitpid(part.pid, &status, 0) < 0 && errno == EINTR) {}
    std::string output;
    for (ssize_t n; (n = ::pread(part.output, buffer, sizeof buffer, static_cast<off_t>(output.size()))) > 0 ||
                    (n < 0 && errno == EINTR);)
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    ::close(part.output);
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return report;
    return "the part failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
           "); its output:\n" + output;
}

class TempDir {
public:
    TempDir() {
        // A part works in the folder of the test that started it: the first one of the process.
        static bool adopted = false;
        if (const char* dir = std::getenv(kPartDir); dir && !adopted) {
            adopted = true;
            path_ = dir;
            owned_ = false;
            return;
        }
        std::string tmpl = (fs::temp_directory_path() / "cg-inst-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        if (!owned_) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
    bool owned_ = true;
};

inline void write_file(const fs::path& p, const std::string& content, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(p, mode);
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets (or unsets) one environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvGuard() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// "install-copying" comes many times per entry: it is recorded only when asked for.
struct RecordingSink : installer::EventSink {
    std::vector<std::pair<std::string, std::string>> events;
    std::string fail_on;  // an event of this name throws instead of being recorded
    bool copying = false;
    void emit(const std::string& event, const std::string& payload) override {
        if (event == fail_on) throw std::runtime_error("window is gone");
        if (event == "install-copying" && !copying) return;
        events.emplace_back(event, payload);
    }
};

}  // namespace testsupport
