// The settings screen. It keeps no settings of its own: each button writes the editor's
// value, applies it and saves the file at once; the toggles are read back from the
// editor every time the screen opens.
#include "PluginEditor.h"

#include "kit/QWUI.h"
#include "services/Launcher.h"
#include "services/ProductInfo.h"
#include "services/UpdateChecker.h"
#include "services/UserFolders.h"

#include <optional>

namespace cgeditor
{
namespace
{
using QWUI::vh;
using QWUI::vw;

const char* const checkCaption = "check for updates";
const char* const checkingCaption = "checking for updates";
const char* const upToDateCaption = "up to date";
const char* const connectionErrorCaption = "connection error";
const char* const getUpdateCaption = "get update";

// Each caption is also the button's state: the check-updates handler decides what a press does by
// comparing the button text against these strings. Changing one string changes both what is shown
// and what is matched.
constexpr int panicLitMs = 500;

// What the version button shows and copies.
juce::String versionText()
{
    return "v" + juce::String (ProductInfo::version) + ":" + UpdateChecker::operatingSystemWord();
}

// Truncates each float toward zero. Since vw and vh values are fractional, neighbouring controls
// can land a pixel apart or overlap by one.
void place (juce::Component& c, float x, float y, float w, float h)
{
    c.setBounds ((int) x, (int) y, (int) w, (int) h);
}

// Every toggle shares the bgLighter background and text colour and differs only in the colour
// passed in.
void styleToggle (juce::TextButton& b, juce::Colour on)
{
    QWButton::styleToggle (b, QWPalette::bgLighter, on, QWPalette::text);
}

void stylePlain (juce::TextButton& b)
{
    QWButton::styleDefault (b, QWPalette::bgLighter, QWPalette::text, QWPalette::accent1);
}
}   // namespace

// The three desktop actions live in std::function members set here to the clipboard and Launcher.
// The handlers call only these members, so replacing them after construction redirects every copy
// and every open.
SettingsOverlay::SettingsOverlay (CGAPE& editor)
    : OverlayBase (editor), copyText ([] (const juce::String& t) { juce::SystemClipboard::copyTextToClipboard (t); }),
      openAddress ([] (const juce::String& a) { Launcher::openWebAddress (a); }),
      openFolder ([] (const juce::File& f) { Launcher::openFolder (f); })
{
    using namespace QWPalette;

    const std::pair<juce::Label*, const char*> sectionLabels[] = {
        { &styleLabel, "style" },    { &windowSizeLabel, "window size" }, { &navLabel, "patch prev / next" },
        { &splashLabel, "splash" },  { &tooltipsLabel, "tooltips" },      { &filesLabel, "files" },
        { &updatesLabel, "updates" }
    };
    // Sets the font at construction; resized sets it again so the labels follow the current vh.
    for (auto [label, caption] : sectionLabels)
    {
        label->setText (caption, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, text.withAlpha (0.6f));
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (vh (2.0f)));
    }

    // Each button: its caption, its tooltip, and the colour it lights in when it is a toggle.
    struct ButtonRow
    {
        juce::TextButton* button;
        const char* caption;
        const char* tip;
        // An empty optional makes a plain button styled by stylePlain; a colour makes it a toggle
        // lit in that colour.
        std::optional<juce::Colour> toggleColour;
    };
    // The order here only affects styling; positions come from resized. The version button starts
    // with an empty caption, which refreshButtonStates fills at once below.
    const ButtonRow rows[] = {
        { &bgButton, "bg", "Toggle background image", accent1 },
        { &canButton, "can", "Toggle canvas background", accent1 },
        { &darkButton, "dark", "Dark theme", accent2 },
        { &lightButton, "light", "Light theme", accent2 },
        { &pinkBlueButton, "pb", "Pink blue theme", accent2 },
        { &canAnimButton, "can anim", "Animate can", accent1 },
        { &bgAnimButton, "bg anim", "Animate background image", accent1 },
        { &blurButton, "blur", "Toggle background blur", accent1 },
        { &splashEnableButton, "enable", "Show splash screen on startup", accent1 },
        { &splashViewButton, "view", "Preview the splash screen", std::nullopt },
        { &navFolderButton, "folder", "Navigate patch folder only", accent1 },
        { &navAllButton, "all", "Navigate all patches", accent1 },
        { &patchesButton, "patches", "Open patch folder in file manager", std::nullopt },
        { &makerFolderButton, "quernworks", "Open Quernworks folder in file manager", std::nullopt },
        { &checkUpdatesButton, checkCaption, "Check for plugin updates", std::nullopt },
        { &versionButton, "", "Click to copy version info to clipboard", std::nullopt },
        { &startupCheckButton, "startup check", "Check for updates on startup", accent1 },
        { &size50Button, "0.5x", "Resize window to 50%", std::nullopt },
        { &size100Button, "1x", "Resize window to 100%", std::nullopt },
        { &size150Button, "1.5x", "Resize window to 150%", std::nullopt },
        { &size200Button, "2x", "Resize window to 200%", std::nullopt },
        { &tooltipsButton, "show", "Toggle tooltip visibility", accent1 },
        { &panicButton, "!PANIC!", "Reset all audio processing (panic)", std::nullopt },
    };
    for (const auto& row : rows)
    {
        if (row.toggleColour.has_value())
            styleToggle (*row.button, *row.toggleColour);
        else
            stylePlain (*row.button);
        row.button->setButtonText (row.caption);
        row.button->setTooltip (row.tip);
    }

    // Runs before any onClick is attached, so the toggles start from the editor's stored values
    // without any handler firing.
    refreshButtonStates();

    // Handlers. Each applies its option and saves once.
    bgButton.onClick = [this]
    {
        auto& o = owner;
        o.bgEnabled = bgButton.getToggleState();
        // Frames are loaded only when the background is switched on. Switching it off just hides
        // the animator and shows the logo in its place.
        if (o.bgEnabled)
        {
            o.loadBgThemeFrames (o.themeMode);
            o.applyThemeFrames();
        }
        o.bgAnimator.setVisible (o.bgEnabled);
        o.backgroundLogo.setVisible (! o.bgEnabled);
        // The blurred copy is rebuilt in both cases, because it depends on whether the background
        // is shown.
        o.refreshBlurredBg();
        o.repaint();
        o.saveSettings();
    };
    canButton.onClick = [this]
    {
        auto& o = owner;
        o.canEnabled = canButton.getToggleState();
        if (o.canEnabled)
        {
            o.loadCanvasFrames();
            o.applyCanvasFrames();
        }
        o.canvasAnimator.setVisible (o.canEnabled);
        o.refreshBlurredBg();
        o.repaint();
        o.saveSettings();
    };
    darkButton.onClick = [this] { themeClicked (0); };
    lightButton.onClick = [this] { themeClicked (1); };
    pinkBlueButton.onClick = [this] { themeClicked (2); };
    canAnimButton.onClick = [this]
    {
        auto& o = owner;
        o.canAnimEnabled = canAnimButton.getToggleState();
        // Frames are reloaded even while the can is hidden, so they already match the animation
        // choice when the can is switched on. They are applied and repainted only while it is
        // visible.
        o.loadCanvasFrames();
        if (o.canEnabled)
        {
            o.applyCanvasFrames();
            o.repaint();
        }
        o.refreshBlurredBg();
        o.saveSettings();
    };
    bgAnimButton.onClick = [this] { bgAnimClicked(); };
    blurButton.onClick = [this]
    {
        auto& o = owner;
        const bool on = blurButton.getToggleState();
        // A click that leaves the state unchanged returns here without saving. The blur is rebuilt
        // only when switched on; switching it off needs just a repaint.
        if (o.blurEnabled == on)
            return;
        o.blurEnabled = on;
        o.saveSettings();
        if (on)
            o.refreshBlurredBg();
        o.repaint();
    };

    // Width per button. The height is always three quarters of it: 640→480, 1280→960, 1920→1440,
    // 2560→1920. Each division is exact for these widths.
    const std::pair<juce::TextButton*, int> sizes[] = {
        { &size50Button, 640 }, { &size100Button, 1280 }, { &size150Button, 1920 }, { &size200Button, 2560 }
    };
    for (auto [button, width] : sizes)
    {
        // The init-capture copies the structured binding, which a C++17 lambda cannot capture by
        // name. Each button keeps its own width.
        button->onClick = [this, width = width]
        {
            auto& o = owner;
            // Saved here, so the layout that follows finds the size already stored.
            o.savedWidth = width;
            o.savedHeight = width * 3 / 4;
            o.saveSettings();
            // Resizing the editor runs its layout, which reads savedWidth and savedHeight as
            // already stored above.
            o.setSize (o.savedWidth, o.savedHeight);
        };
    }

    splashEnableButton.onClick = [this]
    {
        auto& o = owner;
        o.splashEnabled = splashEnableButton.getToggleState();
        o.saveSettings();
    };
    // Leaves the settings screen open underneath. toFront (true) raises the splash above it and
    // gives it keyboard focus.
    splashViewButton.onClick = [this]
    {
        auto& o = owner;
        o.addAndMakeVisible (o.splashOverlay);
        o.splashOverlay.toFront (true);
        o.splashOverlay.setVisible (true);
    };
    // Both nav toggles are set by hand. A press on the already selected one therefore leaves it
    // selected instead of turning it off. navScope true means folder only.
    navFolderButton.onClick = [this]
    {
        auto& o = owner;
        o.navScope = true;
        navFolderButton.setToggleState (true, juce::dontSendNotification);
        navAllButton.setToggleState (false, juce::dontSendNotification);
        o.saveSettings();
    };
    navAllButton.onClick = [this]
    {
        auto& o = owner;
        o.navScope = false;
        navAllButton.setToggleState (true, juce::dontSendNotification);
        navFolderButton.setToggleState (false, juce::dontSendNotification);
        o.saveSettings();
    };
    // Each press resolves the folder again through UserFolders rather than using a stored path.
    patchesButton.onClick = [this] { openFolder (UserFolders::presetFolder()); };
    makerFolderButton.onClick = [this] { openFolder (UserFolders::makerFolder()); };

    checkUpdatesButton.onClick = [this]
    {
        // The caption selects the action. "up to date" and "checking for updates" ignore the
        // press. "get update" with a stored address opens it. Anything else starts a new check:
        // "check for updates", "connection error", or "get update" with an empty address.
        const auto caption = checkUpdatesButton.getButtonText();
        if (caption == upToDateCaption || caption == checkingCaption)
            return;
        if (caption == getUpdateCaption && downloadUrl.isNotEmpty())
        {
            openAddress (downloadUrl);
            return;
        }
        startUpdateCheck();
    };
    versionButton.onClick = [this]
    {
        // Always the version itself: a second click must not copy the word "copied".
        copyText (versionText());
        // The caption stays "copied" until refreshButtonStates restores the version text when the
        // screen next opens.
        versionButton.setButtonText ("copied");
    };
    startupCheckButton.onClick = [this]
    {
        auto& o = owner;
        o.checkUpdatesOnStartup = startupCheckButton.getToggleState();
        o.saveSettings();
    };
    tooltipsButton.onClick = [this]
    {
        auto& o = owner;
        o.tooltipsEnabled = tooltipsButton.getToggleState();
        // The tooltip window is hidden, not removed, so turning tooltips back on needs no rebuild.
        o.tooltipWindow.setVisible (o.tooltipsEnabled);
        o.saveSettings();
    };
    panicButton.onClick = [this]
    {
        auto& o = owner;
        o.processorRef.panic();
        panicButton.setColour (juce::TextButton::buttonColourId, QWPalette::accent1);
        // Numbers this press so that only the newest delayed callback restores the colour.
        // Example: presses at 0 ms and 300 ms. At 500 ms the first callback sees panicPresses 2,
        // not 1, and does nothing. At 800 ms the second matches and unlights the button.
        const int press = ++panicPresses;
        juce::Component::SafePointer<SettingsOverlay> safeThis (this);
        juce::Timer::callAfterDelay (
            panicLitMs,
            [safeThis, press]
            {
                // SafePointer is null once the overlay is destroyed. The parent check skips an
                // overlay no longer attached to a parent.
                if (safeThis != nullptr && safeThis->getParentComponent() != nullptr && safeThis->panicPresses == press)
                    safeThis->panicButton.setColour (juce::TextButton::buttonColourId, QWPalette::bgLighter);
            });
    };

    // Used only for the three link buttons at the end. The address is copied into the click
    // lambda, so each button keeps its own.
    const auto link =
        [this] (juce::TextButton& b, const juce::String& caption, const juce::String& tip, const juce::String& address)
    {
        stylePlain (b);
        b.setButtonText (caption);
        b.setTooltip (tip);
        b.onClick = [this, address] { openAddress (address); };
        addAndMakeVisible (b);
    };

    // The casts give the braced list one element type, so the loop can add labels and buttons
    // alike. The link buttons are added by link instead.
    for (juce::Component* c : { (juce::Component*) &styleLabel,       (juce::Component*) &windowSizeLabel,
                                (juce::Component*) &navLabel,         (juce::Component*) &splashLabel,
                                (juce::Component*) &tooltipsLabel,    (juce::Component*) &bgButton,
                                (juce::Component*) &canButton,        (juce::Component*) &darkButton,
                                (juce::Component*) &lightButton,      (juce::Component*) &pinkBlueButton,
                                (juce::Component*) &canAnimButton,    (juce::Component*) &bgAnimButton,
                                (juce::Component*) &blurButton,       (juce::Component*) &splashEnableButton,
                                (juce::Component*) &splashViewButton, (juce::Component*) &navFolderButton,
                                (juce::Component*) &navAllButton,     (juce::Component*) &filesLabel,
                                (juce::Component*) &patchesButton,    (juce::Component*) &makerFolderButton,
                                (juce::Component*) &updatesLabel,     (juce::Component*) &checkUpdatesButton,
                                (juce::Component*) &versionButton,    (juce::Component*) &startupCheckButton,
                                (juce::Component*) &size50Button,     (juce::Component*) &size100Button,
                                (juce::Component*) &size150Button,    (juce::Component*) &size200Button,
                                (juce::Component*) &tooltipsButton,   (juce::Component*) &panicButton })
        addAndMakeVisible (c);

    link (makerLinkButton, ProductInfo::makerSiteDomain, juce::String ("Visit ") + ProductInfo::makerSiteDomain,
          ProductInfo::makerSiteAddress);
    link (communityLinkButton, "discord", "Join the Quernworks Discord", ProductInfo::communityAddress);
    link (personalLinkButton, ProductInfo::personalSiteDomain,
          juce::String ("Visit ") + ProductInfo::personalSiteDomain, ProductInfo::personalSiteAddress);
}

SettingsOverlay::~SettingsOverlay() = default;

void SettingsOverlay::refreshButtonStates()
{
    // dontSendNotification keeps the refresh from running any onClick handler, so nothing is saved
    // or reapplied.
    const auto set = [] (juce::TextButton& b, bool on) { b.setToggleState (on, juce::dontSendNotification); };
    set (bgButton, owner.bgEnabled);
    set (canButton, owner.canEnabled);
    set (darkButton, owner.themeMode == 0);
    set (lightButton, owner.themeMode == 1);
    set (pinkBlueButton, owner.themeMode == 2);
    set (canAnimButton, owner.canAnimEnabled);
    set (bgAnimButton, owner.bgAnimEnabled);
    set (blurButton, owner.blurEnabled);
    set (splashEnableButton, owner.splashEnabled);
    set (navFolderButton, owner.navScope);
    set (navAllButton, ! owner.navScope);
    panicButton.setColour (juce::TextButton::buttonColourId, QWPalette::bgLighter);
    // Resets the update button to its idle caption and enables it again. A check still in flight
    // will overwrite this caption when it answers.
    checkUpdatesButton.setButtonText (checkCaption);
    checkUpdatesButton.setEnabled (true);
    // With the URL cleared, a "get update" caption could not open a stale address even if it came
    // back.
    downloadUrl.clear();
    set (startupCheckButton, owner.checkUpdatesOnStartup);
    set (tooltipsButton, owner.tooltipsEnabled);
    versionButton.setButtonText (versionText());
}

// Theme numbers: 0 dark, 1 light, 2 pink blue, matching the checks in refreshButtonStates.
void SettingsOverlay::themeClicked (int theme)
{
    auto& o = owner;
    o.themeMode = theme;
    // Sets all three buttons by hand, so exactly one theme stays lit even when the current one is
    // clicked again.
    darkButton.setToggleState (theme == 0, juce::dontSendNotification);
    lightButton.setToggleState (theme == 1, juce::dontSendNotification);
    pinkBlueButton.setToggleState (theme == 2, juce::dontSendNotification);
    // Also while the background is off: it comes back in the chosen theme.
    o.loadBgThemeFrames (o.themeMode);
    o.applyThemeFrames();
    o.refreshBlurredBg();
    o.repaint();
    o.saveSettings();
}

void SettingsOverlay::bgAnimClicked()
{
    auto& o = owner;
    const bool on = bgAnimButton.getToggleState();

    // The background can flash quickly: the first time it is to move, the warning asks
    // first, and its own buttons decide.
    if (on && ! o.shownBgAnimWarning)
    {
        // The press is undone until the warning's own buttons decide. shownBgAnimWarning is not
        // set here, so each attempt shows the warning until something else sets it.
        bgAnimButton.setToggleState (false, juce::dontSendNotification);
        auto& warning = o.bgAnimWarningOverlay;
        // The warning covers the editor's whole area and takes focus above the settings screen.
        warning.setBounds (o.getLocalBounds());
        warning.toFront (true);
        warning.setVisible (true);
        return;
    }

    o.bgAnimEnabled = on;
    // Frames for the current theme are reloaded whether or not the background is shown; they are
    // applied only while it is visible.
    o.loadBgThemeFrames (o.themeMode);
    if (o.bgEnabled)
    {
        o.applyThemeFrames();
        o.repaint();
    }
    o.refreshBlurredBg();
    o.saveSettings();
}

void SettingsOverlay::startUpdateCheck()
{
    checkUpdatesButton.setButtonText (checkingCaption);
    // Disabling the button, plus the "checking" caption the handler ignores, blocks a second check
    // while one is running.
    checkUpdatesButton.setEnabled (false);
    juce::Component::SafePointer<SettingsOverlay> safeThis (this);
    // The answer may arrive after the overlay is gone. The SafePointer drops it in that case
    // instead of touching a destroyed object.
    owner.performUpdateCheck (
        [safeThis] (bool connected, bool updateAvailable, juce::String url)
        {
            if (safeThis != nullptr)
                safeThis->showUpdateResult (connected, updateAvailable, url);
        });
}

void SettingsOverlay::showUpdateResult (bool connected, bool updateAvailable, const juce::String& url)
{
    // A failed connection wins over updateAvailable. The button is enabled again in every case, so
    // any result can be clicked.
    if (! connected)
        checkUpdatesButton.setButtonText (connectionErrorCaption);
    else if (! updateAvailable)
        checkUpdatesButton.setButtonText (upToDateCaption);
    else
    {
        downloadUrl = url;
        checkUpdatesButton.setButtonText (getUpdateCaption);
    }
    checkUpdatesButton.setEnabled (true);
}

void SettingsOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Only the veil itself gets here: buttons and section labels take their own presses.
    owner.settingsOpen = false;
    owner.settingsButton.setAlpha (1.0f);
    owner.repaint();
    // Shields the press spot before hiding. Otherwise the rest of a double-click would reach the
    // control uncovered beneath.
    owner.shieldRestOfClick (*this, e.getPosition());
    setVisible (false);
}

void SettingsOverlay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    // The editor paints the backdrop, darkened to 85% black, so the controls under the screen stay
    // faintly visible.
    owner.paintOverlayBackdrop (g, area, juce::Colours::black.withAlpha (0.85f));

    g.setColour (QWPalette::text);
    g.setFont (juce::Font (vh (4.5f), juce::Font::bold));
    // The title occupies vh 5 to 10. The first section label starts below it at vh 13.
    g.drawText ("SETTINGS", juce::Rectangle<float> (0.0f, vh (5.0f), area.getWidth(), vh (5.0f)),
                juce::Justification::centred, true);
}

void SettingsOverlay::resized()
{
    // Integer halving before the float conversion: a width of 1281 gives a centre of 640.
    const float cx = (float) (getWidth() / 2);
    // step is one row height plus a 1 vh margin, 5 vh in all, used after the last row of a
    // section. Rows inside a section advance by rowH plus gap instead.
    const float rowH = vh (4.0f), gap = vh (0.6f), step = vh (4.0f) + vh (1.0f), bw = vw (12.0f), lh = vh (2.5f);

    juce::Label* labels[] = { &styleLabel,    &windowSizeLabel, &navLabel,    &splashLabel,
                              &tooltipsLabel, &filesLabel,      &updatesLabel };
    for (auto* l : labels)
        l->setFont (juce::Font (vh (2.0f)));

    const float linkH = vh (3.0f);
    place (makerLinkButton, vw (2.0f), vh (2.0f), vw (16.0f), linkH);
    place (communityLinkButton, vw (2.0f), vh (2.0f) + linkH + gap, vw (16.0f), linkH);
    place (personalLinkButton, vw (2.0f), vh (2.0f) + 2.0f * (linkH + gap), vw (16.0f), linkH);
    place (panicButton, (float) getWidth() - vw (2.0f) - vw (12.0f), vh (2.0f), vw (12.0f), rowH);

    const auto label = [&] (juce::Label& l, float y) { place (l, cx - vw (30.0f) / 2.0f, y, vw (30.0f), lh); };
    const auto row = [&] (std::initializer_list<juce::Component*> buttons, float y)
    {
        const float n = (float) buttons.size();
        // Centres the row on cx. For three buttons the total is 3·bw + 2·gap, and x starts half of
        // that left of the centre.
        float x = cx - (n * bw + (n - 1.0f) * gap) / 2.0f;
        for (auto* b : buttons)
        {
            place (*b, x, y, bw, rowH);
            x += bw + gap;
        }
    };
    const auto wide = [&] (juce::Component& b, float y) { place (b, cx - vw (22.0f) / 2.0f, y, vw (22.0f), rowH); };

    float y = vh (13.0f);
    label (styleLabel, y);
    y += lh + gap;
    row ({ &bgButton, &canButton }, y);
    y += step;
    row ({ &bgAnimButton, &canAnimButton, &blurButton }, y);
    y += step;
    row ({ &darkButton, &lightButton, &pinkBlueButton }, y);
    y += step;
    label (windowSizeLabel, y);
    y += lh + gap;
    {
        // The four size buttons use their own narrower width and gap: 4·8 + 3·0.8 = 34.4 vw in
        // all, centred on cx.
        const float sw = vw (8.0f), sg = vw (0.8f);
        float x = cx - (4.0f * sw + 3.0f * sg) / 2.0f;
        for (auto* b : { &size50Button, &size100Button, &size150Button, &size200Button })
        {
            place (*b, x, y, sw, rowH);
            x += sw + sg;
        }
    }
    y += step;
    label (splashLabel, y);
    y += lh + gap;
    row ({ &splashEnableButton, &splashViewButton }, y);
    y += step;
    label (navLabel, y);
    y += lh + gap;
    row ({ &navFolderButton, &navAllButton }, y);
    y += step;
    label (filesLabel, y);
    y += lh + gap;
    wide (patchesButton, y);
    // Rows inside the files section are rowH plus gap apart. Only the last row of the section
    // advances by step.
    y += rowH + gap;
    wide (makerFolderButton, y);
    y += step;
    label (updatesLabel, y);
    y += lh + gap;
    wide (checkUpdatesButton, y);
    y += rowH + gap;
    wide (versionButton, y);
    y += rowH + gap;
    wide (startupCheckButton, y);
    y += step;
    label (tooltipsLabel, y);
    y += lh + gap;
    // The single tooltip toggle is centred on its own at the standard button width; nothing is
    // placed below it.
    place (tooltipsButton, cx - bw / 2.0f, y, bw, rowH);
}
}   // namespace cgeditor
