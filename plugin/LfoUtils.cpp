/*
 * Evaluates LFO shapes and turns rate parameters into Hz. wrapPhase brings a phase into 0..1, and
 * lfoValShaped maps the wrapped phase to a 0..1 value whose edges are smoothed over the width that
 * edgeWidth derives from the rate. updateRate and updateTremoloRate write rateHz, and on a stepped
 * rate change also the phase, into an LfoState, which blockValue then reads.
 */
#include "LfoUtils.h"

#include <algorithm>
#include <cmath>

namespace LfoUtils
{
namespace
{
// Cubic ease from 0 to 1 with zero slope at both ends; 0.5 maps to 0.5.
float smoothStep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }
}

// Example: 2.25 becomes 0.25 and -0.25 becomes 0.75; values already in 0..1 pass through
// untouched.
float wrapPhase (float p) noexcept
{
    if (p >= 1.0f)
        p -= std::floor (p);
    if (p < 0.0f)
        p += std::ceil (-p);
    return p;
}

float lfoValShaped (float phase, int shape, float offset, float width)
{
    const float p = wrapPhase (phase + offset);
    const float w = width;

    switch (shape)
    {
        // Rises linearly over 1 - w, then falls smoothly back to 0 over the last w; with w = 0.25,
        // phase 0.375 gives 0.5.
        case 1:
        {
            const float t = 1.0f - w;
            if (p < t)
                return p / t;
            return 1.0f - smoothStep ((p - t) / w);
        }
        case 2:
        {
            const float t = 1.0f - w;
            if (p < t)
                return 1.0f - p / t;
            return smoothStep ((p - t) / w);
        }
        // The triangle ignores the edge width.
        case 3: return p < 0.5f ? 2.0f * p : 2.0f * (1.0f - p);
        case 4:
        {
            // With w = 0.2 the value rises over 0..0.2, holds 1 until 0.4, falls over 0.4..0.6 and
            // stays 0 after that.
            if (p < w)
                return smoothStep (p / w);
            const float fallStart = 0.5f - 0.5f * w;
            if (p < fallStart)
                return 1.0f;
            if (p < 0.5f + 0.5f * w)
                return 1.0f - smoothStep ((p - fallStart) / w);
            return 0.0f;
        }
        // Starts at 1 at phase 0 and reaches 0 at phase 0.5.
        default: return 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * p);
    }
}

template <size_t N>
static void updateRateFromTable (LfoState& state, float rate, float bpm, double beatPosition,
                                 const std::array<float, N>& table)
{
    constexpr int last = (int) N - 1;
    const float secondsPerBeat = 60.0f / bpm;

    if (! state.free)
    {
        // Example: at 120 bpm rate 8 picks 1 beat, so 1 / (0.5 x 1) gives 2 Hz.
        const int index = std::clamp ((int) std::round (rate), 0, last);
        const float beats = table[(size_t) index];
        // A new step starts where the host's beat grid says it would be, so stepped
        // LFOs stay locked to the bar after a rate change.
        if (state.lastRateIndex >= 0 && state.lastRateIndex != index)
            state.phase.store (std::fmod ((float) beatPosition / beats, 1.0f), std::memory_order_relaxed);
        // Stays at -1 until the first stepped call, so that first call keeps the phase;
        // free-running calls leave it unchanged.
        state.lastRateIndex = index;
        state.rateHz.store (1.0f / (secondsPerBeat * beats), std::memory_order_relaxed);
        return;
    }

    // Example: rate 8.5 gives 1 + (0.5 - 1) x 0.5 = 0.75 beats, which is about 2.67 Hz at 120 bpm.
    const float whole = std::floor (rate);
    const int i = std::clamp ((int) whole, 0, last);
    const int j = std::min (i + 1, last);
    const float f = rate - whole;
    // The cycle lengths are interpolated, not the rates.
    const float beats = table[(size_t) i] + (table[(size_t) j] - table[(size_t) i]) * f;
    state.rateHz.store (1.0f / (beats * secondsPerBeat), std::memory_order_relaxed);
}

void updateRate (LfoState& state, float rate, float bpm, double beatPosition)
{
    updateRateFromTable (state, std::clamp (rate, 0.0f, 16.0f), bpm, beatPosition, delayFactors);
}

void updateTremoloRate (LfoState& state, float rate, float bpm, double beatPosition)
{
    updateRateFromTable (state, rate, bpm, beatPosition, tremoloFactors);
}

// 0.00125 of a cycle per Hz; 2 Hz gives 0.0025, and the 0.25 ceiling is reached at 200 Hz.
float edgeWidth (float rateHz) noexcept { return std::clamp (rateHz * 0.00125f, 0.0001f, 0.25f); }

float blockValue (const LfoState& state)
{
    return lfoValShaped (state.phase.load (std::memory_order_relaxed), state.shape, state.phaseOffset,
                         edgeWidth (state.rateHz.load (std::memory_order_relaxed)));
}
}
