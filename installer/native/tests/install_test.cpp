// The install engine on real temporary payloads, with a recording event sink.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <atomic>
#include <random>
#include <sstream>
#include <thread>

#include "installer/install.hpp"
#include "installer/test_hooks.hpp"
#include "installer/text.hpp"
#include "support.hpp"
#include "syscall_faults.hpp"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace installer;
using testsupport::EnvGuard;
using testsupport::read_file;
using testsupport::RecordingSink;
using testsupport::TempDir;
using testsupport::write_file;

using Events = std::vector<std::pair<std::string, std::string>>;

// The text of a failed install that changed nothing already installed.
std::string unchanged(const std::string& failure) { return failure + "\n" + kNothingChanged; }

FileEntry entry(std::string source, std::string linux_dest, std::optional<std::string> option = std::nullopt) {
    return FileEntry{std::move(source), std::move(option), {{"linux", std::move(linux_dest)}}};
}

// An unprivileged user for the tests that must not run as root: a non-root run is one already.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

// The state folder of root's own installs (a "state" folder directly in `tree`) stays root's:
// the user's installs keep their journals beside it, in "state-user".
void hand_to_unprivileged_user(const fs::path& tree) {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(tree.c_str(), kUser, kGroup), 0);
    for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == tree / "state") {
            it.disable_recursion_pending();
            continue;
        }
        ASSERT_EQ(::lchown(it->path().c_str(), kUser, kGroup), 0);
    }
}

// Leaves root for the unprivileged user, with the user's own state folder (the journals of
// root's installs are not theirs); false if root could not be left.
bool leave_root() {
    if (::geteuid() != 0) return true;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) return false;
    if (const char* state = std::getenv("XDG_STATE_HOME"))
        ::setenv("XDG_STATE_HOME", (std::string(state) + "-user").c_str(), 1);
    return true;
}

// A part of a test run in a program of its own (see start_part), declared before the test
// arranges anything. Called, it returns the text the part reports, or "killed by signal N".
class Part {
public:
    Part(std::string role, const std::function<std::string(const std::string&)>& work) : role_(std::move(role)) {
        const char* running = testsupport::part_role();
        if (running && running == role_) testsupport::end_part(work(testsupport::part_arg()));
    }
    std::string operator()(const fs::path& dir, const std::string& arg = "") const {
        return testsupport::finish_part(testsupport::start_part(role_, arg, dir));
    }
    // Started now and finished later; `handed` become its descriptors 4, 5, ...
    testsupport::Started start(const fs::path& dir, const std::string& arg, const std::vector<int>& handed) const {
        return testsupport::start_part(role_, arg, dir, handed);
    }

private:
    std::string role_;
};

// Files may grow to `bytes` and no further: a write past it fails as a full disk would, or,
// with `kill` set, ends the process in the middle of the copy.
std::function<void(const std::string&)> file_size_limit(rlim_t bytes, bool kill) {
    return [bytes, kill](const std::string&) {
        const rlimit size{bytes, bytes};
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
    };
}

class Engine : public ::testing::Test {
protected:
    fs::path base() const { return t_ / "base"; }
    std::string out(const std::string& rel = "") const { return (t_ / "out" / rel).string(); }

    Outcome<std::vector<InstalledFile>> run(std::vector<FileEntry> files, std::vector<std::string> options = {}) {
        InstallManifest m;
        m.name = "n";
        m.files = std::move(files);
        state_.store(m, base());
        return install(state_, options, sink_);
    }

    // The journals of the installs of a test stay in its own folder; those of the unprivileged
    // user's, beside it (see leave_root).
    fs::path state_home() const { return t_ / "state"; }
    fs::path user_state_home() const { return ::geteuid() == 0 ? t_ / "state-user" : t_ / "state"; }

    // One install in a program of its own, as the unprivileged user unless `as_root`: what it
    // says. With `limit`, files may grow to that many bytes and no further (see file_size_limit);
    // with `kill_at`, the process is killed at the n-th step of that name.
    std::string install_apart(const std::vector<FileEntry>& files, bool as_root = false,
                              std::optional<std::pair<rlim_t, bool>> limit = std::nullopt,
                              std::optional<std::pair<std::string, int>> kill_at = std::nullopt) {
        std::string spec = as_root ? "root\n" : "user\n";
        if (limit) spec += "limit " + std::to_string(limit->first) + " " + (limit->second ? "1" : "0") + "\n";
        if (kill_at) spec += "kill " + kill_at->first + " " + std::to_string(kill_at->second) + "\n";
        return installer_(t_.path(), spec + entries_spec(files));
    }

    // An install apart, as install_apart's, held at its first write: it writes a byte to
    // `handed[0]` there and goes on once it can read one from `handed[1]`.
    testsupport::Started start_held(const std::vector<FileEntry>& files, bool as_root, const std::vector<int>& handed) {
        return held_.start(t_.path(), (as_root ? "root\n" : "user\n") + entries_spec(files), handed);
    }

    // A start in a program of the unprivileged user's own: what it emitted, a payload a line.
    std::string start_as_user() { return starter_(t_.path()); }

    TempDir t_;
    EnvGuard state_home_{"XDG_STATE_HOME",
                         (fs::create_directories(t_ / "state/com.installer.app/locks"), (t_ / "state").string())};
    AppState state_;
    RecordingSink sink_;

private:
    static void kill_at_step(const std::string& step, int n);
    static std::string entries_spec(const std::vector<FileEntry>& files) {
        std::string spec;
        for (const auto& f : files) spec += "e " + f.source + "\t" + f.dest.at("linux") + "\n";
        return spec;
    }
    std::string install_from_spec(const std::string& spec) {
        std::istringstream in(spec);
        std::vector<FileEntry> files;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "user" && !leave_root()) return std::string("could not leave root");
            if (word == "limit") {
                rlim_t bytes = 0;
                int kill = 0;
                words >> bytes >> kill;
                file_size_limit(bytes, kill != 0)("");
            }
            if (word == "kill") {
                std::string step;
                int n = 0;
                words >> step >> n;
                kill_at_step(step, n);
            }
            if (word == "e") {
                const std::string rest = line.substr(2);
                const std::size_t tab = rest.find('\t');
                files.push_back(entry(rest.substr(0, tab), rest.substr(tab + 1)));
            }
        }
        const auto r = run(files);
        return r.ok() ? std::string("ok") : r.error();
    }
    Part installer_{"install", [this](const std::string& spec) { return install_from_spec(spec); }};
    Part held_{"held", [this](const std::string& spec) {
                   set_fault_hook([](std::string_view step, const std::string&) {
                       char ch = 0;
                       if (step == "write" && ::write(testsupport::kReportFd + 1, "s", 1) == 1)
                           (void)!::read(testsupport::kReportFd + 2, &ch, 1);
                       return 0;
                   });
                   return install_from_spec(spec);
               }};
    Part starter_{"start", [this](const std::string&) {
                      if (!leave_root()) return std::string("could not leave root");
                      RecordingSink seen;
                      AppState state;
                      load_manifest(state, base().string(), &seen);
                      std::string lines;
                      for (const auto& [event, payload] : seen.events) lines += payload + "\n";
                      return lines;
                  }};
};

void Engine::kill_at_step(const std::string& step, int n) {
    set_fault_hook([step, n, seen = 0](std::string_view s, const std::string&) mutable {
        if (s == step && ++seen == n) ::raise(SIGKILL);
        return 0;
    });
}

TEST_F(Engine, MissingSourceIsReportedAndTheInstallGoesOn) {
    write_file(base() / "one.txt", "1");
    write_file(base() / "three.txt", "3");
    const auto r = run({entry("one.txt", out("a")), entry("two.txt", out("b")), entry("three.txt", out("c"))});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(sink_.events, (Events{
                                {"install-progress", R"({"current":1,"total":3,"file":"one.txt"})"},
                                {"install-error", R"({"file":"two.txt","error":"Source file not found"})"},
                                {"install-progress", R"({"current":3,"total":3,"file":"three.txt"})"},
                                {"install-done", "null"},
                            }));
    EXPECT_EQ(r.value(),
              (std::vector<InstalledFile>{{"one.txt", out("a/one.txt")}, {"three.txt", out("c/three.txt")}}));
    EXPECT_FALSE(fs::exists(out("b")));
    EXPECT_EQ(read_file(out("c/three.txt")), "3");
}

TEST_F(Engine, SelectionByOptionsAndPlatform) {
    write_file(base() / "f", "x");
    struct Case {
        std::vector<FileEntry> files;
        std::vector<std::string> options;
        std::size_t installed;
    };
    const Case cases[] = {
        {{}, {}, 0},
        {{entry("f", out("x"), "vst3")}, {}, 0},  // empty options: only entries without one
        {{entry("f", out("x"), "vst3"), entry("f", out("y"))}, {}, 1},
        {{entry("f", out("x"), "vst3")}, {"VST3", "other"}, 0},  // ids are compared exactly
        {{entry("f", out("x"), "vst3")}, {"vst3"}, 1},
        {{FileEntry{"f", std::nullopt, {{"macos", out("x")}, {"windows", out("x")}}}}, {}, 0},
    };
    for (const auto& c : cases) {
        sink_.events.clear();
        const auto r = run(c.files, c.options);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().size(), c.installed);
        ASSERT_EQ(sink_.events.size(), c.installed + 1);
        EXPECT_EQ(sink_.events.back(), (std::pair<std::string, std::string>{"install-done", "null"}));
    }
}

TEST_F(Engine, FolderIntoHomeThenReinstallOverwritesAndKeepsExtras) {
    EnvGuard home("HOME", (t_ / "home").string());
    write_file(base() / "Plugin.vst3/Contents/lib.so", "v1", fs::perms(0755));
    write_file(base() / "Plugin.vst3/Contents/Resources/info.txt", "info");
    const auto first = run({entry("Plugin.vst3", "~/.vst3")});
    ASSERT_TRUE(first.ok()) << first.error();
    const fs::path installed = t_ / "home/.vst3/Plugin.vst3";
    EXPECT_EQ(first.value(), (std::vector<InstalledFile>{{"Plugin.vst3", installed.string()}}));
    EXPECT_EQ(read_file(installed / "Contents/Resources/info.txt"), "info");
    EXPECT_EQ(fs::status(installed / "Contents/lib.so").permissions() & fs::perms::all, fs::perms(0755));

    write_file(base() / "Plugin.vst3/Contents/lib.so", "v2", fs::perms(0755));
    write_file(installed / "Contents/user-extra.txt", "mine");
    ASSERT_TRUE(run({entry("Plugin.vst3", "~/.vst3")}).ok());
    EXPECT_EQ(read_file(installed / "Contents/lib.so"), "v2");
    EXPECT_EQ(read_file(installed / "Contents/user-extra.txt"), "mine");
}

TEST_F(Engine, FileLandsUnderItsLastComponentWithItsMode) {
    write_file(base() / "docs/readme.txt", "read me", fs::perms(0640));
    write_file(t_ / "elsewhere/abs.txt", "absolute");
    const auto r = run({entry("docs/readme.txt", out("d")), entry((t_ / "elsewhere/abs.txt").string(), out("d"))});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(out("d/readme.txt")), "read me");
    EXPECT_EQ(fs::status(out("d/readme.txt")).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(read_file(out("d/abs.txt")), "absolute");
    EXPECT_EQ(r.value()[1].source, (t_ / "elsewhere/abs.txt").string());
}

TEST_F(Engine, FailureTexts) {
    write_file(base() / "file.txt", "x");
    write_file(base() / "folder/inner.txt", "y");
    write_file(t_ / "blocker", "a file where a folder is expected");
    struct Case {
        FileEntry e;
        std::string text;
    };
    const Case cases[] = {
        {entry("file.txt", (t_ / "blocker/sub").string()),
         "Failed to create directory \"" + (t_ / "blocker/sub").string() + "\": Not a directory (os error 20)"},
        {entry("..", out("dots")), "Invalid source path: .."},
    };
    for (const auto& c : cases) {
        sink_.events.clear();
        const auto r = run({c.e, entry("file.txt", out("never"))});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), unchanged(c.text));
        EXPECT_TRUE(sink_.events.empty());  // stopped: no progress, no done
        EXPECT_FALSE(fs::exists(out("never")));
    }
    // Made before the source was found to have no name, and taken away with the rest.
    EXPECT_FALSE(fs::exists(out("dots")));
}

TEST_F(Engine, NamesWithNulAreNotCutShort) {
    write_file(base() / "one.txt", "1");
    const std::string nul_source("one.txt\0.evil", 13);
    auto r = run({entry(nul_source, out("a"))});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(sink_.events.front().first, "install-error");
    EXPECT_FALSE(fs::exists(out("a")));
    r = run({entry("one.txt", out("a") + std::string("\0b", 2))});
    EXPECT_EQ(r.error(), unchanged("Failed to create directory \"" + out("a") +
                                   "\\0b\": file name contained an unexpected NUL byte"));
    EXPECT_FALSE(fs::exists(out("a")));
}

TEST_F(Engine, BeforeAnyManifest) {
    const auto r = install(state_, {}, sink_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Manifest not loaded");
    EXPECT_TRUE(sink_.events.empty());
}

TEST_F(Engine, UndeliverableEvents) {
    write_file(base() / "f", "x");
    sink_.fail_on = "install-error";  // ignored
    EXPECT_TRUE(run({entry("missing", out()), entry("f", out())}).ok());
    sink_.fail_on = "install-progress";
    auto r = run({entry("f", out("first")), entry("f", out("second"))});
    EXPECT_EQ(r.error(), unchanged("window is gone"));
    EXPECT_FALSE(fs::exists(out("first/f")));
    EXPECT_FALSE(fs::exists(out("second")));
    sink_.fail_on = "install-copying";
    r = run({entry("f", out("first"))});
    EXPECT_EQ(r.error(), unchanged("window is gone"));
    EXPECT_FALSE(fs::exists(out("first/f")));
    sink_.fail_on = "install-done";
    r = run({entry("f", out())});
    EXPECT_EQ(r.error(), "window is gone\nEvery file was installed.");
    EXPECT_EQ(read_file(out("f")), "x");
}

std::vector<std::string> leftovers_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name.find(".installing-") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

TEST_F(Engine, ReinstallOverReadOnlyFilesOfTheUser) {
    write_file(base() / "tool", "new tool", fs::perms(0555));
    write_file(base() / "kit/data.txt", "new data", fs::perms(0444));
    // What the first install left: the source's read-only bits.
    write_file(out("bin/tool"), "old tool", fs::perms(0555));
    write_file(out("share/kit/data.txt"), "old data", fs::perms(0444));
    hand_to_unprivileged_user(t_.path());
    const auto report = install_apart({entry("tool", out("bin")), entry("kit", out("share"))});
    EXPECT_EQ(report, "ok");
    EXPECT_EQ(read_file(out("bin/tool")), "new tool");
    EXPECT_EQ(mode_of(out("bin/tool")), fs::perms(0555));
    EXPECT_EQ(read_file(out("share/kit/data.txt")), "new data");
    EXPECT_EQ(mode_of(out("share/kit/data.txt")), fs::perms(0444));
}

TEST_F(Engine, ReinstallIntoReadOnlyFoldersOverWritableFiles) {
    write_file(base() / "tool", "new tool", fs::perms(0755));
    write_file(base() / "kit/data.txt", "new data");
    write_file(out("bin/tool"), "old tool", fs::perms(0644));
    write_file(out("share/kit/data.txt"), "old data");
    write_file(out("bin/locked"), "theirs", fs::perms(0444));
    write_file(base() / "locked", "new");
    for (const char* folder : {"bin", "share/kit"}) fs::permissions(out(folder), fs::perms(0555));
    hand_to_unprivileged_user(t_.path());
    std::string report;
    for (const auto& e : {entry("tool", out("bin")), entry("kit", out("share")), entry("locked", out("bin"))})
        report += install_apart({e}) + "\n";
    EXPECT_EQ(report, "ok\nok\n" + unchanged("Failed to copy file locked: Permission denied (os error 13)") + "\n");
    EXPECT_EQ(read_file(out("bin/tool")), "new tool");
    EXPECT_EQ(mode_of(out("bin/tool")), fs::perms(0755));
    EXPECT_EQ(read_file(out("share/kit/data.txt")), "new data");
    EXPECT_EQ(read_file(out("bin/locked")), "theirs");
    for (const char* folder : {"bin", "share/kit"}) fs::permissions(out(folder), fs::perms(0755));
}

TEST_F(Engine, ReadOnlyFileOfAnotherUserStaysAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    write_file(base() / "tool", "new tool");
    write_file(out("locked/tool"), "theirs", fs::perms(0444));
    hand_to_unprivileged_user(t_.path());
    ASSERT_EQ(::lchown(out("locked/tool").c_str(), 0, 0), 0);
    const auto report = install_apart({entry("tool", out("locked"))});
    EXPECT_EQ(report, unchanged("Failed to copy file tool: Permission denied (os error 13)"));
    EXPECT_EQ(read_file(out("locked/tool")), "theirs");
    EXPECT_EQ(mode_of(out("locked/tool")), fs::perms(0444));
}

TEST_F(Engine, SameFileIsLeftAsItIs) {
    write_file(base() / "data.bin", "precious");
    const auto r = run({entry("data.bin", base().string())});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(base() / "data.bin"), "precious");
    EXPECT_EQ(r.value().size(), 1u);
    // The same holds for the files of a folder copied onto itself.
    write_file(base() / "pack/a.txt", "keep");
    ASSERT_TRUE(run({entry("pack", base().string())}).ok());
    EXPECT_EQ(read_file(base() / "pack/a.txt"), "keep");
}

TEST_F(Engine, FolderIsNotCopiedIntoItself) {
    write_file(base() / "pack/a.txt", "a");
    const std::string inner = (base() / "pack/inner").string();
    const auto r = run({entry("pack", inner)});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), unchanged("Failed to copy directory pack: the destination " + inner +
                                   "/pack lies inside the folder itself"));
    EXPECT_FALSE(fs::exists(inner + "/pack"));
}

TEST_F(Engine, LinksInsideAFolderStayLinks) {
    write_file(base() / "pack/lib/libfoo.so.1", "library");
    write_file(t_ / "outside/secret.txt", "not part of the payload");
    fs::create_symlink("libfoo.so.1", base() / "pack/lib/libfoo.so");
    fs::create_directory_symlink(t_ / "outside", base() / "pack/outside");
    fs::create_directory_symlink("..", base() / "pack/lib/up");
    fs::create_symlink("gone.so", base() / "pack/lib/broken.so");
    fs::create_directory_symlink(base() / "pack", base() / "pack/loop");
    // A top-level entry that is itself a link is followed.
    fs::create_directory_symlink(base() / "pack", base() / "linked");
    // What an earlier install left where the links now go.
    write_file(out("pack/lib/libfoo.so"), "an old copy");
    fs::create_symlink("elsewhere", out("pack/lib/broken.so"));

    const auto r = run({entry("pack", out()), entry("linked", out())});
    ASSERT_TRUE(r.ok()) << r.error();
    const std::pair<std::string, fs::path> links[] = {
        {"pack/lib/libfoo.so", "libfoo.so.1"}, {"pack/outside", t_ / "outside"}, {"pack/lib/up", ".."},
        {"pack/lib/broken.so", "gone.so"},     {"pack/loop", base() / "pack"},
    };
    for (const auto& [path, text] : links) {
        ASSERT_TRUE(fs::is_symlink(out(path))) << path;
        EXPECT_EQ(fs::read_symlink(out(path)), text) << path;
    }
    EXPECT_EQ(read_file(out("pack/lib/libfoo.so.1")), "library");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(out("linked"))));
    EXPECT_EQ(read_file(out("linked/lib/libfoo.so.1")), "library");
    EXPECT_TRUE(leftovers_in(out("pack/lib")).empty());
}

// Whatever an earlier install or the user left at a target gives way to what the payload has
// there; nothing is written into it or through it.
TEST_F(Engine, WhateverStandsAtATargetIsReplaced) {
    // v1 of the bundle had lib.so as a link to Plug.so; v2 has it as a file of its own.
    write_file(base() / "Bundle/Plug.so", "plug v2");
    write_file(base() / "Bundle/lib.so", "lib v2");
    write_file(out("Bundle/Plug.so"), "plug v1");
    fs::create_symlink("Plug.so", out("Bundle/lib.so"));
    // An empty folder where a file comes, and a file where a folder comes.
    write_file(base() / "Bundle/notes.txt", "notes");
    fs::create_directories(out("Bundle/notes.txt"));
    write_file(base() / "Bundle/Presets/a.preset", "a");
    write_file(out("Bundle/Presets"), "a file of the old version");
    // Links to folders elsewhere, inside the bundle and as a whole top-level entry.
    write_file(base() / "Bundle/Contents/x.txt", "x");
    write_file(t_ / "elsewhere/x.txt", "not the installer's");
    fs::create_directory_symlink(t_ / "elsewhere", out("Bundle/Contents"));
    write_file(base() / "Other/y.txt", "y");
    fs::create_directory_symlink(t_ / "elsewhere", out("Other"));
    // A link to a file elsewhere where a top-level file comes.
    write_file(base() / "tool", "tool v2");
    write_file(t_ / "elsewhere/tool", "the user's own tool");
    fs::create_symlink(t_ / "elsewhere/tool", out("tool"));

    const auto r = run({entry("Bundle", out()), entry("Other", out()), entry("tool", out())});
    ASSERT_TRUE(r.ok()) << r.error();
    const std::pair<const char*, const char*> files[] = {
        {"Bundle/Plug.so", "plug v2"},
        {"Bundle/lib.so", "lib v2"},
        {"Bundle/notes.txt", "notes"},
        {"Bundle/Presets/a.preset", "a"},
        {"Bundle/Contents/x.txt", "x"},
        {"Other/y.txt", "y"},
        {"tool", "tool v2"},
    };
    for (const auto& [path, content] : files) EXPECT_EQ(read_file(out(path)), content) << path;
    for (const char* path : {"Bundle/lib.so", "Bundle/Contents", "Other", "tool"}) {
        EXPECT_FALSE(fs::is_symlink(out(path))) << path;
    }
    EXPECT_EQ(read_file(t_ / "elsewhere/x.txt"), "not the installer's");
    EXPECT_EQ(read_file(t_ / "elsewhere/tool"), "the user's own tool");
    EXPECT_FALSE(fs::exists(t_ / "elsewhere/y.txt"));
    EXPECT_TRUE(leftovers_in(out()).empty());
    EXPECT_TRUE(leftovers_in(out("Bundle")).empty());
}

// A source that cannot be copied is found before anything is written, wherever it lies.
TEST_F(Engine, UncopyableSourceRefusesTheWholeInstall) {
    write_file(base() / "first.txt", "1");
    write_file(base() / "pack/a.txt", "a");
    write_file(base() / "pack/z/z.txt", "z");
    fs::create_directories(base() / "pack/m");
    ASSERT_EQ(::mkfifo((base() / "pack/m/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((base() / "fifo").c_str(), 0644), 0);
    const std::pair<FileEntry, std::string> cases[] = {
        {entry("pack", out("later")), "Failed to copy directory pack: cannot copy " +
                                          (base() / "pack/m/pipe").string() + ": not a regular file, folder or link"},
        {entry("fifo", out("later")),
         "Failed to copy file fifo: the source path is neither a regular file nor a symlink to a regular file"},
    };
    for (const auto& [bad, text] : cases) {
        const auto r = run({entry("first.txt", out("early")), bad});
        EXPECT_EQ(r.ok() ? "ok" : r.error(), unchanged(text));
        EXPECT_TRUE(sink_.events.empty());
        EXPECT_FALSE(fs::exists(out()));
    }
}

TEST_F(Engine, UnreadableFileInsideAFolderRefusesTheInstall) {
    write_file(base() / "first.txt", "1");
    write_file(base() / "pack/a.txt", "a");
    write_file(base() / "pack/locked.txt", "private", fs::perms(0));
    hand_to_unprivileged_user(t_.path());
    const auto report = install_apart({entry("first.txt", out("early")), entry("pack", out("later"))});
    EXPECT_EQ(report, unchanged("Failed to copy directory pack: cannot read " + (base() / "pack/locked.txt").string() +
                                ": Permission denied (os error 13)"));
    EXPECT_FALSE(fs::exists(out()));
}

// A reinstall that runs out of room keeps the working file: content, mode and all.
TEST_F(Engine, FailedReinstallLeavesTheInstalledFileAsItWas) {
    const std::string old_file(1 << 20, 'o');
    write_file(base() / "Content/Plugin.so", old_file, fs::perms(0444));
    write_file(base() / "Bundle/Contents/Plugin.so", old_file, fs::perms(0444));
    write_file(out("Plugin.so"), old_file, fs::perms(0444));
    write_file(out("Bundle/Contents/Plugin.so"), old_file, fs::perms(0444));
    fs::permissions(base() / "Content/Plugin.so", fs::perms(0644));
    fs::permissions(base() / "Bundle/Contents/Plugin.so", fs::perms(0644));
    write_file(base() / "Content/Plugin.so", std::string(3 << 20, 'n'), fs::perms(0755));
    write_file(base() / "Bundle/Contents/Plugin.so", std::string(3 << 20, 'n'), fs::perms(0755));
    hand_to_unprivileged_user(t_.path());
    const std::pair<FileEntry, std::string> cases[] = {
        {entry("Content/Plugin.so", out()), "Failed to copy file Content/Plugin.so: File too large (os error 27)"},
        {entry("Bundle", out()), "Failed to copy directory Bundle: cannot copy " +
                                     (base() / "Bundle/Contents/Plugin.so").string() +
                                     ": File too large (os error 27)"},
    };
    for (const auto& [e, text] : cases) {
        const auto report = install_apart({e}, false, std::pair<rlim_t, bool>{2 << 20, false});
        EXPECT_EQ(report, unchanged(text));
    }
    for (const fs::path installed : {out("Plugin.so"), out("Bundle/Contents/Plugin.so")}) {
        EXPECT_TRUE(read_file(installed) == old_file) << installed;
        EXPECT_EQ(mode_of(installed), fs::perms(0444)) << installed;
        EXPECT_TRUE(leftovers_in(installed.parent_path()).empty()) << installed;
    }
}

// The failure reported is the one met first in the folder's walk: here the first file, cut short
// by the size limit only after its first 2 MB, while a folder stands where each later one goes.
TEST_F(Engine, FailureFirstInWalkOrderIsReported) {
    for (int i = 0; i < 24; ++i) write_file(base() / "pack" / ("f" + std::to_string(i)), "small");
    const std::string first = fs::directory_iterator(base() / "pack")->path().filename().string();
    write_file(base() / "pack" / first, std::string(3 << 20, 'b'));
    for (const auto& item : fs::directory_iterator(base() / "pack")) {
        if (item.path().filename() != first)
            fs::create_directories(fs::path(out("pack")) / item.path().filename() / "x");
    }
    hand_to_unprivileged_user(t_.path());
    const auto report = install_apart({entry("pack", out())}, false, std::pair<rlim_t, bool>{2 << 20, false});
    EXPECT_EQ(report, unchanged("Failed to copy directory pack: cannot copy " + (base() / "pack" / first).string() +
                                ": File too large (os error 27)"));
    EXPECT_FALSE(fs::exists(out("pack/" + first)));
    EXPECT_TRUE(leftovers_in(out("pack")).empty());
}

// An install killed in the middle of a file leaves no cut-off file under a final name; the
// next install of the same entry removes what the killed one left and completes the copy.
TEST_F(Engine, KilledInstallLeavesNoCutOffFileAndTheNextOneClearsUp) {
    const std::string big(3 << 20, 'b');
    write_file(base() / "pack/a.txt", "a");
    write_file(base() / "pack/big.bin", big);
    write_file(base() / "Plugin.so", big);
    write_file(out("again/pack/big.bin"), "the working copy");
    fs::create_directories(out("files"));
    write_file(out("files/.other.so.installing-AbC123"), "another entry's leftover");
    hand_to_unprivileged_user(t_.path());
    const FileEntry entries[] = {entry("pack", out("again")), entry("pack", out("fresh")),
                                 entry("Plugin.so", out("files"))};
    // What each kill leaves, until the next start puts it right.
    const std::function<void()> left[] = {
        [&] {
            EXPECT_EQ(read_file(out("again/pack/big.bin")), "the working copy");
            EXPECT_FALSE(fs::exists(out("again/pack/a.txt")));
            EXPECT_FALSE(leftovers_in(out("again/pack")).empty());
        },
        [&] {
            // A folder that was not there is made whole under a temporary name.
            EXPECT_FALSE(fs::exists(out("fresh/pack")));
            EXPECT_EQ(leftovers_in(out("fresh")).size(), 1u);
            EXPECT_TRUE(leftovers_in(out("again/pack")).empty());
        },
        [&] {
            EXPECT_FALSE(fs::exists(out("files/Plugin.so")));
            EXPECT_EQ(leftovers_in(out("files")).size(), 2u);
            EXPECT_FALSE(fs::exists(out("fresh")));  // made by the killed install, and taken away
        },
    };
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const auto report = install_apart({entries[i]}, false, std::pair<rlim_t, bool>{2 << 20, true});
        EXPECT_EQ(report, "killed by signal " + std::to_string(SIGXFSZ));
        left[i]();
    }

    // The next install of the same user.
    const auto report = install_apart({entries[0], entries[1], entries[2]});
    ASSERT_EQ(report, "ok");
    for (const char* copy : {"again/pack/big.bin", "fresh/pack/big.bin", "files/Plugin.so"}) {
        EXPECT_TRUE(read_file(out(copy)) == big) << copy;
    }
    EXPECT_TRUE(leftovers_in(out("again/pack")).empty());
    EXPECT_TRUE(leftovers_in(out("fresh")).empty());
    EXPECT_EQ(leftovers_in(out("files")), std::vector<std::string>{".other.so.installing-AbC123"});
}

// ---- one install, one transaction -----------------------------------------------------------

// Makes the engine fail one step, as the system would, for the life of the guard.
class Fault {
public:
    Fault(std::string step, std::string path_end, int err) {
        set_fault_hook([=](std::string_view s, const std::string& path) {
            return s == step && path.ends_with(path_end) ? err : 0;
        });
    }
    ~Fault() { set_fault_hook(nullptr); }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;
};

// A file's size and a digest of its content: a thousand trees of a 3 MB binary are compared
// without copying it each time.
std::string digest_of_file(const fs::path& file) {
    static char buffer[1 << 16];
    std::uint64_t h = 14695981039346656037ull, size = 0;
    std::ifstream in(file, std::ios::binary);
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        size += static_cast<std::uint64_t>(in.gcount());
    }
    return std::to_string(size) + ":" + std::to_string(h);
}

// Every entry below `root` with its kind, mode and content (a link's text; a file's as
// `content` reads it).
std::map<std::string, std::string> tree_of(const fs::path& root, std::string (*content)(const fs::path&) = read_file) {
    std::map<std::string, std::string> all;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const auto st = fs::symlink_status(item.path());
        std::string what = std::to_string(static_cast<int>(st.type())) + " " +
                           std::to_string(static_cast<int>(st.permissions())) + " ";
        if (fs::is_symlink(st)) {
            what += fs::read_symlink(item.path()).string();
        } else if (fs::is_regular_file(st)) {
            what += content(item.path());
        }
        all[fs::relative(item.path(), root).string()] = what;
    }
    return all;
}

// A bundle of version 1 installed in `out`, and version 2 in the payload: a plug-in binary in a
// sub-folder, walked after the twelve presets beside it, a preset that only version 2 has, a
// link and a file that only version 1 has.
class Reinstall : public Engine {
protected:
    void SetUp() override {
        if (testsupport::part_role()) return;
        for (int i = 0; i < 12; ++i) {
            const std::string name = "Bundle/p" + std::to_string(i) + ".preset";
            write_file(out(name), "preset v1", fs::perms(0444));
            write_file(base() / name, "preset v2", fs::perms(0644));
        }
        write_file(base() / "Bundle/new.preset", "only in v2");
        write_file(out("Bundle/Contents/Plug.so"), std::string(1 << 20, '1'), fs::perms(0755));
        write_file(base() / "Bundle/Contents/Plug.so", std::string(3 << 20, '2'), fs::perms(0700));
        fs::create_symlink("Plug.so", out("Bundle/Contents/current.so"));
        write_file(base() / "Bundle/Contents/current.so", "a file now");
        write_file(out("Bundle/Contents/user.txt"), "the user's");
        before_ = snapshot();
    }

    // Every entry below out/Bundle with its kind, mode and content (a link's text).
    std::map<std::string, std::string> snapshot() const { return tree_of(out("Bundle")); }

    std::map<std::string, std::string> before_;
};

// The issue's case: the plug-in binary cannot be written (the disk is full) after every preset
// was; nothing installed may change, or a binary of one version meets presets of another.
TEST_F(Reinstall, FailureWhileWritingChangesNothing) {
    const std::string so = (base() / "Bundle/Contents/Plug.so").string();
    write_file(base() / "tool", "tool v2");
    write_file(out("bin/tool"), "tool v1");
    struct Case {
        std::vector<FileEntry> entries;
        std::string fails, text;
    };
    const Case cases[] = {
        {{entry("Bundle", out())}, "/Bundle/Contents/Plug.so", "Failed to copy directory Bundle: cannot copy " + so},
        // The whole bundle is written before the next entry fails.
        {{entry("Bundle", out()), entry("tool", out("bin"))}, "/bin/tool", "Failed to copy file tool"},
    };
    for (const auto& [entries, fails, text] : cases) {
        const Fault full("write", fails, ENOSPC);
        const auto r = run(entries);
        EXPECT_EQ(r.ok() ? "ok" : r.error(), unchanged(text + ": No space left on device (os error 28)"));
        EXPECT_EQ(snapshot(), before_);
        EXPECT_EQ(read_file(out("bin/tool")), "tool v1");
    }
    const auto r = run({entry("Bundle", out())});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(out("Bundle/p7.preset")), "preset v2");
    EXPECT_EQ(mode_of(out("Bundle/p7.preset")), fs::perms(0644));
    EXPECT_EQ(read_file(out("Bundle/Contents/current.so")), "a file now");
    EXPECT_EQ(read_file(out("Bundle/Contents/user.txt")), "the user's");
    EXPECT_TRUE(read_file(out("Bundle/Contents/Plug.so")) == std::string(3 << 20, '2'));
}

// Later entries may go into a folder that an earlier entry makes, or make the same folder: they
// land in it as they would one after another, and a failure takes them away with it.
TEST_F(Engine, EntriesIntoAFolderThatAnEarlierEntryMakes) {
    write_file(base() / "Bundle/Contents/Plug.so", "plug");
    write_file(base() / "extra.txt", "extra");
    write_file(base() / "more/m.txt", "m");
    write_file(base() / "x.txt", "x");
    write_file(base() / "v2/Bundle/Contents/Plug.so", "plug v2");
    write_file(base() / "v2/Bundle/other.txt", "other");
    const std::vector<FileEntry> entries = {entry("Bundle", out()), entry("extra.txt", out("Bundle/Contents/")),
                                            entry("more", out("Bundle/New/Deeper")),
                                            entry("x.txt", out("Bundle/New/Deeper/more")), entry("v2/Bundle", out())};
    {
        const Fault full("write", "/x.txt", ENOSPC);
        const auto r = run(entries);
        EXPECT_EQ(r.ok() ? "ok" : r.error(),
                  unchanged("Failed to copy file x.txt: No space left on device (os error 28)"));
        EXPECT_FALSE(fs::exists(out("Bundle")));
        EXPECT_FALSE(fs::exists(out()));  // made for this install, and taken away with it
    }
    const auto r = run(entries);
    ASSERT_TRUE(r.ok()) << r.error();
    for (const char* path : {"Bundle/Contents/extra.txt", "Bundle/New/Deeper/more/m.txt",
                             "Bundle/New/Deeper/more/x.txt", "Bundle/other.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(out(path))) << path;
    }
    EXPECT_EQ(read_file(out("Bundle/Contents/Plug.so")), "plug v2");
    EXPECT_EQ(r.value()[1].dest, out("Bundle/Contents/extra.txt"));
    EXPECT_TRUE(leftovers_in(out()).empty());
    EXPECT_TRUE(leftovers_in(out("Bundle/New/Deeper")).empty());
}

// A rename into place that fails puts back every one done before it.
TEST_F(Reinstall, FailureWhileRenamingPutsBackWhatWasReplaced) {
    for (const std::string last : {"/Bundle/p0.preset", "/Bundle/Contents/Plug.so", "/Bundle/Contents/current.so"}) {
        const Fault broken("commit", last, EIO);
        const auto r = run({entry("Bundle", out())});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), unchanged("Failed to copy directory Bundle: cannot put " + out() + last.substr(1) +
                                       " in place: Input/output error (os error 5)"))
            << last;
        EXPECT_EQ(snapshot(), before_) << last;
    }
}

// ---- across a kill, and what must never be removed ------------------------------------------

// Every name below `folder` that an install uses for a while, at any depth.
// A tree without the temporary names of an install.
std::map<std::string, std::string> without_leftovers(std::map<std::string, std::string> tree) {
    std::erase_if(tree, [](const auto& item) { return item.first.find(".installing-") != std::string::npos; });
    return tree;
}

std::vector<std::string> leftovers_below(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.path().filename().string().find(".installing-") != std::string::npos)
            names.push_back(item.path().string());
    }
    return names;
}


void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    ASSERT_EQ(std::system(("cp -a '" + from.string() + "' '" + to.string() + "'").c_str()), 0);
}

// The folder where a file goes holds the user's own preset: nothing is changed and the user is
// told what to do. An empty folder is only a name, and gives way.
TEST_F(Engine, AFolderOfTheUserWhereAFileGoesIsNeverRemoved) {
    write_file(base() / "Presets", "v2 presets file");
    write_file(base() / "Bundle/Presets", "v2 presets file");
    write_file(base() / "Bundle/other.txt", "v2");
    write_file(out("Presets/mine.preset"), "the user's");
    write_file(out("Bundle/Presets/sub/mine.preset"), "the user's");
    write_file(out("Bundle/other.txt"), "v1");
    fs::permissions(out("Bundle/Presets/sub"), fs::perms(0555));
    hand_to_unprivileged_user(t_.path());
    const std::string how = " stands where this file goes and holds files of its own: move them elsewhere and "
                            "remove the folder, then install again";
    std::string report;
    for (const auto& e : {entry("Presets", out()), entry("Bundle", out())}) report += install_apart({e}) + "\n";
    EXPECT_EQ(report,
              unchanged("Failed to copy file Presets: the folder " + out("Presets") + how) + "\n" +
                  unchanged("Failed to copy directory Bundle: cannot copy " + (base() / "Bundle/Presets").string() +
                            ": the folder " + out("Bundle/Presets") + how) +
                  "\n");
    EXPECT_EQ(read_file(out("Presets/mine.preset")), "the user's");
    EXPECT_EQ(read_file(out("Bundle/Presets/sub/mine.preset")), "the user's");
    EXPECT_EQ(read_file(out("Bundle/other.txt")), "v1");
    EXPECT_TRUE(leftovers_below(out()).empty());

    fs::permissions(out("Bundle/Presets/sub"), fs::perms(0755));
    fs::remove_all(out("Presets/mine.preset"));
    fs::remove_all(out("Bundle/Presets/sub"));
    ASSERT_EQ(install_apart({entry("Presets", out()), entry("Bundle", out())}), "ok");
    EXPECT_EQ(read_file(out("Presets")), "v2 presets file");
    EXPECT_EQ(read_file(out("Bundle/Presets")), "v2 presets file");
}

// Whatever a swap replaces, its file system is flushed first: a link where the bundle goes (as a
// developer's build links it), a link inside the bundle, a file. Nothing replaced, nothing flushed.
TEST_F(Engine, EveryFileSystemIsFlushedBeforeItsFirstSwapThatReplacesAnything) {
    write_file(base() / "Bundle/Contents/Plug.so", "plug");
    write_file(base() / "Kit/link", "a file now");
    write_file(base() / "tool", "tool");
    fs::create_directories(out("build/Bundle"));
    fs::create_directories(out("plugins"));
    fs::create_directory_symlink("../build/Bundle", out("plugins/Bundle"));
    struct Case {
        FileEntry entry;
        std::function<void()> before;
        bool flushed;
    };
    const Case cases[] = {
        {entry("Bundle", out("plugins")), [] {}, true},
        {entry("Kit", out("kits")),
         [&] {
             fs::create_directories(out("kits/Kit"));
             fs::create_symlink("x", out("kits/Kit/link"));
         },
         true},
        {entry("tool", out("bin")), [&] { write_file(out("bin/tool"), "old"); }, true},
        {entry("tool", out("fresh")), [] {}, false},
    };
    for (const auto& c : cases) {
        c.before();
        std::vector<std::string> steps;
        set_fault_hook([&steps](std::string_view step, const std::string&) {
            if (step == "flush" || step == "commit") steps.emplace_back(step);
            return 0;
        });
        const auto r = run({c.entry});
        set_fault_hook(nullptr);
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_FALSE(steps.empty()) << c.entry.source;
        EXPECT_EQ(steps.front(), c.flushed ? "flush" : "commit") << c.entry.source;
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "flush"), c.flushed ? 1 : 0) << c.entry.source;
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(out("plugins/Bundle"))));
    EXPECT_FALSE(fs::exists(out("build/Bundle/Contents")));  // the build is not written through
}

// A failed fresh install takes away the folders it made, and only those.
TEST_F(Engine, AFailedFreshInstallRemovesTheFoldersItMade) {
    write_file(base() / "tool", "tool");
    write_file(base() / "lib.so", "lib");
    fs::create_directories(out("home/.local"));
    const Fault full("write", "/lib.so", ENOSPC);
    const auto r = run({entry("tool", out("home/.local/bin")), entry("lib.so", out("home/.vst3/deep/er"))});
    EXPECT_EQ(r.ok() ? "ok" : r.error(),
              unchanged("Failed to copy file lib.so: No space left on device (os error 28)"));
    EXPECT_TRUE(fs::is_directory(out("home/.local")));
    EXPECT_FALSE(fs::exists(out("home/.local/bin")));
    EXPECT_FALSE(fs::exists(out("home/.vst3")));
}

// A journal that cannot be written stops the install before it changes anything.
TEST_F(Engine, AJournalThatCannotBeWrittenStopsTheInstall) {
    write_file(base() / "tool", "tool");
    const Fault full("journal", "", ENOSPC);
    const auto r = run({entry("tool", out("bin"))});
    EXPECT_EQ(r.ok() ? "ok" : r.error(),
              unchanged("Failed to keep the install's journal: No space left on device (os error 28)"));
    EXPECT_FALSE(fs::exists(out()));
}

// An entry into a folder that an earlier entry makes, named through a link to the destination.
TEST_F(Engine, AnEntryIntoAFolderAnEarlierEntryMakesNamedThroughALink) {
    write_file(base() / "Bundle/Contents/Plug.so", "plug");
    write_file(base() / "extra.txt", "extra");
    fs::create_directories(out());
    fs::create_directory_symlink(".", out("via"));
    const auto r = run({entry("Bundle", out()), entry("extra.txt", out("via/Bundle/Contents"))});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(out("Bundle/Contents/extra.txt")), "extra");
    EXPECT_EQ(read_file(out("Bundle/Contents/Plug.so")), "plug");
    EXPECT_TRUE(leftovers_below(out("Bundle")).empty());
    EXPECT_TRUE(leftovers_in(out()).empty());
}

// Into the user's read-only folder, a writable file is replaced and a new name is refused,
// whichever of the two the folder lists first.
TEST_F(Engine, ReadOnlyFolderOutcomeDoesNotDependOnTheOrderOfNames) {
    for (const auto& [installed, added] : {std::pair{"a.txt", "b.txt"}, std::pair{"b.txt", "a.txt"}}) {
        fs::remove_all(out("kit"));
        fs::remove_all(base() / "kit");
        write_file(base() / "kit" / installed, "new");
        write_file(base() / "kit" / added, "new");
        write_file(fs::path(out("kit")) / installed, "old");
        fs::permissions(out("kit"), fs::perms(0555));
        hand_to_unprivileged_user(t_.path());
        const auto report = install_apart({entry("kit", out())});
        EXPECT_EQ(report, unchanged("Failed to copy directory kit: cannot copy " + (base() / "kit" / added).string() +
                                    ": Permission denied (os error 13)"))
            << installed;
        EXPECT_EQ(read_file(fs::path(out("kit")) / installed), "old");
        EXPECT_EQ(mode_of(out("kit")), fs::perms(0555));
        EXPECT_TRUE(leftovers_in(out("kit")).empty());
        fs::permissions(out("kit"), fs::perms(0755));
    }
}

// An install in a program of its own (see Engine::start_held), held at its first write until it
// is let go.
class HeldInstall {
public:
    HeldInstall(const std::function<testsupport::Started(const std::vector<int>& handed)>& start) {
        if (::pipe2(started_, O_CLOEXEC) != 0 || ::pipe2(release_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        part_ = start({started_[1], release_[0]});
        // An install that ends before it writes closes the pipe: held() does not wait then.
        ::close(started_[1]);
        ::close(release_[0]);
    }
    HeldInstall(const HeldInstall&) = delete;
    HeldInstall& operator=(const HeldInstall&) = delete;
    ~HeldInstall() { finish(); }

    // Whether the install is held at its first write.
    bool held() {
        char ch = 0;
        return ::read(started_[0], &ch, 1) == 1;
    }

    // Lets it go on; whether it then ended well.
    bool finish() {
        if (part_.pid <= 0) return false;
        (void)!::write(release_[1], "r", 1);
        for (int fd : {started_[0], release_[1]}) ::close(fd);
        const bool ok = testsupport::finish_part(part_) == "ok";
        part_ = {};
        return ok;
    }

private:
    int started_[2] = {-1, -1}, release_[2] = {-1, -1};
    testsupport::Started part_;
};

// A second install into the same place while one runs says so, and changes nothing.
TEST_F(Engine, TwoInstallersAtOnce) {
    write_file(base() / "tool", "tool");
    fs::create_directories(out("bin"));
    HeldInstall first(
        [&](const std::vector<int>& handed) { return start_held({entry("tool", out("bin"))}, true, handed); });
    ASSERT_TRUE(first.held());
    const auto second = run({entry("tool", out("bin"))});
    EXPECT_EQ(second.ok() ? "ok" : second.error(),
              unchanged("Another install is running into " + fs::canonical(out("bin")).string() +
                        ". Wait until it has finished, then install again."));
    EXPECT_TRUE(first.finish());
    EXPECT_EQ(read_file(out("bin/tool")), "tool");
    const auto again = run({entry("tool", out("bin"))});
    EXPECT_TRUE(again.ok()) << again.error();
}

// Version 1 installed, version 2 in the payload, as in Reinstall; besides, a link where version
// 2 has a folder (a folder swap: two renames where names cannot be exchanged), and the user's
// read-only folder holding a writable file, which the install opens and closes again.
class KilledReinstall : public Reinstall {
protected:
    void SetUp() override {
        if (testsupport::part_role()) return;
        Reinstall::SetUp();
        fs::create_directory_symlink("Contents", out("Bundle/Help"));
        write_file(base() / "Bundle/Help/index.txt", "help v2");
        write_file(out("Bundle/Locked/conf.txt"), "conf v1");
        write_file(base() / "Bundle/Locked/conf.txt", "conf v2");
        fs::permissions(out("Bundle/Locked"), fs::perms(0555));
        write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
        hand_to_unprivileged_user(t_.path());
        copy_tree(t_ / "out", t_ / "v1");
        // What a whole install of the user's makes of version 1.
        ASSERT_EQ(install_apart({entry("Bundle", out())}), "ok");
        v2_ = tree_of(out());
        v1_ = tree_of(t_ / "v1");
    }

    // A kill at `step` of a path ending in `at` (of journal lines ending in the line `at`), in a fresh
    // process of the unprivileged user installing over version 1.
    std::string killed_at(const std::string& step, const std::string& at, bool no_exchange,
                          const std::string& fails = "") {
        copy_tree(t_ / "v1", t_ / "out");
        return reinstall_(t_.path(), "kill\t" + step + "\t" + at + "\t" + (no_exchange ? "1" : "0") + "\t" + fails);
    }

    // What the part `how` of reinstall_ or start_ reports: see there.
    std::string reinstall_apart(const std::string& how) { return reinstall_(t_.path(), how); }
    std::string start_apart(const std::string& how) { return start_(t_.path(), how); }

    // A start in this process: what it says it put right, a line each.
    std::string start_here() {
        RecordingSink seen;
        AppState state;
        load_manifest(state, base().string(), &seen);
        std::string lines;
        for (const auto& [event, payload] : seen.events) {
            if (event == "install-repaired") lines += payload + "\n";
        }
        return lines;
    }

    // The next start, by the user whose install was killed: what it says it did.
    std::vector<std::string> next_start() {
        const std::string said = start_(t_.path(), "");
        std::vector<std::string> lines;
        std::istringstream in(said);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> journals() const {
        std::vector<std::string> found;
        const fs::path folder = user_state_home() / "com.installer.app";
        if (!fs::exists(folder)) return found;
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.path().extension() == ".journal") found.push_back(item.path().string());
        }
        return found;
    }

    std::map<std::string, std::string> v1_, v2_;

private:
    static std::vector<std::string> fields_of(const std::string& text) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = text.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(text.substr(from, tab - from));
        fields.push_back(text.substr(from));
        return fields;
    }

    // The user's reinstall of the bundle over version 1, under the faults `how` names: "kill",
    // step, path end (journal line), no exchange, swap that fails; "undo-left", journal full;
    // "no-opening-record".
    Part reinstall_{"reinstall", [this](const std::string& how) {
                        if (!leave_root()) return std::string("could not leave root");
                        const auto f = fields_of(how);
                        if (f[0] == "kill") {
                            const std::string step = f[1], at = f[2], fails = f[4];
                            const bool no_exchange = f[3] == "1";
                            set_fault_hook([=](std::string_view s, const std::string& path) {
                                if (no_exchange && s == "exchange") return EINVAL;
                                if (!fails.empty() && s == "commit" && path.ends_with(fails)) return EIO;
                                const bool here =
                                    s == "journal" ? path == at || path.ends_with("\n" + at) : path.ends_with(at);
                                if (s == step && here) ::raise(SIGKILL);
                                return 0;
                            });
                        } else if (f[0] == "undo-left") {
                            const bool journal_full = f[1] == "1";
                            set_fault_hook([journal_full](std::string_view s, const std::string& path) {
                                if (s == "commit" && path.ends_with("/Bundle/Locked/conf.txt")) return EIO;
                                if (s == "journal" && journal_full && path == "R\n") return ENOSPC;
                                if (s == "undo-remove" && path.find("/Bundle/Locked/") != std::string::npos) return EIO;
                                return 0;
                            });
                        } else if (f[0] == "no-opening-record") {
                            set_fault_hook([](std::string_view s, const std::string& lines) {
                                return s == "journal" && lines.starts_with("M ") ? ENOSPC : 0;
                            });
                        }
                        const auto r = run({entry("Bundle", out())});
                        return r.ok() ? std::string("ok") : r.error();
                    }};
    // The user's next start: what it put right, a line each; with "killed-at N", killed at its
    // N-th step of repair.
    Part start_{"start-here", [this](const std::string& how) {
                    if (!leave_root()) return std::string("could not leave root");
                    if (how.starts_with("killed-at ")) {
                        set_fault_hook(
                            [n = 0, at = std::stoi(how.substr(10))](std::string_view s, const std::string&) mutable {
                                if (s == "repair" && ++n == at) ::raise(SIGKILL);
                                return 0;
                            });
                        start_here();
                        return std::string("repaired");
                    }
                    return start_here();
                }};
};

constexpr const char* kCompleted =
    "\"An install that was interrupted has been completed: its files are all in place.\"";
constexpr const char* kUndone =
    "\"An install that was interrupted has been undone: the files in place are as they were before it.\"";

TEST_F(KilledReinstall, TheNextStartFinishesOrUndoesIt) {
    struct Case {
        const char* what;
        std::string step, at;
        bool no_exchange;
        std::string fails;  // the swap that fails, so that the install rolls back
        bool completed;
    };
    const Case cases[] = {
        {"while writing", "write", "/Bundle/Contents/Plug.so", false, "", false},
        {"while swapping", "commit", "/Bundle/Contents/Plug.so", false, "", true},
        {"while swapping, no exchange", "commit", "/Bundle/Contents/Plug.so", true, "", true},
        {"between a folder's two renames", "aside", "/Bundle/Help", true, "", true},
        {"inside a rollback", "undo", "", false, "/Bundle/Locked/conf.txt", false},
        {"inside a rollback, no exchange", "undo", "", true, "/Bundle/Locked/conf.txt", false},
        {"while removing what was replaced", "remove", "", false, "", true},
        // Further: right before the swaps are written down, and while what they replace is flushed.
        {"while writing the list of swaps", "journal", "S\n", false, "", false},
        {"while flushing before the swaps", "flush", "", false, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(killed_at(c.step, c.at, c.no_exchange, c.fails), "killed by signal 9") << c.what;
        EXPECT_EQ(journals().size(), 1u) << c.what;
        EXPECT_EQ(next_start(), std::vector<std::string>{c.completed ? kCompleted : kUndone}) << c.what;
        EXPECT_EQ(tree_of(out()), c.completed ? v2_ : v1_) << c.what;
        EXPECT_TRUE(leftovers_below(out()).empty()) << c.what;
        EXPECT_TRUE(journals().empty()) << c.what;
        EXPECT_TRUE(next_start().empty()) << c.what;
    }
}

// The undo cannot remove what the install made inside the user's read-only folder, which it
// closes again; also after its own record could not be written to the journal. The next start
// opens the folder, removes it, and closes the folder again.
TEST_F(KilledReinstall, WhatAnUndoLeftInTheUsersReadOnlyFolderGoesAtTheNextStart) {
    for (const bool journal_full : {false, true}) {
        copy_tree(t_ / "v1", t_ / "out");
        const auto said = reinstall_apart(std::string("undo-left\t") + (journal_full ? "1" : "0"));
        EXPECT_NE(said.find(std::string(kNothingChanged) + " What it made could not all be removed yet ("),
                  std::string::npos)
            << said;
        EXPECT_EQ(without_leftovers(tree_of(out())), v1_) << journal_full;
        EXPECT_EQ(mode_of(out("Bundle/Locked")), fs::perms(0555)) << journal_full;
        EXPECT_EQ(next_start(), std::vector<std::string>{kUndone}) << journal_full;
        EXPECT_EQ(tree_of(out()), v1_) << journal_full;
        EXPECT_TRUE(leftovers_below(out()).empty()) << journal_full;
        EXPECT_TRUE(journals().empty()) << journal_full;
        EXPECT_EQ(mode_of(out("Bundle/Locked")), fs::perms(0555)) << journal_full;
    }
}

// The record that the user's read-only folder is opened cannot be written: the install says the
// journal failed, not that a payload file was refused.
TEST_F(KilledReinstall, AJournalThatCannotRecordTheOpeningIsNamedAsTheCause) {
    copy_tree(t_ / "v1", t_ / "out");
    const auto said = reinstall_apart("no-opening-record");
    EXPECT_NE(said.find("cannot keep the install's journal: No space left on device"), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with(std::string("\n") + kNothingChanged)) << said;
    EXPECT_EQ(tree_of(out()), v1_);
}

// Further: the start that repairs is killed too; the one after it completes the repair.
TEST_F(KilledReinstall, AKillDuringTheRepairIsRepairedByTheNextStart) {
    for (int at = 1; at <= 6; ++at) {
        for (const bool no_exchange : {false, true}) {
            EXPECT_EQ(killed_at("undo", "", no_exchange, "/Bundle/Locked/conf.txt"), "killed by signal 9");
            const auto report = start_apart("killed-at " + std::to_string(at));
            EXPECT_EQ(report, "killed by signal 9") << no_exchange << " " << at;
            EXPECT_EQ(next_start(), std::vector<std::string>{kUndone}) << no_exchange << " " << at;
            EXPECT_EQ(tree_of(out()), v1_) << no_exchange << " " << at;
            EXPECT_TRUE(leftovers_below(out()).empty()) << no_exchange << " " << at;
        }
    }
}

// A reinstall of a bundle of 27 items (a binary of 3 MB, a link where a folder comes, the user's
// read-only folder, a folder only the new version has, a read-only file) over the user's own
// presets inside it, with one call of the system failing in turn: each listing, open, read, write,
// flush, rename, removal, folder-making, mode, look (stat, readlink, getcwd) and close call, the
// journal's own included, with EIO, ENOSPC, EDQUOT and EACCES. The user's presets are never lost. What the install says matches the tree, and
// so does what the next start says: "complete" is all new with no temporary name left; otherwise
// all old, or, past the point where it can be undone, finished by the next start.
class SweptReinstall : public KilledReinstall, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        if (testsupport::part_role()) return;
        // On a disk in memory where root may mount one: a thousand reinstalls that flush the
        // disk twice each are quicker there, and the calls fail the same way.
        if (::geteuid() == 0 && ::mount("tmpfs", t_.path().c_str(), "tmpfs", 0, "size=256m,mode=0700") == 0) {
            mounted_ = true;
            fs::create_directories(t_ / "state/com.installer.app");
        }
        for (int i = 0; i < 6; ++i) {
            write_file(out("Bundle/Extra/x" + std::to_string(i) + ".txt"), "x v1");
            write_file(base() / ("Bundle/Extra/x" + std::to_string(i) + ".txt"), "x v2");
        }
        write_file(base() / "Bundle/Fresh/only.txt", "a folder only version 2 has");
        write_file(base() / "Bundle/ro.txt", "read-only", fs::perms(0444));
        // The user's own presets inside the installed folder: no version has them, both keep them.
        write_file(out("Bundle/Mine.cndr"), "mine");
        write_file(out("Bundle/MyPresets/a.cndr"), "a preset");
        KilledReinstall::SetUp();
        v1d_ = digest_of(t_ / "v1");
        v2d_ = digest_of(out());
    }

    static std::map<std::string, std::string> digest_of(const fs::path& root) { return tree_of(root, digest_of_file); }
    void TearDown() override {
        if (mounted_) ::umount2(t_.path().c_str(), MNT_DETACH);
    }

    // A place of its own for each reinstall running at the same time: its destination and the
    // user's journals.
    struct Slot {
        fs::path out, state;
    };
    Slot slot(int i) {
        const fs::path root = t_ / ("slot" + std::to_string(i));
        fs::create_directories(root);
        hand_to_unprivileged_user(root);
        return Slot{root / "out", root / "state"};
    }

    // The reinstall over version 1 into slot `n` with the call `at` of `kind` failing with `err`,
    // started; finished, it reports the calls it made of each kind, a line, then what became of it
    // (see point_).
    testsupport::Started failing(const Slot& place, int n, testsupport::CallKind kind, int at, int err) {
        copy_tree(t_ / "v1", place.out);
        return point_.start(t_.path(),
                            std::to_string(n) + " " + std::to_string(static_cast<int>(kind)) + " " +
                                std::to_string(at) + " " + std::to_string(err),
                            {});
    }

    static std::size_t journals_in(const Slot& slot) {
        std::size_t n = 0;
        const fs::path folder = slot.state / "com.installer.app";
        if (!fs::exists(folder)) return 0;
        for (const auto& item : fs::directory_iterator(folder)) n += item.path().extension() == ".journal";
        return n;
    }

    bool mounted_ = false;
    std::map<std::string, std::string> v1d_, v2d_;

private:
    // What the install said matches the tree, and so does what the next start, in the same
    // process, says: "outcome\tproblem", the problem empty when there is none.
    std::string verdict(const Slot& place, const std::string& what, const std::string& said,
                        const std::map<std::string, std::string>& v1d, const std::map<std::string, std::string>& v2d) {
        const auto now = digest_of(place.out);
        if (read_file(place.out / "Bundle/Mine.cndr") != "mine" ||
            read_file(place.out / "Bundle/MyPresets/a.cndr") != "a preset") {
            std::string lost = what + ": the user's own files are lost; the install said: " + said;
            std::replace(lost.begin(), lost.end(), '\n', ' ');
            return "\t" + lost;
        }
        const bool complete = said == "ok";
        const bool finish_next = said.ends_with(kFinishedNextStart);
        const bool stuck = said.find("\nThe install is incomplete: ") != std::string::npos;
        const bool made_left = said.find(std::string(kNothingChanged) +
                                         " What it made could not all be removed yet (") != std::string::npos;
        const bool undone = said.ends_with(std::string("\n") + kNothingChanged);
        std::string outcome, problem;
        if (complete) {
            // A journal that could not be removed finds everything in place next time.
            outcome = "complete";
            if (now != v2d) problem = "not all new";
        } else if (undone) {
            outcome = "nothing installed";
            if (now != v1d) problem = "not all old";
        } else if (made_left) {
            outcome = "nothing installed, its own temporary names removed by the next start";
            if (without_leftovers(now) != v1d) problem = "not all old";
        } else if (finish_next) {
            outcome = "finished by the next start";
        } else if (stuck) {
            outcome = "undone by the next start";
        } else {
            problem = "a message of no known outcome";
        }
        if (problem.empty()) {
            std::vector<std::string> lines;
            std::istringstream in(start_here());
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            const bool new_now = complete || finish_next;
            if (digest_of(place.out) != (new_now ? v2d : v1d)) problem = "after the next start, not as it said";
            if (journals_in(place) != 0) problem = "a journal left after the next start";
            for (const std::string& line : lines) {
                if (line != (new_now ? kCompleted : kUndone)) problem = "the next start said: " + line;
            }
        }
        if (!problem.empty()) problem = what + ": " + problem + "; the install said: " + said;
        std::replace(problem.begin(), problem.end(), '\n', ' ');
        return outcome + "\t" + problem;
    }

    // One point of the sweep: "slot kind at err". Judged in the process of the install, which is
    // then the next start too: one process for each failing call keeps the sweep quick.
    Part point_{"point", [this](const std::string& arg) {
                    int n = 0, kind = 0, at = 0, err = 0;
                    std::istringstream(arg) >> n >> kind >> at >> err;
                    const fs::path root = t_ / ("slot" + std::to_string(n));
                    const Slot place{root / "out", root / "state"};
                    // Both versions as the fixture found them: version 2 stays in out.
                    const auto v1d = digest_of(t_ / "v1");
                    const auto v2d = digest_of(out());
                    if (!leave_root()) return std::string("could not leave root");
                    ::setenv("XDG_STATE_HOME", place.state.c_str(), 1);
                    const auto k = static_cast<testsupport::CallKind>(kind);
                    testsupport::SyscallFaults faults(k, at, err);
                    if (!faults.ok()) return std::string("the calls cannot be watched");
                    InstallManifest m;
                    m.name = "n";
                    m.files = {entry("Bundle", place.out.string())};
                    AppState state;
                    state.store(m, base());
                    RecordingSink sink;
                    faults.arm(true);
                    const auto r = install(state, {}, sink);
                    faults.arm(false);
                    const std::string said = r.ok() ? std::string("ok") : r.error();
                    const std::string what = std::string(testsupport::name_of(k)) + " call " + std::to_string(at) +
                                             " failing with " + std::to_string(err);
                    return faults.counts() + "\n" + verdict(place, what, said, v1d, v2d);
                }};
};

// One error number a test, so that the four run side by side.
TEST_P(SweptReinstall, EveryFailingCallEndsInTheStateItsMessageNames) {
    const int nslots = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    std::vector<Slot> places;
    for (int n = 0; n < nslots; ++n) places.push_back(slot(n));
    // The counts line of a report, and what follows it.
    const auto split = [](const std::string& report) {
        const std::size_t line = report.find('\n');
        if (line == std::string::npos) return std::pair<std::string, std::string>{"", report};
        return std::pair{report.substr(0, line), report.substr(line + 1)};
    };
    const auto [count_line, first] =
        split(testsupport::finish_part(failing(places[0], 0, testsupport::CallKind::Count, 0, 0)));
    ASSERT_EQ(first, "complete\t");
    std::vector<int> counts;
    std::istringstream count_words(count_line);
    for (int n; count_words >> n;) counts.push_back(n);
    ASSERT_EQ(counts.size(), testsupport::kCallKinds + 1);
    ASSERT_GE(v2_.size(), 27u);
    ASSERT_EQ(digest_of(places[0].out), v2d_);
    struct Point {
        testsupport::CallKind kind;
        int at, err;
    };
    std::vector<Point> points;
    for (std::size_t k = 0; k < testsupport::kCallKinds; ++k) {
        // A look or a close fails with EIO or EACCES, never for want of room: those two errors do.
        const auto kind = static_cast<testsupport::CallKind>(k);
        const bool looks = kind == testsupport::CallKind::Look || kind == testsupport::CallKind::Close;
        if (looks && GetParam() != EIO && GetParam() != EACCES) continue;
        for (int at = 1; at <= counts[k]; ++at) {
            points.push_back(Point{static_cast<testsupport::CallKind>(k), at, GetParam()});
        }
    }
    std::map<std::string, int> outcomes;
    std::vector<std::string> wrong;
    std::size_t told = 0;
    const auto judge = [&](const testsupport::Started& part, const Point& p) {
        const std::string verdict = split(testsupport::finish_part(part)).second;
        const std::size_t tab = verdict.find('\t');
        if (tab == std::string::npos) {
            wrong.push_back(std::string(testsupport::name_of(p.kind)) + " call " + std::to_string(p.at) +
                            " failing with " + std::to_string(p.err) + ": " + verdict);
            return;
        }
        ++told;
        ++outcomes[verdict.substr(0, tab)];
        if (tab + 1 < verdict.size()) wrong.push_back(verdict.substr(tab + 1));
    };
    // A place of its own for each point running: the next point of a place starts once its last
    // one has ended.
    std::vector<std::optional<std::pair<testsupport::Started, Point>>> running(places.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto& slot_running = running[i % places.size()];
        if (slot_running) judge(slot_running->first, slot_running->second);
        const Point& p = points[i];
        slot_running.emplace(
            failing(places[i % places.size()], static_cast<int>(i % places.size()), p.kind, p.at, p.err), p);
    }
    for (auto& r : running) {
        if (r) judge(r->first, r->second);
    }
    EXPECT_EQ(told, points.size());
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    std::string figures = std::to_string(points.size()) + " calls failing with " + strerrorname_np(GetParam()) + ":";
    for (const auto& [outcome, n] : outcomes) figures += " " + outcome + " " + std::to_string(n) + ";";
    std::string per_kind;
    for (std::size_t k = 0; k < testsupport::kCallKinds; ++k)
        per_kind += std::string(" ") + testsupport::name_of(static_cast<testsupport::CallKind>(k)) + " " +
                    std::to_string(counts[k]);
    std::cout << figures << " calls of each kind:" << per_kind << "\n";
    EXPECT_GE(points.size(), 200u);
}
INSTANTIATE_TEST_SUITE_P(Errors, SweptReinstall, ::testing::Values(EIO, ENOSPC, EDQUOT, EACCES),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(strerrorname_np(info.param));
                         });

// Looks the sweep's counting does not reach, each made to fail on its own entry wherever it
// comes: the check whether a file may be written over, the listing of an empty folder in the way
// of a file, and, where names cannot be exchanged, the look that picks how the folder's name is
// swapped for the file. Each stops the install naming the entry and the cause, with nothing
// changed, the user's own file included.
class FailedLook : public Engine {
protected:
    struct Case {
        const char* what;
        const std::vector<testsupport::PathCall>* calls;
        const char* name;
        bool no_exchange;
    };
    static constexpr Case kCases[] = {
        {"write-right check", &testsupport::kRightChecks, "a.txt", false},
        {"listing of the folder in the way", &testsupport::kListings, "Kit/b.txt", false},
        {"look where names cannot be exchanged", &testsupport::kNameLooks, "Kit/b.txt", true},
    };

    Part failing_{"failing", [this](const std::string& arg) {
                      const Case& c = kCases[std::stoul(arg)];
                      testsupport::SyscallFaults faults(*c.calls, c.name, EIO);
                      if (!faults.ok()) return std::string("the calls cannot be watched");
                      // Armed where the exchange is refused, the look that follows is the one failing.
                      if (c.no_exchange) {
                          set_fault_hook([&faults](std::string_view step, const std::string& path) {
                              if (step != "exchange" || !path.ends_with("/Kit/b.txt")) return 0;
                              faults.arm(true);
                              return EINVAL;
                          });
                      } else {
                          faults.arm(true);
                      }
                      const auto r = run({entry("Kit", out())});
                      faults.arm(false);
                      if (!faults.failed()) return std::string("the call never came");
                      return r.ok() ? std::string("ok") : r.error();
                  }};
};

TEST_F(FailedLook, StopsTheInstallNamingTheEntryAndTheCause) {
    write_file(base() / "Kit/a.txt", "a v2");
    write_file(base() / "Kit/b.txt", "b v2");
    write_file(out("Kit/a.txt"), "a v1");
    fs::create_directories(out("Kit/b.txt"));
    write_file(out("Kit/Mine.cndr"), "mine");
    const auto before = tree_of(out());
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const std::string said = failing_(t_.path(), std::to_string(i));
        const std::string entry_path = kCases[i].name == std::string("a.txt") ? out("Kit/a.txt") : out("Kit/b.txt");
        EXPECT_TRUE(said.ends_with(std::string("\n") + kNothingChanged)) << kCases[i].what << ": " << said;
        const std::size_t named = said.find(entry_path);
        EXPECT_TRUE(named != std::string::npos &&
                    said.find(": Input/output error (os error 5)", named) != std::string::npos)
            << kCases[i].what << ": " << said;
        EXPECT_EQ(tree_of(out()), before) << kCases[i].what;
        EXPECT_TRUE(fs::is_directory(out("Kit/b.txt"))) << kCases[i].what;
        EXPECT_TRUE(leftovers_below(out()).empty()) << kCases[i].what;
    }
}

// Every new file and folder, a fresh install's too, is on the disk before the install says it is
// done: each file system that received anything is flushed after the last swap, and the journal
// goes, its removal flushed, only then.
TEST_F(Engine, EveryNewFileIsOnTheDiskBeforeTheInstallIsDone) {
    write_file(base() / "Kit/a.txt", "a");
    write_file(base() / "Kit/sub/b.txt", "b");
    write_file(base() / "tool", "tool");
    std::mutex mutex;
    std::vector<std::string> steps;
    set_fault_hook([&](std::string_view step, const std::string&) {
        if (step == "commit" || step == "flush" || step == "flush-placed" || step == "journal-removed") {
            const std::lock_guard lock(mutex);
            steps.emplace_back(step);
        }
        return 0;
    });
    const auto r = run({entry("Kit", out("fresh")), entry("tool", out("bin"))});
    set_fault_hook(nullptr);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(steps, (std::vector<std::string>{"commit", "commit", "flush-placed", "journal-removed"}));
    ASSERT_FALSE(sink_.events.empty());
    EXPECT_EQ(sink_.events.back().first, "install-done");
}

// A flush that fails, before or after the swaps, is told with the folder it was asked for, and
// puts everything back.
TEST_F(Reinstall, AFailedFlushNamesTheRealFolder) {
    for (const char* step : {"flush", "flush-placed"}) {
        const Fault broken(step, "", EIO);
        const auto r = run({entry("Bundle", out())});
        EXPECT_EQ(r.ok() ? "ok" : r.error(),
                  unchanged("Failed to write " + out("Bundle") + " to the disk: Input/output error (os error 5)"))
            << step;
        EXPECT_EQ(snapshot(), before_) << step;
    }
}

// Where names cannot be exchanged and a second name cannot keep what a file replaces (a file
// system without hard links), a swap that fails after others cannot be undone: the install
// says so, and its journal stays for the next start, which finishes it.
TEST_F(Reinstall, AnInstallThatCannotBeUndoneIsFinishedByTheNextStart) {
    write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    set_fault_hook([n = 0](std::string_view step, const std::string&) mutable {
        if (step == "exchange") return EINVAL;
        if (step == "link") return EPERM;
        return step == "commit" && ++n == 5 ? EIO : 0;
    });
    const auto r = run({entry("Bundle", out())});
    set_fault_hook(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().ends_with(std::string(" in place: Input/output error (os error 5)\n") + kFinishedNextStart))
        << r.error();
    std::size_t journals = 0;
    for (const auto& item : fs::directory_iterator(state_home() / "com.installer.app"))
        journals += item.path().extension() == ".journal";
    EXPECT_EQ(journals, 1u);

    RecordingSink seen;
    AppState state;
    ASSERT_TRUE(load_manifest(state, base().string(), &seen).ok());
    EXPECT_EQ(seen.events, (Events{{"install-repaired", "\"An install that was interrupted has been completed: its "
                                                        "files are all in place.\""}}));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(read_file(out("Bundle/p" + std::to_string(i) + ".preset")), "preset v2");
    EXPECT_EQ(read_file(out("Bundle/Contents/Plug.so")), std::string(3 << 20, '2'));
    EXPECT_TRUE(leftovers_below(out("Bundle")).empty());
}

// A load while an install reads the state sees a manifest with its own base folder, never one
// with another's.
TEST(State, ManifestAndBaseAreStoredAndReadAsOnePair) {
    AppState state;
    std::atomic<bool> done{false};
    std::thread loads([&] {
        for (int i = 0; i < 20000; ++i) {
            InstallManifest m;
            m.name = std::to_string(i);
            state.store(m, "/base/" + std::to_string(i));
        }
        done = true;
    });
    std::size_t torn = 0, seen = 0;
    // The reader gives way after each read: spinning on the state's lock starved the writer on
    // a busy machine, and the 20,000 stores then took minutes.
    for (; !done; std::this_thread::yield()) {
        const auto [manifest, base] = state.loaded();
        if (!manifest) continue;
        ++seen;
        torn += base->native() != "/base/" + manifest->name;
    }
    loads.join();
    EXPECT_EQ(torn, 0u) << "of " << seen;
}

// A state folder that cannot be written: the repair says once what it did, and that its journal
// stays; the starts after it, finding nothing to do, say nothing.
TEST_F(KilledReinstall, AJournalThatCannotBeRemovedIsNotReportedAgain) {
    EXPECT_EQ(killed_at("remove", "", false), "killed by signal 9");
    const fs::path folder = user_state_home() / "com.installer.app";
    fs::permissions(folder, fs::perms(0555));
    const auto first = next_start();
    ASSERT_EQ(first.size(), 1u);
    const std::string completed(kCompleted);
    EXPECT_TRUE(first[0].starts_with(completed.substr(0, completed.size() - 1))) << first[0];
    EXPECT_NE(first[0].find("could not be removed"), std::string::npos) << first[0];
    EXPECT_EQ(tree_of(out()), v2_);
    EXPECT_TRUE(next_start().empty());
    EXPECT_TRUE(next_start().empty());
    fs::permissions(folder, fs::perms(0755));
}

// After the copy, the removal of what the install replaced is a step of its own.
TEST_F(Reinstall, RemovalOfWhatWasReplacedIsItsOwnStep) {
    sink_.copying = true;
    const auto r = run({entry("Bundle", out())});
    ASSERT_TRUE(r.ok()) << r.error();
    const Events& seen = sink_.events;
    const auto first =
        std::find_if(seen.begin(), seen.end(), [](const auto& e) { return e.first == "install-removing"; });
    ASSERT_NE(first, seen.end());
    EXPECT_NE(std::find_if(seen.begin(), first, [](const auto& e) { return e.first == "install-progress"; }), first);
    // The twelve presets, the binary and the link that version 1 had.
    EXPECT_EQ(first->second, "{\"current\":0,\"total\":14,\"file\":\"\"}");
    ASSERT_GE(seen.end() - first, 3);
    EXPECT_TRUE(std::all_of(first, seen.end() - 1, [](const auto& e) { return e.first == "install-removing"; }));
    EXPECT_EQ(seen.end()[-2].second, "{\"current\":14,\"total\":14,\"file\":\"\"}");
    EXPECT_EQ(seen.back().first, "install-done");
}

// A real small disk, filled by another program: the reinstall fails on the binary and leaves
// the installed copy as it was. Needs the right to mount; skipped where there is none.
class SmallDisk : public Engine {
protected:
    void SetUp() override {
        disk_ = t_ / "disk";
        fs::create_directories(disk_);
        if (::geteuid() != 0 || ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=5m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a small disk here";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    }
    fs::path disk_;
    bool mounted_ = false;
};

TEST_F(SmallDisk, FullDiskLeavesTheInstalledCopyAsItWas) {
    const std::string dest = (disk_ / "plugins").string();
    write_file(base() / "v1/Bundle/Contents/Plug.so", std::string(1 << 20, '1'));
    for (int i = 0; i < 12; ++i) {
        write_file(base() / "v1/Bundle" / ("p" + std::to_string(i) + ".preset"), std::string(4000, '1'));
        write_file(base() / "v2/Bundle" / ("p" + std::to_string(i) + ".preset"), std::string(4000, '2'));
    }
    write_file(base() / "v2/Bundle/Contents/Plug.so", std::string(3 << 20, '2'));
    ASSERT_TRUE(run({entry("v1/Bundle", dest)}).ok());
    // Another program leaves about 2 MB free.
    write_file(disk_ / "filler", std::string((5 << 20) - (1 << 20) - 12 * 4096 - (2 << 20), 'f'));
    const auto r = run({entry("v2/Bundle", dest)});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().ends_with("No space left on device (os error 28)\n" + std::string(kNothingChanged)))
        << r.error();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(read_file(disk_ / "plugins/Bundle" / ("p" + std::to_string(i) + ".preset")), std::string(4000, '1'));
    }
    EXPECT_TRUE(read_file(disk_ / "plugins/Bundle/Contents/Plug.so") == std::string(1 << 20, '1'));
    EXPECT_TRUE(leftovers_in(disk_ / "plugins/Bundle").empty());
    EXPECT_TRUE(leftovers_in(disk_ / "plugins/Bundle/Contents").empty());
}

// Links count as links and holes as nothing: a payload that fits is measured as fitting.
TEST_F(SmallDisk, RequiredSpaceIsWhatTheCopyTakes) {
    write_file(base() / "Bundle/Contents/Plug.so", std::string(3 << 20, 'p'));
    fs::create_symlink("Plug.so", base() / "Bundle/Contents/lib.so");
    fs::create_directory_symlink("Contents", base() / "Bundle/Same");
    write_file(base() / "Bundle/disk.img", "");
    fs::resize_file(base() / "Bundle/disk.img", std::uintmax_t{4} << 30);
    InstallManifest m;
    m.files = {entry("Bundle", disk_.string())};
    const auto space = measure_disk_space(m, base(), {});
    EXPECT_LT(space.required, space.available);
    EXPECT_LT(space.required, std::uint64_t{(3 << 20) + (64 << 10)});
    ASSERT_TRUE(run({entry("Bundle", disk_.string())}).ok());
    EXPECT_TRUE(fs::is_symlink(disk_ / "Bundle/Contents/lib.so"));
}

// The page learns which entry is being copied as soon as its copy starts, and how far the whole
// install has come as the bytes of an entry are written, not only once the entry is done. (The
// files of a folder are written on other threads, which report when they get to; a single file
// is written in steps that each report.)
TEST_F(Engine, ProgressMovesWithTheBytesOfTheEntryBeingCopied) {
    for (int i = 0; i < 6; ++i) write_file(base() / "Bundle" / ("f" + std::to_string(i)), std::string(1 << 20, 'b'));
    write_file(base() / "Plug.so", std::string(20 << 20, 'p'));
    sink_.copying = true;
    const auto r = run({entry("Bundle", out()), entry("missing", out()), entry("Plug.so", out())});
    ASSERT_TRUE(r.ok()) << r.error();
    const std::uint64_t bundle = 6 << 20, size = bundle + (20 << 20);
    std::vector<std::string> order;
    std::uint64_t last = 0, within_plug = 0;
    for (const auto& [event, payload] : sink_.events) {
        if (event != "install-copying") {
            order.push_back(event);
            continue;
        }
        const bool in_bundle = payload.starts_with(R"({"current":1,"total":3,"file":"Bundle","written":)");
        const bool in_plug = payload.starts_with(R"({"current":3,"total":3,"file":"Plug.so","written":)");
        ASSERT_TRUE(in_bundle || in_plug) << payload;
        ASSERT_TRUE(payload.ends_with(",\"size\":" + std::to_string(size) + "}")) << payload;
        const std::uint64_t written = std::stoull(payload.substr(payload.find("\"written\":") + 10));
        // While the copies are put in place, the page still hears from the install now and then.
        if (!order.empty() && order.back() == "install-progress" && written == last) continue;
        EXPECT_GE(written, last);
        EXPECT_LE(written, in_bundle ? bundle : size);
        if (order.empty() || order.back() != (in_bundle ? "copying Bundle" : "copying Plug.so")) {
            order.push_back(in_bundle ? "copying Bundle" : "copying Plug.so");
            EXPECT_EQ(written, in_bundle ? 0 : bundle) << "the first event of an entry comes before its bytes";
        }
        if (in_plug && written > bundle && written < size) ++within_plug;
        last = written;
    }
    EXPECT_EQ(last, size);
    EXPECT_GE(within_plug, 3u);
    EXPECT_EQ(order, (std::vector<std::string>{"copying Bundle", "install-progress", "install-error", "copying Plug.so",
                                               "install-progress", "install-done"}));
}

TEST_F(Engine, HolesStayHoles) {
    constexpr off_t kSize = off_t{1} << 30;
    write_file(base() / "pack/sparse.img", "");
    {
        const int fd = ::open((base() / "pack/sparse.img").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "middle", 6, kSize / 2), 6);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
    }
    const auto r = run({entry("pack", out())});
    ASSERT_TRUE(r.ok()) << r.error();
    struct stat st {};
    ASSERT_EQ(::stat(out("pack/sparse.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were filled in";
    const int fd = ::open(out("pack/sparse.img").c_str(), O_RDONLY | O_CLOEXEC);
    char middle[6] = {};
    EXPECT_EQ(::pread(fd, middle, 6, kSize / 2), 6);
    ::close(fd);
    EXPECT_EQ(std::string(middle, 6), "middle");
}

// ---- manifest loading and assets ----------------------------------------------------------

const std::string kManifest = R"({"name":"%s","version":"1","ui":{},"files":[]})";

std::string manifest_named(const std::string& name) {
    std::string m = kManifest;
    m.replace(m.find("%s"), 2, name);
    return m;
}

TEST(LoadManifest, AssetFolderFirstAndNoFallBack) {
    TempDir t;
    AppState state;
    write_file(t / "install.json", manifest_named("plain"));
    auto r = load_manifest(state, t.path().string());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().name, "plain");

    write_file(t / ".qwind/install.json", manifest_named("assets"));
    r = load_manifest(state, t.path().string());
    EXPECT_EQ(r.value().name, "assets");
    EXPECT_EQ(state.base_path(), t.path());

    fs::remove(t / ".qwind/install.json");
    fs::create_directory(t / ".qwind/install.json");  // there, but not readable as a file
    r = load_manifest(state, t.path().string());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to read install.json: Is a directory (os error 21)");
    EXPECT_EQ(state.manifest()->name, "assets");  // a failed load keeps what was there
}

TEST(LoadManifest, FailureTexts) {
    TempDir t;
    AppState state(t / "bin/installer");
    EXPECT_EQ(load_manifest(state, std::nullopt).error(),
              "Could not find install.json. Make sure the installer is in the correct directory.");
    EXPECT_EQ(load_manifest(state, t.path().string()).error(),
              "Failed to read install.json: No such file or directory (os error 2)");
    write_file(t / "install.json", "{\"name\":\"\xFF\"}");
    EXPECT_EQ(load_manifest(state, t.path().string()).error(),
              "Failed to read install.json: stream did not contain valid UTF-8");
    write_file(t / "install.json", R"({"name":"n","version":"v","files":[]})");
    EXPECT_EQ(load_manifest(state, t.path().string()).error(),
              "Invalid install.json: missing field `ui` at line 1 column 37");
    EXPECT_FALSE(state.manifest().has_value());
    EXPECT_FALSE(state.base_path().has_value());
}

// Stands ready to write `text` into a pipe for whoever opens it to read, so that a reader which
// opens the pipe gets an answer instead of waiting for ever; at the end it opens the pipe itself
// should nobody have done so.
class PipeWriter {
public:
    PipeWriter(fs::path pipe, std::string text)
        : pipe_(std::move(pipe)), writer_([this, text = std::move(text)] {
              const int fd = ::open(pipe_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
              if (fd < 0) return;
              [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
              ::close(fd);
          }) {}
    ~PipeWriter() {
        // Held open until the writer is done, so that its write never meets a pipe without reader.
        const int fd = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) ::close(fd);
    }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    fs::path pipe_;
    std::thread writer_;
};

TEST(LoadManifest, OnlyARegularFileOfBoundedSize) {
    TempDir t;
    AppState state;
    // Trailing blanks are valid JSON, so only the size tells these two apart.
    const auto padded = [](const std::string& name, std::size_t size) {
        std::string m = manifest_named(name);
        m.resize(size, ' ');
        return m;
    };
    write_file(t / "edge/install.json", padded("edge", kMaxManifestBytes));
    write_file(t / "big/install.json", padded("big", kMaxManifestBytes + 1));
    fs::create_directories(t / "folder/install.json");
    fs::create_directory(t / "zero");
    fs::create_symlink("/dev/zero", t / "zero/install.json");
    fs::create_directory(t / "pipe");
    ASSERT_EQ(::mkfifo((t / "pipe/install.json").c_str(), 0644), 0);
    const PipeWriter writer(t / "pipe/install.json", manifest_named("pipe"));

    const auto edge = load_manifest(state, (t / "edge").string());
    ASSERT_TRUE(edge.ok()) << edge.error();
    EXPECT_EQ(edge.value().name, "edge");
    // The window waits for each of these: a pipe could hold it for ever, /dev/zero never ends.
    const std::pair<std::string, std::string> refused[] = {
        {"big", "File too large (os error 27)"},
        {"folder", "Is a directory (os error 21)"},
        {"pipe", "not a regular file"},
        {"zero", "not a regular file"},
    };
    for (const auto& [folder, text] : refused) {
        const auto r = load_manifest(state, (t / folder).string());
        EXPECT_EQ(r.ok() ? "loaded " + r.value().name : r.error(), "Failed to read install.json: " + text);
    }
    EXPECT_EQ(state.manifest()->name, "edge");
    EXPECT_EQ(state.base_path(), t / "edge");
}

TEST(LoadManifest, SearchesNearTheExecutable) {
    TempDir t;
    write_file(t / "app/install.json", manifest_named("found"));
    AppState state(t / "app/installer");
    const auto r = load_manifest(state, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(state.base_path(), t / "app");
}

class Assets : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(t_ / "install.json", manifest_named("n"));
        ASSERT_TRUE(load_manifest(state_, t_.path().string()).ok());
    }
    TempDir t_;
    AppState state_;
};

TEST_F(Assets, TextFromAssetFolderFirst) {
    write_file(t_ / "README.md", "base");
    EXPECT_EQ(read_text_asset(state_, "README.md").value(), "base");
    write_file(t_ / ".qwind/README.md", "assets");
    EXPECT_EQ(read_text_asset(state_, "README.md").value(), "assets");
    EXPECT_EQ(read_text_asset(state_, "docs/missing.md").error(),
              "Failed to read docs/missing.md: No such file or directory (os error 2)");
    write_file(t_ / "latin1.txt", "caf\xE9");
    EXPECT_EQ(read_text_asset(state_, "latin1.txt").error(),
              "Failed to read latin1.txt: stream did not contain valid UTF-8");
}

TEST_F(Assets, ImageAsDataAddress) {
    struct Case {
        const char* name;
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"icon", "abc", "data:image/png;base64,YWJj"},
        {"pic.PNG", "ab", "data:image/PNG;base64,YWI="},
        {"logo.jpg", "a", "data:image/jpg;base64,YQ=="},
        {"logo.svg", "", "data:image/svg;base64,"},
        {"archive.tar.gz", "", "data:image/gz;base64,"},
        {".hidden", "", "data:image/png;base64,"},
        {"dot.", "", "data:image/;base64,"},
    };
    for (const auto& c : cases) {
        write_file(t_ / c.name, c.content);
        const auto r = read_image_asset(state_, c.name);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), c.expected) << c.name;
    }
    EXPECT_EQ(read_image_asset(state_, "nope.png").error(),
              "Failed to read nope.png: No such file or directory (os error 2)");
}

TEST_F(Assets, OnlyRegularFilesOfBoundedSize) {
    fs::create_directory(t_ / "folder");
    // A text and an image each at their limit, and each a byte over it.
    const std::pair<std::string, std::size_t> sized[] = {{"edge.txt", kMaxTextAssetBytes},
                                                         {"big.txt", kMaxTextAssetBytes + 1},
                                                         {"edge.png", kMaxImageAssetBytes},
                                                         {"big.png", kMaxImageAssetBytes + 1}};
    for (const auto& [name, size] : sized) {
        write_file(t_ / name, "");
        fs::resize_file(t_ / name, size);
    }
    ASSERT_EQ(::mkfifo((t_ / "pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", t_ / "zero.png");
    EXPECT_EQ(read_text_asset(state_, "edge.txt").value().size(), kMaxTextAssetBytes);
    EXPECT_EQ(read_text_asset(state_, "big.txt").error(), "Failed to read big.txt: File too large (os error 27)");
    EXPECT_EQ(read_text_asset(state_, "edge.png").error(), "Failed to read edge.png: File too large (os error 27)");
    ASSERT_TRUE(read_image_asset(state_, "edge.png").ok());
    // Without a writer a pipe would hold the window, and /dev/zero never ends.
    const std::pair<std::string, std::string> refused[] = {
        {"folder", "Is a directory (os error 21)"},
        {"big.png", "File too large (os error 27)"},
        {"pipe", "not a regular file"},
        {"zero.png", "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& [name, text] : refused) {
        EXPECT_EQ(read_text_asset(state_, name).error(), "Failed to read " + name + ": " + text);
        EXPECT_EQ(read_image_asset(state_, name).error(), "Failed to read " + name + ": " + text);
    }
}


// ---- the journal is the installer's own record, never an instruction ------------------------

// The check a journal line carries: CRC-32 of its text, in eight hex digits.
std::uint32_t crc32_of(std::string_view text) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : text) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A journal of these records, each with its check, as an install writes it.
std::string journal_of(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records) {
        char check[16];
        std::snprintf(check, sizeof check, " #%08x\n", crc32_of(r));
        text += r + check;
    }
    return text;
}

// The records of a journal, without their checks.
std::vector<std::string> records_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.rfind(" #")));
    return out;
}

std::vector<std::string> fields_of(const std::string& record) {
    std::vector<std::string> out;
    std::istringstream in(record);
    for (std::string f; std::getline(in, f, ' ');) out.push_back(f);
    return out;
}

std::string record_from(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? " " : "") + fields[i];
    return out;
}

bool own_name(const fs::path& p) { return p.filename().string().find(".installing-") != std::string::npos; }

// Every entry below `root` that is not one of an install's own temporary names.
std::map<std::string, std::string> others_of(const fs::path& root) {
    std::map<std::string, std::string> all = tree_of(root);
    for (auto it = all.begin(); it != all.end();) { it = own_name(it->first) ? all.erase(it) : std::next(it); }
    return all;
}

// An install of a small kit over version 1, killed at its third swap (two new files in place,
// their old copies under temporary names) in a program of its own (a part) run by this user; beside the
// destination, the user's things that no install of this kit has anything to do with.
class Planted : public Engine {
protected:
    // The journals below name relative paths and the working folder on purpose: were the
    // repair ever to obey one, it would act inside the user's things beside the destination,
    // which every test compares, and not on the folder the tests were started from.
    const fs::path cwd_;
    Planted() : cwd_(fs::current_path()) {
        fs::create_directories(t_ / "victim/Documents");
        fs::current_path(t_ / "victim/Documents");
    }
    ~Planted() override { fs::current_path(cwd_); }

    void SetUp() override {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "sub/e.txt"}) {
            write_file(base() / "Kit" / name, std::string("v2 ") + name);
        }
        write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
        write_file(t_ / "victim/doc.txt", "the user's document");
        write_file(t_ / "victim/Documents/letter.txt", "a letter");
        write_file(t_ / "victim/tool", "a tool", fs::perms(0755));
        fs::create_directories(t_ / "victim/empty");
        write_file(t_ / "hostname", "the host");
    }

    // Version 1 in place, then the killed install; returns its journal.
    fs::path killed() {
        fs::remove_all(out());
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "sub/e.txt"}) {
            write_file(out("Kit/") + name, std::string("v1 ") + name);
        }
        write_file(out("Kit/mine.txt"), "the user's own");
        fs::create_directories(out("Kit/mine"));
        // Version 1 is older than the install, as it is in use: the file system's clock, which
        // tells the items an install made from those it found, has moved on since.
        const auto born = [](const fs::path& p) {
            struct statx sx {};
            ::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx);
            const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
            return std::pair{t.tv_sec, t.tv_nsec};
        };
        const auto last = born(out("Kit/mine"));
        do {
            fs::remove(t_ / "tick");
            write_file(t_ / "tick", "");
        } while (born(t_ / "tick") <= last);
        EXPECT_EQ(install_apart({entry("Kit", out())}, true, std::nullopt, std::pair<std::string, int>{"commit", 3}),
                  "killed by signal 9");
        std::vector<fs::path> found;
        for (const auto& item : fs::directory_iterator(state_home() / "com.installer.app")) {
            if (item.path().extension() == ".journal") found.push_back(item.path());
        }
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fs::path() : found.front();
    }

    // A start of this user: what it says, a line each.
    std::vector<std::string> start() {
        RecordingSink seen;
        AppState state;
        load_manifest(state, base().string(), &seen);
        std::vector<std::string> lines;
        for (const auto& [event, payload] : seen.events) {
            if (event == "install-repaired") lines.push_back(payload);
        }
        return lines;
    }

    std::map<std::string, std::string> everything() const {
        auto all = tree_of(out());
        for (const auto& [k, v] : tree_of(t_ / "victim")) all["victim/" + k] = v;
        all["hostname"] = read_file(t_ / "hostname");
        return all;
    }
};

// Planted records, each with a valid check, as a tool that knows the format could write them,
// and damaged ones: every field of every record of a real journal made empty, relative, with
// "..", outside the destinations, garbage; besides, the lines the issue found obeyed. Each is
// refused whole: nothing changes anywhere, the journal is kept aside, and the start names the
// record. Cut at every record, the journal changes nothing but the install's own names, and
// every file of the kit is there, in one version or the other.
TEST_F(Planted, AJournalIsActedOnOnlyWhenEveryRecordKeepsItsRules) {
    const fs::path journal = killed();
    const std::string real = read_file(journal);
    const std::vector<std::string> records = records_of(real);
    ASSERT_GE(records.size(), 8u);
    const std::string dest = fs::canonical(out()).string();
    const std::string victim = (t_ / "victim").string();
    const std::vector<std::string> bad_fields = {"",
                                                 "rel/ative",
                                                 dest + "/Kit/..%2F..%2Fvictim",
                                                 dest + "/../victim",
                                                 victim,
                                                 victim + "/Documents",
                                                 "%ZZgarbage%",
                                                 "\x01\x02\xff"};
    std::vector<std::pair<std::string, std::string>> cases;  // what, journal text
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto fields = fields_of(records[r]);
        for (std::size_t f = 1; f < fields.size(); ++f) {
            for (const std::string& bad : bad_fields) {
                auto changed = fields;
                changed[f] = bad;
                auto all = records;
                all[r] = record_from(changed);
                cases.emplace_back("record " + std::to_string(r + 1) + " field " + std::to_string(f) + " = " + bad,
                                   journal_of(all));
            }
        }
        // Damage: one byte of the record changed, its check left as it was.
        std::string damaged = real;
        const std::size_t at = real.find(records[r]) + 2;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        cases.emplace_back("record " + std::to_string(r + 1) + " damaged", damaged);
    }
    const std::string header = records[0];
    const std::string t = "T " + dest;
    const std::string d = dest + "/Kit";
    for (const auto& [what, lines] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"a swap of the user's Documents", {"T " + victim, "I 1 1 0 0 0 0 " + victim + " Documents x y", "S"}},
             {"a temporary name that is a folder of the user's",
              {t, "I 1 1 0 0 0 0 " + d + " mine.txt mine .mine.txt.installing-AAAAAA", "S"}},
             {"an escape by an encoded slash",
              {t, "I 1 1 0 0 0 0 " + d + " ..%2F..%2Fvictim a.txt .a.txt.installing-AAAAAA", "S"}},
             {"an empty temporary name", {t, "I 1 1 0 0 0 0 " + d + "  a.txt .a.txt.installing-AAAAAA", "S"}},
             {"a mode that adds bits", {t, "M " + d + "/mine 777"}},
             {"a setuid mode", {t, "M " + d + "/mine.txt 4777"}},
             {"a mode of the working folder", {t, "M . 555"}},
             {"a mode outside", {t, "M " + victim + "/tool 4555"}},
             {"a rename of a file of the user's",
              {"T " + t_.path().string(), "I 1 1 0 0 0 0 " + t_.path().string() + " hostname.new hostname.cur hostname",
               "S"}},
             {"an empty folder of the user's", {t, "D " + victim + "/empty"}},
             {"a folder outside", {t, "F " + victim}},
             {"a record this installer does not write", {t, "X " + d}},
             {"a relative destination", {"T out", "F out"}},
         }) {
        std::vector<std::string> all{header};
        all.insert(all.end(), lines.begin(), lines.end());
        cases.emplace_back(what, journal_of(all));
    }
    cases.emplace_back("random bytes", std::string("\x8f\x01 I 1 1 \xff\n\x00\x7f garbage\n", 22));
    cases.emplace_back("a journal without its version", journal_of({records.begin() + 1, records.end()}));
    cases.emplace_back("an older format",
                       "I 1 1 " + d + " .a.txt.installing-AAAAAA a.txt .a.txt.installing-BBBBBB\nS\n");

    // A refused journal changes nothing: the killed install's state serves the next case too.
    bool intact = true;
    for (const auto& [what, text] : cases) {
        const fs::path j = intact ? journal : killed();
        intact = true;
        { std::ofstream(j, std::ios::binary | std::ios::trunc) << text; }
        const auto before = everything();
        const auto said = start();
        ASSERT_EQ(said.size(), 1u) << what;
        EXPECT_NE(said[0].find("Nothing was changed"), std::string::npos) << what << "\n" << said[0];
        EXPECT_NE(said[0].find("record "), std::string::npos) << what << "\n" << said[0];
        EXPECT_EQ(everything(), before) << what;
        intact = intact && everything() == before && journal == j;
        EXPECT_FALSE(fs::exists(j)) << what;
        EXPECT_TRUE(fs::exists(j.string() + "-kept")) << what;
        EXPECT_TRUE(start().empty()) << what;
        fs::remove(j.string() + "-kept");
    }

    // Cut after every record, and inside it: the journal of each new kill, cut.
    for (std::size_t r = 0; r < records.size(); ++r) {
        for (const bool inside : {false, true}) {
            const fs::path j = killed();
            const std::vector<std::string> these = records_of(read_file(j));
            ASSERT_EQ(these.size(), records.size());
            const std::string next = journal_of({these[r]});
            const std::string text = journal_of({these.begin(), these.begin() + static_cast<long>(r)}) +
                                     (inside ? next.substr(0, next.size() / 2) : std::string());
            { std::ofstream(j, std::ios::binary | std::ios::trunc) << text; }
            const auto before = others_of(out());
            const auto victims = everything();
            start();
            const auto after = others_of(out());
            for (const auto& [path, what] : before) {
                const std::string name = fs::path(path).filename().string();
                const std::string v1 = "1 420 v1 " + name, v2 = "1 420 v2 " + name;
                // The kit's files may go back to version 1; nothing else may change.
                ASSERT_TRUE(after.count(path)) << r << " " << path;
                if (what != after.at(path)) {
                    EXPECT_TRUE(after.at(path) == v1 || after.at(path) == v2)
                        << r << " " << path << " " << after.at(path);
                }
            }
            EXPECT_EQ(after.size(), before.size()) << r;
            // No old version is lost: each file of the kit has version 1 in place or under a
            // temporary name beside it.
            const auto all = tree_of(out());
            for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "sub/e.txt"}) {
                const std::string v1 = std::string("1 420 v1 ") + name;
                const bool kept = std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.second == v1; });
                EXPECT_TRUE(kept) << r << " " << name;
            }
            auto victims_after = everything();
            for (auto* m : {&victims_after}) {
                for (auto it = m->begin(); it != m->end();)
                    it = it->first.starts_with("victim/") || it->first == "hostname" ? std::next(it) : m->erase(it);
            }
            auto victims_before = victims;
            for (auto it = victims_before.begin(); it != victims_before.end();)
                it = it->first.starts_with("victim/") || it->first == "hostname" ? std::next(it)
                                                                                 : victims_before.erase(it);
            EXPECT_EQ(victims_after, victims_before) << r;
            for (const auto& item : fs::directory_iterator(state_home() / "com.installer.app")) {
                if (!item.is_directory()) fs::remove(item.path());
            }
        }
    }
}

// A journal that another user wrote, or that lies in a folder another user owns or others may
// write in, is never acted on: not as root with an ordinary user's state folder (su without "-",
// sudo -E), nor by that user in a folder others may write.
TEST_F(Planted, AJournalOfAnotherUserIsNeverActedOn) {
    // Not a file at all: told, and never waited on.
    const fs::path pipe = state_home() / "com.installer.app/BBBBBB.journal";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto said = start();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("not a file of this user's"), std::string::npos) << said[0];
    fs::remove(pipe.string() + "-kept");

    // Longer than any install writes: not read.
    const fs::path huge = state_home() / "com.installer.app/CCCCCC.journal";
    write_file(huge, "", fs::perms(0600));
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    said = start();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("could not be read (File too large (os error 27))"), std::string::npos) << said[0];
    fs::remove(huge.string() + "-kept");

    const fs::path journal = killed();
    const auto before = everything();
    // Others may write in the folder.
    fs::permissions(state_home() / "com.installer.app", fs::perms(0777));
    said = start();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("left as they are"), std::string::npos) << said[0];
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(fs::exists(journal));
    fs::permissions(state_home() / "com.installer.app", fs::perms(0700));
    if (::geteuid() != 0) return;
    // Another user's file in this user's folder.
    ASSERT_EQ(::chown(journal.c_str(), kUser, kGroup), 0);
    said = start();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("not a file of this user's"), std::string::npos) << said[0];
    EXPECT_EQ(everything(), before);
    // Root, with the folder of the user whose journal it is.
    const fs::path kept = journal.string() + "-kept";
    ASSERT_TRUE(fs::exists(kept));
    fs::rename(kept, journal);
    hand_to_unprivileged_user(state_home() / "com.installer.app");
    said = start();
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(fs::exists(journal));
}

// Journal texts made of records of every kind, with fields drawn from real and planted paths,
// names and identities, most with valid checks: whatever a repair does, it never touches
// anything but the install's own temporary names, and never adds a mode bit.
TEST_F(Planted, GeneratedJournalsChangeNothingButTheInstallsOwnNames) {
    // The destination: the user's things, and temporary names that lay there before the journal.
    fs::remove_all(out());
    for (const char* name : {"Kit/a.txt", "Kit/sub/e.txt", "Kit/mine.txt", "Kit/.a.txt.installing-AAAAAA"})
        write_file(out(name), std::string("content of ") + name);
    fs::create_directories(out("Kit/.sub.installing-BBBBBB"));
    fs::create_directories(out("Kit/ro"));
    fs::permissions(out("Kit/ro"), fs::perms(0755));
    const std::string dest = fs::canonical(out()).string();
    const std::string victim = (t_ / "victim").string();
    // A link inside the destination that leads out of it, to names an install would make there.
    fs::create_directory_symlink(victim, out("Kit/away"));
    write_file(t_ / "victim/.doc.txt.installing-VVVVVV", "the user's, under such a name");
    fs::create_directories(t_ / "victim/.empty.installing-WWWWWW");
    // The journal's start is after everything that is there.
    write_file(t_ / "clock", "");
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, (t_ / "clock").c_str(), 0, STATX_BTIME | STATX_MTIME, &sx), 0);
    const auto& born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    const std::string header = "J 2 " + std::to_string(born.tv_sec) + " " + std::to_string(born.tv_nsec + 1);
    // Starts that claim to be earlier than everything there.
    const std::vector<std::string> headers = {header, "J 2 0 0", "J 2 " + std::to_string(born.tv_sec - 3600) + " 0"};

    std::vector<std::string> paths = {dest, dest + "/Kit", dest + "/Kit/sub", dest + "/Kit/ro", dest + "/Kit/mine.txt",
                                      dest + "/Kit/../../victim", victim, victim + "/Documents", victim + "/empty",
                                      dest + "/Kit/away", dest + "/Kit/away/Documents", dest + "/Kit/away/empty", "/",
                                      // Above every destination, as "/" is, without being the machine's own.
                                      t_.path().string(), "", "rel/x", ".", dest + "/Kit/", dest + "//Kit",
                                      // Encoded whole: once decoded, the sandbox again.
                                      [this] {
                                          std::string encoded;
                                          for (const char c : t_.path().string())
                                              encoded += c == '/' ? "%2F" : std::string(1, c);
                                          return encoded;
                                      }(),
                                      "\x7f%ZZ"};
    std::vector<std::string> names = {"a.txt",
                                      "sub",
                                      "mine.txt",
                                      "mine",
                                      "e.txt",
                                      "",
                                      ".",
                                      "..",
                                      "x/y",
                                      "Documents",
                                      ".a.txt.installing-AAAAAA",
                                      ".a.txt.installing-CCCCCC",
                                      ".sub.installing-BBBBBB",
                                      ".mine.txt.installing-DDDDDD",
                                      ".e.txt.installing-EEEEEE",
                                      ".doc.txt.installing-VVVVVV",
                                      ".empty.installing-WWWWWW",
                                      "doc.txt",
                                      "empty",
                                      "..%2Fvictim"};
    std::vector<std::string> numbers = {"0", "1", "-1", "abc", "18446744073709551616", "4777", "555", "777", "7777"};
    for (const auto& item : fs::recursive_directory_iterator(t_.path())) {
        struct stat st {};
        if (::lstat(item.path().c_str(), &st) != 0) continue;
        numbers.push_back(std::to_string(st.st_dev));
        numbers.push_back(std::to_string(st.st_ino));
    }
    std::mt19937 random(52);
    const auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const auto some_field = [&] {
        switch (random() % 3) {
        case 0: return pick(paths);
        case 1: return pick(names);
        default: return pick(numbers);
        }
    };
    const auto record = [&]() -> std::string {
        switch (random() % 9) {
        case 0: return "T " + pick(paths);
        case 1: return "M " + pick(paths) + " " + pick(numbers);
        case 2: return "D " + pick(paths);
        case 3: return random() % 2 ? "F " + pick(paths) : "F " + pick(paths) + " " + pick(names);
        case 4:
            return "I " + pick(numbers) + " " + pick(numbers) + " " + pick(numbers) + " " + pick(numbers) + " " +
                   pick(numbers) + " " + pick(numbers) + " " + pick(paths) + " " + pick(names) + " " + pick(names) +
                   " " + pick(names);
        case 5:
            if (random() % 2) return "S";
            // A swap as an older journal wrote it.
            return "I " + pick(numbers) + " " + pick(numbers) + " " + pick(paths) + " " + pick(names) + " " +
                   pick(names) + " " + pick(names);
        case 6: return "R";
        case 7: return "J 2 0 0";
        default: return some_field() + " " + some_field();
        }
    };
    const auto folder = state_home() / "com.installer.app";
    const auto mode_of_entry = [](const std::string& what) { return std::stoi(what.substr(what.find(' ') + 1)); };
    const auto others_before = others_of(out());
    const auto victims_before = tree_of(t_ / "victim");
    for (int i = 0; i < 1500; ++i) {
        std::vector<std::string> recs = {pick(headers), random() % 8 ? "T " + dest : "T /"};
        for (int n = static_cast<int>(random() % 8); n >= 0; --n) recs.push_back(record());
        // Some records without their check, as a journal of another format writes them.
        std::string text;
        for (const std::string& r : recs) text += random() % 4 == 0 ? r + "\n" : journal_of({r});
        if (random() % 5 == 0) text[random() % text.size()] ^= static_cast<char>(1 + random() % 255);
        if (random() % 5 == 0) text.resize(random() % text.size());
        { std::ofstream(folder / "AAAAAA.journal", std::ios::binary | std::ios::trunc) << text; }
        start();
        const auto others = others_of(out());
        ASSERT_EQ(others.size(), others_before.size()) << text;
        for (const auto& [path, what] : others_before) {
            ASSERT_TRUE(others.count(path)) << path << "\n" << text;
            const std::string& now = others.at(path);
            // The same kind and content; a folder's mode may only lose the owner's write bit.
            ASSERT_EQ(now.substr(0, 1) + now.substr(now.find(' ', 2)),
                      what.substr(0, 1) + what.substr(what.find(' ', 2)))
                << path << "\n"
                << text;
            const int before_mode = mode_of_entry(what), after_mode = mode_of_entry(now);
            ASSERT_TRUE(after_mode == before_mode || after_mode == (before_mode & ~0200)) << path << "\n" << text;
        }
        ASSERT_EQ(tree_of(t_ / "victim"), victims_before) << text;
        ASSERT_EQ(read_file(t_ / "hostname"), "the host");
        for (const auto& item : fs::directory_iterator(folder)) {
            if (!item.is_directory()) fs::remove(item.path());
        }
    }
}

// The destination put back from a copy after the kill (new identities, as a backup tool leaves
// them): the next start cannot tell what it did, so it changes nothing, removes no old copy, and
// says which files are new, which are old and where the old copies are.
TEST_F(Planted, ADestinationPutBackFromACopyIsLeftAsItIsAndDescribed) {
    const fs::path journal = killed();
    copy_tree(out(), t_ / "copy");
    copy_tree(t_ / "copy", out());
    const auto before = tree_of(out());
    std::vector<std::string> old_copies;
    for (const auto& item : fs::directory_iterator(out("Kit"))) {
        if (own_name(item.path()) && read_file(item.path()).starts_with("v1 "))
            old_copies.push_back(item.path().string());
    }
    ASSERT_EQ(old_copies.size(), 2u);
    const auto said = start();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("could not be finished or undone"), std::string::npos) << said[0];
    for (const std::string& old : old_copies) EXPECT_NE(said[0].find(old), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("New files in place: "), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("Old files in place: "), std::string::npos) << said[0];
    EXPECT_EQ(tree_of(out()), before);
    EXPECT_TRUE(start().empty());
}

// The destination moved away after the kill: the next start cannot reach what the install left
// there, says so, and changes nothing.
TEST_F(Planted, ADestinationMovedAwayIsNotClaimedPutRight) {
    killed();
    fs::rename(out("Kit"), out("Moved"));
    const auto before = everything();
    const auto said = start();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("no longer there"), std::string::npos) << said[0];
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(start().empty());
}

// Two installs whose destinations nest never run at once, whichever is first; and a start that
// finds a killed install's journal leaves it while another install runs there.
TEST_F(Engine, InstallsIntoNestedDestinationsNeverRunAtOnce) {
    write_file(base() / "tool", "tool");
    write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    fs::create_directories(out("inner/deeper"));
    struct Case {
        std::string first, second, busy;
        bool by_user = false;  // both installs by an ordinary user, in two processes
    };
    const Case cases[] = {
        {out("inner"), out(), (t_ / "out").string()},
        {out(), out("inner/deeper"), (t_ / "out").string() + " or a folder inside it"},
        {out("inner/new/folder"), out("inner/other"), out("inner") + " or a folder inside it"},
        {out("inner"), out("inner"), (t_ / "out/inner").string(), true},
        {out(), out("inner"), (t_ / "out").string() + " or a folder inside it", true},
    };
    for (const auto& c : cases) {
        // What root installed before is the user's to replace.
        if (c.by_user) hand_to_unprivileged_user(t_.path());
        HeldInstall first(
            [&](const std::vector<int>& handed) { return start_held({entry("tool", c.first)}, !c.by_user, handed); });
        ASSERT_TRUE(first.held()) << c.first << " " << c.second;
        const auto second_run = [&] {
            const auto r = run({entry("tool", c.second)});
            return r.ok() ? std::string("ok") : r.error();
        };
        const std::string second = c.by_user ? install_apart({entry("tool", c.second)}) : second_run();
        EXPECT_EQ(second, unchanged("Another install is running into " + c.busy +
                                    ". Wait until it has finished, then install again."))
            << c.first << " " << c.second;
        EXPECT_TRUE(first.finish());
    }
    // Root's again, for root's installs below.
    for (const auto& item : fs::recursive_directory_iterator(t_.path())) ::lchown(item.path().c_str(), 0, 0);
    ::lchown(t_.path().c_str(), 0, 0);

    // The journal of an install into out/inner that was killed waits while another install runs
    // into out; the start after that puts it right.
    EXPECT_EQ(
        install_apart({entry("tool", out("inner"))}, true, std::nullopt, std::pair<std::string, int>{"commit", 1}),
        "killed by signal 9");
    std::vector<fs::path> journals;
    for (const auto& item : fs::directory_iterator(state_home() / "com.installer.app")) {
        if (item.path().extension() == ".journal") journals.push_back(item.path());
    }
    ASSERT_EQ(journals.size(), 1u);
    ASSERT_FALSE(leftovers_in(out("inner")).empty());
    // Out of the way while the other install starts, which would put it right itself.
    fs::rename(journals[0], t_ / "journal");
    HeldInstall holder(
        [&](const std::vector<int>& handed) { return start_held({entry("tool", out())}, true, handed); });
    ASSERT_TRUE(holder.held());
    // Under a name of its own, whatever names the two installs drew.
    journals[0] = journals[0].parent_path() / "AAAAAA.journal";
    fs::rename(t_ / "journal", journals[0]);
    RecordingSink seen;
    AppState state;
    load_manifest(state, base().string(), &seen);
    // The first screen says why it is not put right yet.
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].second,
              "\"An install that was interrupted could not be put right yet: another install is running into " +
                  (t_ / "out").string() +
                  " or a folder inside it. Its journal is kept, and the next start tries again.\"");
    seen.events.clear();
    EXPECT_TRUE(fs::exists(journals[0]));
    EXPECT_FALSE(leftovers_in(out("inner")).empty());
    EXPECT_TRUE(holder.finish());
    load_manifest(state, base().string(), &seen);
    EXPECT_FALSE(fs::exists(journals[0]));
    EXPECT_EQ(leftovers_in(out("inner")), std::vector<std::string>{})
        << (seen.events.empty() ? "" : seen.events[0].second);
    EXPECT_EQ(read_file(out("inner/tool")), "tool");
}

// A source that cannot be looked at (a folder on its way the user may not enter, a flaky disk) is
// not a missing one: the install stops and says why, rather than installing the rest.
TEST_F(Engine, OnlyASourceThatIsNotThereIsMissing) {
    write_file(base() / "closed/tool", "tool");
    write_file(base() / "other", "other");
    fs::permissions(base() / "closed", fs::perms(0));
    hand_to_unprivileged_user(t_.path());
    EXPECT_EQ(install_apart({entry("other", out()), entry("closed/tool", out())}),
              unchanged("Failed to copy file closed/tool: cannot look at \"" + (base() / "closed/tool").string() +
                        "\": Permission denied (os error 13)"));
    EXPECT_FALSE(fs::exists(out("other")));
    fs::permissions(base() / "closed", fs::perms(0755));
}

// The next start undoes an install that made folders; one of them cannot be removed (its parent
// was made read-only since): the start says which and why, keeps the journal, and the start
// after the parent is writable again removes it.
TEST_F(Engine, ARepairThatCannotRemoveAFolderSaysSoAndKeepsItsJournal) {
    write_file(base() / "Kit/a.txt", "a");
    write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    fs::create_directories(out());
    hand_to_unprivileged_user(t_.path());
    EXPECT_EQ(
        install_apart({entry("Kit", out("new/deeper"))}, false, std::nullopt, std::pair<std::string, int>{"write", 1}),
        "killed by signal 9");
    ASSERT_EQ(::chmod(out("new").c_str(), 0555), 0);
    const auto start = [&] { return start_as_user(); };
    const std::string first = start();
    EXPECT_EQ(first, "\"An install that was interrupted could not be put right yet: " + out("new/deeper") +
                         ": Permission denied (os error 13). Its journal is kept, and the next start tries again.\"\n");
    EXPECT_TRUE(fs::exists(out("new/deeper")));
    ASSERT_EQ(::chmod(out("new").c_str(), 0755), 0);
    EXPECT_EQ(start(), std::string(kUndone) + "\n");
    EXPECT_FALSE(fs::exists(out("new")));
}

// ---- another user's reach ------------------------------------------------------------------
//
// Root installs and repairs; an ordinary user (made with the system's tools: the "nobody" account)
// owns or may write in a folder on the way, or owns the payload. Every test stays in its sandbox.

class Reach : public Engine {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be one user among two";
        if (testsupport::part_role()) return;
        // The sandbox itself is root's and others may pass through it, as /home or /opt are.
        fs::permissions(t_.path(), fs::perms(0755));
        write_file(t_ / "rootdir/readme.txt", "root's own readme");
        write_file(t_ / "rootonly/secret.txt", "root's secret");
        fs::permissions(t_ / "rootonly", fs::perms(0700));
        write_file(base() / "readme.txt", "the payload's readme");
        root_before_ = tree_of(t_ / "rootdir");
    }

    // Makes `path` the unprivileged user's, without its content.
    static void give(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kUser, kGroup), 0); }

    std::string said(const Outcome<std::vector<InstalledFile>>& r) { return r.ok() ? "ok" : r.error(); }

    // Root's own folder is as it was, and holds no temporary name.
    void root_folder_untouched(const std::string& what) { EXPECT_EQ(tree_of(t_ / "rootdir"), root_before_) << what; }

    // Root's next start over a journal of root's naming `dest` (as one of an install made before
    // the folder was handed over would), its start long past: what the repair did.
    std::string repair_planted(const std::string& dest) {
        const fs::path journals = state_home() / "com.installer.app";
        {
            std::ofstream(journals / "AAAAAA.journal", std::ios::binary | std::ios::trunc)
                << journal_of({"J 2 0 0", "T " + dest, "D " + dest, "F " + dest, "F " + dest + " readme.txt", "R"});
        }
        RecordingSink seen;
        AppState state;
        load_manifest(state, base().string(), &seen);
        const bool refused = fs::exists(journals / "AAAAAA.journal-kept");
        fs::remove(journals / "AAAAAA.journal-kept");
        return refused ? "repair refused" : "repaired";
    }

    std::map<std::string, std::string> root_before_;
};

constexpr const char* kRunAsOwner =
    ", so someone else could change where its files land. Run the installer as the user who owns that folder, or "
    "choose a folder that only you (and root) may change.";

// The issue's case: a destination below a folder another user owns (or may write in), which
// that user turns into a link to a folder of root's. Root's install refuses, names the folder,
// says why and what to do, and root's folder is never touched.
TEST_F(Reach, RootNeverFollowsAnotherUsersLinkOutOfTheDestination) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& shared)> arrange;
        std::function<std::string(const fs::path& shared)> why;
    };
    const Case cases[] = {
        {"a folder of the user's", [](const fs::path& shared) { give(shared); },
         [](const fs::path& shared) {
             return "the folder " + quote_path(shared.string()) + " belongs to another user (nobody)";
         }},
        {"root's folder that others may write in",
         [](const fs::path& shared) { fs::permissions(shared, fs::perms(0777)); },
         [](const fs::path& shared) { return "others may change the folder " + quote_path(shared.string()); }},
        {"root's sticky folder, the user's link in it",
         [](const fs::path& shared) {
             fs::permissions(shared, fs::perms(01777));
             give(shared / "plugins");
         },
         [](const fs::path& shared) {
             return "the link " + quote_path((shared / "plugins").string()) + " belongs to another user (nobody)";
         }},
        {"root's folder, the user's link in it", [](const fs::path& shared) { give(shared / "plugins"); },
         [](const fs::path& shared) {
             return "the link " + quote_path((shared / "plugins").string()) + " belongs to another user (nobody)";
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path shared = t_ / ("shared" + std::to_string(n++));
        fs::create_directories(shared);
        fs::create_directory_symlink("../rootdir", shared / "plugins");
        c.arrange(shared);
        const std::string dest = (shared / "plugins").string();
        EXPECT_EQ(said(run({entry("readme.txt", dest)})),
                  unchanged("Refused to install into " + quote_path(dest) + ": " + c.why(shared) + kRunAsOwner))
            << c.what;
        root_folder_untouched(c.what);
    }
    // A link of root's that leads into the user's folder is judged where it leads.
    fs::create_directory_symlink(t_ / "shared0", t_ / "via");
    EXPECT_EQ(said(run({entry("readme.txt", (t_ / "via/plugins").string())})),
              unchanged("Refused to install into " + quote_path((t_ / "via/plugins").string()) + ": the folder " +
                        quote_path((t_ / "shared0").string()) + " belongs to another user (nobody)" + kRunAsOwner));
    root_folder_untouched("through root's link");
    // Root's own folders, a link of root's among them, are root's to install into.
    fs::create_directory_symlink("rootdir", t_ / "mine");
    EXPECT_EQ(said(run({entry("readme.txt", (t_ / "mine").string())})), "ok");
    EXPECT_EQ(read_file(t_ / "rootdir/readme.txt"), "the payload's readme");
}

// A payload of another user's, whose readme is a link to a file only root may reach: root's
// install reads nothing of it. A payload file or folder another user may change inside root's
// payload is refused the same way.
TEST_F(Reach, RootNeverReadsThroughAnotherUsersPayload) {
    const fs::path theirs = t_ / "theirs";
    write_file(theirs / "Kit/a.txt", "a");
    fs::create_symlink("../rootonly/secret.txt", theirs / "readme.txt");
    for (const auto& item : fs::recursive_directory_iterator(theirs)) give(item.path());
    give(theirs);
    fs::create_directories(t_ / "dest");
    const std::string advice =
        ", so someone else could change what is installed: copy the payload to a folder that only you (and root) "
        "may change, and run the installer from there.";
    for (const char* source : {"readme.txt", "Kit"}) {
        state_.store(InstallManifest{}, theirs);
        InstallManifest m;
        m.name = "n";
        m.files = {entry(source, (t_ / "dest").string())};
        state_.store(m, theirs);
        const auto r = install(state_, {}, sink_);
        EXPECT_EQ(said(r), unchanged("Refused to install " + std::string(source) + ": the folder " +
                                     quote_path(theirs.string()) + " belongs to another user (nobody)" + advice));
    }
    EXPECT_TRUE(fs::is_empty(t_ / "dest"));

    // Root's payload holding a file the user owns, and one anybody may write.
    write_file(base() / "Bundle/theirs.txt", "theirs");
    give(base() / "Bundle/theirs.txt");
    EXPECT_EQ(said(run({entry("Bundle", (t_ / "dest").string())})),
              unchanged("Failed to copy directory Bundle: the file " +
                        quote_path((base() / "Bundle/theirs.txt").string()) + " belongs to another user (nobody)" +
                        advice.substr(0, advice.size() - 1)));
    ::lchown((base() / "Bundle/theirs.txt").c_str(), 0, 0);
    fs::permissions(base() / "Bundle/theirs.txt", fs::perms(0666));
    EXPECT_EQ(said(run({entry("Bundle", (t_ / "dest").string())})),
              unchanged("Failed to copy directory Bundle: others may change the file " +
                        quote_path((base() / "Bundle/theirs.txt").string()) + advice.substr(0, advice.size() - 1)));
    EXPECT_TRUE(fs::is_empty(t_ / "dest"));
}

// sudo with the user's environment into ~/.vst3: root refuses (the home folder is the user's),
// so nothing of root's is left in the home folder, and the user's own install there works and
// can be removed by them.
TEST_F(Reach, RootIntoTheUsersHomeIsRefusedAndTheirOwnInstallWorks) {
    const fs::path home = t_ / "home";
    const Part theirs("theirs", [&](const std::string&) {
        if (!leave_root()) return std::string("could not leave root");
        const auto r = run({entry("readme.txt", "~/.vst3")});
        if (!r.ok()) return r.error();
        std::error_code e;
        fs::remove_all(home / ".vst3", e);
        return e ? e.message() : std::string("ok");
    });
    fs::create_directories(home);
    give(home);
    const EnvGuard as_sudo_keeps_it("HOME", home.string());
    EXPECT_EQ(said(run({entry("readme.txt", "~/.vst3")})),
              unchanged("Refused to install into " + quote_path((home / ".vst3").string()) + ": the folder " +
                        quote_path(home.string()) + " belongs to another user (nobody)" + kRunAsOwner));
    EXPECT_FALSE(fs::exists(home / ".vst3"));
    hand_to_unprivileged_user(base());
    fs::create_directories(user_state_home());
    give(user_state_home());
    EXPECT_EQ(theirs(t_.path()), "ok");
}

// An ordinary user who locks every folder above root's destination, and the destination, keeps
// neither root's install nor root's repair from running.
TEST_F(Reach, AnOrdinaryUserCannotHoldRootsInstallOrRepair) {
    // The user takes the locks, says so on its descriptor 4 and keeps them until it can read from 5.
    const Part holding("holder", [&](const std::string&) {
        if (!leave_root()) return std::string("could not leave root");
        std::vector<int> held;
        for (const fs::path& p : {t_.path(), fs::path(out())}) {
            const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::string("could not lock");
            held.push_back(fd);
        }
        char ch = 0;
        (void)!::write(testsupport::kReportFd + 1, "s", 1);
        (void)!::read(testsupport::kReportFd + 2, &ch, 1);
        return std::string("released");
    });
    fs::create_directories(out());
    write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    int started[2], release[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    const auto holder = holding.start(t_.path(), "", {started[1], release[0]});
    ::close(started[1]);
    ::close(release[0]);
    char ch = 0;
    ASSERT_EQ(::read(started[0], &ch, 1), 1) << "the user could not take the locks";
    EXPECT_EQ(said(run({entry("readme.txt", out())})), "ok");
    // Root's install killed at its swap: its repair runs at the next start all the same.
    write_file(base() / "readme.txt", "version 2");
    EXPECT_EQ(install_apart({entry("readme.txt", out())}, true, std::nullopt, std::pair<std::string, int>{"commit", 1}),
              "killed by signal 9");
    RecordingSink seen;
    AppState state;
    load_manifest(state, base().string(), &seen);
    EXPECT_EQ(seen.events, (Events{{"install-repaired", kCompleted}}));
    EXPECT_EQ(read_file(out("readme.txt")), "version 2");
    EXPECT_TRUE(leftovers_below(out()).empty());
    (void)!::write(release[1], "r", 1);
    EXPECT_EQ(testsupport::finish_part(holder), "released");
    ::close(started[0]);
    ::close(release[1]);
}

// Root's reinstall killed below a folder that was root's then and is the user's now (handed over,
// as a home folder is); the user moves the destination aside and links its name to root's folder.
// The repair refuses, names why, keeps the journal, and changes nothing on either side.
TEST_F(Reach, RootsRepairIsNotSteered) {
    write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    for (int i = 0; i < 20; ++i) {
        write_file(out("shared/Bundle/f" + std::to_string(i)), "v1");
        write_file(base() / ("Bundle/f" + std::to_string(i)), "v2");
    }
    EXPECT_EQ(
        install_apart({entry("Bundle", out("shared"))}, true, std::nullopt, std::pair<std::string, int>{"commit", 14}),
        "killed by signal 9");
    give(out("shared"));
    fs::rename(out("shared/Bundle"), out("shared/moved"));
    fs::create_directory_symlink("../../rootdir", out("shared/Bundle"));
    const auto moved_before = tree_of(out("shared/moved"));
    RecordingSink seen;
    AppState state;
    load_manifest(state, base().string(), &seen);
    ASSERT_EQ(seen.events.size(), 1u);
    const std::string& line = seen.events[0].second;
    EXPECT_NE(line.find("An interrupted install was left as it is: its destination "), std::string::npos) << line;
    EXPECT_NE(line.find("belongs to another user (nobody)"), std::string::npos) << line;
    EXPECT_NE(line.find("Nothing was changed; the journal is kept as"), std::string::npos) << line;
    root_folder_untouched("the repair");
    EXPECT_EQ(tree_of(out("shared/moved")), moved_before);
}

// Another user flips a folder on the way to root's destination, and a file of the payload,
// between a folder (or file) and a link to root's things, as fast as it can, while root installs
// and repairs, round after round: nothing outside the destination changes, and nothing only root
// may read reaches it.
TEST_F(Reach, AnotherUsersFlippingNeverSteersRoot) {
    const fs::path shared = t_ / "shared";
    const fs::path theirs = t_ / "theirs";
    // The user flips both until its descriptor 4 reads the end of the test's pipe.
    const Part flipping("flipper", [&](const std::string&) {
        if (!leave_root()) return std::string("could not leave root");
        const int stop = testsupport::kReportFd + 1;
        ::fcntl(stop, F_SETFL, O_NONBLOCK);
        // Bounded: it ends by itself should the test never tell it to.
        for (int i = 0; i < 5'000'000; ++i) {
            ::renameat2(AT_FDCWD, (shared / "plugins").c_str(), AT_FDCWD, (shared / "plugins-link").c_str(),
                        RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, (theirs / "readme.txt").c_str(), AT_FDCWD, (theirs / "readme-link").c_str(),
                        RENAME_EXCHANGE);
            char ch = 0;
            if (i % 64 == 0 && ::read(stop, &ch, 1) != -1) break;
        }
        return std::string("stopped");
    });
    write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    fs::create_directories(shared / "plugins");
    fs::create_directory_symlink("../rootdir", shared / "plugins-link");
    write_file(theirs / "readme.txt", "their readme");
    fs::create_symlink("../rootonly/secret.txt", theirs / "readme-link");
    for (const fs::path& p :
         {shared, shared / "plugins", shared / "plugins-link", theirs, theirs / "readme.txt", theirs / "readme-link"})
        give(p);
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    const auto flipper = flipping.start(t_.path(), "", {stop[0]});
    ::close(stop[0]);
    const std::string dest = (shared / "plugins").string();
    const auto secret_reached = [&] {
        for (const fs::path& d : {fs::path(dest), t_ / "dest"}) {
            std::error_code e;
            for (auto it = fs::recursive_directory_iterator(d, e); !e && it != fs::recursive_directory_iterator();
                 it.increment(e)) {
                if (it->is_regular_file() && read_file(it->path()) == "root's secret") return true;
            }
        }
        return false;
    };
    fs::create_directories(t_ / "dest");
    // The rounds start once the user is flipping (the program takes a while to start): a flip seen.
    for (struct stat st{}; ::lstat(dest.c_str(), &st) != 0 || !S_ISLNK(st.st_mode);)
        ASSERT_EQ(::waitpid(flipper.pid, nullptr, WNOHANG), 0) << "the user stopped before flipping";
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 60; ++round) {
        // Into the user's folder, from root's payload.
        const auto into = run({entry("readme.txt", dest)});
        ++outcomes[into.ok() ? "installed into the user's folder" : "refused the user's folder"];
        // From the user's payload, into root's folder.
        InstallManifest m;
        m.name = "n";
        m.files = {entry("readme.txt", (t_ / "dest").string())};
        state_.store(m, theirs);
        const auto from = install(state_, {}, sink_);
        ++outcomes[from.ok() ? "installed from the user's payload" : "refused the user's payload"];
        // A repair of root's, of a journal naming the user's folder (as one of an install made
        // before the folder was handed over would), its start long past.
        ++outcomes[repair_planted(dest)];
        root_folder_untouched("round " + std::to_string(round));
        ASSERT_FALSE(secret_reached()) << "round " << round;
    }
    ::close(stop[1]);
    EXPECT_EQ(testsupport::finish_part(flipper), "stopped");
    EXPECT_EQ(outcomes["installed into the user's folder"], 0);
    EXPECT_EQ(outcomes["installed from the user's payload"], 0);
    EXPECT_EQ(outcomes["repaired"], 0);
}

// An entry of an access list as the kernel keeps it; `id` only for named users and groups.
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id = 0xFFFFFFFFu;
};
constexpr std::uint16_t kOwner = 0x01, kUserNamed = 0x02, kOwningGroup = 0x04, kGroupNamed = 0x08, kMask = 0x10,
                        kOthers = 0x20;

// Sets the access list `name` ("system.posix_acl_access" or "system.posix_acl_default") of
// `path`, as setfacl does.
void set_acl(const fs::path& path, const char* name, const std::vector<AclEntry>& entries) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    ASSERT_EQ(::setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0), 0) << path << ": " << std::strerror(errno);
}

// rwx for the owner, `named` for the user nobody, r-x for the rest, under the mask `mask`.
std::vector<AclEntry> nobody_may(std::uint16_t named, std::uint16_t mask = 7) {
    return {{kOwner, 7}, {kUserNamed, named, kUser}, {kOwningGroup, 5}, {kMask, mask}, {kOthers, 5}};
}

// The calling thread, and the threads it starts, act as another user until the guard goes; the
// rest of the process stays root. The system calls are made directly, since the C library's
// wrappers change every thread of the process; nothing is forked.
class ThreadAs {
public:
    ThreadAs(uid_t uid, gid_t gid) {
        groups_.resize(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
        groups_.resize(
            static_cast<std::size_t>(std::max(0, ::getgroups(static_cast<int>(groups_.size()), groups_.data()))));
        ok_ = ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, -1, gid, -1) == 0 &&
              ::syscall(SYS_setresuid, -1, uid, -1) == 0;
    }
    ~ThreadAs() {
        ::syscall(SYS_setresuid, -1, 0, -1);
        ::syscall(SYS_setresgid, -1, 0, -1);
        ::syscall(SYS_setgroups, groups_.size(), groups_.data());
    }
    ThreadAs(const ThreadAs&) = delete;
    ThreadAs& operator=(const ThreadAs&) = delete;
    bool ok() const { return ok_; }

private:
    std::vector<gid_t> groups_;
    bool ok_ = false;
};

// An ordinary user with no entry in the user database, and a group with none in the group's.
constexpr uid_t kLoner = 1001;
constexpr gid_t kNoSuchGroup = 4242;

// A destination with ".." after a link of root's is installed into where the kernel leads, which
// is where the check looked: never where the text, tidied apart, would lead (here through the
// user's link to root's folder). ".." after a folder still to be made steps back through it.
TEST_F(Reach, ADestinationIsInstalledWhereTheKernelLeads) {
    fs::create_directories(t_ / "A/nob");
    fs::create_directories(t_ / "B/sub");
    fs::create_directory_symlink("../B/sub", t_ / "A/lnk");
    fs::create_directory_symlink("../../rootdir", t_ / "A/nob/plugins");
    give(t_ / "A/nob");
    give(t_ / "A/nob/plugins");
    EXPECT_EQ(said(run({entry("readme.txt", (t_ / "A/lnk/../nob/plugins").string())})), "ok");
    EXPECT_EQ(read_file(t_ / "B/nob/plugins/readme.txt"), "the payload's readme");
    root_folder_untouched("through the link and ..");
    EXPECT_EQ(said(run({entry("readme.txt", (t_ / "A/lnk/new/../../other").string())})), "ok");
    EXPECT_EQ(read_file(t_ / "B/other/readme.txt"), "the payload's readme");
    EXPECT_FALSE(fs::exists(t_ / "B/sub/new"));
}

// Access lists: a named user or group granted writing on a folder on the way, on the destination,
// or (by default) on what the install makes, or on a file of the payload. Root refuses each, names
// who and where, and installs nothing; entries that grant no writing, or that the mask bounds, are
// no reason.
TEST_F(Reach, AccessListsCountAmongThoseWhoMayWrite) {
    const auto quoted = [](const fs::path& p) { return quote_path(p.string()); };
    const std::string advice =
        ", so someone else could change what is installed: copy the payload to a folder that only you (and root) "
        "may change, and run the installer from there";
    struct Case {
        const char* what;
        std::function<void(const fs::path& shared)> arrange;
        std::string source;
        std::function<std::string(const fs::path& shared)> said;  // empty: installed
    };
    const Case cases[] = {
        {"on a folder above", [](const fs::path& s) { set_acl(s, "system.posix_acl_access", nobody_may(7)); },
         "readme.txt",
         [&](const fs::path& s) {
             return unchanged("Refused to install into " + quoted(s / "plugins") +
                              ": the user nobody may change the folder " + quoted(s) + kRunAsOwner);
         }},
        {"a group's, on a folder above",
         [](const fs::path& s) {
             set_acl(s, "system.posix_acl_access",
                     {{kOwner, 7}, {kOwningGroup, 5}, {kGroupNamed, 7, kGroup}, {kMask, 7}, {kOthers, 5}});
         },
         "readme.txt",
         [&](const fs::path& s) {
             return unchanged("Refused to install into " + quoted(s / "plugins") +
                              ": the group nogroup may change the folder " + quoted(s) + kRunAsOwner);
         }},
        {"on the destination itself",
         [](const fs::path& s) {
             fs::create_directories(s / "plugins");
             set_acl(s / "plugins", "system.posix_acl_access", nobody_may(7));
         },
         "readme.txt",
         [&](const fs::path& s) {
             return unchanged("Refused to install into " + quoted(s / "plugins") +
                              ": the user nobody may change the folder " + quoted(s / "plugins") + kRunAsOwner);
         }},
        {"by default, on the folder the destination is made in",
         [](const fs::path& s) { set_acl(s, "system.posix_acl_default", nobody_may(7)); }, "readme.txt",
         [&](const fs::path& s) {
             return unchanged("Refused to install into " + quoted(s / "plugins") +
                              ": the user nobody may change what is made in the folder " + quoted(s) +
                              ", as its default access list allows" + kRunAsOwner);
         }},
        {"on a file of the payload",
         [this](const fs::path&) { set_acl(base() / "Bundle/a.txt", "system.posix_acl_access", nobody_may(6)); },
         "Bundle",
         [&](const fs::path&) {
             return unchanged("Failed to copy directory Bundle: the user nobody may change the file " +
                              quoted(base() / "Bundle/a.txt") + advice);
         }},
        {"on the payload's file itself",
         [this](const fs::path&) { set_acl(base() / "readme.txt", "system.posix_acl_access", nobody_may(6)); },
         "readme.txt",
         [&](const fs::path&) {
             return unchanged("Refused to install readme.txt: the user nobody may change the file " +
                              quoted(base() / "readme.txt") + advice + ".");
         }},
        {"reading only", [](const fs::path& s) { set_acl(s, "system.posix_acl_access", nobody_may(5, 5)); },
         "readme.txt", nullptr},
        {"writing bounded by the mask",
         [](const fs::path& s) {
             set_acl(s, "system.posix_acl_access", nobody_may(7, 5));
             set_acl(s, "system.posix_acl_default", nobody_may(7, 5));
         },
         "readme.txt", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path shared = t_ / ("shared" + std::to_string(n++));
        fs::create_directories(shared);
        write_file(base() / "Bundle/a.txt", "a");
        write_file(base() / "readme.txt", "the payload's readme");
        c.arrange(shared);
        const std::string outcome = said(run({entry(c.source, (shared / "plugins").string())}));
        if (!c.said) {
            EXPECT_EQ(outcome, "ok") << c.what;
            continue;
        }
        EXPECT_EQ(outcome, c.said(shared)) << c.what;
        EXPECT_FALSE(fs::exists(shared / "plugins" / c.source)) << c.what;
        ::removexattr((base() / "Bundle/a.txt").c_str(), "system.posix_acl_access");
        ::removexattr((base() / "readme.txt").c_str(), "system.posix_acl_access");
    }
}

// An ordinary user's own folder that their group may write in: a group that is another user's
// primary group (nobody's, here) holds that user, and a group that cannot be looked up may hold
// anyone. Root's folder of group root is root's alone.
TEST_F(Reach, AGroupHoldsTheUsersWhosePrimaryGroupItIs) {
    if (::getpwuid(kLoner) || ::getgrgid(kNoSuchGroup)) GTEST_SKIP() << "needs a user and a group nobody has";
    const fs::path state = t_ / "state-loner";
    fs::create_directories(state);
    ASSERT_EQ(::chown(state.c_str(), kLoner, kGroup), 0);
    {
        // The loner keeps its state in its own folder; root, after, in the sandbox's.
        const EnvGuard own_state("XDG_STATE_HOME", state.string());
        struct Case {
            gid_t group;
            std::string why;  // empty: installed
        };
        for (const Case& c : {Case{kGroup, "the group nogroup"}, Case{kNoSuchGroup, "the group 4242"}}) {
            const fs::path mine = t_ / ("mine" + std::to_string(c.group));
            fs::create_directories(mine);
            ASSERT_EQ(::chown(mine.c_str(), kLoner, c.group), 0);
            fs::permissions(mine, fs::perms(0775));
            ASSERT_EQ(::chown(state.c_str(), kLoner, c.group), 0);
            std::string outcome;
            {
                ThreadAs loner(kLoner, c.group);
                ASSERT_TRUE(loner.ok());
                outcome = said(run({entry("readme.txt", (mine / "plugins").string())}));
            }
            EXPECT_EQ(outcome, unchanged("Refused to install into " + quote_path((mine / "plugins").string()) + ": " +
                                         c.why + " may change the folder " + quote_path(mine.string()) + kRunAsOwner));
            EXPECT_FALSE(fs::exists(mine / "plugins"));
        }
    }
    fs::create_directories(t_ / "rootgroup");
    fs::permissions(t_ / "rootgroup", fs::perms(0775));
    EXPECT_EQ(said(run({entry("readme.txt", (t_ / "rootgroup").string())})), "ok");
}

// The state folder reached through another user's folder and link: the journal and the locks are
// never kept there. An ordinary user with no home folder in the user database has nowhere else to
// keep them: the install refuses and says why.
TEST_F(Reach, TheStateFolderIsNeverBehindAnotherUsersLink) {
    if (::getpwuid(kLoner)) GTEST_SKIP() << "needs a user the user database does not know";
    const fs::path home = t_ / "home", own = t_ / "own-state", mine = t_ / "mine";
    fs::create_directories(home / ".local");
    fs::create_directory_symlink(own, home / ".local/state");
    for (const fs::path& p : {home, home / ".local", home / ".local/state"}) give(p);
    for (const fs::path& p : {own, mine}) {
        fs::create_directories(p);
        ASSERT_EQ(::chown(p.c_str(), kLoner, kGroup), 0);
    }
    const EnvGuard no_state("XDG_STATE_HOME", std::nullopt);
    const EnvGuard in_their_home("HOME", home.string());
    std::string outcome;
    {
        ThreadAs loner(kLoner, kGroup);
        ASSERT_TRUE(loner.ok());
        outcome = said(run({entry("readme.txt", mine.string())}));
    }
    EXPECT_EQ(outcome, unchanged("Failed to keep the install's journal: no folder to keep it in is safe from other "
                                 "users (" +
                                 quote_path((home / ".local/state/com.installer.app").string()) + ": the folder " +
                                 quote_path(home.string()) + " belongs to another user (nobody))"));
    EXPECT_TRUE(fs::is_empty(own));
    EXPECT_TRUE(fs::is_empty(mine));
}

// Another user's lock on a folder above an ordinary user's destination, and on the destination,
// keeps nothing from being installed: the user's locks are files of their own.
TEST_F(Reach, AnotherUsersLockHoldsNoOrdinaryUsersInstall) {
    const fs::path state = t_ / "state-user", mine = t_ / "mine";
    for (const fs::path& p : {state, mine}) {
        fs::create_directories(p);
        give(p);
    }
    const EnvGuard own_state("XDG_STATE_HOME", state.string());
    std::vector<int> held;
    for (const fs::path& p : {t_.path(), mine}) {
        held.push_back(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
    }
    std::string outcome;
    {
        ThreadAs user(kUser, kGroup);
        ASSERT_TRUE(user.ok());
        outcome = said(run({entry("readme.txt", mine.string())}));
    }
    for (const int fd : held) ::close(fd);
    EXPECT_EQ(outcome, "ok");
    EXPECT_EQ(read_file(mine / "readme.txt"), "the payload's readme");
}

// The racer program, started as the user nobody: it exchanges `a` and `b` the moment `watched` is
// opened, until it is let go.
class Racer {
public:
    Racer(const fs::path& watched, const fs::path& a, const fs::path& b) {
        int to[2], from[2];
        if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from[1], STDOUT_FILENO);
        const std::string uid = std::to_string(kUser), gid = std::to_string(kGroup);
        std::vector<std::string> args{INSTALLER_TEST_RACER, uid, gid, watched.string(), a.string(), b.string()};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to[0]);
        ::close(from[1]);
        to_ = to[1];
        from_ = from[0];
    }
    ~Racer() { finish(); }
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;

    // Whether it watches.
    bool ready() { return output().starts_with("r\n"); }

    // Lets it go; the number of exchanges it made, or -1.
    long finish() {
        if (pid_ <= 0) return -1;
        ::close(to_);
        const std::string said = output(true);
        ::close(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.size() < 3) return -1;
        return std::strtol(said.c_str() + 2, nullptr, 10);
    }

private:
    // What it printed: its first line, or everything up to its end.
    std::string output(bool all = false) {
        for (char buffer[64]; all ? true : read_.find('\n') == std::string::npos;) {
            const ssize_t n = ::read(from_, buffer, sizeof buffer);
            if (n <= 0) break;
            read_.append(buffer, static_cast<std::size_t>(n));
        }
        return read_;
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string read_;
};

// Root's folder with an access list that lets the user change it, and the user racing each
// install: the moment the payload is opened, the destination is exchanged for a link to root's
// folder. Root's installs into it, and repairs there, are refused round after round, and nothing
// outside the destination changes. A folder of root's beside it, without the list, takes the same
// installs while the user races.
TEST_F(Reach, TheUserRacingAtTheOpenOfThePayloadNeverSteersRoot) {
    write_file(base() / "install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    const fs::path listed = t_ / "listed", plain = t_ / "plain";
    for (const fs::path& shared : {listed, plain}) {
        fs::create_directories(shared / "plugins");
        fs::create_directory_symlink("../rootdir", shared / "plugins-link");
    }
    set_acl(listed, "system.posix_acl_access", nobody_may(7));
    Racer racer(base() / "readme.txt", listed / "plugins", listed / "plugins-link");
    ASSERT_TRUE(racer.ready());
    const std::string dest = (listed / "plugins").string();
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 200; ++round) {
        ++outcomes[said(run({entry("readme.txt", dest)})) == "ok" ? "installed into the listed folder" : "refused"];
        // The payload is opened, and the user exchanges the names: root's own folder still takes it.
        EXPECT_EQ(said(run({entry("readme.txt", (plain / "plugins").string())})), "ok") << "round " << round;
        ++outcomes[repair_planted(dest)];
        root_folder_untouched("round " + std::to_string(round));
        if (HasFailure()) break;
    }
    EXPECT_GT(racer.finish(), 0) << "the user never raced";
    EXPECT_EQ(outcomes["installed into the listed folder"], 0);
    EXPECT_EQ(outcomes["repaired"], 0);
    EXPECT_EQ(read_file(plain / "plugins/readme.txt"), "the payload's readme");
}

TEST(AssetsBeforeLoad, NeedTheBaseFolder) {
    AppState state;
    EXPECT_EQ(read_text_asset(state, "x").error(), "Base path not loaded");
    EXPECT_EQ(read_image_asset(state, "x").error(), "Base path not loaded");
    EXPECT_EQ(get_disk_space(state, {}).error(), "Manifest not loaded");
}

TEST(LastComponent, PathRules) {
    EXPECT_EQ(last_component("/base/docs/readme.txt"), "readme.txt");
    EXPECT_EQ(last_component("/base/folder/"), "folder");
    EXPECT_EQ(last_component("/base/folder/."), "folder");
    EXPECT_EQ(last_component("/base/.."), std::nullopt);
    EXPECT_EQ(last_component("/"), std::nullopt);
    EXPECT_EQ(last_component("."), std::nullopt);
    EXPECT_EQ(last_component(""), std::nullopt);
}

}  // namespace
