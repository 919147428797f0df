#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/QWStillLayer.h"

#include <cstdint>

class CGAPE;

// The editor's own widgets and overlays.
namespace cgeditor
{
// A bar slider drawn through its look (the LED bar), framed in bgLight.
class BorderedSlider : public juce::Slider
{
public:
    void paint (juce::Graphics& g) override;

protected:
    void paintFramed (juce::Graphics& g, float frameThickness);
    void paintCaption (juce::Graphics& g, const juce::String& caption);
    // The column of a marker at a position 0..1 along the bar.
    juce::Rectangle<float> markerArea (float position) const;
    // Repaints what a marker moving between two columns changes.
    void repaintMarkerMove (juce::Rectangle<float> before, juce::Rectangle<float> after);
};

// The gate threshold bar with a marker at the input level on a -40..0 dB scale that
// lights up once the level reaches the threshold.
class GateSlider : public BorderedSlider
{
public:
    float inputLevelDb = -60.0f;
    float gateThreshold = 0.0f;   // the slider's own value, 0..1
    bool showMarker = true;

    void paint (juce::Graphics& g) override;
    // Takes a new input level and threshold and repaints the bar only as far as the
    // columns the marker leaves and enters, and not at all when it stays as it was drawn.
    void setLevel (float levelDb, float threshold);

private:
    float markerPosition() const;
};

// A bar with a marker swinging from end to end once per cycle of markerPhase.
class SpeedSlider : public BorderedSlider
{
public:
    SpeedSlider();

    float markerSpeed = 0.5f;   // written by the editor; the drawing does not use it
    float markerPhase = 0.0f;   // 0..1
    bool showMarker = true;

    void paint (juce::Graphics& g) override;
    void alphaChanged() override { still.viewAlphaChanged(); }
    // Moves the marker, repainting the bar only as far as the columns it leaves and enters.
    void setMarkerPhase (float phase);

private:
    // The bar with what lies beneath it, kept as one picture: the marker moves on every
    // frame while the bar under it stands still.
    QWStillLayer still;
    std::uint64_t stillKey() const;
};

class DelayWidthSlider : public BorderedSlider
{
public:
    void paint (juce::Graphics& g) override;
};

class SlewSlider : public BorderedSlider
{
public:
    void paint (juce::Graphics& g) override;
};

// Two columns of twelve dots over -40..0 dB for the linear output peaks.
class VUMeter : public juce::Component
{
public:
    float levelL = 0.0f;
    float levelR = 0.0f;

    void paint (juce::Graphics& g) override;
    // Takes new peaks and repaints only the dots that light up or go dark: a peak that
    // moves within one dot's 40/12 dB changes nothing on the screen.
    void setLevels (float left, float right);

private:
    struct Geometry
    {
        float d, gap, t;
        float columns[2];
        juce::Rectangle<float> dot (int column, int index) const;
    };
    Geometry geometry() const;
};

// Filled, framed, bold caption; no hover or press feedback.
class BorderedTextButton : public juce::TextButton
{
public:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Filled and framed like the text button, with iconImage over its middle half.
class BorderedImageButton : public juce::ImageButton
{
public:
    juce::Image iconImage;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Watches the delay taps and mix knobs: remembers whether the last press was a right
// click, and a right press on a mix knob copies it onto its twin while the mixes are linked.
class DelayRightClickHandler : public juce::MouseListener
{
public:
    explicit DelayRightClickHandler (CGAPE& editor) : owner (editor) {}

    void mouseDown (const juce::MouseEvent& e) override;

    CGAPE& owner;
};

// Watches the dice button: its click mutates instead of loading a random preset only
// when the press that began it was a right press.
class RandomizeRightClickHandler : public juce::MouseListener
{
public:
    explicit RandomizeRightClickHandler (CGAPE& editor) : owner (editor) {}
    void mouseDown (const juce::MouseEvent& e) override;
    CGAPE& owner;
};

// The tooltip window; while the tooltips setting is off it finds no tip at all (hiding
// JUCE's window is not enough: it shows itself again for the next tip).
class SwitchableTooltipWindow : public juce::TooltipWindow
{
public:
    SwitchableTooltipWindow (juce::Component* parent, const bool& enabledFlag)
        : juce::TooltipWindow (parent, 500), enabled (enabledFlag)
    {}

    juce::String getTipFor (juce::Component& c) override
    {
        return enabled ? juce::TooltipWindow::getTipFor (c) : juce::String();
    }

private:
    const bool& enabled;
};

// Lets a tooltip window poll only while the pointer is over the editor. JUCE's window asks
// where the pointer is eight times a second, and the global mouse listener it registers
// makes the desktop ask ten times more, wherever the pointer is: each time the program
// wakes and waits for the X server's answer. Away from the editor there is no tip to find,
// so once the pointer has left it and the window has hidden whatever it showed, both stop;
// the pointer coming back over any part of the editor starts them again. The window itself
// and what it remembers between polls stay as they are.
class TooltipPolling : private juce::MouseListener, private juce::Timer
{
public:
    TooltipPolling (juce::Component& editor, juce::TooltipWindow& window);
    ~TooltipPolling() override;

    bool isPolling() const noexcept { return polling; }

    // The window's polling timer: JUCE keeps it a private base of the window, and offers no
    // other way to stop it.
    static juce::Timer& pollsOf (juce::TooltipWindow& window);

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void timerCallback() override;
    bool pointerOverEditor (const juce::MouseInputSource& source) const;
    void resume();

    juce::Component& editor;
    juce::TooltipWindow& window;
    const int pollMs;
    bool polling;

    JUCE_DECLARE_NON_COPYABLE (TooltipPolling)
};

// The limits only bound what the user can drag; the 4:3 shape is kept by resized().
class AspectConstrainer : public juce::ComponentBoundsConstrainer
{};
}   // namespace cgeditor
