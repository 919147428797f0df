#include "../services/LoopbackHttpServer.h"
#include "../services/StalledNameLookup.h"
#include "EditorWithSettings.h"
#include "HelpPagesProbe.h"
#include "StubOpener.h"

#include <chrono>
#include <functional>
#include <utility>

namespace
{
using servicetest::LoopbackHttpServer;
using Connection = LoopbackHttpServer::Connection;

const std::string requestPath = "/update/cindergate/1.1.1/linux";

class TopBar : public gui::EditorWithSettings
{};

float bypassValue (CGAP& p) { return p.parameters.getParameter ("bypass")->getValue(); }

// Until the worker has made every page asked for, and its news has reached the editor.
void waitForHelpPages (CGAPE& e)
{
    HelpPagesProbe::waitUntilIdle (e.helpPages);
    gui::pumpPending();
}
}   // namespace

TEST_F (TopBar, HelpPagesCycleOverEverythingAndSwallowTheirClicks)
{
    auto& e = open();
    gui::Mouse mouse (e);
    // The first page is made at the editor's size once it is open, and only the first.
    waitForHelpPages (e);
    EXPECT_TRUE (e.helpPages.isReady (1));
    EXPECT_EQ (e.helpPages.image (1).getBounds(), e.getLocalBounds());
    EXPECT_FALSE (e.helpPages.isReady (2));

    mouse.click (centreOf (e.helpButton));
    EXPECT_EQ (e.helpPage, 1);
    EXPECT_NEAR (e.helpButton.getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (e.helpOverlay.isVisible());

    // The page covers the whole window, over every child.
    const auto rec = gui::record (e);
    ASSERT_FALSE (rec.of (gui::DrawOp::Kind::drawImage).empty());
    const auto& last = rec.of (gui::DrawOp::Kind::drawImage).back();
    EXPECT_EQ (last.image, e.helpPages.image (1));
    EXPECT_EQ (last.bounds.toNearestInt(), e.getLocalBounds());
    gui::toGallery (rec.image, "help-page-1");

    // Three clicks on a live toggle: pages 2, 3, then the help ends; the toggle saw none.
    // Each click comes once the page it leads to is ready.
    const auto onBypass = centreOf (e.bypassButton);
    const float before = bypassValue (processor);
    for (int expectedPage : { 2, 3, 0 })
    {
        waitForHelpPages (e);
        mouse.click (onBypass);
        gui::pumpPending();
        EXPECT_EQ (e.helpPage, expectedPage);
        EXPECT_EQ (bypassValue (processor), before);
    }
    EXPECT_FALSE (e.helpOverlay.isVisible());
    EXPECT_FLOAT_EQ (e.helpButton.getAlpha(), 1.0f);

    // The second press of a double-click on the last page stays off the toggle; once the
    // double-click time has passed, the same click reaches it.
    mouse.click (onBypass);
    gui::pumpPending();
    EXPECT_EQ (bypassValue (processor), before);
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.clickShield.isCovering(); }));
    mouse.click (onBypass);
    gui::pumpPending();
    EXPECT_NE (bypassValue (processor), before);
}

// An overlay that closes under a press uncovers "init" beneath it: the second press of
// that double-click must not wipe the sound. A click there after the double-click time
// is a click on "init" again.
TEST_F (TopBar, TheRestOfAClickThatClosedAnOverlayStaysOffTheControlBeneath)
{
    auto settings = quiet();
    settings.splashEnabled = true;
    auto& e = open (settings);
    gui::Mouse mouse (e);
    const auto onInit = centreOf (e.initButton);
    auto& grind = *processor.parameters.getParameter ("grind");

    const std::pair<const char*, std::function<void()>> overlays[] = {
        { "splash", [] {} },   // shown at opening
        { "routing", [&] { e.routeButton.onClick(); } },
        { "settings", [&] { e.settingsButton.onClick(); } },
    };
    for (const auto& [name, show] : overlays)
    {
        show();
        grind.setValueNotifyingHost (0.8f);
        mouse.click (onInit);   // closes the overlay
        mouse.click (onInit);   // the second press of the double-click
        gui::pumpPending();
        EXPECT_FLOAT_EQ (grind.getValue(), 0.8f) << name;

        ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.clickShield.isCovering(); })) << name;
        mouse.click (onInit);
        gui::pumpPending();
        EXPECT_FLOAT_EQ (grind.getValue(), 0.0f) << name;
    }
}

// Likewise for the splash's buttons, which close it on release: the second press of a
// double-click on one lands on nothing, wherever the button lies over the editor.
TEST_F (TopBar, TheRestOfAClickOnASplashButtonThatClosedItLandsOnNothing)
{
    auto settings = quiet();
    settings.splashEnabled = true;
    for (auto button : { &CGAPE::SplashOverlay::closeButton, &CGAPE::SplashOverlay::dontShowButton })
    {
        auto& e = open (settings);
        gui::Mouse mouse (e);
        const auto at = centreOf (e.splashOverlay.*button);
        mouse.click (at);
        ASSERT_FALSE (e.splashOverlay.isVisible());
        EXPECT_EQ (mouse.down (at + juce::Point<float> (5.0f, 5.0f)), &e.clickShield);
        mouse.up (at);
    }
}

TEST_F (TopBar, HelpPagesFollowTheWindowSizeAndAClickWaitsForThePageShown)
{
    auto& e = open();
    gui::Mouse mouse (e);
    waitForHelpPages (e);
    mouse.click (centreOf (e.helpButton));
    waitForHelpPages (e);

    // A new size makes every page again; until page 1 is ready at it, a click does not
    // page on, so no page is ever skipped.
    e.setSize (640, 480);
    const bool stillMaking = ! e.helpPages.isReady (1);
    mouse.click (centreOf (e.bypassButton));
    if (stillMaking)
    {
        EXPECT_EQ (e.helpPage, 1);
    }

    waitForHelpPages (e);
    for (int page = 1; page <= HelpPages::count; ++page)
    {
        EXPECT_TRUE (e.helpPages.isReady (page)) << page;
        EXPECT_EQ (e.helpPages.image (page).getBounds(), juce::Rectangle<int> (640, 480)) << page;
    }
    const int shown = e.helpPage;
    mouse.click (centreOf (e.bypassButton));
    EXPECT_EQ (e.helpPage, shown + 1);
}

TEST_F (TopBar, GearTogglesTheSettingsAndTakesOverFromHelp)
{
    auto& e = open();
    gui::Mouse mouse (e);

    waitForHelpPages (e);
    mouse.click (centreOf (e.helpButton));
    mouse.click (centreOf (e.settingsButton));   // the help overlay takes this one
    EXPECT_EQ (e.helpPage, 2);

    e.settingsButton.onClick();
    EXPECT_TRUE (e.settingsOpen);
    EXPECT_TRUE (e.settingsOverlay.isVisible());
    EXPECT_NEAR (e.settingsButton.getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (e.helpPage, 0);
    EXPECT_FALSE (e.helpOverlay.isVisible());
    EXPECT_FLOAT_EQ (e.helpButton.getAlpha(), 1.0f);

    e.settingsButton.onClick();
    EXPECT_FALSE (e.settingsOpen);
    EXPECT_FALSE (e.settingsOverlay.isVisible());
    EXPECT_FLOAT_EQ (e.settingsButton.getAlpha(), 1.0f);

    // Help while the settings are open closes them.
    e.settingsButton.onClick();
    e.helpButton.onClick();
    EXPECT_FALSE (e.settingsOpen);
    EXPECT_FALSE (e.settingsOverlay.isVisible());
    EXPECT_FLOAT_EQ (e.settingsButton.getAlpha(), 1.0f);
    EXPECT_EQ (e.helpPage, 1);
}

TEST_F (TopBar, RouteOpensOnTheParametersOrderWithBlocksAtRest)
{
    auto& e = open();
    const int order[15] = { 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    for (int s = 0; s < 15; ++s)
        processor.parameters.getParameter ("slot" + juce::String (s))->setValueNotifyingHost ((float) order[s] / 14.0f);
    e.chainDragSlot = 4;

    gui::Mouse mouse (e);
    mouse.click (centreOf (e.routeButton));

    EXPECT_TRUE (e.chainOverlay.isVisible());
    EXPECT_EQ (e.chainDragSlot, -1);
    for (int s = 0; s < 15; ++s)
    {
        EXPECT_EQ (e.chainOrder[(size_t) s], order[s]);
        EXPECT_EQ (e.chainOverlay.displayPos[order[s]], (float) s);
        EXPECT_EQ (e.chainOverlay.targetPos[order[s]], (float) s);
    }
}

TEST_F (TopBar, LogoAndResyncReachTheSiteAndTheProcessor)
{
    gui::StubOpener opener;
    auto& e = open();

    gui::Mouse mouse (e);
    mouse.click (centreOf (e.logoButton));
    EXPECT_EQ (opener.waitForOpened (1), juce::StringArray ("https://quernworks.com/"));

    mouse.click (centreOf (e.resyncButton));
    EXPECT_TRUE (processor.resyncPending());
}

TEST_F (TopBar, OnlyAnAvailableUpdateOpensTheNotice)
{
    struct Case
    {
        bool connected, available;
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        { false, false, "", false },
        { true, false, "", false },
        { true, true, "https://example.com/get", true },
        { true, true, "", true },   // the notice shows; its button then opens nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.connected ? "c" : "-") + (c.available ? "a " : "- ") + c.url);
        auto& e = open();
        e.startupUpdateCallback() (c.connected, c.available, c.url);

        EXPECT_EQ (e.updateOverlay.isVisible(), c.opens);
        if (c.opens)
        {
            EXPECT_EQ (e.updateOverlay.getParentComponent(), &e);
            EXPECT_TRUE (gui::inFront (e.updateOverlay));
            EXPECT_EQ (e.updateOverlay.getBounds(), e.getLocalBounds());
            EXPECT_EQ (e.updateOverlay.downloadUrl, c.url);
            EXPECT_TRUE (e.updateOverlay.getUpdateButton.isVisible());
        }
        else
            EXPECT_EQ (e.updateOverlay.getParentComponent(), nullptr);
    }
}

TEST_F (TopBar, AResultAfterTheEditorClosedDoesNothing)
{
    auto callback = open().startupUpdateCallback();
    editor.reset();
    callback (true, true, "https://example.com/get");   // finds no editor
}

TEST_F (TopBar, StartUpCheckAsksTheServerAndAnUpdateOpensTheNotice)
{
    LoopbackHttpServer server (
        [] (const std::string& path, Connection& c)
        { c.respond (200, path == "/new" + requestPath ? "https://example.com/get\n" : "no-update"); });

    auto settings = quiet();
    settings.checkUpdatesOnStartup = true;

    gui::updateServer() = server.baseAddress() + "/new";
    auto& e = open (settings);
    ASSERT_TRUE (gui::pumpUntil ([&] { return e.updateOverlay.isVisible(); }));
    EXPECT_EQ (e.updateOverlay.downloadUrl, "https://example.com/get");
    EXPECT_EQ (server.paths(), std::vector<std::string> { "/new" + requestPath });
    editor.reset();

    // Up to date: nothing shows. A check asked for later answers after the start-up one.
    gui::updateServer() = server.baseAddress() + "/current";
    auto& up = open (settings);
    bool later = false;
    up.performUpdateCheck (
        [&] (bool connected, bool available, juce::String url)
        {
            later = true;
            EXPECT_TRUE (connected);
            EXPECT_FALSE (available);
            EXPECT_EQ (url, "");
        });
    ASSERT_TRUE (gui::pumpUntil ([&] { return later; }));
    EXPECT_FALSE (up.updateOverlay.isVisible());
    EXPECT_EQ (server.paths().size(), 3u);
}

TEST_F (TopBar, AStartUpAnswerThatIsNoAddressShowsNothing)
{
    // A captive portal answers every request with its login page and status 200.
    LoopbackHttpServer server ([] (const std::string&, Connection& c)
                               { c.respond (200, "<html><body><a href=\"/login\">Log in</a></body></html>"); });
    gui::updateServer() = server.baseAddress();
    auto settings = quiet();
    settings.checkUpdatesOnStartup = true;

    auto& e = open (settings);
    bool later = false;
    e.performUpdateCheck (
        [&] (bool connected, bool available, juce::String)
        {
            later = true;
            EXPECT_FALSE (connected);
            EXPECT_FALSE (available);
        });
    // The start-up answer is delivered before the later one.
    ASSERT_TRUE (gui::pumpUntil ([&] { return later; }));
    EXPECT_EQ (server.paths().size(), 2u);
    EXPECT_FALSE (e.updateOverlay.isVisible());
    EXPECT_EQ (e.updateOverlay.getParentComponent(), nullptr);
}

TEST_F (TopBar, NoCheckStartsWhenSwitchedOff)
{
    LoopbackHttpServer server ([] (const std::string&, Connection& c) { c.respond (200, "https://example.com/get"); });
    gui::updateServer() = server.baseAddress();

    auto& e = open();   // quiet: checkUpdatesOnStartup off
    EXPECT_EQ (e.updateChecker, nullptr);

    // The settings overlay's check still works on such an editor.
    bool answered = false;
    e.performUpdateCheck ([&] (bool, bool available, juce::String) { answered = available; });
    ASSERT_TRUE (gui::pumpUntil ([&] { return answered; }));
    EXPECT_EQ (server.paths().size(), 1u);
    EXPECT_FALSE (e.updateOverlay.isVisible());
}

TEST_F (TopBar, ClosingDuringAStalledCheckReturnsSoon)
{
    LoopbackHttpServer server ([] (const std::string&, Connection& c) { c.stall(); });
    gui::updateServer() = server.baseAddress();
    auto settings = quiet();
    settings.checkUpdatesOnStartup = true;

    open (settings);
    ASSERT_TRUE (server.waitForRequests (1));

    // Only the cancellation can end this request soon; the bound is far above it.
    const auto start = std::chrono::steady_clock::now();
    editor.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (3));
}

TEST_F (TopBar, ClosingNeverWaitsForAStartUpCheckWhoseNameLookupGetsNoAnswer)
{
    namespace stalled = servicetest::stalledLookup;
    stalled::hold();
    gui::updateServer() = stalled::baseAddress;
    auto settings = quiet();
    settings.checkUpdatesOnStartup = true;

    open (settings);
    ASSERT_TRUE (stalled::waitForLookups (1));

    stalled::ReleaseIfStuck guard;
    editor.reset();
    const auto lookupStillBlocked = stalled::blocked() > 0;
    EXPECT_FALSE (guard.finish()) << "closing the editor waited for the name lookup";
    EXPECT_TRUE (lookupStillBlocked);

    stalled::release();
    ASSERT_TRUE (gui::pumpUntil ([&] { return stalled::blocked() == 0; }));
}

TEST_F (TopBar, WithoutAnUpdateServiceACheckReportsNoConnection)
{
    auto& e = open();   // the tests name no update server
    int calls = 0;
    e.performUpdateCheck (
        [&] (bool connected, bool available, juce::String url)
        {
            ++calls;
            EXPECT_FALSE (connected);
            EXPECT_FALSE (available);
            EXPECT_EQ (url, "");
        });
    ASSERT_TRUE (gui::pumpUntil ([&] { return calls > 0; }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (e.updateChecker, nullptr);

    // Asked for and then closed: the answer finds no editor.
    e.performUpdateCheck ([&] (bool, bool, juce::String) { ++calls; });
    editor.reset();
    gui::pumpPending();
    EXPECT_EQ (calls, 1);
}
