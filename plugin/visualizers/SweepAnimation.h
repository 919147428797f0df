#pragma once

#include <juce_core/juce_core.h>

// The animation clock of the swept-modulation views (phaser and flanger): their 40 Hz
// tick and how far a sweep rate of 0.01 .. 20 Hz moves them per tick.
namespace SweepAnimation
{
inline constexpr int ticksPerSecond = 40;
inline constexpr float tickSeconds = 1.0f / (float) ticksPerSecond;

// The depth and phase setters of both views keep their value within 0..1.
inline float unitValue (float value) { return value < 0.0f ? 0.0f : juce::jmin (value, 1.0f); }

// Where a sweep rate lies between 0.01 Hz (0) and 20 Hz (1); not clamped.
inline float rateFraction (float sweepRate) { return (sweepRate - 0.01f) / 19.99f; }

// The rotor's advance per tick, 0.002 .. 0.062 of a turn.
inline float rotorStep (float sweepRate)
{
    const auto r = rateFraction (sweepRate);
    if (r < 0.0f)
        return 0.002f;
    if (r > 1.0f)
        return 0.062f;
    return 0.002f + 0.06f * r;
}
}   // namespace SweepAnimation
