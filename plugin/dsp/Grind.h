#pragma once

#include "Stage.h"

// The crusher: an optional anti-alias low-pass and a sample hold (plain, jittered,
// random-slot or cubic), then a quantiser (plain or noise-shaped), then for COR
// bursts of corrupted codes. The algorithms are those of GrindAlgorithms.h.
class CrusherStage
{
public:
    // Bit depth and hold (in host-rate samples) for a Grind amount of 0..1; rounded to
    // whole numbers with `quantize`.
    struct Settings
    {
        float bits = 16.0f;
        float hold = 1.0f;
    };
    static Settings settingsFor (float amount, double hostRate, bool quantize) noexcept;

    // Nothing depends on the rate ahead of time: the anti-alias filter is designed from
    // the rate each block is processed at.
    void prepare (const StageSpec&) noexcept { reset(); }
    void setRate (const StageSpec&) noexcept {}

    // Everything back to silence, the generators reseeded. Also what a transport stop does.
    void reset() noexcept;

    // `hold` is in samples at `sampleRate`; `amount` (0..1) sets how often COR corrupts.
    // An algorithm number outside the eight leaves the block alone. Channels past the
    // second are not touched.
    void process (juce::AudioBuffer<float>&, float bits, float hold, int algorithm, float amount, bool antiAlias,
                  float sampleRate) noexcept;

    struct Channel
    {
        float holdPhase = 0.0f;
        // The last four captures, newest first: holdPoints[0] is what the hold outputs,
        // the cubic hold runs through all four.
        float holdPoints[4] {};
        // The random-slot hold's last four captures, written round-robin.
        float randomSlots[4] {};
        int randomSlotNext = 0;
        float shapingError = 0.0f;
        // Samples the running corruption burst still holds its value for.
        int corruptCountdown = 0;
        float corruptValue = 0.0f;
        // Born second order (pass-through): the filter then never changes order, so new
        // low-pass coefficients are written in place and nothing is allocated on the audio thread.
        juce::dsp::IIR::Filter<float> antiAlias { new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                                                                           0.0f) };
    };
    Channel channels[2];
    // The cutoff and rate both anti-alias filters are designed for; -1 and 0 until the
    // first design.
    float antiAliasCutoff = -1.0f;
    float antiAliasRate = 0.0f;

    // Shared by both channels, in channel order within a block.
    juce::Random corruptRandom, holdRandom;
};

// The slew limiter: a follower that moves at most 0.01 per sample at 48 kHz (the same
// speed in time at any rate), blended with the signal by the slew amount.
class SlewStage
{
public:
    void prepare (const StageSpec&) noexcept { reset(); }
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept { state[0] = state[1] = 0.0f; }

    // The follower runs even at slew 0, so turning it up starts from where the signal is.
    void process (juce::AudioBuffer<float>&, float slew, float sampleRate) noexcept;

    float state[2] {};
};
