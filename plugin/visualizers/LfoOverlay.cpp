/*
 * Implements the shared LFO overlay. Free functions map pointer pixels to rate, depth and phase
 * and format the rate caption, and LfoOverlayComponent wires them to the mouse. mouseDown and
 * mouseDrag go through updateFromMouse, which writes lfoRate, lfoDepth or lfoPhaseOffset, repaints
 * and then calls the matching callbacks; a click in shape-edit mode instead cycles lfoShape. The
 * drawing helpers read the same public members, so a derived view sets them and calls the helpers
 * from its paint.
 */
#include "LfoOverlay.h"

#include "kit/QWGrid.h"
#include "kit/QWUI.h"

#include <cmath>

namespace LfoOverlay
{
float plotTop() { return margin + QWUI::vh (1.0f); }

// With margin 14 and a vh (1.0f) of 6, a 200 px view gives 0.9 × (200 - 28 - 6) ≈ 149 px.
float plotHeight (float viewHeight) { return 0.9f * (viewHeight - 2.0f * margin - QWUI::vh (1.0f)); }

float axisFraction (int x, int viewWidth)
{
    // A 228 px view leaves 200 px between the margins, so x = 114 gives 0.5 and x = 0 gives -0.07.
    // Views 28 px wide or less divide by 1.
    return (float) (x - (int) margin) / (float) juce::jmax (1, viewWidth - 2 * (int) margin);
}

float widthFraction (int x, int viewWidth) { return (float) x / (float) juce::jmax (1, viewWidth); }

float depthOverPlot (int y, int viewHeight)
{
    const auto vh1 = QWUI::vh (1.0f);
    // This inverts the depth line of drawStandardMarkers, up to the floor of vh (1.0f). A y at
    // plotTop() gives 0 and a y at plotTop() + plotHeight() gives about 1, so depth grows
    // downward.
    const auto usable = juce::jmax (1, viewHeight - 2 * (int) margin - (int) std::floor (vh1));
    return juce::jlimit (0.0f, 1.0f, ((float) y - (vh1 + margin)) / (0.9f * (float) usable));
}

float depthOverFrame (int y, int viewHeight)
{
    const auto usable = juce::jmax (1, viewHeight - 2 * (int) margin);
    // y = 14 gives 0 and y = 14 + 0.85 × usable gives 1. The last 15 % above the bottom margin
    // also reads 1.
    return juce::jlimit (0.0f, 1.0f, ((float) y - margin) / (0.85f * (float) usable));
}

float rateFromFraction (float t, bool free, float top)
{
    const auto r = top * t;
    // t = 0.55 on the default top of 16 gives 8.8: that becomes 8 when synced and stays 8.8 when
    // free. Each whole step covers the pixels from its own position up to the next step's.
    return juce::jlimit (0.0f, top, free ? r : std::trunc (r));
}

float tremoloRateFromFraction (float t, bool free)
{
    // When synced, 2.5 becomes 2 and 3.5 becomes 4.
    const auto r = juce::jlimit (0.0f, 10.0f, 10.0f * t);
    return free ? r : roundHalfEven (r);
}

float roundHalfEven (float value)
{
    const auto below = std::floor (value);
    const auto rest = value - below;
    if (rest < 0.5f)
        return below;
    if (rest > 0.5f)
        return below + 1.0f;
    // For an exact half, fmod is 0 (or -0) when the floor is even. So -2.5 goes to -2 and 1.5 goes
    // to 2.
    return std::fmod (below, 2.0f) == 0.0f ? below : below + 1.0f;
}

//==============================================================================
juce::String hzCaption (float rateHz)
{
    juce::String number;
    // 0.5 gives "0.500", 6 gives "6.0" and 12.7 gives "12". The cast drops the fraction, and the
    // cap keeps very large rates inside the integer cast.
    if (rateHz < 1.0f)
        number = juce::String (rateHz, 3);
    else if (rateHz < 10.0f)
        number = juce::String (rateHz, 1);
    else
        number = juce::String ((juce::int64) juce::jmin (rateHz, 1.0e9f));
    return number + " Hz";
}

juce::String rateCaption (bool free, float rate, float rateHz)
{
    if (free)
        return hzCaption (rateHz);

    const auto last = (long) syncDivisionNames.size() - 1;
    // std::lround sends 2.5 to 3. The clamp gives a rate past the table the last name and a
    // negative rate the first.
    return syncDivisionNames[(size_t) juce::jlimit (0L, last, std::lround (rate))];
}

juce::Font captionFont (float viewHeight) { return juce::Font (0.115f * viewHeight, juce::Font::bold); }

//==============================================================================
void drawBorder (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour)
{
    g.setColour (colour);
    // The border thickens with the view through strokeWidth but never drops below 1 px, and
    // drawRect lays it inside the bounds.
    g.drawRect (bounds, juce::jmax (1, (int) QWUI::strokeWidth ((float) bounds.getHeight(), 6.0f)));
}

void fillTriangle (juce::Graphics& g, juce::Point<float> tip, juce::Point<float> a, juce::Point<float> b)
{
    juce::Path p;
    p.addTriangle (tip, a, b);
    g.fillPath (p);
}

void runTimerWhileVisible (const juce::Component& view, juce::Timer& timer, int ticksPerSecond, bool ownerAnimates)
{
    // Each call either starts or stops the timer, so hiding the view or handing the animation to
    // the owner stops a timer that is running.
    if (view.isVisible() && ! ownerAnimates)
        timer.startTimerHz (ticksPerSecond);
    else
        timer.stopTimer();
}
}   // namespace LfoOverlay

//==============================================================================
void LfoOverlayComponent::mouseMove (const juce::MouseEvent&)
{
    // The hand shows over the whole view while the pointer moves, and mouseExit puts the normal
    // cursor back.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LfoOverlayComponent::mouseEnter (const juce::MouseEvent&)
{
    // hovered switches the rate and depth lines in drawStandardMarkers, which is why a repaint
    // follows.
    hovered = true;
    repaint();
}

void LfoOverlayComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void LfoOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    if (shapeEditMode)
    {
        // Each click steps through shapes 0..4, with 4 going back to 0. The click sets nothing
        // else and never reaches updateFromMouse.
        lfoShape = (lfoShape + 1) % 5;
        repaint();
        if (onShapeChange)
            onShapeChange (lfoShape);
        return;
    }

    // Holding shift or using the right button edits the depth alone.
    updateFromMouse (e.getPosition(), e.mods.isShiftDown() || e.mods.isRightButtonDown());
}

void LfoOverlayComponent::mouseDrag (const juce::MouseEvent& e)
{
    // In shape-edit mode only the click counts, and dragging changes nothing.
    if (shapeEditMode)
        return;

    updateFromMouse (e.getPosition(), e.mods.isShiftDown() || e.mods.isRightButtonDown());
}

void LfoOverlayComponent::updateFromMouse (juce::Point<int> point, bool depthOnly)
{
    const auto b = getLocalBounds();
    // y is measured from the view's own top, and the depth axis chosen at construction picks the
    // mapping.
    const auto depthAt = [&]
    {
        const auto y = point.y - b.getY();
        return depthAxis == DepthAxis::plot ? LfoOverlay::depthOverPlot (y, b.getHeight())
                                            : LfoOverlay::depthOverFrame (y, b.getHeight());
    };

    // The modes as they were when the pointer arrived decide which callbacks tell of it.
    const bool phaseMode = phaseEditMode;
    const bool shapeMode = shapeEditMode;
    const bool rateAndDepth = ! phaseMode && ! shapeMode;

    // Rate mode writes rate and depth from x and y. Phase mode writes the offset from x, clamped
    // to 0..1, and shape mode writes nothing. A depth-only gesture writes the depth in rate mode
    // and nothing in the other modes.
    if (! depthOnly)
    {
        if (! shapeMode)
        {
            const auto t = LfoOverlay::axisFraction (point.x - b.getX(), b.getWidth());
            if (phaseMode)
            {
                lfoPhaseOffset = juce::jlimit (0.0f, 1.0f, t);
            }
            else
            {
                lfoRate = LfoOverlay::rateFromFraction (t, lfoFree);
                lfoDepth = depthAt();
            }
        }
    }
    else if (rateAndDepth)
    {
        lfoDepth = depthAt();
    }

    // The repaint comes before the callbacks, which run in the order rate, depth, phase. The depth
    // callback also fires on depth-only gestures; the rate and phase callbacks fire only on full
    // ones.
    repaint();

    if (! depthOnly && rateAndDepth && onRateChange)
        onRateChange (lfoRate);
    if (rateAndDepth && onDepthChange)
        onDepthChange (lfoDepth);
    if (! depthOnly && phaseMode && onPhaseChange)
        onPhaseChange (lfoPhaseOffset);
}

//==============================================================================
void LfoOverlayComponent::drawGrid (juce::Graphics& g)
{
    // The grid colour's ARGB value goes to the still layer with a lambda that draws the grid over
    // the local bounds. Both views call this first, so everything else lies on top.
    stillLayer.paint (g, gridColour.getARGB(),
                      [this] (juce::Graphics& still) { QWGrid::draw (still, getLocalBounds(), gridColour); });
}

void LfoOverlayComponent::drawBorder (juce::Graphics& g) const
{
    LfoOverlay::drawBorder (g, getLocalBounds(), borderColour);
}

void LfoOverlayComponent::drawStandardMarkers (juce::Graphics& g) const
{
    if (phaseEditMode || shapeEditMode)
        return;

    using LfoOverlay::fillTriangle;
    using P = juce::Point<float>;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto line = QWUI::strokeWidth (h, 2.0f);
    // Rate 0 sits on the left margin and 16, the top of the default scale in rateFromFraction, on
    // the right; rate 8 falls in the middle.
    const auto xRate = LfoOverlay::margin + lfoRate / 16.0f * (w - 2.0f * LfoOverlay::margin);

    g.setColour (QWPalette::accent1);

    if (hovered)
        g.drawLine (xRate, 0.0f, xRate, h, line);

    // The triangles are 10 px wide and fixed in size. Their bases lie 4 px from the top and bottom
    // edges, and their tips point 14 px into the view.
    fillTriangle (g, { xRate, 14.0f }, { xRate - 5.0f, 4.0f }, { xRate + 5.0f, 4.0f });
    fillTriangle (g, { xRate, h - 14.0f }, { xRate - 5.0f, h - 4.0f }, { xRate + 5.0f, h - 4.0f });

    if (hovered)
    {
        // Depth 0 sits at plotTop() and depth 1 at the plot's bottom, matching depthOverPlot.
        const auto yDepth = LfoOverlay::plotTop() + lfoDepth * LfoOverlay::plotHeight (h);
        g.drawLine (0.0f, yDepth, w, yDepth, line);
        fillTriangle (g, P { 14.0f, yDepth }, P { 4.0f, yDepth - 5.0f }, P { 4.0f, yDepth + 5.0f });
        fillTriangle (g, P { w - 14.0f, yDepth }, P { w - 4.0f, yDepth - 5.0f }, P { w - 4.0f, yDepth + 5.0f });
    }
}

void LfoOverlayComponent::drawPhasePane (juce::Graphics& g) const
{
    if (! phaseEditMode)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s1 = QWUI::strokeWidth (h, 1.0f);
    const auto s6 = QWUI::strokeWidth (h, 6.0f);

    // The bar along the bottom edge, filled up to the offset.
    const auto barX = 12.0f * s1;
    // The bar keeps 12 stroke units from each side and ends 8 units above the bottom. barW ×
    // offset fills it from the left.
    const auto barW = w - 24.0f * s1;
    const auto barTop = (float) getLocalBounds().getY() + h - 8.0f * s1 - s6;
    g.setColour (QWPalette::bgLighter);
    g.fillRect (juce::Rectangle<float> (barX, barTop, barW, s6));
    g.setColour (QWPalette::accent1);
    g.fillRect (juce::Rectangle<float> (barX, barTop, barW * lfoPhaseOffset, s6));

    // The dial in the top-right corner: a pulsing disc with the offset cut out of it.
    const auto r = 16.0f * s1;
    // The dial has a radius of 16 stroke units and is centred 30 units in from the right and top
    // edges. All sizes scale with strokeWidth, so it grows with the view.
    const auto dial = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre ({ w - 30.0f * s1, 30.0f * s1 });
    // Each whole unit of editPulse is one pulse, and the disc's alpha swings between 0.3 and 1.
    const auto pulse = 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * editPulse);
    g.setColour (QWPalette::accent1.withAlpha (0.3f + 0.7f * pulse));
    g.fillEllipse (dial);

    juce::Path pie;
    // JUCE measures pie angles clockwise from 12 o'clock, so an offset of 0.25 cuts the quarter
    // from 12 to 3 o'clock out in the background colour.
    pie.addPieSegment (dial, 0.0f, juce::MathConstants<float>::twoPi * lfoPhaseOffset, 0.0f);
    g.setColour (QWPalette::bgLighter);
    g.fillPath (pie);

    g.setColour (QWPalette::bgLighter.brighter (0.3f));
    g.drawEllipse (dial, QWUI::strokeWidth (h, 1.5f));
}

void LfoOverlayComponent::drawShapePane (juce::Graphics& g) const
{
    if (! shapeEditMode)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto pulse = 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * editPulse);
    // The pane keeps 6 stroke units from every edge.
    const auto m = 6.0f * QWUI::strokeWidth (h, 1.0f);
    const auto paneW = w - 2.0f * m;
    const auto paneH = h - 2.0f * m;

    // One cycle of the shape; the last point wraps round to phase 0.
    juce::Path curve;
    for (int i = 0; i < 128; ++i)
    {
        const auto t = (float) i / 127.0f;
        // The phase offset is 0 here, so the pane shows the shape itself rather than where the
        // offset moves it; v = 1 lies at the pane's top.
        const auto v = LfoUtils::lfoValShaped (LfoUtils::wrapPhase (t), lfoShape, 0.0f, LfoOverlay::shapeEdgeWidth);
        const juce::Point<float> point { m + t * paneW, m + (1.0f - v) * paneH };
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    // The fill is the curve closed down to the pane's bottom corners: a faint fill under a
    // stronger line, both pulsing with editPulse.
    auto area = curve;
    area.lineTo (m + paneW, m + paneH);
    area.lineTo (m, m + paneH);
    area.closeSubPath();
    g.setColour (QWPalette::accent1.withAlpha (0.05f + 0.15f * pulse));
    g.fillPath (area);

    g.setColour (QWPalette::accent1.withAlpha (0.5f + 0.5f * pulse));
    g.strokePath (curve, juce::PathStrokeType (QWUI::strokeWidth (h, 3.0f), juce::PathStrokeType::curved,
                                               juce::PathStrokeType::square));
}

void LfoOverlayComponent::drawCaptions (juce::Graphics& g) const
{
    const auto b = getLocalBounds();
    g.setFont (LfoOverlay::captionFont ((float) b.getHeight()));

    if (lfoLabel.isNotEmpty())
    {
        g.setColour (QWPalette::text.withAlpha (0.4f));
        // Both captions sit in a 28 px row that ends 14 px above the bottom. drawFittedText keeps
        // them to one line and shrinks the text to half size before cutting it.
        g.drawFittedText (lfoLabel,
                          { b.getX() + (int) std::floor (QWUI::vw (1.25f)), b.getBottom() - 42, b.getWidth() / 2, 28 },
                          juce::Justification::bottomLeft, 1, 0.5f);
    }

    g.setColour (QWPalette::text.withAlpha (0.6f));
    // The label takes only the left half. The rate box spans the width less 4 px and vh (1.0f) on
    // the right, and the rate is aligned right.
    g.drawFittedText (LfoOverlay::rateCaption (lfoFree, lfoRate, lfoRateHz),
                      { b.getX(), b.getBottom() - 42, b.getWidth() - 4 - (int) std::floor (QWUI::vh (1.0f)), 28 },
                      juce::Justification::bottomRight, 1, 0.5f);
}
