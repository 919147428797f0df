/*
 * Draws the width-and-noise view from the values its setters clamp and from the clock. Each paint
 * reduces the clock reading with spokeTime and turns it into sixteen spoke lengths with
 * spokeFactors. It then draws two circles, whose distance from the centre follows the width, with
 * spokes whose length follows the noise. While the LFO moves width or noise, faint previews at the
 * base values are drawn first, underneath. Captions and markers appear only outside the phase and
 * shape edit modes.
 */
#include "StereoVisualizerComponent.h"

#include "PlotDrawing.h"
#include "kit/QWClock.h"
#include "kit/QWUI.h"

#include <cmath>

namespace
{
// Long enough that the wobble never visibly repeats, short enough that single precision
// still resolves a fraction of a millisecond at its end.
constexpr double spokePeriodMs = 1000000.0;
}   // namespace

StereoVisualizerComponent::StereoVisualizerComponent() : LfoOverlayComponent (DepthAxis::frame) {}
StereoVisualizerComponent::~StereoVisualizerComponent() = default;

void StereoVisualizerComponent::setValues (float width, float noise)
{
    stereoWidth = juce::jlimit (0.0f, 1.0f, width);
    noiseLevel = juce::jlimit (0.0f, 1.0f, noise);
    repaint();
}

void StereoVisualizerComponent::setChannelColors (juce::Colour left, juce::Colour right)
{
    leftColour = left;
    rightColour = right;
    repaint();
}

float StereoVisualizerComponent::spokeTime (double milliseconds)
{
    // fmod keeps the sign of its input, so a negative reading is folded up: -250 ms becomes 999
    // 750 ms, that is 999.75 s, while 1 000 500 ms becomes 0.5 s.
    auto reduced = std::fmod (milliseconds, spokePeriodMs);
    if (reduced < 0.0)
        reduced += spokePeriodMs;
    return (float) reduced * 0.001f;
}

std::array<float, StereoVisualizerComponent::spokeCount> StereoVisualizerComponent::spokeFactors (float t)
{
    // The same seed every time: each spoke keeps its offset from paint to paint.
    juce::Random random (42);
    std::array<float, spokeCount> factors {};

    for (int i = 0; i < spokeCount; ++i)
    {
        // nextFloat lies in 0..1, which gives each spoke a fixed offset n + 0.5 of 0.5..1.5. The
        // five sines add at most ±0.56, and the index shifts each spoke's phase.
        const auto n = random.nextFloat();
        const auto fi = (float) i;
        const auto sum = 0.18f * std::sin (18.85f * t + 2.17f * fi) + 0.14f * std::sin (26.55f * t + 3.73f * fi)
                         + 0.1f * std::sin (35.65f * t + 5.11f * fi) + 0.08f * std::sin (48.75f * t + 7.43f * fi)
                         + 0.06f * std::sin (21.95f * t + 11.27f * fi) + n + 0.5f;
        // A factor that dips below 0 is held at 0, and paint then skips that spoke.
        factors[(size_t) i] = juce::jmax (0.0f, sum);
    }
    return factors;
}

void StereoVisualizerComponent::paint (juce::Graphics& g)
{
    drawGrid (g);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = 0.5f * w;
    const auto cy = 0.5f * h;
    const auto radius = 0.35f * juce::jmin (w, h);
    // The spread is 0.35 of the width. In a 400 px view, width 0.5 puts the circles at 130 and 270
    // and width 1 at 60 and 340; width 0 draws both at the centre, the right one over the left.
    const auto spread = 0.35f * w;
    const auto leftX = cx - spread * stereoWidth;
    const auto rightX = cx + spread * stereoWidth;
    const auto factors = spokeFactors (spokeTime (QWClock::milliseconds()));

    const auto circle = [&] (float x, float thickness)
    { g.drawEllipse (x - radius, cy - radius, 2.0f * radius, 2.0f * radius, thickness); };
    // Spokes from the rim outwards, clockwise on screen from three o'clock.
    const auto spokes = [&] (float x, float noise, float thickness)
    {
        for (int i = 0; i < spokeCount; ++i)
        {
            const auto extra = radius * noise * factors[(size_t) i];
            if (extra <= 0.0f)
                continue;
            // The sixteen spokes sit a sixteenth of a turn apart.
            const auto angle = (float) i * juce::MathConstants<float>::pi / 8.0f;
            const auto dx = std::cos (angle);
            const auto dy = std::sin (angle);
            g.drawLine (x + radius * dx, cy + radius * dy, x + (radius + extra) * dx, cy + (radius + extra) * dy,
                        thickness);
        }
    };

    // Mode 3 draws no preview. Modes 1 and 2 show circles at the base width, and modes 0 and 2
    // show spokes at the base noise around the current circles.
    if (lfoDepth > 0.001f && lfoMode != 3)
    {
        g.setColour (markerColour.withAlpha (0.2f));
        const auto line = QWUI::strokeWidth (h, 2.0f);
        if (lfoMode == 1 || lfoMode == 2)
        {
            circle (cx - spread * baseStereoWidth, line);
            circle (cx + spread * baseStereoWidth, line);
        }
        if (lfoMode == 0 || lfoMode == 2)
        {
            spokes (leftX, baseNoiseLevel, line);
            spokes (rightX, baseNoiseLevel, line);
        }
    }

    const auto ring = QWUI::strokeWidth (h, 6.0f);
    g.setColour (leftColour);
    circle (leftX, ring);
    g.setColour (rightColour);
    circle (rightX, ring);

    const auto spokeLine = QWUI::strokeWidth (h, 4.0f);
    g.setColour (leftColour.withAlpha (0.5f));
    spokes (leftX, noiseLevel, spokeLine);
    g.setColour (rightColour.withAlpha (0.5f));
    spokes (rightX, noiseLevel, spokeLine);

    if (! phaseEditMode && ! shapeEditMode)
        drawCaptions (g);

    drawPhasePane (g);
    drawShapePane (g);
    // Here the border goes over the panes.
    drawBorder (g);

    // The markers go over the border: it thickens with the view while they keep their size.
    if (! phaseEditMode && ! shapeEditMode)
    {
        g.setColour (markerColour);
        PlotDrawing::drawFrameMarkers (g, w, h, lfoRate, lfoDepth, hovered);
    }
}
