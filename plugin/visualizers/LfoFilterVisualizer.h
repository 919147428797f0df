#pragma once

#include "LfoOverlay.h"
#include "PlotDrawing.h"

#include <vector>

// The general view of five blocks: curves the editor hands it (transfer curves,
// modulation traces) with the LFO's envelope around them, optionally a low-pass or
// high-pass filter shape over 20 Hz..20 kHz as it is and as the LFO bends it now, two
// cross-fading icons, and the LFO overlay. Repaints only when asked.
class LfoFilterVisualizer : public LfoOverlayComponent
{
public:
    LfoFilterVisualizer();
    ~LfoFilterVisualizer() override;

    float cutoff = 20000.0f;   // Hz
    float resonance = 0.7f;   // 0.1..2
    float lfoPhase = 0.0f;
    juce::Colour mainColour { juce::Colours::white };
    std::vector<std::vector<float>> curves;   // values 0..1 from bottom to top
    std::vector<juce::Colour> curveColours;   // a curve without an entry is white
    std::vector<float> envelopeLow;
    std::vector<float> envelopeHigh;
    bool highPass = false;
    bool showFilter = true;
    juce::Image sunIcon;   // fades in as iconBlend rises
    juce::Image moonIcon;   // fades out as iconBlend rises
    float iconBlend = 0.0f;
    bool showIcons = false;

    // Horizontal position 0..1 of a frequency on the filter axis: the square of its log
    // position between 20 Hz and 20 kHz, capped at 1. Below 20 Hz it rises again.
    static float cutoffToNorm (float hz);

    // The 256 heights (0 bottom .. 1 top) of the filter shape for a cutoff in Hz and a
    // resonance: a 0.7 pass band, a linear transition 0.12 wide around the cutoff and a
    // resonance peak that grows from the band's edge.
    static std::array<float, 256> shapeHeights (float cutoffHz, float resonanceValue, bool isHighPass);

    // Height 0..1 of the resonance peak's top for a resonance.
    static float peakHeight (float resonanceValue);

    void paint (juce::Graphics& g) override;

private:
    void drawFilterSection (juce::Graphics& g);
    void drawIcons (juce::Graphics& g) const;

    // The outlines of the last curves drawn: most of them stand still from one paint to
    // the next while the LFO moves the rest of the view.
    std::vector<PlotDrawing::KeptStroke> curveStrokes;
    std::array<PlotDrawing::KeptStroke, 2> envelopeStrokes;
    std::array<PlotDrawing::KeptStroke, 2> shapeStrokes;   // as set, then as the LFO bends it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoFilterVisualizer)
};
