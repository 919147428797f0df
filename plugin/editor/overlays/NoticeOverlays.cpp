// The three message screens over the editor: the maker's greeting, the update notice and
// the flashing-images warning. Each lays its buttons out in one centred column and acts
// on the editor's settings through its owner.
#include "PluginEditor.h"

#include "kit/QWUI.h"
#include "services/Launcher.h"
#include "services/ProductInfo.h"

#include "BinaryData.h"

namespace cgeditor
{
namespace
{
using QWUI::vh;
using QWUI::vw;

// Stacks the buttons in list order, each 20 vw wide and centred. With top 68, height 4 and gap 1
// (in vh), the splash's four buttons start at 68, 73, 78 and 83 vh.
void layOutColumn (juce::Component& overlay, std::initializer_list<juce::Component*> buttons, float height, float gap,
                   float top)
{
    const float bw = vw (20.0f);
    const float x = (float) overlay.getWidth() / 2.0f - bw / 2.0f;
    int k = 0;
    for (auto* b : buttons)
        b->setBounds ((int) x, (int) (top + (float) k++ * (height + gap)), (int) bw, (int) height);
}

// Plain buttons get flat, muted colours for the opt-out choices; the others get the default style
// with accent1. Every button is added as a visible child of its overlay.
void setUpButton (juce::Component& overlay, juce::TextButton& b, const juce::String& caption, const juce::String& tip,
                  bool plain, std::function<void()> onClick)
{
    using namespace QWPalette;
    b.setButtonText (caption);
    b.setTooltip (tip);
    if (plain)
    {
        b.setColour (juce::TextButton::buttonColourId, bgLight);
        b.setColour (juce::TextButton::textColourOffId, textMuted);
    }
    else
        QWButton::styleDefault (b, bgLight, text, accent1);
    b.onClick = std::move (onClick);
    overlay.addAndMakeVisible (b);
}

// Dialog text uses the dialog typeface at the given height.
juce::Font dialogFont (float height) { return juce::Font (getDialogTypeface()).withHeight (height); }

// ImageCache returns its cached image when the same data was loaded before, so repeat
// constructions do not decode again.
juce::Image embedded (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}   // namespace

//==============================================================================
SplashOverlay::SplashOverlay (CGAPE& editor)
    : OverlayBase (editor), logoImage (embedded (BinaryData::logo_png, BinaryData::logo_pngSize)),
      wideLogoImage (embedded (BinaryData::logo_alpha_clipped_png, BinaryData::logo_alpha_clipped_pngSize))
{
    // The domain serves as both the button caption and part of its tooltip.
    const juce::String domain (ProductInfo::makerSiteDomain);
    setUpButton (*this, closeButton, "CLOSE", "Close splash screen", false,
                 [this]
                 {
                     owner.shieldRestOfClick (closeButton);
                     close();
                 });
    // Opening a web address leaves the splash up.
    setUpButton (*this, websiteButton, domain, "Visit " + domain, false,
                 [] { Launcher::openWebAddress (ProductInfo::makerSiteAddress); });
    setUpButton (*this, communityButton, "Join Discord", "Join the Discord server", false,
                 [] { Launcher::openWebAddress (ProductInfo::communityAddress); });
    // The setting is saved before closing, so the next finishOpening sees splashEnabled off and
    // skips the splash.
    setUpButton (*this, dontShowButton, "don't show again", "Disable splash screen on startup", true,
                 [this]
                 {
                     // Clears the editor's flag first, so saveSettings stores the new value.
                     owner.splashEnabled = false;
                     owner.saveSettings();
                     owner.shieldRestOfClick (dontShowButton);
                     close();
                 });
}

juce::String SplashOverlay::greeting()
{
    // Joined with newlines: each empty string becomes a blank line, including the one at the top
    // and the two at the end.
    const juce::String lines[] = {
        "",
        "Hey, Quern here. ",
        "Thanks for using Cindergate!",
        "",
        "This software was built with love by a single developer (me).",
        "",
        "If you run into any issues, need help, or want to share what you made,",
        "join the Discord and let me know.",
        "The link is available below. ",
        "",
        "If you prefer email, feel free to contact me at:",
        "",
        ProductInfo::contactEmail,
        "",
        "Have fun!",
        "",
        "",
    };
    juce::StringArray all;
    for (auto& line : lines)
        all.add (line);
    return all.joinIntoString ("\n");
}

void SplashOverlay::close()
{
    // The owner is repainted as well, so the area the splash covered is redrawn.
    setVisible (false);
    owner.repaint();
}

// A press on the splash's own surface dismisses it; presses on the buttons go to the buttons as
// child components.
void SplashOverlay::mouseDown (const juce::MouseEvent& e)
{
    owner.shieldRestOfClick (*this, e.getPosition());
    close();
}

void SplashOverlay::resized()
{
    layOutColumn (*this, { &closeButton, &websiteButton, &communityButton, &dontShowButton }, vh (4.0f), vh (1.0f),
                  vh (68.0f));
}

void SplashOverlay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    const float W = (float) area.getWidth(), H = (float) area.getHeight();
    const float cx = (float) area.getX() + W / 2.0f;
    // The editor's shared backdrop is painted under a translucent tint of the background colour.
    owner.paintOverlayBackdrop (g, area.toFloat(), QWPalette::bg.withAlpha (0.92f));

    if (logoImage.isValid())
    {
        const float lh = vh (14.0f);
        const float lw = lh / (float) logoImage.getHeight() * (float) logoImage.getWidth();
        g.setOpacity (0.9f);
        // The round logo is 14 vh tall at 12 vh from the top, centred, with its width taken from
        // its aspect ratio.
        g.drawImageWithin (logoImage, (int) (cx - lw / 2.0f), (int) vh (12.0f), (int) lw, (int) lh,
                           juce::RectanglePlacement::centred);
        g.setOpacity (1.0f);
    }

    if (wideLogoImage.isValid())
    {
        const float wh = vh (6.0f);
        const float ww = wh / (float) wideLogoImage.getHeight() * (float) wideLogoImage.getWidth();
        g.setOpacity (0.85f);
        // The wide logo is anchored to the bottom, with a 3 vh margin.
        g.drawImageWithin (wideLogoImage, (int) (cx - ww / 2.0f), (int) (H - wh - vh (3.0f)), (int) ww, (int) wh,
                           juce::RectanglePlacement::centred);
        g.setOpacity (1.0f);
    }

    g.setColour (QWPalette::text);
    g.setFont (dialogFont (vh (2.4f)));
    // Lines are centred in a box inset 10 vw on each side, starting at 28 vh with no extra
    // leading.
    g.drawMultiLineText (greeting(), (int) ((float) area.getX() + vw (10.0f)), (int) vh (28.0f), (int) (W - vw (20.0f)),
                         juce::Justification::centred, 0.0f);
}

//==============================================================================
UpdateOverlay::UpdateOverlay (CGAPE& editor)
    : OverlayBase (editor), logoImage (embedded (BinaryData::logo_png, BinaryData::logo_pngSize))
{
    setUpButton (*this, closeButton, "CLOSE", "Close update dialog", false,
                 [this]
                 {
                     owner.shieldRestOfClick (closeButton);
                     close();
                 });
    setUpButton (*this, getUpdateButton, "get update", "Download the latest version", false,
                 [this]
                 {
                     // The launcher opens only a well-formed https address; anything else opens nothing.
                     if (downloadUrl.isNotEmpty())
                         Launcher::openWebAddress (downloadUrl);
                     owner.shieldRestOfClick (getUpdateButton);
                     close();
                 });
    // Turning off startup checks means finishOpening no longer calls performUpdateCheck.
    setUpButton (*this, dontCheckButton, "don't check", "Disable startup update checks", true,
                 [this]
                 {
                     // The flag changes before the save, so it is written out.
                     owner.checkUpdatesOnStartup = false;
                     owner.saveSettings();
                     owner.shieldRestOfClick (dontCheckButton);
                     close();
                 });
}

void UpdateOverlay::close()
{
    setVisible (false);
    owner.repaint();
}

// Any press on the notice outside its buttons dismisses it.
void UpdateOverlay::mouseDown (const juce::MouseEvent& e)
{
    owner.shieldRestOfClick (*this, e.getPosition());
    close();
}

void UpdateOverlay::resized()
{
    // Three buttons start at 68, 73 and 78 vh, below the logo, which ends at 64 vh.
    layOutColumn (*this, { &closeButton, &getUpdateButton, &dontCheckButton }, vh (4.0f), vh (1.0f), vh (68.0f));
}

void UpdateOverlay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    const float W = (float) area.getWidth();
    const float cx = (float) area.getX() + W / 2.0f;
    owner.paintOverlayBackdrop (g, area.toFloat(), QWPalette::bg.withAlpha (0.92f));

    g.setColour (QWPalette::accent1);
    g.setFont (dialogFont (vh (5.0f)));
    // The title box is 45 vw wide, centred, and 6 vh tall at 20 vh.
    g.drawText ("UPDATE AVAILABLE", (int) (cx - vw (45.0f) / 2.0f), (int) vh (20.0f), (int) vw (45.0f), (int) vh (6.0f),
                juce::Justification::centred, true);

    g.setColour (QWPalette::text);
    g.setFont (dialogFont (vh (2.4f)));
    g.drawMultiLineText ("A new version of Cindergate is available for download.",
                         (int) ((float) area.getX() + vw (12.0f)), (int) vh (32.0f), (int) (W - vw (24.0f)),
                         juce::Justification::centred, 0.0f);

    if (logoImage.isValid())
    {
        const float h = vh (20.0f);
        // Width follows from the 20 vh height and the image's aspect ratio.
        const float w = (float) logoImage.getWidth() * h / (float) logoImage.getHeight();
        g.drawImage (logoImage, (int) (cx - w / 2.0f), (int) vh (44.0f), (int) w, (int) h, 0, 0, logoImage.getWidth(),
                     logoImage.getHeight());
    }
}

//==============================================================================
BgAnimWarningOverlay::BgAnimWarningOverlay (CGAPE& editor) : OverlayBase (editor)
{
    setUpButton (*this, enableButton, "enable", "Enable background animation (may cause flashing)", false,
                 [this]
                 {
                     // Both flags are set, so saveSettings stores the animation as on and the
                     // warning as answered.
                     owner.bgAnimEnabled = true;
                     owner.shownBgAnimWarning = true;
                     // Frames load for the current theme before they are applied. They are applied
                     // only when the backdrop itself is enabled.
                     owner.loadBgThemeFrames (owner.themeMode);
                     if (owner.bgEnabled)
                         owner.applyThemeFrames();
                     // Called after the frames are in place; then the settings toggles are
                     // refreshed and the settings saved.
                     owner.refreshBlurredBg();
                     owner.settingsOverlay.refreshButtonStates();
                     owner.saveSettings();
                     owner.shieldRestOfClick (enableButton);
                     close();
                 });
    // The opener has already set the animation toggle back to off.
    setUpButton (*this, nevermindButton, "nevermind", "Keep background animation disabled", false,
                 [this]
                 {
                     owner.shieldRestOfClick (nevermindButton);
                     close();
                 });
}

void BgAnimWarningOverlay::close()
{
    setVisible (false);
    owner.repaint();
}

void BgAnimWarningOverlay::resized()
{
    // Two buttons, 4.5 vh tall with a 1.5 vh gap, at 55 and 61 vh, below the warning text, which
    // starts at 38 vh.
    layOutColumn (*this, { &enableButton, &nevermindButton }, vh (4.5f), vh (1.5f), vh (55.0f));
}

void BgAnimWarningOverlay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    owner.paintOverlayBackdrop (g, area.toFloat(), QWPalette::bg.withAlpha (0.92f));

    g.setColour (QWPalette::text);
    g.setFont (juce::Font (vh (2.8f)));
    g.drawMultiLineText ("Caution: Enabling the background animation can lead to rapidly flashing images.",
                         (int) ((float) area.getX() + vw (10.0f)), (int) vh (38.0f),
                         (int) ((float) area.getWidth() - vw (20.0f)), juce::Justification::centred, 0.0f);
}
}   // namespace cgeditor
