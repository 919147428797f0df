/*
 * Exercises the editor's settings overlay through overlays::EditorFixture. Each test opens an
 * editor with given settings, shows the overlay and clicks its buttons with gui::Mouse. It then
 * checks the editor's state, the settings file and overlays::SaveCounter's count of saves.
 * record() swaps the overlay's copyText, openAddress and openFolder callbacks for lambdas that
 * fill copied and opened, so desktop actions are checked in click order instead of taken. Layout
 * is checked at every gallery width and rendered to the gallery.
 */
#include "KitGallery.h"
#include "OverlayFixture.h"
#include "services/ProductInfo.h"
#include "services/UserFolders.h"

namespace
{
using Overlay = CGAPE::SettingsOverlay;

class SettingsOverlay : public overlays::EditorFixture
{
protected:
    // The overlay's ways out to the desktop, recorded instead of taken.
    void record (Overlay& o)
    {
        // Must be called before the clicks it is meant to capture.
        o.copyText = [this] (const juce::String& t) { copied.add (t); };
        o.openAddress = [this] (const juce::String& a) { opened.add (a); };
        // Folders are recorded by full path in the same list as addresses, which keeps a single
        // order across both kinds of click.
        o.openFolder = [this] (const juce::File& f) { opened.add (f.getFullPathName()); };
    }

    juce::StringArray copied, opened;
};

// A button counts as lit when its toggle state is on.
bool lit (const juce::TextButton& b) { return b.getToggleState(); }
}   // namespace

// Each option lands in the editor, in the file, and is written exactly once per click.
TEST_F (SettingsOverlay, EachButtonAppliesItsOptionAndSavesOnce)
{
    // Starts from overlays::quietSettings and shows the overlay before saves are counted, so
    // opening adds nothing to the count.
    auto editor = open (overlays::quietSettings());
    auto& e = *editor;
    auto& o = e.settingsOverlay;
    showSettings (e);
    // saves.take() returns the saves made since the previous take, so each case expects exactly
    // one.
    overlays::SaveCounter saves;
    ASSERT_TRUE (saves.watching());
    gui::Mouse mouse (e);

    struct Case
    {
        const char* name;
        // A pointer to member, so each case clicks its own button on the one overlay.
        juce::TextButton Overlay::*button;
        const char* key;
        const char* written;
        std::function<bool (CGAPE&)> applied;
    };
    // Cases run in sequence on one editor and build on each other. Background is switched off and
    // then on again, and the theme and nav scope move between buttons, so reordering the cases
    // changes what each click writes.
    const Case cases[] = {
        { "bg off", &Overlay::bgButton, "bgEnabled", "0",
          [] (CGAPE& c) { return ! c.bgAnimator.isVisible() && c.backgroundLogo.isVisible(); } },
        { "bg on", &Overlay::bgButton, "bgEnabled", "1",
          [] (CGAPE& c) { return c.bgAnimator.isVisible() && ! c.backgroundLogo.isVisible(); } },
        { "can off", &Overlay::canButton, "canEnabled", "0", [] (CGAPE& c) { return ! c.canvasAnimator.isVisible(); } },
        { "light", &Overlay::lightButton, "themeMode", "1",
          [] (CGAPE& c)
          {
              auto& s = c.settingsOverlay;
              return lit (s.lightButton) && ! lit (s.darkButton) && ! lit (s.pinkBlueButton);
          } },
        { "pink-blue", &Overlay::pinkBlueButton, "themeMode", "2",
          [] (CGAPE& c)
          {
              auto& s = c.settingsOverlay;
              return lit (s.pinkBlueButton) && ! lit (s.darkButton) && ! lit (s.lightButton);
          } },
        { "can anim off", &Overlay::canAnimButton, "canAnimEnabled", "0",
          [] (CGAPE& c) { return c.canvasFrames.size() == 1; } },
        { "blur off", &Overlay::blurButton, "blurEnabled", "0", [] (CGAPE& c) { return ! c.blurEnabled; } },
        { "splash on", &Overlay::splashEnableButton, "splashEnabled", "1", [] (CGAPE& c) { return c.splashEnabled; } },
        { "folder only", &Overlay::navFolderButton, "navScope", "1",
          [] (CGAPE& c) { return lit (c.settingsOverlay.navFolderButton) && ! lit (c.settingsOverlay.navAllButton); } },
        { "all patches", &Overlay::navAllButton, "navScope", "0",
          [] (CGAPE& c) { return lit (c.settingsOverlay.navAllButton) && ! lit (c.settingsOverlay.navFolderButton); } },
        { "startup check", &Overlay::startupCheckButton, "checkUpdatesOnStartup", "1",
          [] (CGAPE& c) { return c.checkUpdatesOnStartup; } },
        { "tooltips off", &Overlay::tooltipsButton, "tooltipsEnabled", "0",
          [] (CGAPE& c) { return ! c.tooltipWindow.isVisible(); } },
        { "2x", &Overlay::size200Button, "windowWidth", "2560",
          [] (CGAPE& c) { return c.getWidth() == 2560 && c.getHeight() == 1920 && c.savedHeight == 1920; } },
        { "0.5x", &Overlay::size50Button, "windowWidth", "640",
          [] (CGAPE& c) { return c.getWidth() == 640 && c.getHeight() == 480 && c.savedHeight == 480; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mouse.click (centreOf (o.*c.button));
        // One click gives one save, and the value saved under c.key is the one the button stands
        // for.
        EXPECT_EQ (saves.take(), 1);
        EXPECT_EQ (overlays::savedValue (c.key), juce::String (c.written));
        // The editor's settings part must equal the saved file as a whole, so no other option
        // drifted.
        EXPECT_TRUE (static_cast<EditorSettings&> (e) == overlays::savedSettings());
        // applied checks the visible effect. For example, 2x gives a 2560×1920 window and stores
        // 1920 as the saved height.
        EXPECT_TRUE (c.applied (e));
        EXPECT_TRUE (o.isVisible());
    }
}

// Buttons that only act on the desktop, the splash or the processor write no settings.
TEST_F (SettingsOverlay, ButtonsWithoutASettingSaveNothing)
{
    auto editor = open (overlays::quietSettings());
    auto& o = editor->settingsOverlay;
    // Recording is set up before any click, so no folder or address is opened on the desktop.
    record (o);
    showSettings (*editor);
    overlays::SaveCounter saves;
    gui::Mouse mouse (*editor);

    // The two folder buttons and three link buttons fill opened in this click order. The version,
    // panic and splash preview clicks add nothing to it.
    mouse.click (centreOf (o.patchesButton));
    mouse.click (centreOf (o.makerFolderButton));
    mouse.click (centreOf (o.makerLinkButton));
    mouse.click (centreOf (o.communityLinkButton));
    mouse.click (centreOf (o.personalLinkButton));
    mouse.click (centreOf (o.versionButton));
    mouse.click (centreOf (o.panicButton));
    mouse.click (centreOf (o.splashViewButton));

    // None of the eight clicks saved settings.
    EXPECT_EQ (saves.take(), 0);
    juce::StringArray expected;
    expected.add (UserFolders::presetFolder().getFullPathName());
    expected.add (UserFolders::makerFolder().getFullPathName());
    expected.add (ProductInfo::makerSiteAddress);
    expected.add (ProductInfo::communityAddress);
    expected.add (ProductInfo::personalSiteAddress);
    EXPECT_EQ (opened, expected);
    // The preview lies over the settings, which stay open beneath.
    EXPECT_EQ (editor->splashOverlay.getParentComponent(), editor.get());
    EXPECT_TRUE (editor->splashOverlay.isVisible());
    // The splash preview is a later child than the settings overlay, so it is drawn above it.
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->splashOverlay), editor->getIndexOfChildComponent (&o));
    EXPECT_TRUE (o.isVisible());
}

TEST_F (SettingsOverlay, VersionButtonAlwaysCopiesTheVersion)
{
    auto editor = open (overlays::quietSettings());
    auto& o = editor->settingsOverlay;
    record (o);
    showSettings (*editor);
    gui::Mouse mouse (*editor);

    EXPECT_EQ (o.versionButton.getButtonText(), "v1.1.1:linux");
    mouse.click (centreOf (o.versionButton));
    // After a click the caption reads "copied", yet the second click still copies the version, not
    // the caption.
    EXPECT_EQ (o.versionButton.getButtonText(), "copied");
    mouse.click (centreOf (o.versionButton));
    EXPECT_EQ (copied, juce::StringArray ({ "v1.1.1:linux", "v1.1.1:linux" }));

    // Refreshing the button states restores the version caption.
    o.refreshButtonStates();
    EXPECT_EQ (o.versionButton.getButtonText(), "v1.1.1:linux");
}

// Turning the animation on asks first until the warning has been accepted once.
TEST_F (SettingsOverlay, BackgroundAnimationIsGatedByTheWarning)
{
    auto editor = open (overlays::quietSettings());
    auto& e = *editor;
    auto& o = e.settingsOverlay;
    showSettings (e);
    overlays::SaveCounter saves;
    gui::Mouse mouse (e);

    for (int attempt = 0; attempt < 2; ++attempt)   // a "nevermind" brings the warning back
    {
        // Until the warning is accepted, a click only shows the warning full-size above the
        // settings. The option, its button and the single dark frame stay unchanged, and nothing
        // is saved.
        mouse.click (centreOf (o.bgAnimButton));
        EXPECT_TRUE (e.bgAnimWarningOverlay.isVisible());
        EXPECT_EQ (e.bgAnimWarningOverlay.getBounds(), e.getLocalBounds());
        EXPECT_GT (e.getIndexOfChildComponent (&e.bgAnimWarningOverlay), e.getIndexOfChildComponent (&o));
        EXPECT_FALSE (lit (o.bgAnimButton));
        EXPECT_FALSE (e.bgAnimEnabled);
        EXPECT_EQ (e.darkFrames.size(), 1u);
        EXPECT_TRUE (o.isVisible());
        EXPECT_EQ (saves.take(), 0);
        e.bgAnimWarningOverlay.setVisible (false);   // what "nevermind" does
    }

    // Accepted once (the warning's "enable"), the toggle acts at once, also in later sessions.
    e.shownBgAnimWarning = true;
    // Saved, then the editor is reopened from the saved file, so the accepted flag must survive
    // into a new session.
    e.saveSettings();
    editor.reset();
    editor = open (overlays::savedSettings());
    // Discards the saves from saving and reopening, so the final count covers only the two
    // toggles.
    saves.take();
    auto& later = editor->settingsOverlay;
    showSettings (*editor);
    gui::Mouse laterMouse (*editor);

    laterMouse.click (centreOf (later.bgAnimButton));
    EXPECT_FALSE (editor->bgAnimWarningOverlay.isVisible());
    EXPECT_TRUE (editor->bgAnimEnabled && lit (later.bgAnimButton));
    // Enabling loads 30 dark frames and hands them to bgAnimator; disabling goes back to one.
    EXPECT_EQ (editor->darkFrames.size(), 30u);
    EXPECT_EQ (editor->bgAnimator.frames.size(), 30u);
    EXPECT_EQ (overlays::savedValue ("bgAnimEnabled"), "1");
    laterMouse.click (centreOf (later.bgAnimButton));
    EXPECT_FALSE (editor->bgAnimWarningOverlay.isVisible());
    EXPECT_FALSE (editor->bgAnimEnabled);
    EXPECT_EQ (editor->darkFrames.size(), 1u);
    EXPECT_EQ (overlays::savedValue ("bgAnimEnabled"), "0");
    EXPECT_EQ (saves.take(), 2);
}

// The update button's caption is its state: what a click does depends on it.
TEST_F (SettingsOverlay, UpdateButtonStates)
{
    auto editor = open (overlays::quietSettings());
    auto& o = editor->settingsOverlay;
    record (o);
    showSettings (*editor);
    gui::Mouse mouse (*editor);
    auto& b = o.checkUpdatesButton;
    const auto click = [&] { mouse.click (centreOf (b)); };

    EXPECT_EQ (b.getButtonText(), "check for updates");
    // A click starts a check: the caption changes, and the button stays disabled until
    // showUpdateResult answers.
    click();
    EXPECT_EQ (b.getButtonText(), "checking for updates");
    EXPECT_FALSE (b.isEnabled());

    // A false first flag means the check failed, whatever the second flag says. The button is
    // enabled again so the next click retries.
    o.showUpdateResult (false, false, {});
    EXPECT_EQ (b.getButtonText(), "connection error");
    EXPECT_TRUE (b.isEnabled());
    click();   // tries again
    EXPECT_EQ (b.getButtonText(), "checking for updates");

    // Reached, with no update: further clicks do nothing.
    o.showUpdateResult (true, false, {});
    EXPECT_EQ (b.getButtonText(), "up to date");
    click();   // nothing more to do until the overlay opens again
    EXPECT_EQ (b.getButtonText(), "up to date");
    EXPECT_TRUE (b.isEnabled());

    // With an update and an address, each click opens the address once through openAddress.
    o.showUpdateResult (true, true, "https://quernworks.com/download");
    EXPECT_EQ (b.getButtonText(), "get update");
    click();
    click();
    EXPECT_EQ (opened, juce::StringArray ({ "https://quernworks.com/download", "https://quernworks.com/download" }));

    // Opening again forgets the answer.
    o.refreshButtonStates();
    EXPECT_EQ (b.getButtonText(), "check for updates");
    EXPECT_TRUE (o.downloadUrl.isEmpty());

    // An update without an address can only be asked about again.
    o.showUpdateResult (true, true, {});
    // With no address stored, a click on "get update" starts a new check instead of opening
    // anything, so opened stays at two entries.
    EXPECT_EQ (b.getButtonText(), "get update");
    click();
    EXPECT_EQ (b.getButtonText(), "checking for updates");
    EXPECT_EQ (opened.size(), 2);
}

TEST_F (SettingsOverlay, PanicResetsTheProcessorAndLightsForAMoment)
{
    auto editor = open (overlays::quietSettings());
    auto& o = editor->settingsOverlay;
    showSettings (*editor);
    gui::Mouse mouse (*editor);
    // Reads the panic button's fill colour: accent1 while lit, bgLighter at rest.
    const auto colour = [&] { return o.panicButton.findColour (juce::TextButton::buttonColourId); };

    // Cleared first, so the click alone must set it.
    processor.resetRequested = false;
    mouse.click (centreOf (o.panicButton));
    EXPECT_TRUE (processor.resetRequested.load());
    EXPECT_EQ (colour(), QWPalette::accent1);
    // pumpUntil runs the message loop until the colour returns to rest, and the expectation fails
    // if it never does.
    EXPECT_TRUE (gui::pumpUntil ([&] { return colour() == QWPalette::bgLighter; }));

    // Reopening within the half second shows it unlit at once.
    mouse.click (centreOf (o.panicButton));
    EXPECT_EQ (colour(), QWPalette::accent1);
    // refreshButtonStates unlights the button at once instead of waiting for the timer.
    o.refreshButtonStates();
    EXPECT_EQ (colour(), QWPalette::bgLighter);
}

// A press on the veil closes the overlay; one on a button or a section label does not.
TEST_F (SettingsOverlay, ClosesOnEmptySpaceOnly)
{
    auto editor = open (overlays::quietSettings());
    auto& e = *editor;
    auto& o = e.settingsOverlay;
    gui::Mouse mouse (e);

    // Midpoint of the gap between two adjacent buttons, at the left button's vertical centre.
    const auto gapBetween = [] (juce::Component& left, juce::Component& right) {
        return juce::Point<float> ((float) (left.getRight() + right.getX()) / 2.0f,
                                   (float) left.getBounds().getCentreY());
    };
    struct Case
    {
        const char* name;
        juce::Point<float> at;
        bool closes;
    };
    const Case cases[] = {
        { "between two buttons", gapBetween (o.bgButton, o.canButton), true },
        { "on the title", { (float) e.getWidth() / 2.0f, QWUI::vh (7.5f) }, true },
        { "bottom corner", { 5.0f, (float) e.getHeight() - 5.0f }, true },
        { "section label", centreOf (o.styleLabel), false },
        { "label's edge", o.updatesLabel.getBounds().getTopLeft().toFloat() + juce::Point<float> (1.0f, 1.0f), false },
        { "button", centreOf (o.splashEnableButton), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case reopens the overlay first. Closing must show in three places together: the
        // overlay's visibility, settingsOpen and the settings button's alpha.
        showSettings (e);
        mouse.click (c.at);
        EXPECT_EQ (! o.isVisible(), c.closes);
        EXPECT_EQ (! e.settingsOpen, c.closes);
        // The settings button is dimmed to half while the overlay is open and returns to full once
        // it closes.
        EXPECT_NEAR (e.settingsButton.getAlpha(), c.closes ? 1.0f : 0.5f, 0.01f);
    }
}

TEST_F (SettingsOverlay, UnknownThemeLightsNoThemeButton)
{
    auto s = overlays::quietSettings();
    // A themeMode that no theme button stands for.
    s.themeMode = 7;
    auto editor = open (s);
    auto& o = editor->settingsOverlay;
    showSettings (*editor);

    EXPECT_FALSE (lit (o.darkButton) || lit (o.lightButton) || lit (o.pinkBlueButton));
    // A click still selects a theme, and only that theme's button is lit.
    gui::Mouse (*editor).click (centreOf (o.lightButton));
    EXPECT_TRUE (lit (o.lightButton));
    EXPECT_FALSE (lit (o.darkButton) || lit (o.pinkBlueButton));
}

// Every control lies inside the window and clear of the others, at every size.
TEST_F (SettingsOverlay, LayoutFitsEveryWindowSize)
{
    auto editor = open (overlays::quietSettings());
    auto& o = editor->settingsOverlay;

    for (int width : kit::editorWidths)
    {
        SCOPED_TRACE (width);
        // Each gallery width at 4:3.
        editor->setSize (width, width * 3 / 4);
        showSettings (*editor);
        ASSERT_EQ (o.getBounds(), editor->getLocalBounds());
        for (auto* child : o.getChildren())
        {
            // Each child must be non-empty, lie inside the overlay and overlap no other child; the
            // pairwise loop compares every pair twice.
            EXPECT_TRUE (o.getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
            EXPECT_FALSE (child->getBounds().isEmpty());
            for (auto* other : o.getChildren())
                if (other != child)
                {
                    EXPECT_FALSE (child->getBounds().intersects (other->getBounds()))
                        << child->getBounds().toString() << " " << other->getBounds().toString();
                }
        }
        // The overlay must hold exactly 33 child components, so adding a control changes this
        // count.
        EXPECT_EQ (o.getNumChildComponents(), 33);
        kit::toGallery (gui::render (*editor), "settings-overlay-" + juce::String (width), width);
    }
}
