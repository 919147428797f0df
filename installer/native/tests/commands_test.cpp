// The command layer: argument decoding, answers as JSON, and the shared state across calls.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "installer/lib.hpp"
#include "installer/sizes.hpp"
#include "installer/test_hooks.hpp"
#include "support.hpp"

namespace {
namespace fs = std::filesystem;
using namespace installer;
using testsupport::RecordingSink;
using testsupport::TempDir;
using testsupport::write_file;

// One command call and the exact answer it must give, both the ok flag and the text.
struct Call {
    const char* name;
    const char* args;
    bool ok;
    std::string value;
};

class Commands : public ::testing::Test {
protected:
    // Goes through invokeCommand with the fixture's state and sink, as a call from the page does.
    CommandResult call(const std::string& name, const std::string& args) {
        return invokeCommand(state_, name, args, sink_);
    }

    void expect(const Call& c) {
        const auto r = call(c.name, c.args);
        // Each failure names the command, its arguments and the text actually answered.
        EXPECT_EQ(r.ok, c.ok) << c.name << " " << c.args << " -> " << r.value;
        EXPECT_EQ(r.value, c.value) << c.name << " " << c.args;
    }

    // Declared first: members are built in declaration order, and the two below use its path.
    TempDir t_;
    // Keeps the state written by installs inside the temporary folder.
    testsupport::EnvGuard state_home_{"XDG_STATE_HOME", (t_ / "state").string()};
    // An executable in a folder that does not exist, so that a search near it finds no
    // install.json.
    AppState state_{t_ / "nowhere/bin/installer"};
    RecordingSink sink_;
};

// Each error names the first key that is missing or of the wrong type; a misspelt key such as
// "option" counts as a missing "options".
TEST_F(Commands, ArgumentErrors) {
    const Call calls[] = {
        {"install", "{}", false,
         "invalid args `options` for command `install`: command install missing required key options"},
        {"get_disk_space", R"({"option":[]})", false,
         "invalid args `options` for command `get_disk_space`: command get_disk_space missing required key options"},
        {"read_text_asset", "{}", false,
         "invalid args `path` for command `read_text_asset`: command read_text_asset missing required key path"},
        {"install", R"({"options":5})", false,
         "invalid args `options` for command `install`: invalid type: integer `5`, expected a sequence"},
        {"install", R"({"options":[1]})", false,
         "invalid args `options` for command `install`: invalid type: integer `1`, expected a string"},
        {"get_disk_space", R"({"options":"a"})", false,
         "invalid args `options` for command `get_disk_space`: invalid type: string \"a\", expected a sequence"},
        {"read_image_asset", R"({"path":null})", false,
         "invalid args `path` for command `read_image_asset`: invalid type: null, expected a string"},
        {"load_manifest", R"({"path":2.5})", false,
         "invalid args `path` for command `load_manifest`: invalid type: floating point `2.5`, expected a string"},
        {"check_path_writable", R"({"path":true})", false,
         "invalid args `path` for command `check_path_writable`: invalid type: boolean `true`, expected a string"},
        {"check_path_writable", R"({"path":{}})", false,
         "invalid args `path` for command `check_path_writable`: invalid type: map, expected a string"},
        // Other callers' mistakes.
        {"nope", "{}", false, "unknown command `nope`"},
        {"Get_platform", "{}", false, "unknown command `Get_platform`"},
        {"install", "[]", false, "invalid args for command `install`: invalid type: sequence, expected a map"},
        {"install", "{", false, "invalid args for command `install`: EOF while parsing an object at line 1 column 1"},
    };
    for (const auto& c : calls) expect(c);
    // A call refused while decoding its arguments emits no event.
    EXPECT_TRUE(sink_.events.empty());
}

// get_platform takes any arguments, even none or null; check_path_writable needs no manifest and
// ignores keys it does not know.
TEST_F(Commands, BeforeAnyManifest) {
    const Call calls[] = {
        {"install", R"({"options":[]})", false, "Manifest not loaded"},
        {"get_disk_space", R"({"options":[]})", false, "Manifest not loaded"},
        {"read_text_asset", R"({"path":"README.md"})", false, "Base path not loaded"},
        {"read_image_asset", R"({"path":"icon.png"})", false, "Base path not loaded"},
        {"get_platform", "{}", true, "\"linux\""},
        {"get_platform", "", true, "\"linux\""},
        {"get_platform", "null", true, "\"linux\""},
        {"check_path_writable", R"({"path":"/","unknown":[1]})", true, "true"},
        {"check_path_writable", R"({"path":"/no/such/folder/x"})", true, "false"},
        {"load_manifest", "{}", false,
         "Could not find install.json. Make sure the installer is in the correct directory."},
        {"load_manifest", R"({"path":null})", false,
         "Could not find install.json. Make sure the installer is in the correct directory."},
    };
    for (const auto& c : calls) expect(c);
}

// The answer lists every ui field in a fixed order, null where absent; the manifest's unknown "x"
// and the call's extra "more" are dropped.
TEST_F(Commands, LoadAnswersTheWrittenManifest) {
    write_file(t_ / "a/install.json", R"({"version":"2","name":"A","ui":{"x":1},"files":[]})");
    expect({"load_manifest", (R"({"path":")" + (t_ / "a").string() + R"(","more":0})").c_str(), true,
            R"({"name":"A","version":"2","ui":{"title":null,"heading":null,"message":null,"footer":null,)"
            R"("icon":null,"background":null,"screenshot":null,"show_readme":null,"readme_file":null,)"
            R"("show_license":null,"license_file":null,"show_options":null,"complete_message":null,)"
            R"("error_message":null,"already_installed_message":null,"colors":null},"options":null,"files":[]})"});
}

TEST_F(Commands, SearchWithoutPathUsesTheExecutable) {
    // Its executable lies in t_/app, so a load without a path finds the install.json beside it.
    AppState near(t_ / "app/installer");
    write_file(t_ / "app/install.json", R"({"name":"A","version":"1","ui":{},"files":[]})");
    // An absent path and a null one both search.
    for (const char* args : {"{}", R"({"path":null})"}) {
        const auto r = invokeCommand(near, "load_manifest", args, sink_);
        EXPECT_TRUE(r.ok) << r.value;
    }
    EXPECT_EQ(near.base_path(), t_ / "app");
}

TEST_F(Commands, SecondLoadReplacesAndFailingLoadKeeps) {
    const auto manifest = [&](const std::string& folder) {
        write_file(t_ / folder / "payload.txt", folder);
        write_file(t_ / folder / "install.json",
                   R"({"name":"n","version":"1","ui":{},"files":[{"source":"payload.txt","dest":{"linux":")" +
                       (t_ / "out" / folder).string() + R"("}}]})");
        return R"({"path":")" + (t_ / folder).string() + R"("})";
    };
    // The second load replaces the first; the broken third fails and keeps the second, which
    // everything after it uses.
    ASSERT_TRUE(call("load_manifest", manifest("first")).ok);
    ASSERT_TRUE(call("load_manifest", manifest("second")).ok);
    write_file(t_ / "broken/install.json", "{");
    const auto failed = call("load_manifest", R"({"path":")" + (t_ / "broken").string() + R"("})");
    EXPECT_EQ(failed.value, "Invalid install.json: EOF while parsing an object at line 1 column 1");

    const auto r = call("install", R"({"options":[],"extra":true})");
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value, R"([{"source":"payload.txt","dest":")" + (t_ / "out/second/payload.txt").string() + R"("}])");
    // Only the second manifest's destination is written.
    EXPECT_FALSE(fs::exists(t_ / "out/first"));
    EXPECT_EQ(call("read_text_asset", R"({"path":"payload.txt"})").value, R"("second")");
    // The entry has no option, so the unknown option id "x" leaves the required size unchanged.
    const auto space = call("get_disk_space", R"({"options":["x"]})");
    ASSERT_TRUE(space.ok) << space.value;
    // The required figure must equal what dir_size gives for the second payload's one file.
    const std::string required = std::to_string(dir_size(t_ / "second/payload.txt"));
    EXPECT_TRUE(space.value.ends_with(R"(,"required":)" + required + "}")) << space.value;
}

// The options screen asks for the figures at every click: the payload is walked once, each
// source on its own, and never on the thread that asks.
TEST_F(Commands, ThePayloadIsWalkedOnceOffTheAskingThread) {
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> walks;
    // Records every walk with its source's name and the thread it ran on.
    set_walk_hook([&](const fs::path& source) {
        std::lock_guard guard(lock);
        walks.emplace_back(source.filename().string(), std::this_thread::get_id());
    });
    // Fifty files, so that walking "many" takes a noticeable while.
    for (int i = 0; i < 50; ++i) write_file(t_ / "p/many" / std::to_string(i), std::string(5000, 'x'));
    write_file(t_ / "p/one.bin", std::string(9000, 'y'));
    const std::string out = (t_ / "o").string();
    // "many" appears twice, once under option x and once without one; "one.bin" once. The pending
    // list holds each only once.
    write_file(t_ / "p/install.json", R"({"name":"n","version":"1","ui":{},"options":[{"id":"x","label":"X"}],)"
                                      R"("files":[{"source":"many","option":"x","dest":{"linux":")" +
                                          out + R"(/a"}},{"source":"one.bin","dest":{"linux":")" + out +
                                          R"("}},{"source":"many","dest":{"linux":")" + out + R"(/b"}}]})");
    ASSERT_TRUE(call("load_manifest", R"({"path":")" + (t_ / "p").string() + R"("})").ok);
    const std::uint64_t many = dir_size(t_ / "p/many"), one = dir_size(t_ / "p/one.bin");
    const auto required = [&](const char* options) {
        const auto r = call("get_disk_space", options);
        EXPECT_TRUE(r.ok) << r.value;
        const auto at = r.value.find(R"("required":)");
        // 11 is the length of "required": including its colon; a missing key gives 0, which no
        // expectation matches.
        return at == std::string::npos ? 0 : std::stoull(r.value.substr(at + 11));
    };
    // With x chosen both entries of "many" count: 2 * many + one.
    EXPECT_EQ(required(R"({"options":["x"]})"), 2 * many + one);
    // Figures are not walked anew: a file added later does not count.
    write_file(t_ / "p/many/late", std::string(100000, 'z'));
    EXPECT_EQ(required(R"({"options":[]})"), many + one);
    EXPECT_EQ(required(R"({"options":["x"]})"), 2 * many + one);
    EXPECT_EQ(required(R"({"options":["x"]})"), 2 * many + one);
    // Cleared before the walks are read, so no walk appends while they are checked.
    set_walk_hook({});
    std::lock_guard guard(lock);
    // Two walks for three entries and four questions: each distinct source once.
    ASSERT_EQ(walks.size(), 2u);
    EXPECT_EQ((std::set<std::string>{walks[0].first, walks[1].first}), (std::set<std::string>{"many", "one.bin"}));
    // The walks ran on the walker thread, never on the thread that asked.
    for (const auto& [source, thread] : walks) EXPECT_NE(thread, std::this_thread::get_id()) << source;
}

// A click that comes while the walk is still under way waits for its figure; nothing is walked twice.
TEST_F(Commands, AClickDuringTheWalkWaitsForItsFigure) {
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> walks{0};
    set_walk_hook([&](const fs::path& source) {
        // The first walk stops inside the hook: reached tells the test that the walker is now
        // measuring "many", and it goes on only once released.
        if (walks++ == 0) {
            reached.set_value();
            released.wait();
        }
        (void)source;
    });
    for (int i = 0; i < 20; ++i) write_file(t_ / "p/many" / std::to_string(i), std::string(5000, 'x'));
    write_file(t_ / "p/install.json",
               R"({"name":"n","version":"1","ui":{},"files":[{"source":"many","dest":{"linux":")" +
                   (t_ / "o").string() + R"("}}]})");
    ASSERT_TRUE(call("load_manifest", R"({"path":")" + (t_ / "p").string() + R"("})").ok);
    reached.get_future().wait();
    // Asked while "many" is still pending, so size_of must wait for the walker instead of walking
    // it too.
    auto asked = std::async(std::launch::async, [&] { return call("get_disk_space", R"({"options":[]})"); });
    // Released whether or not the asker is already waiting; it then gets the walker's figure
    // either from the cache or on waking.
    release.set_value();
    const auto answer = asked.get();
    set_walk_hook({});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_TRUE(answer.value.ends_with(R"("required":)" + std::to_string(dir_size(t_ / "p/many")) + "}"))
        << answer.value;
    // A second walk would mean size_of walked "many" itself.
    EXPECT_EQ(walks, 1);
}

TEST_F(Commands, InstallFromAWorkerThreadDeliversEventsInOrder) {
    write_file(t_ / "p/install.json", R"({"name":"n","version":"1","ui":{},"files":[)"
                                      R"({"source":"a","dest":{"linux":")" +
                                          (t_ / "o").string() +
                                          R"("}},)"
                                          R"({"source":"b","dest":{"linux":")" +
                                          (t_ / "o").string() + R"("}}]})");
    write_file(t_ / "p/a", "a");
    write_file(t_ / "p/b", "b");
    ASSERT_TRUE(call("load_manifest", R"({"path":")" + (t_ / "p").string() + R"("})").ok);
    CommandResult result{false, ""};
    // The install runs on a worker while the test thread keeps calling other commands against the
    // same state and sink.
    std::thread worker([&] { result = invokeCommand(state_, "install", R"({"options":[]})", sink_); });
    // Other commands may run meanwhile on the calling thread.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(call("get_platform", "{}").ok);
    worker.join();
    ASSERT_TRUE(result.ok) << result.value;
    // Two progress events, one per file, then install-done, and nothing else.
    ASSERT_EQ(sink_.events.size(), 3u);
    EXPECT_EQ(sink_.events[0].second, R"({"current":1,"total":2,"file":"a"})");
    // The files are reported in manifest order, counted from 1.
    EXPECT_EQ(sink_.events[1].second, R"({"current":2,"total":2,"file":"b"})");
    EXPECT_EQ(sink_.events[2].first, "install-done");
}

TEST_F(Commands, TextAnswersAreJsonStrings) {
    write_file(t_ / "p/install.json", R"({"name":"n","version":"1","ui":{},"files":[]})");
    write_file(t_ / "p/LICENSE", "Line \"one\"\n\ttwo\\");
    ASSERT_TRUE(call("load_manifest", R"({"path":")" + (t_ / "p").string() + R"("})").ok);
    // Quote, newline, tab and backslash come back as JSON escapes.
    expect({"read_text_asset", R"({"path":"LICENSE"})", true, R"("Line \"one\"\n\ttwo\\")"});
    // A file with no extension is answered as png, its bytes in base64.
    expect({"read_image_asset", R"({"path":"LICENSE"})", true, R"("data:image/png;base64,TGluZSAib25lIgoJdHdvXA==")"});
    // A payload with no files requires nothing.
    expect({"get_disk_space", R"({"options":[]})", true, R"({"available":18446744073709551615,"required":0})"});
}

}  // namespace
