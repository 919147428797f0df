#pragma once

#include "Stage.h"

#include <algorithm>

// Gain compensation: brings a stage's output level (postLevel) back toward its input
// level (preLevel), both 0.2 s RMS followers kept by the caller. The chain end and the
// two drive stages each hold one.
struct AutoGainState
{
    float gain = 1.0f;
    float postLevel = 0.0f;
    float preLevel = 0.0f;
    // How far the compensation is switched in, 0..1.
    float engage = 0.0f;

    // Preparing leaves the gain and the followers where they are; only a reset clears them.
    void prepare (const StageSpec&) noexcept {}
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept { *this = AutoGainState(); }

    // Once per block: while on, engage ramps in by `step`; while off, it drops to 0 and
    // the gain drifts back toward unity by `release`.
    void advanceEngage (bool on, float step, float release) noexcept
    {
        engage = on ? std::min (1.0f, engage + step) : 0.0f;
        if (! on)
            gain += (1.0f - gain) * release;
    }

    // Applies `amount` of the correction to the block, given the block's own RMS
    // (taken for a follower still empty) and peak (the applied gain never lifts it
    // above full scale). The gain heads for a target within 0.25..4, rising over 100 ms
    // and falling over 5 ms.
    void process (juce::AudioBuffer<float>&, float amount, float currentLevel, float peak, double sampleRate) noexcept;
};
