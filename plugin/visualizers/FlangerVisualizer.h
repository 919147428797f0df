#pragma once

#include "LfoOverlay.h"

// The flanger as a sine wave travelling across the view with four fainter copies
// trailing behind it: the number of periods follows the sweep rate, the height and the
// spread of the copies the depth. The LFO overlay lies on top. Its own 40 Hz timer moves
// the wave between the editor's updates while it is visible, unless the editor moves it
// from its own tick.
class FlangerVisualizer : public LfoOverlayComponent, private juce::Timer
{
public:
    FlangerVisualizer();
    ~FlangerVisualizer() override;

    float depth = 0.0f;   // 0..1 as modulated
    float phase = 0.0f;   // the LFO's phase, 0..1; the drawing does not use it
    float sweepRate = 0.5f;   // Hz, 0.01..20
    float rotorPhase = 0.0f;   // 0..1, the wave's travel, advanced by the timer
    float driftPhase = 0.0f;   // 0..1, opens and closes the spread of the copies
    juce::Colour mainColour { juce::Colours::white };

    void setDepth (float value);
    void setPhase (float value);
    // The timer repaints; no repaint here.
    void setSweepRate (float hz);

    void paint (juce::Graphics& g) override;
    // The animation runs only while the view is visible.
    void visibilityChanged() override;
    // The wave moved on by a span of time, and a repaint: what the view's own timer does
    // 40 times a second unless its owner animates it.
    void animate (float seconds);

private:
    friend struct VisualizerTestAccess;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerVisualizer)
};
