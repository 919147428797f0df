/*
 * Runs the flanger view. The setters store depth and phase as unit values and repaint. animate
 * advances the two phases that paint reads, and paint draws five sine traces from those phases,
 * the depth and the sweep rate. visibilityChanged starts and stops the timer through
 * runTimerWhileVisible, and each tick calls animate with one tick's span. When the owner animates
 * the view, it calls animate itself and the timer stays off.
 */
#include "FlangerVisualizer.h"

#include "SweepAnimation.h"
#include "kit/QWUI.h"

#include <cmath>

// The timer starts when the view is first shown.
FlangerVisualizer::FlangerVisualizer() = default;

// Stops the timer before the members are destroyed.
FlangerVisualizer::~FlangerVisualizer() { stopTimer(); }

void FlangerVisualizer::setDepth (float value)
{
    depth = SweepAnimation::unitValue (value);
    repaint();
}

void FlangerVisualizer::setPhase (float value)
{
    phase = SweepAnimation::unitValue (value);
    repaint();
}

void FlangerVisualizer::visibilityChanged()
{
    LfoOverlay::runTimerWhileVisible (*this, *this, SweepAnimation::ticksPerSecond, animatedByOwner());
}

void FlangerVisualizer::setSweepRate (float hz) { sweepRate = juce::jlimit (0.01f, 20.0f, hz); }

void FlangerVisualizer::timerCallback() { animate (SweepAnimation::tickSeconds); }

void FlangerVisualizer::animate (float seconds)
{
    // rotorStep gives the travel for one tick, and seconds / tickSeconds scales it to the span
    // passed: a timer tick adds exactly one step, and a span of two ticks adds two. fmod keeps the
    // phase in 0..1 while the advances are not negative.
    rotorPhase =
        std::fmod (rotorPhase + SweepAnimation::rotorStep (sweepRate) * (seconds / SweepAnimation::tickSeconds), 1.0f);
    // The spread breathes at a quarter of the sweep rate.
    driftPhase = std::fmod (driftPhase + seconds * sweepRate * 0.25f, 1.0f);
    repaint();
}

void FlangerVisualizer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    drawGrid (g);

    const auto top = LfoOverlay::plotTop();
    const auto plotW = w - 2.0f * LfoOverlay::margin;
    const auto plotH = LfoOverlay::plotHeight (h);
    const auto yc = top + plotH / 2.0f;

    const auto r = SweepAnimation::rateFraction (sweepRate);
    // A rate fraction outside 0..1 pins the count at 0.5 or 8 periods. In between it grows
    // linearly, so r = 0.5 gives 0.5 + 3.75 = 4.25 periods across the plot.
    const auto cycles = r < 0.0f ? 0.5f : (r > 1.0f ? 8.0f : 0.5f + 7.5f * r);
    // The spread swings between 0 and depth as driftPhase goes round: it is full at drift 0 and
    // zero at 0.5.
    const auto spread = (0.5f + 0.5f * std::cos (twoPi * driftPhase)) * depth;

    // The oldest, faintest copy first, the wave itself last.
    for (int n = 4; n >= 0; --n)
    {
        // u runs 0.8, 0.6, ... 0 from the faintest copy to the wave. The oldest copy (u = 0.8) has
        // 40 % of the wave's height, alpha 0.32 and weight 2. The wave itself has full height,
        // alpha 0.8 and weight 4.
        const auto u = (float) n / 5.0f;
        const auto lag = spread * u;
        // At full depth the wave reaches 0.45 of the plot height each side of the centre line, so
        // it spans 90 % of the plot.
        const auto amplitude = (1.0f - 0.75f * u) * depth * plotH * 0.45f;
        const auto alpha = 0.2f + 0.6f * (1.0f - u);
        const auto weight = 1.5f + 2.5f * (1.0f - u);

        juce::Path trace;
        for (int j = 0; j < 256; ++j)
        {
            const auto s = (float) j / 255.0f;
            // lag is in periods of the sine and is subtracted from the phase, so each copy is the
            // wave shifted along by lag / cycles of the plot width.
            const juce::Point<float> p { LfoOverlay::margin + s * plotW,
                                         yc + amplitude * std::sin (twoPi * (cycles * s + rotorPhase - lag)) };
            if (j == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }

        g.setColour (mainColour.withMultipliedAlpha (alpha));
        g.strokePath (trace, juce::PathStrokeType (QWUI::strokeWidth (h, weight), juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::square));
    }

    drawBorder (g);
    // The markers go over the border: it thickens with the view while they keep their size.
    drawStandardMarkers (g);
    drawPhasePane (g);
    drawShapePane (g);
    drawCaptions (g);
}
