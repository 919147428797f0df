#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The button looks of the kit and the helpers that give a text button a look and its
// colours in one call. Every outline is bgLight, 3 px, whatever the window size; none of
// the looks shows hover or press feedback. The looks that fill take the colour the text
// button passes in (its "on" colour while toggled on, else its button colour).
namespace QWButton
{
// A rectangle with a thick border.
class BorderedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// An oval (a pill on a wide button).
class RoundedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// A small rounded badge 60 % of the shorter side wide, with its text nudged up and left.
class CompactRoundedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};

// The LFO edit buttons: an oval that pulses in the accent colour while on, with the text,
// or the icon when there is no text.
class PhaseButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Image icon;
    float pulsePhase = 0.0f;   // radians, advanced by the owner

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};

// The freeze button: its image only, turned by rotation, and pulsing while on.
//
// The icon turns sixty times a second, and turning a large image into a small button is
// costly; so it is drawn at the nearest of turnSteps angles, each made once for the
// button's size and image and then only copied.
class FreezeButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int turnSteps = 360;

    juce::Image offImage, onImage;
    float rotation = 0.0f;   // radians
    float pulsePhase = 0.0f;   // radians

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    // One image turned to each step, at one size; the steps are made as they are needed.
    struct TurnedImage
    {
        juce::ImagePixelData* source = nullptr;
        juce::Rectangle<int> size;
        std::vector<juce::Image> steps;
    };
    TurnedImage turnedOff, turnedOn;

    const juce::Image& turned (TurnedImage& cache, const juce::Image& image, juce::Rectangle<int> bounds);
};

// A bordered push button; clicks never toggle it. All buttons styled this way share one look.
void styleDefault (juce::TextButton& button, juce::Colour background, juce::Colour textOff, juce::Colour textOn);

// A bordered toggle (a look of its own, shared by every button styled this way).
void styleToggle (juce::TextButton& button, juce::Colour background, juce::Colour on, juce::Colour text);

// A rounded toggle (the bypass pills), sharing one rounded look.
void styleBypassToggle (juce::TextButton& button, juce::Colour background, juce::Colour on, juce::Colour text);

// The caller's phase look, no toggling on click, no text (the look then shows its icon).
void stylePhase (juce::TextButton& button, PhaseButtonLookAndFeel& look);
}   // namespace QWButton
