#pragma once

#include "LfoOverlay.h"
#include "PlotDrawing.h"

#include <optional>

// The comb filter's view: the magnitude response of a feedback comb over 20 Hz..20 kHz
// for the frequency and feedback knobs, the same response as the comb LFO bends it now,
// the span the LFO sweeps, and the LFO overlay. While visible it looks 40 times a second
// for members written without a repaint and repaints only when one of them changed.
class CombFilterVisualizer : public LfoOverlayComponent, private juce::Timer
{
public:
    CombFilterVisualizer();
    ~CombFilterVisualizer() override;

    float feedback = 0.0f;   // knob value 0..1
    float frequency = 0.0f;   // knob value 0..1; 0 is the longest delay
    float lfoPhase = 0.0f;
    juce::Colour mainColour { juce::Colours::white };

    // The comb delay for a frequency knob value: 30 ms at 0 down to 0.1 ms at 1.
    static float freqToDelayMs (float x);

    // Magnitude at f Hz of a feedback comb with loop gain g and delay d seconds: flat 1
    // without gain, 10 where the denominator vanishes.
    static float computeCombResponse (float f, float g, float d);

    // The 256 heights, 0 (top) .. 0.85, of the response for a feedback knob value and a
    // delay in seconds, on the log axis from 20 Hz to 20 kHz.
    static std::array<float, 256> responseHeights (float feedbackValue, float delaySeconds);

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    // The look for members written without a repaint that the view's own timer takes 40
    // times a second unless its owner calls this from a tick of its own. Nothing in the
    // picture moves with time, so the span is not used.
    void animate (float seconds);

private:
    friend struct VisualizerTestAccess;

    void timerCallback() override;

    // Everything the picture depends on, as the last paint drew it.
    struct Drawn
    {
        float feedback, frequency, lfoPhase, lfoDepth, lfoRate, lfoRateHz, lfoPhaseOffset, editPulse;
        int lfoMode, lfoShape;
        bool lfoFree, phaseEditMode, shapeEditMode, hovered;
        juce::uint32 mainColour, borderColour, gridColour;
        juce::String lfoLabel;
        juce::Rectangle<int> bounds;

        bool operator== (const Drawn&) const = default;
    };
    Drawn drawnNow() const;
    std::optional<Drawn> lastDrawn;

    // The outlines of the last curves drawn (the feedback's span, the response as set and
    // as the LFO moves it): all but the last stand still while only the LFO moves.
    std::array<PlotDrawing::KeptStroke, 4> strokes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CombFilterVisualizer)
};
