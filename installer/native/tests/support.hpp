#pragma once
// Real temporary folders, files, environment overrides and a recording event sink.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/install.hpp"

namespace testsupport {
namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "cg-inst-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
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

// The threads of this process: the kernel's own count of them.
inline std::size_t threads_running() {
    std::size_t n = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(tasks)) n += e->d_name[0] != '.';
        ::closedir(tasks);
    }
    return n;
}

// A fork once this thread is the only one left: a child forked beside another thread would hold
// for ever what that thread held at that moment (the lock of an earlier install's walker of the
// payload's sizes, say). The other threads of these tests all end by themselves.
inline pid_t fork_alone() {
    while (threads_running() > 1) std::this_thread::yield();
    return ::fork();
}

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
