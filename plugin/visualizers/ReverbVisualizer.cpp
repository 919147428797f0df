/*
 * Draws the reverb view from its room, mix and colour state; the setters clamp room and mix to
 * 0..1 and repaint. paint takes its size from outerRadius and draws the rings through drawRings,
 * where ringRadius places each ring and ringWeight decides whether and how strongly it shows. An
 * inner circle is added whose size follows the mix. While the LFO has depth, rings in a single
 * colour show the room or mix at either end of its range.
 */
#include "ReverbVisualizer.h"

#include "PlotDrawing.h"
#include "kit/QWUI.h"

#include <array>
#include <optional>

ReverbVisualizer::ReverbVisualizer() : LfoOverlayComponent (DepthAxis::frame) {}
ReverbVisualizer::~ReverbVisualizer() = default;

void ReverbVisualizer::setMix (float mix)
{
    reverbMix = juce::jlimit (0.0f, 1.0f, mix);
    repaint();
}

void ReverbVisualizer::setRoomSize (float size)
{
    roomSize = juce::jlimit (0.0f, 1.0f, size);
    repaint();
}

void ReverbVisualizer::setChannelColor (int channel, juce::Colour colour)
{
    (channel == 0 ? ringColourA : ringColourB) = colour;
    repaint();
}

float ReverbVisualizer::outerRadius (float room, float width, float height)
{
    // Room 0 gives 0.4 and room 1 gives 0.8 of the smaller side: with a 300 × 200 view and room
    // 0.5, (0.25 + 0.5) × 0.8 × 200 = 120.
    return (0.5f * room + 0.5f) * 0.8f * juce::jmin (width, height);
}

float ReverbVisualizer::ringRadius (int ring, float outer)
{
    // The rings are evenly spaced: with an outer radius of 120, ring 0 has radius 24 and each step
    // adds 6.4.
    return 0.2f * outer + ((float) ring / 15.0f) * 0.8f * outer;
}

float ReverbVisualizer::ringWeight (int ring, float mix)
{
    if (ring >= ringCount - 1)
        return 1.0f;

    // The weight falls off as mix / (ring + 1). At mix 0.2, m = 3 / (ring + 1): rings 0..2 show
    // fully, ring 5 at 0.5 and ring 14 at 0.2. At mix 0, only the outermost ring shows.
    const auto m = 15.0f * mix / (float) (ring + 1);
    return m <= 0.001f ? 0.0f : juce::jmin (m, 1.0f);
}

void ReverbVisualizer::drawRings (juce::Graphics& g, float outer, float thickness,
                                  std::initializer_list<RingPass> passes) const
{
    const auto cx = 0.5f * (float) getWidth();
    const auto cy = 0.5f * (float) getHeight();

    // Radius and thickness are the same in every pass, so a ring's shape is built the first time
    // any pass draws it and reused by the later passes.
    std::array<std::optional<QWUI::LaidOutShape>, ringCount> shapes;
    for (const auto& pass : passes)
        for (int i = 0; i < ringCount; ++i)
        {
            const auto weight = ringWeight (i, pass.mix);
            const auto r = ringRadius (i, outer);
            if (weight <= 0.0f || r <= 0.0f)
                continue;

            // A ring faint enough to round to no alpha at all changes no pixel.
            const auto colour = pass.colourOf (i, weight);
            if (colour.getAlpha() == 0)
                continue;

            if (! shapes[(size_t) i])
            {
                // The path Graphics::drawEllipse fills for a circle.
                const juce::Rectangle<float> ring (cx - r, cy - r, 2.0f * r, 2.0f * r);
                juce::Path p;
                p.addEllipse (ring.expanded (thickness * 0.5f));
                p.addEllipse (ring.reduced (thickness * 0.5f));
                // Filled even-odd, the two ellipses leave a band one thickness wide, centred on
                // the radius.
                p.setUsingNonZeroWinding (false);
                shapes[(size_t) i].emplace (g, std::move (p), ring.expanded (thickness));
            }
            shapes[(size_t) i]->fill (g, colour);
        }
}

void ReverbVisualizer::paint (juce::Graphics& g)
{
    drawGrid (g);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto cx = 0.5f * w;
    const auto cy = 0.5f * h;
    const auto outer = outerRadius (roomSize, w, h);
    const auto ringColour = [this] (int i) { return i % 2 == 0 ? ringColourA : ringColourB; };

    // Each visible ring is stroked twice: a faint pass that brightens outwards, then one
    // at its weight on top.
    const auto ringLine = QWUI::strokeWidth (h, 2.0f);
    drawRings (g, outer, ringLine,
               { { reverbMix, [&] (int i, float weight)
                   { return ringColour (i).withAlpha ((0.2f + 0.5f * (float) i / 15.0f) * weight); } },
                 { reverbMix, [&] (int i, float weight) { return ringColour (i).withAlpha (weight); } } });

    // The inner circle grows from 0.1 of the outer radius at mix 0 to 0.25 at mix 1.
    const auto inner = 0.15f * outer * reverbMix + 0.1f * outer;
    if (inner > 0.0f)
    {
        g.setColour (ringColourA.withAlpha (0.5f + 0.3f * reverbMix));
        g.drawEllipse (cx - inner, cy - inner, 2.0f * inner, 2.0f * inner, QWUI::strokeWidth (h, 3.0f));
    }

    drawCaptions (g);

    if (lfoDepth > 0.01f)
    {
        // The ranges reach half the LFO depth on each side: depth 0.4 around room 0.5 draws rings
        // for rooms 0.3 and 0.7.
        const auto half = 0.5f * lfoDepth;
        const auto rangeLine = QWUI::strokeWidth (h, 1.5f);
        const auto rangePass = [] (float mix, float alpha)
        {
            return RingPass { juce::jlimit (0.0f, 1.0f, mix),
                              [alpha] (int, float weight) { return QWPalette::accent3.withAlpha (alpha * weight); } };
        };

        // Modes 0 and 2 draw the rings at each end of the room range, at the current mix. Modes 1
        // and 2 below draw the current room at each end of the mix range. Any other mode draws no
        // range.
        if (lfoMode == 0 || lfoMode == 2)
            for (auto room : { roomSize - half, roomSize + half })
                drawRings (g, outerRadius (juce::jlimit (0.0f, 1.0f, room), w, h), rangeLine,
                           { rangePass (reverbMix, 0.25f) });

        if (lfoMode == 1 || lfoMode == 2)
            drawRings (g, outer, rangeLine,
                       { rangePass (reverbMix - half, 0.15f), rangePass (reverbMix + half, 0.15f) });
    }

    drawBorder (g);

    // The markers go over the border: it thickens with the view while they keep their size.
    if (! phaseEditMode && ! shapeEditMode)
    {
        g.setColour (markerColour);
        PlotDrawing::drawFrameMarkers (g, w, h, lfoRate, lfoDepth, hovered);
    }

    drawPhasePane (g);
    drawShapePane (g);
}
