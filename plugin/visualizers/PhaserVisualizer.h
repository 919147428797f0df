#pragma once

#include "LfoOverlay.h"

// The phaser as a turning ring: six arcs and six spokes with dots that turn with the
// rotor and with the LFO and open up with the depth, twelve fixed ticks, and a rotor hand
// whose speed follows the sweep rate. The LFO overlay lies on top. Its own 40 Hz timer
// animates it between the editor's updates while it is visible, unless the editor
// animates it from its own tick.
class PhaserVisualizer : public LfoOverlayComponent, private juce::Timer
{
public:
    PhaserVisualizer();
    ~PhaserVisualizer() override;

    float depth = 0.0f;   // 0..1 as modulated
    float phase = 0.0f;   // the LFO's phase, 0..1
    float sweepRate = 0.5f;   // Hz, 0.01..20
    float rotorPhase = 0.0f;   // 0..1, advanced by the timer
    float unwrappedPhase = 0.0f;   // the LFO's steps summed across its wrap, in turns, modulo ringTurnInLfoTurns
    float lastPhase = 0.0f;   // phase at the previous tick
    juce::Colour mainColour { juce::Colours::white };

    // The LFO turns in which the ring makes one whole turn.
    static constexpr float ringTurnInLfoTurns = 2.5f;

    void setDepth (float value);
    void setPhase (float value);
    // The timer repaints; no repaint here.
    void setSweepRate (float hz);

    void paint (juce::Graphics& g) override;
    // The animation runs only while the view is visible.
    void visibilityChanged() override;
    // The rotor and the ring moved on by a span of time, and a repaint: what the view's
    // own timer does 40 times a second unless its owner animates it.
    void animate (float seconds);

private:
    friend struct VisualizerTestAccess;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserVisualizer)
};
