#pragma once

#include "../Smoother.h"

#include <juce_dsp/juce_dsp.h>

// The host rates the plug-in runs at: every rate an audio interface offers, 8 kHz to
// 768 kHz. Lines are sized from the rate, longer at lower rates, so a rate outside these
// sizes nothing: the processor refuses it as it refuses a rate of 0, and a stage handed
// one allocates no line for it.
namespace hostRates
{
inline constexpr double lowest = 8000.0;
inline constexpr double highest = 768000.0;

// False for NaN too.
constexpr bool supported (double rate) noexcept { return rate >= lowest && rate <= highest; }
}

// What every stage of the chain is prepared with. A stage (see the concept below) has
// three operations:
//   prepare (spec)  when the host prepares: may allocate, clears everything;
//   setRate (spec)  on the audio thread when the oversampling switch flips or a longer
//                   block arrives: takes rate-dependent engines to `rate` and sizes the
//                   scratch it needs, but keeps lines that hold time at the host rate;
//   reset()         at any block boundary: silence, without allocating.
struct StageSpec
{
    double hostRate = 44100.0;
    // The rate the chain runs at: twice the host's while oversampling.
    double rate = 44100.0;
    // The longest host block, and the longest block the chain sees at `rate`.
    int hostBlock = 0;
    int workBlock = 0;
    int channels = 2;

    juce::dsp::ProcessSpec process() const noexcept
    {
        return { rate, (juce::uint32) workBlock, (juce::uint32) channels };
    }

    // Scratch for a work block: twice the host block covers the oversampled one.
    int scratchSize() const noexcept { return 2 * hostBlock; }
};

// What the processor's preparation, rate change and reset ask of every stage it holds.
template <typename S>
concept Stage = requires (S& stage, const StageSpec& spec)
{
    stage.prepare (spec);
    stage.setRate (spec);
    {
        stage.reset()
    }
    noexcept;
};
