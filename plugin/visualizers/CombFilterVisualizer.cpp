#include "CombFilterVisualizer.h"

#include "PlotDrawing.h"
#include "kit/QWUI.h"

#include <cmath>

// The timer starts when the view is first shown.
CombFilterVisualizer::CombFilterVisualizer() = default;

CombFilterVisualizer::~CombFilterVisualizer() { stopTimer(); }

void CombFilterVisualizer::visibilityChanged()
{
    LfoOverlay::runTimerWhileVisible (*this, *this, 40, animatedByOwner());
}

CombFilterVisualizer::Drawn CombFilterVisualizer::drawnNow() const
{
    return { feedback,
             frequency,
             lfoPhase,
             lfoDepth,
             lfoRate,
             lfoRateHz,
             lfoPhaseOffset,
             editPulse,
             lfoMode,
             lfoShape,
             lfoFree,
             phaseEditMode,
             shapeEditMode,
             hovered,
             mainColour.getARGB(),
             borderColour.getARGB(),
             gridColour.getARGB(),
             lfoLabel,
             getLocalBounds() };
}

// Nothing in the picture moves by itself: a repaint is due only when a member was
// written since the last paint without one being asked for.
void CombFilterVisualizer::timerCallback() { animate (0.025f); }

void CombFilterVisualizer::animate (float)
{
    if (lastDrawn != drawnNow())
        repaint();
}

float CombFilterVisualizer::freqToDelayMs (float x) { return 30.0f - 29.9f * x; }

float CombFilterVisualizer::computeCombResponse (float f, float g, float d)
{
    if (g <= 0.0f)
        return 1.0f;

    const auto den = g * g + 1.0f - 2.0f * g * std::cos (juce::MathConstants<float>::twoPi * f * d);
    if (den <= 0.0f)
        return 10.0f;
    return 1.0f / std::sqrt (den);
}

std::array<float, 256> CombFilterVisualizer::responseHeights (float feedbackValue, float delaySeconds)
{
    std::array<float, 256> heights {};
    const auto g = std::pow (feedbackValue, 0.65f);

    for (size_t i = 0; i < heights.size(); ++i)
    {
        const auto f = 20.0f * std::pow (1000.0f, (float) i / 255.0f);
        const auto mag = computeCombResponse (f, g, delaySeconds);
        // Magnitudes up to 1 sit on the 85 % line (the dips are cut off), 10 and above at the top.
        heights[i] = juce::jlimit (0.0f, 0.85f, 0.85f * (1.0f - (mag - 1.0f) / 9.0f));
    }
    return heights;
}

void CombFilterVisualizer::paint (juce::Graphics& g)
{
    // A paint of part of the view leaves the rest as it was.
    if (g.getClipBounds().contains (getLocalBounds()))
        lastDrawn = drawnNow();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    drawGrid (g);

    const PlotDrawing::PlotArea area (w, h);
    const auto stroke = [&] (PlotDrawing::KeptStroke& kept, const std::array<float, 256>& heights, float weight)
    {
        kept.stroke (
            g, (int) heights.size(),
            [&] (int i) {
                return juce::Point<float> { area.x ((float) i / 255.0f), area.y (heights[(size_t) i]) };
            },
            QWUI::strokeWidth (h, weight));
    };

    const auto delay = freqToDelayMs (frequency) / 1000.0f;
    const auto base = responseHeights (feedback, delay);

    // The view shows the LFO where it is now; unlike the curve view it leaves the phase
    // offset out.
    const bool modulated = lfoDepth > 0.01f && lfoMode != 3;
    const bool onFrequency = modulated && (lfoMode == 0 || lfoMode == 2);
    const bool onFeedback = modulated && (lfoMode == 1 || lfoMode == 2);

    auto liveDelay = delay;
    auto liveFeedback = feedback;
    if (modulated)
    {
        const auto v = LfoUtils::lfoValShaped (lfoPhase, lfoShape, 0.0f, LfoOverlay::shapeEdgeWidth);
        const auto m = lfoDepth * (2.0f * v - 1.0f);

        if (onFrequency)
        {
            const auto f = frequency + m / 2.0f;
            liveDelay = f < 0.0f ? 0.030f : f > 1.0f ? 0.0001f : freqToDelayMs (f) / 1000.0f;
        }
        if (onFeedback)
            liveFeedback = juce::jlimit (0.0f, 1.0f, feedback + m / 2.0f);
    }
    const auto live = modulated ? responseHeights (liveFeedback, liveDelay) : base;

    if (onFeedback)
    {
        g.setColour (QWPalette::accent3.withAlpha (0.4f));
        stroke (strokes[0], responseHeights (juce::jlimit (0.0f, 1.0f, feedback - lfoDepth / 2.0f), delay), 4.0f);
        stroke (strokes[1], responseHeights (juce::jlimit (0.0f, 1.0f, feedback + lfoDepth / 2.0f), delay), 4.0f);
    }

    g.setColour (mainColour.withAlpha (0.2f));
    stroke (strokes[2], base, 4.0f);
    g.setColour (mainColour);
    stroke (strokes[3], live, 6.0f);

    if (onFrequency)
    {
        // On the knob's 0..1 scale across the plot, not on the frequency axis of the curves.
        g.setColour (QWPalette::accent3.withAlpha (0.75f));
        const auto line = QWUI::strokeWidth (h, 2.0f);
        for (auto edge : { frequency - lfoDepth / 2.0f, frequency + lfoDepth / 2.0f })
        {
            const auto x = area.x (juce::jlimit (0.0f, 1.0f, edge));
            g.drawLine (x, 0.0f, x, h, line);
        }
    }

    if (phaseEditMode || shapeEditMode)
    {
        drawPhasePane (g);
        drawShapePane (g);
        drawBorder (g);
    }
    else
    {
        drawBorder (g);
        // The markers go over the border: it thickens with the view while they keep their size.
        g.setColour (QWPalette::accent1);
        PlotDrawing::drawPlotMarkers (g, area, lfoRate, lfoDepth, hovered);
    }

    drawCaptions (g);
}
