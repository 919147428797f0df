/*
 * Tests the installer shell's helpers: the rule that sets WEBKIT_DISABLE_DMABUF_RENDERER only
 * under Wayland, the compressed assets embedded for the web view and their lookup, the address
 * checks that keep the web view on its page, and the gates that decide when the window may close
 * or navigate. The threaded tests check that work posted from another thread runs in posted order
 * on the GLib main context, and that a worker runs its tasks on one thread of its own and finishes
 * the task under way before it is destroyed.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "addresses.hpp"
#include "assets.hpp"
#include "environment.hpp"
#include "main_queue.hpp"
#include "window_rules.hpp"
#include "worker.hpp"

using namespace installer::shell;

namespace {

// The rows below use this value as the case their names call invalid.
const std::string kInvalid = "\xff\xfe";

// One row of the environment table: a nullopt field means the variable is unset, and expected is
// what WEBKIT_DISABLE_DMABUF_RENDERER must hold after the call.
struct EnvironmentCase {
    const char* name;
    std::optional<std::string> wayland;
    std::optional<std::string> dmabuf;
    std::optional<std::string> expected;
};

// A nullopt value unsets the variable; otherwise setenv overwrites any existing value.
void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Returns nullopt only when the variable is absent, so an empty value stays distinguishable from
// an unset one.
std::optional<std::string> current(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TEST(EnvironmentRule, DisablesTheDmabufRendererOnlyUnderWayland) {
    // For example, the row with WAYLAND_DISPLAY "wayland-0" and no dmabuf value expects "1", while
    // an empty dmabuf value under Wayland counts as the user's own choice and stays empty.
    const EnvironmentCase cases[] = {
        {"x11, unset stays unset", std::nullopt, std::nullopt, std::nullopt},
        {"x11, own value untouched", std::nullopt, std::string("0"), std::string("0")},
        {"x11, invalid value untouched", std::nullopt, kInvalid, kInvalid},
        {"invalid wayland counts as unset", kInvalid, std::nullopt, std::nullopt},
        {"wayland, unset becomes 1", std::string("wayland-0"), std::nullopt, std::string("1")},
        {"empty wayland counts as set", std::string(""), std::nullopt, std::string("1")},
        {"wayland, 0 stays", std::string("wayland-0"), std::string("0"), std::string("0")},
        {"wayland, empty stays", std::string("wayland-0"), std::string(""), std::string("")},
        {"wayland, invalid value replaced", std::string("wayland-0"), kInvalid, std::string("1")},
    };
    // The process environment is saved here and restored after the loop, so later tests see the
    // values it had before.
    const auto savedWayland = current("WAYLAND_DISPLAY");
    const auto savedDmabuf = current("WEBKIT_DISABLE_DMABUF_RENDERER");
    for (const auto& row : cases) {
        setOrUnset("WAYLAND_DISPLAY", row.wayland);
        setOrUnset("WEBKIT_DISABLE_DMABUF_RENDERER", row.dmabuf);
        EXPECT_TRUE(adjustEnvironmentForWebView()) << row.name;
        EXPECT_EQ(current("WEBKIT_DISABLE_DMABUF_RENDERER"), row.expected) << row.name;
        // The rule may only write the dmabuf variable; WAYLAND_DISPLAY must come out exactly as
        // the row set it.
        EXPECT_EQ(current("WAYLAND_DISPLAY"), row.wayland) << row.name;
    }
    setOrUnset("WAYLAND_DISPLAY", savedWayland);
    setOrUnset("WEBKIT_DISABLE_DMABUF_RENDERER", savedDmabuf);
}

TEST(EmbeddedAssets, EveryAssetDecodesWithItsContentType) {
    const auto assets = embeddedAssets();
    ASSERT_FALSE(assets.empty());
    std::set<std::string> kinds;
    for (const EmbeddedAsset& asset : assets) {
        SCOPED_TRACE(std::string(asset.path));
        // Every embedded path is either the entry document or under /assets/.
        EXPECT_TRUE(asset.path == "/index.html" || asset.path.starts_with("/assets/"));
        const auto body = decompress(asset);
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(body->size(), asset.size);
        // Compression may not grow an asset by 16 bytes or more over its decoded size.
        EXPECT_LT(asset.compressed.size(), asset.size + 16);
        const std::string path(asset.path);
        const std::string extension = path.substr(path.rfind('.'));
        // The content type is derived from the extension; "?" makes any other extension fail the
        // check below.
        const std::string expected = extension == ".html"  ? "text/html"
                                     : extension == ".css" ? "text/css"
                                     : extension == ".js"  ? "text/javascript"
                                     : extension == ".png" ? "image/png"
                                                           : "?";
        EXPECT_EQ(asset.contentType, expected);
        // A PNG file begins with one byte followed by the letters "PNG", so bytes 1 to 3 confirm
        // the body really is an image.
        if (extension == ".png") EXPECT_EQ(body->substr(1, 3), "PNG");
        kinds.insert(expected);
    }
    // Each of the four content types must occur at least once among the assets.
    EXPECT_EQ(kinds, (std::set<std::string>{"text/html", "text/css", "text/javascript", "image/png"}));
}

TEST(EmbeddedAssets, EntryDocumentNamesOnlyAssetsThatExist) {
    const EmbeddedAsset* index = findAsset("/");
    ASSERT_NE(index, nullptr);
    // "/" must resolve to the very same entry as "/index.html", not to a copy.
    EXPECT_EQ(index, findAsset("/index.html"));
    const std::string html = decompress(*index).value();
    EXPECT_NE(html.find("<title>qwinstaller</title>"), std::string::npos);
    EXPECT_NE(html.find("id=\"root\""), std::string::npos);

    // Captures the value of every src or href attribute in the decoded entry document.
    const std::regex reference(R"((?:src|href)="([^"]+)\")");
    std::vector<std::string> named;
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) named.push_back((*it)[1]);
    ASSERT_EQ(named.size(), 2u) << html;  // the script and the style sheet
    for (const std::string& path : named) {
        EXPECT_TRUE(path.starts_with("/assets/")) << path;
        EXPECT_NE(findAsset(path), nullptr) << path;
    }
    EXPECT_EQ(findAsset("/assets/missing.js"), nullptr);
    // A path containing ".." does not reach the entry document, so lookups do not normalise the
    // path.
    EXPECT_EQ(findAsset("/../index.html"), nullptr);
}

TEST(EmbeddedAssets, BridgeScriptIsPresent) {
    EXPECT_NE(bridgeScript().find("installerBridge"), std::string_view::npos);
}

TEST(EmbeddedAssets, CorruptDataIsRefused) {
    const EmbeddedAsset& real = *findAsset("/index.html");
    // Half of the compressed bytes; the string owns them and must outlive the broken asset that
    // points into it.
    const std::string truncated(reinterpret_cast<const char*>(real.compressed.data()), real.compressed.size() / 2);
    const EmbeddedAsset broken{real.path,
                               real.contentType,
                               {reinterpret_cast<const unsigned char*>(truncated.data()), truncated.size()},
                               real.size};
    EXPECT_FALSE(decompress(broken).has_value());
    // Intact data with a declared size one short must also be refused, so decompress checks the
    // decoded length against size.
    const EmbeddedAsset wrongSize{real.path, real.contentType, real.compressed, real.size - 1};
    EXPECT_FALSE(decompress(wrongSize).has_value());
}

TEST(Addresses, TheWebViewStaysOnItsOwnPage) {
    // Only the entry document on host "app" counts, with or without a fragment; an asset, another
    // host, an explicit port or another scheme does not.
    const std::pair<const char*, bool> cases[] = {
        {"installer://app/index.html", true},
        {"installer://app/", true},
        {"installer://app/index.html#top", true},
        {"installer://app/assets/index.js", false},
        {"installer://other/index.html", false},
        {"installer://app:80/index.html", false},
        {"https://app/index.html", false},
        {"file:///index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [address, own] : cases) EXPECT_EQ(isOwnPage(address), own) << address;
}

TEST(Addresses, OnlyWebMailAndPhoneAddressesOpenOutside) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/", true},
        {"HTTP://example.com/", true},
        {"mailto:someone@example.com", true},
        {"tel:+123", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"installer://app/index.html", false},
        {"smb://host/share", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& [address, opens] : cases) EXPECT_EQ(opensOutside(address), opens) << address;
}

TEST(MainQueue, RunsWorkFromAnotherThreadInPostedOrder) {
    MainQueue queue;
    std::vector<int> seen;
    constexpr int kCount = 2000;
    // The posted closures touch seen without a lock; this works only because they run on the
    // thread that iterates the main context.
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) queue.post([&seen, i] { seen.push_back(i); });
    });
    // Pumps the default context without blocking until all items have run or 20 seconds have
    // passed.
    const gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
    while (static_cast<int>(seen.size()) < kCount && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
    }
    worker.join();
    // After the join, any sources still pending are drained; the call returns FALSE once nothing
    // was dispatched.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    ASSERT_EQ(static_cast<int>(seen.size()), kCount);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
}

// Commands that may take long run here instead of on the window's thread.
TEST(Worker, RunsTasksInOrderOnOneThreadOfItsOwnAndWaitsForTheOneUnderWay) {
    std::vector<int> seen;
    std::set<std::thread::id> threads;
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> finished{false};
    {
        Worker worker;
        for (int i = 0; i < 100; ++i) {
            worker.post([&, i] {
                seen.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
        }
        std::promise<void> drained;
        // Waiting for this marker means the first 100 tasks have run, so the blocking task below
        // is the only one left when the worker is destroyed.
        worker.post([&] { drained.set_value(); });
        drained.get_future().wait();
        worker.post([&] {
            started.set_value();
            release.get_future().wait();
            finished = true;
        });
        started.get_future().wait();
        std::thread releaser([&] { release.set_value(); });
        // The release comes from another thread, so the worker's destruction at the closing brace
        // may already be waiting for the blocked task; finished then shows it did wait.
        releaser.detach();
    }
    EXPECT_TRUE(finished);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    ASSERT_EQ(threads.size(), 1u);
    // All tasks ran on a single thread, and that thread is not the test's own.
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(CloseGate, ACloseDuringAnInstallWaitsForItsEnd) {
    CloseGate gate;
    EXPECT_TRUE(gate.requestClose()) << "nothing running: the window closes";
    gate.installStarted();
    // While an install runs, every close is refused but remembered; repeated requests are kept as
    // one.
    EXPECT_FALSE(gate.requestClose());
    EXPECT_FALSE(gate.requestClose());
    EXPECT_TRUE(gate.installEnded()) << "the kept request is carried out";
    EXPECT_FALSE(gate.installing());

    gate.installStarted();
    // The remembered request was used up by the previous end, so an install with no new request
    // ends without closing.
    EXPECT_FALSE(gate.installEnded()) << "a request is carried out once; none since";
}

TEST(CloseGate, ACopyThatFailsAfterTheCloseKeepsTheWindowAndFailsTheProgram) {
    struct Case {
        const char* name;
        bool failBeforeClose, failAfterClose, closesAtEnd, failureStatus;
    };
    // A failure after the close request keeps the window open at the end and marks the program as
    // failed; a failure before the request leaves the normal close in place.
    const Case cases[] = {
        {"no failure", false, false, true, false},
        {"a failure the page showed before the close", true, false, true, false},
        {"a failure after the close", false, true, false, true},
    };
    for (const Case& c : cases) {
        CloseGate gate;
        gate.installStarted();
        if (c.failBeforeClose) gate.installFailed();
        EXPECT_FALSE(gate.requestClose()) << c.name;
        if (c.failAfterClose) gate.installFailed();
        EXPECT_EQ(gate.installEnded(), c.closesAtEnd) << c.name;
        EXPECT_EQ(gate.failedAfterClose(), c.failureStatus) << c.name;
        EXPECT_TRUE(gate.requestClose()) << c.name << ": once the copy has ended, a close is carried out";
    }
}

TEST(NavigationGate, ThePageLoadsOnceAndNeverAgain) {
    NavigationGate gate;
    // A refused address does not use up the single load, so the page address is still allowed
    // afterwards.
    EXPECT_FALSE(gate.allow("https://example.com/"));
    EXPECT_TRUE(gate.allow(kPageAddress));
    // A reload, a link back to the entry document, or one with a fragment.
    for (const char* target : {"installer://app/index.html", "installer://app/", "installer://app/index.html#top"}) {
        EXPECT_FALSE(gate.allow(target)) << target;
    }
}
