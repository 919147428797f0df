// The install engine on real temporary payloads, with a recording event sink.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "installer/install.hpp"
#include "support.hpp"

namespace {
namespace fs = std::filesystem;
using namespace installer;
using testsupport::EnvGuard;
using testsupport::read_file;
using testsupport::RecordingSink;
using testsupport::TempDir;
using testsupport::write_file;

using Events = std::vector<std::pair<std::string, std::string>>;

FileEntry entry(std::string source, std::string linux_dest, std::optional<std::string> option = std::nullopt) {
    return FileEntry{std::move(source), std::move(option), {{"linux", std::move(linux_dest)}}};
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

    TempDir t_;
    AppState state_;
    RecordingSink sink_;
};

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
    fs::create_directories(out("taken/file.txt"));
    write_file(out("dirs/folder"), "a file where the copied folder should go");
    struct Case {
        FileEntry e;
        std::string text;
    };
    const Case cases[] = {
        {entry("file.txt", (t_ / "blocker/sub").string()),
         "Failed to create directory \"" + (t_ / "blocker/sub").string() + "\": Not a directory (os error 20)"},
        {entry("..", out("dots")), "Invalid source path: .."},
        {entry("file.txt", out("taken")), "Failed to copy file file.txt: Is a directory (os error 21)"},
        {entry("folder", out("dirs")),
         "Failed to copy directory folder: cannot create folder " + out("dirs/folder") + ": File exists (os error 17)"},
    };
    for (const auto& c : cases) {
        sink_.events.clear();
        const auto r = run({c.e, entry("file.txt", out("never"))});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.text);
        EXPECT_TRUE(sink_.events.empty());  // stopped: no progress, no done
        EXPECT_FALSE(fs::exists(out("never")));
    }
    EXPECT_TRUE(fs::is_directory(out("dots")));  // made before the source was found to have no name
}

TEST_F(Engine, NamesWithNulAreNotCutShort) {
    write_file(base() / "one.txt", "1");
    const std::string nul_source("one.txt\0.evil", 13);
    auto r = run({entry(nul_source, out("a"))});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(sink_.events.front().first, "install-error");
    EXPECT_FALSE(fs::exists(out("a")));
    r = run({entry("one.txt", out("a") + std::string("\0b", 2))});
    EXPECT_EQ(r.error(),
              "Failed to create directory \"" + out("a") + "\\0b\": file name contained an unexpected NUL byte");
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
    auto r = run({entry("f", out()), entry("f", out("second"))});
    EXPECT_EQ(r.error(), "window is gone");
    EXPECT_FALSE(fs::exists(out("second")));
    sink_.fail_on = "install-done";
    r = run({entry("f", out())});
    EXPECT_EQ(r.error(), "window is gone");
}

// An unprivileged user for the tests that must not run as root: a non-root run is one already.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

void hand_to_unprivileged_user(const fs::path& tree) {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(tree.c_str(), kUser, kGroup), 0);
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
        ASSERT_EQ(::lchown(item.path().c_str(), kUser, kGroup), 0);
    }
}

// Runs `work` in a child process as the unprivileged user and returns the text it reports.
std::string as_unprivileged_user(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0)) {
            report = "could not leave root";
        } else {
            report = work();
        }
        const ssize_t written = ::write(channel[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) ? report : "the child failed";
}

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

TEST_F(Engine, ReinstallOverReadOnlyFilesOfTheUser) {
    write_file(base() / "tool", "new tool", fs::perms(0555));
    write_file(base() / "kit/data.txt", "new data", fs::perms(0444));
    // What the first install left: the source's read-only bits.
    write_file(out("bin/tool"), "old tool", fs::perms(0555));
    write_file(out("share/kit/data.txt"), "old data", fs::perms(0444));
    hand_to_unprivileged_user(t_.path());
    const auto report = as_unprivileged_user([&] {
        const auto r = run({entry("tool", out("bin")), entry("kit", out("share"))});
        return r.ok() ? std::string("ok") : r.error();
    });
    EXPECT_EQ(report, "ok");
    EXPECT_EQ(read_file(out("bin/tool")), "new tool");
    EXPECT_EQ(mode_of(out("bin/tool")), fs::perms(0555));
    EXPECT_EQ(read_file(out("share/kit/data.txt")), "new data");
    EXPECT_EQ(mode_of(out("share/kit/data.txt")), fs::perms(0444));
}

TEST_F(Engine, ReadOnlyFileOfAnotherUserStaysAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    write_file(base() / "tool", "new tool");
    write_file(out("locked/tool"), "theirs", fs::perms(0444));
    hand_to_unprivileged_user(t_.path());
    ASSERT_EQ(::lchown(out("locked/tool").c_str(), 0, 0), 0);
    const auto report = as_unprivileged_user([&] {
        const auto r = run({entry("tool", out("locked"))});
        return r.ok() ? std::string("ok") : r.error();
    });
    EXPECT_EQ(report, "Failed to copy file tool: Permission denied (os error 13)");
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
    EXPECT_EQ(r.error(),
              "Failed to copy directory pack: the destination " + inner + "/pack lies inside the folder itself");
    EXPECT_FALSE(fs::exists(inner + "/pack"));
}

TEST_F(Engine, LinkCycleInsideAFolderEnds) {
    write_file(base() / "pack/sub/a.txt", "a");
    fs::create_directory_symlink(base() / "pack", base() / "pack/sub/loop");
    const auto r = run({entry("pack", out())});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(out("pack/sub/a.txt")), "a");
    EXPECT_FALSE(fs::exists(out("pack/sub/loop")));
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
    write_file(t_ / "edge.txt", "");
    fs::resize_file(t_ / "edge.txt", kMaxAssetBytes);
    write_file(t_ / "big.png", "");
    fs::resize_file(t_ / "big.png", kMaxAssetBytes + 1);
    ASSERT_EQ(::mkfifo((t_ / "pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", t_ / "zero.png");
    EXPECT_EQ(read_text_asset(state_, "edge.txt").value().size(), kMaxAssetBytes);
    ASSERT_TRUE(read_image_asset(state_, "edge.txt").ok());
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
