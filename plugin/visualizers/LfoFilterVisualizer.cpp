/*
 * Draws the general LFO view. paint strokes the editor's curves and, in modes 1 and 2, the LFO
 * envelope into an area 12 px inside the view. It then draws the filter section, the edit panes,
 * the icons, the border, the markers and the captions, in that order. The filter section
 * recomputes the LFO's current value from lfoPhase and the shape and derives a live cutoff and
 * resonance from it. It plots the shape twice through shapeHeights: faint as set, solid as bent.
 * cutoffToNorm and peakHeight use the same axis and the same peak as shapeHeights, so the span
 * lines meet the curve.
 */
#include "LfoFilterVisualizer.h"

#include "PlotDrawing.h"
#include "kit/QWUI.h"

#include <cmath>

namespace
{
// The curve's log position before the cap at 1.
float logPositionSquared (float hz)
{
    // t is 0 at 20 Hz and 1 at 20 kHz on a log scale, and squaring crowds the low end to the left.
    // 632 Hz has t = 0.5 and lands at 0.25; 2 kHz lands at 0.44.
    const auto t = std::log (hz / 20.0f) / std::log (1000.0f);
    return t * t;
}

// Maps resonance 0.1..2 to 0..1, clamped; 0.7 gives 0.6 / 1.9 ≈ 0.32.
float resonanceAmount (float r) { return juce::jlimit (0.0f, 1.0f, (r - 0.1f) / 1.9f); }

// Width of the resonance peak: exp (-(t - centre)^2 / (2 x 0.06^2)).
constexpr float peakSpread = 0.0072f;
}   // namespace

LfoFilterVisualizer::LfoFilterVisualizer() = default;
LfoFilterVisualizer::~LfoFilterVisualizer() = default;

float LfoFilterVisualizer::cutoffToNorm (float hz) { return juce::jmin (1.0f, logPositionSquared (hz)); }

float LfoFilterVisualizer::peakHeight (float r)
{
    // This is the shape's height at the peak's centre. The linear slope is halfway up there
    // (0.35), and the bump adds 1.4 q times (1 - e^-0.5), where e^-0.5 is the Gaussian's value at
    // the band edge 0.06 away. At resonance 2 this gives about 0.35 + 0.55 = 0.90.
    return 0.35f + 1.4f * (1.0f - std::exp (-0.5f)) * resonanceAmount (r);
}

std::array<float, 256> LfoFilterVisualizer::shapeHeights (float c, float r, bool isHighPass)
{
    const auto x = logPositionSquared (c);
    // Past 20 kHz the band is pinned at 0.94..1.06 around the axis end. Otherwise it spans 0.12,
    // centred on the cutoff's position.
    const auto lo = x > 1.0f ? 0.94f : x - 0.06f;
    const auto hi = x > 1.0f ? 1.06f : x + 0.06f;
    // Both branches put the centre at x (or at 1.0 when pinned), so the peak sits on the cutoff
    // for either filter type.
    const auto centre = isHighPass ? hi - 0.06f : lo + 0.06f;
    const auto q = resonanceAmount (r);
    // The peak is lowered by its value at the band's edge so that it grows from zero there.
    const auto atEdge = std::exp (-(lo - centre) * (lo - centre) / peakSpread);

    std::array<float, 256> heights {};
    for (size_t i = 0; i < heights.size(); ++i)
    {
        const auto t = (float) i / 255.0f;
        float base;
        if (isHighPass)
            base = t < lo ? 0.0f : t > hi ? 0.7f : 0.7f * (t - lo) / (hi - lo);
        else
            base = t < lo ? 0.7f : t > hi ? 0.0f : 0.7f * (hi - t) / (hi - lo);

        // Outside lo..hi the Gaussian falls below atEdge and the floor at 0 removes it, so the
        // bump lives only inside the band. With q = 0 the shape is the plain band.
        const auto bump = juce::jmax (0.0f, (std::exp (-(t - centre) * (t - centre) / peakSpread) - atEdge) * 1.4f * q);
        heights[i] = base + bump;
    }
    return heights;
}

void LfoFilterVisualizer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    drawGrid (g);

    // The editor's curves have their own area, 12 px in from every edge.
    const auto strokeCurve = [&] (PlotDrawing::KeptStroke& kept, const std::vector<float>& c, float weight)
    {
        // Points are spread evenly across the curve area: a value of 0 lies 12 px above the
        // bottom, and 1 lies 12 px below the top.
        const auto n = (int) c.size();
        kept.stroke (
            g, n,
            [&] (int j)
            {
                return juce::Point<float> { 12.0f + (w - 24.0f) * (float) j / (float) (n - 1),
                                            12.0f + (h - 24.0f) * (1.0f - c[(size_t) j]) };
            },
            QWUI::strokeWidth (h, weight));
    };

    // The stroke list only grows, so each curve index keeps its own KeptStroke across paints even
    // while fewer curves are handed over.
    curveStrokes.resize (juce::jmax (curveStrokes.size(), curves.size()));
    for (size_t k = 0; k < curves.size(); ++k)
    {
        g.setColour (k < curveColours.size() ? curveColours[k] : juce::Colours::white);
        strokeCurve (curveStrokes[k], curves[k], 6.0f);
    }

    // The envelope needs a visible depth, at least two low points and a mode in which the LFO
    // reaches the resonance (1 or 2).
    if (lfoDepth > 0.01f && envelopeLow.size() >= 2 && (lfoMode == 1 || lfoMode == 2))
    {
        g.setColour (QWPalette::accent3.withAlpha (0.5f));
        strokeCurve (envelopeStrokes[0], envelopeLow, 5.0f);
        strokeCurve (envelopeStrokes[1], envelopeHigh, 5.0f);
    }

    if (showFilter)
        drawFilterSection (g);

    drawPhasePane (g);
    drawShapePane (g);
    drawIcons (g);
    drawBorder (g);

    // The markers go over the border: it thickens with the view while they keep their size.
    if (! phaseEditMode && ! shapeEditMode)
    {
        g.setColour (QWPalette::accent1);
        PlotDrawing::drawPlotMarkers (g, PlotDrawing::PlotArea (w, h), lfoRate, lfoDepth, hovered);
    }

    drawCaptions (g);
}

void LfoFilterVisualizer::drawFilterSection (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const PlotDrawing::PlotArea area (w, h);

    // The shape where the LFO has it now, phase offset included; any depth bends it,
    // only the span lines wait for a visible depth.
    const auto v = LfoUtils::lfoValShaped (lfoPhase, lfoShape, lfoPhaseOffset, LfoOverlay::shapeEdgeWidth);
    // m is the LFO's signed swing: a v of 0..1 becomes -1..1 and is scaled by the depth.
    const auto m = lfoDepth * (2.0f * v - 1.0f);
    // Mode 0 moves the cutoff, 1 the resonance and 2 both.
    const bool onCutoff = lfoMode == 0 || lfoMode == 2;
    const bool onResonance = lfoMode == 1 || lfoMode == 2;

    auto liveCutoff = cutoff;
    auto liveResonance = resonance;
    // m = ±1 shifts the cutoff by 24 semitones, two octaves: 1 kHz at depth 0.5 and v = 1 becomes
    // 2 kHz. The live values are clamped to 20..20000 Hz and 0.1..2.
    if (onCutoff)
        liveCutoff = juce::jlimit (20.0f, 20000.0f, cutoff * std::pow (2.0f, 24.0f * m / 12.0f));
    if (onResonance)
        liveResonance = juce::jlimit (0.1f, 2.0f, resonance + m);

    if (lfoDepth > 0.01f)
    {
        g.setColour (QWPalette::accent3.withAlpha (0.75f));
        const auto line = QWUI::strokeWidth (h, 2.0f);

        // Two octaves each way at full depth; the lines are not held to 20..20000 Hz.
        if (onCutoff)
            for (auto octaves : { -2.0f * lfoDepth, 2.0f * lfoDepth })
            {
                // cutoffToNorm caps at 1, so a line an octave above 20 kHz stands at the axis end.
                const auto x = area.x (cutoffToNorm (cutoff * std::pow (2.0f, octaves)));
                g.drawLine (x, 0.0f, x, h, line);
            }

        if (onResonance)
            for (auto r : { resonance - lfoDepth, resonance + lfoDepth })
            {
                // The resonance lines mark the peak's top at the two ends of the swing. peakHeight
                // clamps through resonanceAmount, so a swing below 0.1 or above 2 lands on the
                // lowest or the highest peak.
                const auto y = area.y (1.0f - peakHeight (r));
                g.drawLine (LfoOverlay::margin, y, w - LfoOverlay::margin, y, line);
            }
    }

    const auto stroke = [&] (PlotDrawing::KeptStroke& kept, const std::array<float, 256>& heights, float weight)
    {
        kept.stroke (
            g, (int) heights.size(),
            [&] (int i) {
                return juce::Point<float> { area.x ((float) i / 255.0f), area.y (1.0f - heights[(size_t) i]) };
            },
            QWUI::strokeWidth (h, weight));
    };

    g.setColour (mainColour.withAlpha (0.2f));
    // The shape as set goes first, faint and thin, and the live shape goes over it in full colour.
    // Each has its own kept outline slot.
    stroke (shapeStrokes[0], shapeHeights (cutoff, resonance, highPass), 4.0f);
    g.setColour (mainColour);
    stroke (shapeStrokes[1], shapeHeights (liveCutoff, liveResonance, highPass), 6.0f);
}

void LfoFilterVisualizer::drawIcons (juce::Graphics& g) const
{
    // Nothing is drawn until both images are valid, so one icon never shows alone.
    if (! showIcons || ! sunIcon.isValid() || ! moonIcon.isValid())
        return;

    const auto side = (int) QWUI::vw (3.5f);
    const auto inset = (int) QWUI::vw (1.0f);
    const auto drawInto = [&] (const juce::Image& icon, int x)
    { g.drawImage (icon, x, inset, side, side, 0, 0, icon.getWidth(), icon.getHeight()); };

    // The two opacities always sum to 0.5, so at blend 0.5 each icon shows at 0.25. The moon sits
    // at the inset, and the sun sits one icon width plus 1.3 insets to the right.
    g.setOpacity (0.5f * (1.0f - iconBlend));
    drawInto (moonIcon, inset);
    g.setOpacity (0.5f * iconBlend);
    drawInto (sunIcon, (int) ((float) side + 1.3f * (float) inset));
    // Full opacity is restored because the border, markers and captions are drawn after the icons.
    g.setOpacity (1.0f);
}
