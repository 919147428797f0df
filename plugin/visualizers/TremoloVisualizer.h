#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/QWStillLayer.h"

#include <array>
#include <functional>

// The tremolo's view: a scrolling history of the tremolo gain and the vibrato curve,
// computed from the LFO phase the editor pushes on every tick, with an overlay that
// edits the tremolo's rate (0..10), depth and phase offset. No timer: it moves only when
// a phase is pushed.
class TremoloVisualizer : public juce::Component
{
public:
    static constexpr int historySize = 384;

    TremoloVisualizer();
    ~TremoloVisualizer() override;

    std::function<void (float)> onRateChange;
    std::function<void (float)> onDepthChange;
    std::function<void (float)> onPhaseChange;

    float lfoDepth = 0.0f;   // tremolo depth, also what the overlay edits
    float vibratoDepth = 0.0f;
    float shape = 0.0f;   // 0 falling ramp, 0.5 cosine, 1 rising ramp
    float lfoRateHz = 6.0f;
    float lfoRate = 5.0f;   // 0..10, a division step unless free
    juce::Colour tremoloColour { juce::Colours::white };
    juce::Colour vibratoColour { juce::Colours::yellow };
    juce::Colour borderColour { juce::Colours::white };
    juce::Colour gridColour { juce::Colour (22, 22, 22).brighter (0.3f) };
    bool hovered = false;
    bool lfoFree = false;
    bool phaseEditMode = false;
    float lfoPhaseOffset = 0.0f;
    std::array<float, historySize> gainHistory;
    std::array<float, historySize> vibratoHistory;
    int historyWriteIndex = 0;   // next write of both rings; the oldest sample sits here
    float lastPhase = 0.0f;
    double lastPushTime = 0.0;   // seconds; 0 until the first push

    // Each stores its argument clamped to 0..1; the next pushed phase shows it.
    void setDepth (float depth);
    void setVibratoDepth (float depth);
    void setShape (float newShape);

    // Appends the samples of the LFO's travel since the previous push (at least four,
    // sixteen per cycle) and repaints. The first push only arms the clock.
    void pushPhase (float phase);

    // The tremolo's gain curve 0..1 at a phase in [0, 1) with an edge width w: the
    // falling ramp at shape 0, the cosine at 0.5, the rising ramp at 1, blended between.
    static float curveValue (float phase, float w, float shapeMorph);

    // The label under the plot: the division of the rate step, or the rate in Hz when free.
    juce::String rateLabel() const;

    void updateFromMouse (juce::Point<int> position, bool depthOnly);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void alphaChanged() override { stillLayer.viewAlphaChanged(); }

private:
    QWStillLayer stillLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloVisualizer)
};
