#pragma once

#include "OverlayBase.h"

class CGAPE;

// The editor's own widgets and overlays.
namespace cgeditor
{
// The maker's greeting. A press anywhere but on the two link buttons closes it.
class SplashOverlay : public OverlayBase
{
public:
    explicit SplashOverlay (CGAPE& editor);
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void close();

    // The seventeen lines of the greeting, joined by line feeds.
    static juce::String greeting();

    juce::Image logoImage, wideLogoImage;
    juce::TextButton closeButton, websiteButton, communityButton, dontShowButton;
};

// The notice that a newer version exists. A press beside its buttons closes it.
class UpdateOverlay : public OverlayBase
{
public:
    explicit UpdateOverlay (CGAPE& editor);
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void close();

    juce::String downloadUrl;
    juce::Image logoImage;
    juce::TextButton closeButton, getUpdateButton, dontCheckButton;
};

// Asked before the background animation is switched on for the first time. Only its
// two buttons end it.
class BgAnimWarningOverlay : public OverlayBase
{
public:
    explicit BgAnimWarningOverlay (CGAPE& editor);
    void paint (juce::Graphics& g) override;
    void resized() override;
    void close();

    juce::TextButton enableButton { "enable" }, nevermindButton { "nevermind" };
};
}   // namespace cgeditor
