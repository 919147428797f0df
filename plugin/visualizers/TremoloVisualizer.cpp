/*
 * Draws the tremolo view as a scrolling history of the gain the LFO applies, with a thinner
 * vibrato curve, rate and depth markers and a rate caption. pushPhase drives it: each LFO phase it
 * receives becomes curve samples written into two rings of historySize values, and paint strokes
 * the rings oldest first. The pointer edits rate and depth, or the phase offset in phase edit
 * mode, and reports them through onRateChange, onDepthChange and onPhaseChange when these are set.
 * The depth and shape setters clamp without repainting; their values reach the curve through the
 * samples that later pushes compute.
 */
#include "TremoloVisualizer.h"

#include "LfoOverlay.h"
#include "PlotDrawing.h"
#include "kit/QWClock.h"
#include "kit/QWGrid.h"
#include "kit/QWUI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

TremoloVisualizer::TremoloVisualizer()
{
    // Gain 1 is drawn at the plot top, so the rings start as a flat line there.
    gainHistory.fill (1.0f);
    vibratoHistory.fill (1.0f);
    stillLayer.attach (*this);
}

TremoloVisualizer::~TremoloVisualizer() = default;

void TremoloVisualizer::setDepth (float depth) { lfoDepth = juce::jlimit (0.0f, 1.0f, depth); }

void TremoloVisualizer::setVibratoDepth (float depth) { vibratoDepth = juce::jlimit (0.0f, 1.0f, depth); }

void TremoloVisualizer::setShape (float newShape) { shape = juce::jlimit (0.0f, 1.0f, newShape); }

// p is the phase in 0..1. w is the share at the cycle's end for the quick return, and must be
// above 0; pushPhase keeps it within 0.0001..0.25. s is the shape: 0 gives fall, 0.5 the raised
// cosine c and 1 rise, with straight blends in between.
float TremoloVisualizer::curveValue (float p, float w, float s)
{
    float rise, fall;
    if (p < 1.0f - w)
    {
        const auto t = p / (1.0f - w);
        // rise climbs from 0 to 1 over the long segment (t = 0.5 gives 0.625) and drops back by
        // smoothstep over the short one; fall is always 1 − rise.
        rise = t * (1.0f + t - t * t);
        fall = 1.0f - rise;
    }
    else
    {
        const auto t = (p - (1.0f - w)) / w;
        const auto e = t * t * (3.0f - 2.0f * t);
        rise = 1.0f - e;
        fall = e;
    }

    const auto c = 0.5f + 0.5f * std::cos (6.2831855f * p);
    // At s = 0.25 the result lies midway between fall and c.
    return s < 0.5f ? fall + 2.0f * s * (c - fall) : c + 2.0f * (s - 0.5f) * (rise - c);
}

void TremoloVisualizer::pushPhase (float phase)
{
    const auto now = QWClock::milliseconds() * 0.001;

    auto p = std::fmod (phase, 1.0f);
    if (p < 0.0f)
        p += 1.0f;

    // The first push only records the phase and the time.
    if (lastPushTime > 0.0)
    {
        // The samples end at the new phase; the elapsed time only tells how many whole
        // cycles went by unseen between the two pushes.
        auto d = p - lastPhase;
        if (d < 0.0f)
            d += 1.0f;
        const auto estimate = (now - lastPushTime) * (double) lfoRateHz;
        // For example, d = 0.3 at 2 Hz after 1.6 s gives an estimate of 3.2, round(2.9) = 3 and an
        // advance of 3.3. After 0.15 s the estimate is 0.3 and the advance stays 0.3.
        auto advance = (float) ((double) d + std::round (estimate - (double) d));

        // A phase that stepped back (or a clock that did) holds the curve where it was.
        std::int64_t n = 4;
        // An advance of 0 still writes four samples, all at the last phase. Otherwise there are
        // sixteen samples per cycle, at least four: an advance of 3.3 gives 53.
        if (! std::isfinite (advance) || advance < 0.0f)
            advance = 0.0f;
        else
            n = std::max<std::int64_t> (4, (std::int64_t) std::ceil (16.0 * (double) advance));

        // After a long gap only the samples that stay in the ring are computed; the
        // write position still moves by all of them, so the ring ends as it would.
        const auto kept = std::min<std::int64_t> (n, historySize);
        historyWriteIndex = (int) ((historyWriteIndex + (n - kept)) % historySize);

        // The return segment widens with the rate: 2 Hz gives 0.0025 of the cycle, and 200 Hz or
        // more gives 0.25.
        const auto w = juce::jlimit (0.0001f, 0.25f, lfoRateHz * 0.00125f);
        for (auto j = n - kept; j < n; ++j)
        {
            auto q = std::fmod ((float) j / (float) n * advance + lastPhase, 1.0f);
            if (q < 0.0f)
                q += 1.0f;
            const auto v = curveValue (q, w, shape);
            // Gain swings from 1 down to 1 − depth, so depth 0.6 keeps it within 0.4..1. The
            // vibrato ring applies its own depth to the same curve value.
            gainHistory[(size_t) historyWriteIndex] = (1.0f - lfoDepth) + lfoDepth * v;
            vibratoHistory[(size_t) historyWriteIndex] = (1.0f - vibratoDepth) + vibratoDepth * v;
            historyWriteIndex = (historyWriteIndex + 1) % historySize;
        }
    }

    lastPushTime = now;
    lastPhase = p;
    repaint();
}

juce::String TremoloVisualizer::rateLabel() const
{
    if (lfoFree)
        return LfoOverlay::hzCaption (lfoRateHz);

    // When the rate is not free, it is a division index, rounded and clamped to 0..10 to pick its
    // name.
    const auto index = juce::jlimit (0.0f, 10.0f, LfoOverlay::roundHalfEven (lfoRate));
    return LfoOverlay::tremoloDivisionNames[(size_t) index];
}

//==============================================================================
void TremoloVisualizer::mouseMove (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void TremoloVisualizer::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TremoloVisualizer::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void TremoloVisualizer::mouseDown (const juce::MouseEvent& e)
{
    // Shift or the right button edits the depth alone.
    updateFromMouse (e.getPosition(), e.mods.isShiftDown() || e.mods.isRightButtonDown());
}

void TremoloVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    updateFromMouse (e.getPosition(), e.mods.isShiftDown() || e.mods.isRightButtonDown());
}

void TremoloVisualizer::updateFromMouse (juce::Point<int> position, bool depthOnly)
{
    const auto b = getLocalBounds();
    const bool phaseMode = phaseEditMode;
    // The pointer spans the whole width here, while the marker spans the plot.
    const auto t = LfoOverlay::widthFraction (position.x - b.getX(), b.getWidth());
    const auto setDepthFromPointer = [&]
    { lfoDepth = LfoOverlay::depthOverPlot (position.y - b.getY(), b.getHeight()); };

    // A depth-only edit in phase mode changes nothing, and no callback fires.
    if (depthOnly)
    {
        if (! phaseMode)
            setDepthFromPointer();
    }
    else if (phaseMode)
    {
        lfoPhaseOffset = juce::jlimit (0.0f, 1.0f, t);
    }
    else
    {
        lfoRate = LfoOverlay::tremoloRateFromFraction (t, lfoFree);
        setDepthFromPointer();
    }

    repaint();

    // In phase mode only the phase offset is reported. Otherwise the rate is reported unless the
    // edit was depth-only, and the depth always is.
    if (phaseMode)
    {
        if (! depthOnly && onPhaseChange)
            onPhaseChange (lfoPhaseOffset);
        return;
    }

    if (! depthOnly && onRateChange)
        onRateChange (lfoRate);
    if (onDepthChange)
        onDepthChange (lfoDepth);
}

//==============================================================================
void TremoloVisualizer::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const auto w = (float) b.getWidth();
    const auto h = (float) b.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    stillLayer.paint (g, gridColour.getARGB(), [&] (juce::Graphics& still) { QWGrid::draw (still, b, gridColour); });

    const PlotDrawing::PlotArea area (w, h);
    // The rate spans 0..10 across the plot, so a rate of 5 puts the marker mid-plot; in phase mode
    // the marker shows the offset instead.
    const auto marker = area.x (phaseEditMode ? lfoPhaseOffset : lfoRate / 10.0f);

    const auto strokeHistory = [&] (const std::array<float, historySize>& ring, float weight)
    {
        PlotDrawing::strokePolyline (
            g, historySize,
            [&] (int j)
            {
                // historyWriteIndex is the next slot to write, which holds the oldest sample, so
                // the oldest value lands at the left edge and the newest at the right.
                const auto value = ring[(size_t) ((historyWriteIndex + j) % historySize)];
                // A value v is drawn at plot fraction 1 − v, so gain 1 lies at the top.
                return juce::Point<float> { area.x ((float) j / (float) (historySize - 1)), area.y (1.0f - value) };
            },
            QWUI::strokeWidth (h, weight));
    };

    g.setColour (tremoloColour);
    strokeHistory (gainHistory, 6.0f);
    if (vibratoDepth > 0.0f)
    {
        g.setColour (vibratoColour);
        strokeHistory (vibratoHistory, 2.5f);
    }

    LfoOverlay::drawBorder (g, b, borderColour);

    // The markers go over the border: it thickens with the view while they keep their size.
    g.setColour (QWPalette::accent1);
    if (hovered && ! phaseEditMode)
        PlotDrawing::drawRateLine (g, area, marker);
    PlotDrawing::drawRateTriangles (g, area, marker);

    if (! phaseEditMode)
    {
        // The depth marker sits at the lowest point the gain curve reaches.
        const auto depthY = area.y (lfoDepth);
        if (hovered)
            PlotDrawing::drawDepthLine (g, area, depthY);
        PlotDrawing::drawDepthTriangles (g, area, depthY);
    }

    if (phaseEditMode)
    {
        const auto s6 = QWUI::strokeWidth (h, 6.0f);
        const auto s1 = QWUI::strokeWidth (h, 1.0f);
        // The bar sits 12 px in from each side, s6 tall and raised 8 × s1 above the bottom, and is
        // filled from the left by the phase offset.
        const auto bar = juce::Rectangle<float> (12.0f, (float) b.getBottom() - 8.0f * s1 - s6, w - 24.0f, s6);
        g.setColour (QWPalette::bgLighter);
        g.fillRect (bar);
        g.setColour (QWPalette::accent1);
        g.fillRect (bar.withWidth (bar.getWidth() * lfoPhaseOffset));
    }

    g.setColour (QWPalette::text);
    g.setFont (LfoOverlay::captionFont (h));
    // The caption box is 28 px tall and ends 14 px above the bottom, inset on the right by 4 px
    // plus floor(QWUI::vh(1)). It holds one line, which may be squeezed to half its width.
    g.drawFittedText (rateLabel(),
                      { b.getX(), b.getBottom() - 42, b.getWidth() - 4 - (int) std::floor (QWUI::vh (1.0f)), 28 },
                      juce::Justification::bottomRight, 1, 0.5f);
}
