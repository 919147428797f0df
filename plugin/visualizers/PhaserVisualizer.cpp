#include "PhaserVisualizer.h"

#include "SweepAnimation.h"
#include "kit/QWUI.h"

#include <cmath>

// The timer starts when the view is first shown.
PhaserVisualizer::PhaserVisualizer() = default;

PhaserVisualizer::~PhaserVisualizer() { stopTimer(); }

void PhaserVisualizer::setDepth (float value)
{
    depth = SweepAnimation::unitValue (value);
    repaint();
}

void PhaserVisualizer::setPhase (float value)
{
    phase = SweepAnimation::unitValue (value);
    repaint();
}

void PhaserVisualizer::visibilityChanged()
{
    LfoOverlay::runTimerWhileVisible (*this, *this, SweepAnimation::ticksPerSecond, animatedByOwner());
}

void PhaserVisualizer::setSweepRate (float hz) { sweepRate = juce::jlimit (0.01f, 20.0f, hz); }

void PhaserVisualizer::timerCallback() { animate (SweepAnimation::tickSeconds); }

void PhaserVisualizer::animate (float seconds)
{
    rotorPhase =
        std::fmod (rotorPhase + SweepAnimation::rotorStep (sweepRate) * (seconds / SweepAnimation::tickSeconds), 1.0f);

    // The shorter way round from the last phase: a step across the wrap at 1 counts forwards.
    auto d = phase - lastPhase;
    if (d > 0.5f)
        d -= 1.0f;
    if (d < -0.5f)
        d += 1.0f;
    // The ring turns 0.4 of a turn per LFO turn, so 2.5 LFO turns bring it back to where it
    // was: reduced by that, the sum keeps its precision however long the view runs, where
    // an ever-growing float would round a fast LFO's steps away within hours.
    unwrappedPhase = std::fmod (unwrappedPhase + d, ringTurnInLfoTurns);
    lastPhase = phase;

    repaint();
}

void PhaserVisualizer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    constexpr auto pi = juce::MathConstants<float>::pi;
    const auto sw = [h] (float weight) { return QWUI::strokeWidth (h, weight); };

    drawGrid (g);

    const auto top = LfoOverlay::plotTop();
    const auto plotW = w - 2.0f * LfoOverlay::margin;
    const auto plotH = LfoOverlay::plotHeight (h);
    const auto cx = LfoOverlay::margin + plotW / 2.0f;
    const auto cy = top + plotH / 2.0f;
    const auto R = 0.44f * juce::jmin (plotH, plotW);
    const auto rot = twoPi * rotorPhase + twoPi * 0.4f * unwrappedPhase;
    const auto gap = 0.03f + 0.04f * depth;
    const auto intensity = 0.6f * depth + 0.2f;

    // Angle 0 points right and angles grow clockwise on screen.
    const auto at = [cx, cy] (float angle, float radius)
    { return juce::Point<float> (cx + radius * std::cos (angle), cy + radius * std::sin (angle)); };
    const auto disc = [&g] (juce::Point<float> centre, float radius)
    { g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre)); };

    // The arcs take their angles from twelve o'clock, as juce::Path does, while the
    // spokes below start at three: the two sets are a quarter turn apart by design.
    g.setColour (mainColour.withAlpha (0.35f));
    for (int i = 0; i < 6; ++i)
    {
        const auto theta = twoPi * (float) i / 6.0f + rot;
        juce::Path arc;
        arc.addArc (cx - R, cy - R, 2.0f * R, 2.0f * R, theta + gap, theta + pi / 3.0f - gap, true);
        g.strokePath (arc, juce::PathStrokeType (sw (2.0f)));
    }

    g.setColour (mainColour.withAlpha (0.25f));
    for (int k = 0; k < 12; ++k)
    {
        const auto phi = twoPi * (float) k / 12.0f;
        const auto inner = R - (k % 2 == 0 ? 0.25f : 0.12f) * R;
        g.drawLine ({ at (phi, inner), at (phi, R) }, sw (1.5f));
    }

    for (int i = 0; i < 6; ++i)
    {
        const auto phi = twoPi * (float) i / 6.0f + rot;
        g.setColour (mainColour.withAlpha (0.35f + 0.25f * intensity));
        g.drawLine ({ at (phi, 0.5f * R), at (phi, 0.95f * R) }, sw (1.5f));
        g.setColour (mainColour.withAlpha (0.6f + 0.3f * intensity));
        disc (at (phi, 0.9f * R), sw (2.0f * depth + 2.5f));
    }

    // The rotor hand turns with the rotor alone.
    const auto hand = twoPi * rotorPhase;
    g.setColour (QWPalette::accent1.withAlpha (0.35f));
    g.drawLine ({ at (hand, 0.5f * R), at (hand, R) }, sw (2.5f));
    const auto tip = at (hand, R);
    g.setColour (QWPalette::accent1.withAlpha (0.25f));
    disc (tip, sw (7.0f));
    g.setColour (QWPalette::accent1);
    disc (tip, sw (4.5f));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    disc (tip, sw (2.0f));

    g.setColour (mainColour.withAlpha (0.5f));
    disc ({ cx, cy }, sw (3.0f));

    drawBorder (g);
    // The markers go over the border: it thickens with the view while they keep their size.
    drawStandardMarkers (g);
    drawPhasePane (g);
    drawShapePane (g);
    drawCaptions (g);
}
