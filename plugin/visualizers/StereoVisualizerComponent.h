#pragma once

#include "LfoOverlay.h"

// The noise-and-width view: one circle per channel, moving apart as the width grows,
// each with sixteen jittering spokes as long as the noise is loud, faint previews of the
// unmodulated width and noise while the noise LFO moves them, and the LFO overlay.
// Repaints when a setter is called; the spokes move with the clock at every repaint.
class StereoVisualizerComponent : public LfoOverlayComponent
{
public:
    static constexpr int spokeCount = 16;

    StereoVisualizerComponent();
    ~StereoVisualizerComponent() override;

    float stereoWidth = 0.0f;
    float noiseLevel = 0.0f;
    juce::Colour leftColour { juce::Colours::white };
    juce::Colour rightColour { juce::Colours::aqua };
    juce::Colour markerColour { juce::Colours::white };
    float baseStereoWidth = 0.0f;   // knob values before the LFO moves them
    float baseNoiseLevel = 0.0f;

    // Width and noise, each clamped to 0..1.
    void setValues (float width, float noise);
    void setChannelColors (juce::Colour left, juce::Colour right);

    // The sixteen spoke lengths, in circle radii per unit of noise, at a time in seconds:
    // a fixed offset per spoke between 0.5 and 1.5 plus a wobble of a few sines, never
    // negative.
    static std::array<float, spokeCount> spokeFactors (float seconds);

    // Seconds for the spokes at a clock reading in milliseconds. The clock is reduced to a
    // fixed period first, so the wobble stays smooth however long the program runs.
    static float spokeTime (double milliseconds);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoVisualizerComponent)
};
