/*
 * Tests the editor's three full-window notices: the splash shown at opening, the update notice and
 * the warning before the background animation is enabled. Each test opens an editor through the
 * fixture, starting from its quiet() settings with only the flag under test changed. It then acts
 * by simulated mouse clicks or by calling a button's onClick directly. Checks cover visibility,
 * the editor's flags and the saved settings, and a StubOpener collects the addresses handed to the
 * desktop. Some tests also pass renderings of the window to the gallery at 1280 and 640 px widths.
 */
#include "EditorWithSettings.h"
#include "StubOpener.h"

namespace
{
// Adds to the settings fixture a way to raise the update notice, as the start-up check would, on
// whichever editor is open.
class NoticeOverlays : public gui::EditorWithSettings
{
protected:
    // The update notice as the start-up check opens it.
    CGAPE::UpdateOverlay& noticeFor (const juce::String& url)
    {
        // Reuses the editor already open, so a test can raise the notice over settings it chose
        // itself; with none open it calls open() with no settings given.
        auto& e = editor != nullptr ? *editor : open();
        e.showUpdateNotice (true, true, url);
        return e.updateOverlay;
    }
};

// Collects the components' bounds in the order given, so one EXPECT_EQ can compare a whole column
// of buttons at once.
std::vector<juce::Rectangle<int>> boundsOf (std::initializer_list<const juce::Component*> buttons)
{
    std::vector<juce::Rectangle<int>> out;
    for (auto* b : buttons)
        out.push_back (b->getBounds());
    return out;
}
}   // namespace

// The splash is made a child of the editor and brought to the front only when splashEnabled is
// set; without it the overlay has no parent at all, not just a hidden one.
TEST_F (NoticeOverlays, SplashShowsAtOpeningOnlyWhenEnabled)
{
    auto settings = quiet();
    settings.splashEnabled = true;
    auto& e = open (settings);
    EXPECT_TRUE (e.splashOverlay.isVisible());
    EXPECT_EQ (e.splashOverlay.getParentComponent(), &e);
    EXPECT_TRUE (gui::inFront (e.splashOverlay));
    gui::toGallery (gui::render (e), "splash-1280");

    // A second open() with no settings gives an editor whose splash was never added.
    auto& quietEditor = open();
    EXPECT_FALSE (quietEditor.splashOverlay.isVisible());
    EXPECT_EQ (quietEditor.splashOverlay.getParentComponent(), nullptr);
}

TEST_F (NoticeOverlays, SplashBackdropShowsOneModuleOfEachPairInItsOwnColours)
{
    // The splash's blurred backdrop is taken while the editor opens, before its timer has
    // run: the pages and curves must already stand as the parameters set them, not with
    // both modules of every row drawn over each other and the curves still white.
    auto* page = processor.parameters.getParameter ("tremolo_mode");
    // Set to its top normalised value before opening, so the editor must build its pages from the
    // parameter as it opens; with this value the checks below expect noise and stereo hidden and
    // vibrato depth and tremolo shown.
    page->setValueNotifyingHost (1.0f);
    auto settings = quiet();
    settings.splashEnabled = true;
    auto& e = open (settings);
    ASSERT_TRUE (e.splashOverlay.isVisible());

    EXPECT_FALSE (e.noiseKnob.isVisible());
    EXPECT_FALSE (e.stereoView.isVisible());
    EXPECT_TRUE (e.vibratoDepthKnob.isVisible());
    EXPECT_TRUE (e.tremoloView.isVisible());
    EXPECT_FALSE (e.waveFoldView.isVisible());
    EXPECT_TRUE (e.saturationView.isVisible());
    // A colour count equal to the curve count rules out a view whose colours were never filled in
    // for its curves.
    for (auto* view : { &e.saturationView, &e.wowChorusView })
    {
        EXPECT_EQ (view->curveColours.size(), view->curves.size());
        for (auto colour : view->curveColours)
            EXPECT_NE (colour, juce::Colours::white);
    }
}

TEST_F (NoticeOverlays, ButtonsStandInOneCentredColumn)
{
    // The centred column follows from the window width: (1280 - 256) / 2 = 512, and each button
    // steps 48 px below the last, a 38 px button and a 10 px gap.
    auto& e = open();
    // 1280 x 960: columns 256 px wide from x 512.
    EXPECT_EQ (boundsOf ({ &e.splashOverlay.closeButton, &e.splashOverlay.websiteButton,
                           &e.splashOverlay.communityButton, &e.splashOverlay.dontShowButton }),
               (std::vector<juce::Rectangle<int>> {
                   { 512, 652, 256, 38 }, { 512, 700, 256, 38 }, { 512, 748, 256, 38 }, { 512, 796, 256, 38 } }));
    // The update notice's three buttons take the same places as the splash's first three, so the
    // two notices line up.
    EXPECT_EQ (
        boundsOf ({ &e.updateOverlay.closeButton, &e.updateOverlay.getUpdateButton, &e.updateOverlay.dontCheckButton }),
        (std::vector<juce::Rectangle<int>> { { 512, 652, 256, 38 }, { 512, 700, 256, 38 }, { 512, 748, 256, 38 } }));
    // The warning's buttons sit higher and are taller: 528 + 43 + 14 = 585, a step of 57 px.
    EXPECT_EQ (boundsOf ({ &e.bgAnimWarningOverlay.enableButton, &e.bgAnimWarningOverlay.nevermindButton }),
               (std::vector<juce::Rectangle<int>> { { 512, 528, 256, 43 }, { 512, 585, 256, 43 } }));

    EXPECT_EQ (e.splashOverlay.websiteButton.getButtonText(), "quernworks.com");
    EXPECT_EQ (e.splashOverlay.websiteButton.getTooltip(), "Visit quernworks.com");
    // The labels are compared exactly, lower case included.
    EXPECT_EQ (e.bgAnimWarningOverlay.enableButton.getButtonText(), "enable");
}

// Every press on the splash except its two link buttons closes it; the links open their address
// and leave it up, and no press clears splashEnabled.
TEST_F (NoticeOverlays, SplashClosesOnAnyPressButItsLinks)
{
    // Lives across the whole loop, so the addresses from all five presses are collected and
    // checked together at the end.
    gui::StubOpener opener;
    struct Case
    {
        const char* what;
        bool closes;
    };
    for (auto [what, closes] : { Case { "close", true }, Case { "logo", true }, Case { "text", true },
                                 Case { "website", false }, Case { "community", false } })
    {
        SCOPED_TRACE (what);
        auto settings = quiet();
        settings.splashEnabled = true;
        auto& e = open (settings);
        auto& splash = e.splashOverlay;
        const juce::String w (what);
        // Buttons are hit at their centres; the logo and text cases use fixed points on the
        // window's middle line, x 640, well above the first button at y 652.
        const auto at = w == "close"       ? centreOf (splash.closeButton)
                        : w == "website"   ? centreOf (splash.websiteButton)
                        : w == "community" ? centreOf (splash.communityButton)
                        : w == "logo"      ? juce::Point<float> (640.0f, 200.0f)
                                           : juce::Point<float> (640.0f, 400.0f);
        gui::Mouse mouse (e);
        mouse.click (at);
        EXPECT_EQ (splash.isVisible(), ! closes);
        EXPECT_TRUE (e.splashEnabled);
    }
    auto opened = opener.waitForOpened (2);   // two detached openers may finish in either order
    // StringArray::sort takes ignoreCase, so this sorts ascending and case-sensitively, putting
    // the community invite before the website address.
    opened.sort (false);
    EXPECT_EQ (opened, juce::StringArray ("https://chat.quernworks.example/invite", "https://quernworks.com/"));
}

TEST_F (NoticeOverlays, DontShowAgainIsSavedBeforeTheSplashGoes)
{
    auto settings = quiet();
    settings.splashEnabled = true;
    auto& e = open (settings);
    // Starts true and is overwritten on every visibility change of the overlay, so it ends holding
    // what the saved settings said when the overlay last changed.
    bool savedWhenHidden = true;
    struct Watch : juce::ComponentListener
    {
        std::function<void()> onHide;
        void componentVisibilityChanged (juce::Component&) override { onHide(); }
    } watch;
    watch.onHide = [&] { savedWhenHidden = ! saved().splashEnabled; };
    e.splashOverlay.addComponentListener (&watch);

    // Called directly, without the mouse, so only the order of saving and hiding is under test.
    e.splashOverlay.dontShowButton.onClick();
    e.splashOverlay.removeComponentListener (&watch);

    EXPECT_FALSE (e.splashOverlay.isVisible());
    EXPECT_TRUE (savedWhenHidden);
    EXPECT_FALSE (e.splashEnabled);

    // Reopening from the saved settings shows the choice outlives the editor that made it.
    auto& next = open (saved());
    EXPECT_FALSE (next.splashOverlay.isVisible());
}

TEST_F (NoticeOverlays, GetUpdateOpensOnlyASafeAddressAndAlwaysCloses)
{
    gui::StubOpener opener;
    // Four addresses: empty, plain http, one carrying shell command syntax, and a well-formed
    // https one; the notice must close on each press whether or not its address is opened.
    for (const char* url :
         { "", "http://example.com/plain", "https://example.com/$(touch x)", "https://example.com/get" })
    {
        SCOPED_TRACE (url);
        auto& notice = noticeFor (url);
        ASSERT_TRUE (notice.isVisible());
        notice.getUpdateButton.onClick();
        EXPECT_FALSE (notice.isVisible());
    }
    // Only the last, well-formed https address reached the desktop.
    EXPECT_EQ (opener.waitForOpened (1), juce::StringArray ("https://example.com/get"));
}

// A press off the buttons closes the notice and leaves the start-up check on; "don't check" clears
// it both in the editor and in the saved settings.
TEST_F (NoticeOverlays, NoticeClosesOnAPressBesideItsButtons)
{
    gui::StubOpener opener;
    auto settings = quiet();
    settings.checkUpdatesOnStartup = true;   // no server is named, so nothing is asked
    open (settings);
    // noticeFor reuses the editor just opened, so the notice appears over its start-up check
    // setting.
    auto& notice = noticeFor ("https://example.com/get");
    gui::toGallery (gui::render (*editor), "update-notice-1280");

    gui::Mouse mouse (*editor);
    mouse.click ({ 100.0f, 100.0f });
    EXPECT_FALSE (notice.isVisible());
    EXPECT_TRUE (editor->checkUpdatesOnStartup);

    // Opened again; "don't check" is saved and closes it.
    noticeFor ("https://example.com/get");
    notice.dontCheckButton.onClick();
    EXPECT_FALSE (notice.isVisible());
    EXPECT_FALSE (editor->checkUpdatesOnStartup);
    EXPECT_FALSE (saved().checkUpdatesOnStartup);

    // Nothing was opened on the way: the logo's address is the first to arrive.
    editor->logoButton.onClick();
    EXPECT_EQ (opener.waitForOpened (1), juce::StringArray ("https://quernworks.com/"));
}

// A notice raised while the splash is up is placed later in child order, so it is drawn over it;
// closing the notice leaves the splash showing beneath.
TEST_F (NoticeOverlays, NoticeLiesOverTheSplash)
{
    auto settings = quiet();
    settings.splashEnabled = true;
    auto& e = open (settings);
    e.showUpdateNotice (true, true, "https://example.com/get");
    EXPECT_GT (e.getIndexOfChildComponent (&e.updateOverlay), e.getIndexOfChildComponent (&e.splashOverlay));

    e.updateOverlay.closeButton.onClick();
    EXPECT_TRUE (e.splashOverlay.isVisible());
}

// Each case is the way out, whether the background was on, and whether the animation must end up
// enabled; a press beside the buttons leaves the warning up and both flags false, while "enable"
// sets and saves both flags.
TEST_F (NoticeOverlays, WarningEndsOnlyThroughItsButtons)
{
    struct Case
    {
        const char* button;
        bool bgEnabled;
        bool enabled;
    };
    for (auto c : { Case { "beside", true, false }, Case { "nevermind", true, false }, Case { "enable", true, true },
                    Case { "enable", false, true } })
    {
        SCOPED_TRACE (juce::String (c.button) + (c.bgEnabled ? " bg on" : " bg off"));
        auto settings = quiet();
        settings.bgEnabled = c.bgEnabled;
        auto& e = open (settings);
        auto& warning = e.bgAnimWarningOverlay;

        // What the animator shows until the warning hands it the current theme.
        const std::vector<juce::Image> marker { juce::Image (juce::Image::RGB, 4, 3, true) };
        e.bgAnimator.setFrames (marker);

        // Shown by hand, filling the editor and in front, since nothing in this test raises the
        // warning.
        warning.setBounds (e.getLocalBounds());
        warning.toFront (true);
        warning.setVisible (true);
        if (juce::String (c.button) == "beside")
            gui::Mouse (e).click ({ 100.0f, 100.0f });
        else if (juce::String (c.button) == "nevermind")
            warning.nevermindButton.onClick();
        else
            warning.enableButton.onClick();

        // Only the press beside the buttons leaves the warning visible.
        EXPECT_EQ (warning.isVisible(), juce::String (c.button) == "beside");
        EXPECT_EQ (e.bgAnimEnabled, c.enabled);
        EXPECT_EQ (e.shownBgAnimWarning, c.enabled);
        EXPECT_EQ (saved().bgAnimEnabled, c.enabled);
        EXPECT_EQ (saved().shownBgAnimWarning, c.enabled);
        const bool handedOver = c.enabled && c.bgEnabled;
        // The theme frames replace the marker only when "enable" was pressed with bgEnabled on;
        // with the background off the flags are still set but the animator keeps the marker.
        EXPECT_EQ (e.bgAnimator.frames == e.darkFrames, handedOver);
        EXPECT_EQ (e.bgAnimator.frames == marker, ! handedOver);
    }
}

// Opens at a saved 640 x 480 size and renders all three notices at it; the ASSERT_EQ confirms the
// saved width was used before anything is drawn.
TEST_F (NoticeOverlays, GalleryAtTheSmallestWindow)
{
    auto settings = quiet();
    settings.splashEnabled = true;
    settings.savedWidth = 640;
    settings.savedHeight = 480;
    auto& e = open (settings);
    ASSERT_EQ (e.getWidth(), 640);
    gui::toGallery (gui::render (e), "splash-640");

    e.showUpdateNotice (true, true, "https://example.com/get");
    gui::toGallery (gui::render (e), "update-notice-640");
    // Both notices are closed first so the warning, raised next, is rendered alone.
    e.updateOverlay.closeButton.onClick();
    e.splashOverlay.closeButton.onClick();

    e.bgAnimWarningOverlay.setBounds (e.getLocalBounds());
    e.bgAnimWarningOverlay.toFront (true);
    e.bgAnimWarningOverlay.setVisible (true);
    gui::toGallery (gui::render (e), "warning-640");
}
