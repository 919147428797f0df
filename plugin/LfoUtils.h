#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "RelaxedAtomic.h"
#include "Smoother.h"

#include <array>
#include <atomic>
#include <memory>

// One LFO. The editor reads phase, phaseOffset, shape and rateHz while the audio thread
// writes them, hence the atomics; everything else is touched by the audio thread only.
struct LfoState
{
    std::atomic<float> phase { 0.0f };
    RelaxedAtomic<float> phaseOffset { 0.0f };
    RelaxedAtomic<int> shape { 0 };
    std::atomic<float> rateHz { 6.0f };
    int lastRateIndex = -1;
    bool free = false;
    Smoother depth { 0.0f };
};

namespace LfoUtils
{
// An LFO at or below this depth moves nothing.
inline constexpr float activeDepth = 0.001f;

// The values of a module's LFO mode parameter: which of its two targets it moves.
enum class TargetMode { first = 0, second = 1, both = 2, off = 3 };

inline constexpr bool movesFirst (int mode) noexcept
{
    return mode == (int) TargetMode::first || mode == (int) TargetMode::both;
}

inline constexpr bool movesSecond (int mode) noexcept
{
    return mode == (int) TargetMode::second || mode == (int) TargetMode::both;
}

inline constexpr bool isOff (int mode) noexcept { return mode == (int) TargetMode::off; }

// Cycle length in beats (quarter notes) of each of the seventeen rate steps.
inline constexpr std::array<float, 17> delayFactors { 64.0f,        32.0f,       24.0f,       16.0f,       8.0f,
                                                      4.0f,         3.0f,        2.0f,        1.0f,        1.0f / 2.0f,
                                                      1.0f / 3.0f,  1.0f / 4.0f, 1.0f / 5.0f, 1.0f / 6.0f, 1.0f / 8.0f,
                                                      1.0f / 16.0f, 1.0f / 32.0f };

inline constexpr std::array<const char*, 17> delayFactorNames { "16 bars", "8 bars", "6 bars", "4 bars", "2 bars",
                                                                "1 bar",   "3/4",    "1/2",    "1/4",    "1/8",
                                                                "1/12",    "1/16",   "1/20",   "1/24",   "1/32",
                                                                "1/64",    "1/128" };

// The tremolo's eleven steps: the table above from "1 bar" on, without "3/4".
inline constexpr std::array<float, 11> tremoloFactors { 4.0f,        2.0f,         1.0f,        1.0f / 2.0f,
                                                        1.0f / 3.0f, 1.0f / 4.0f,  1.0f / 5.0f, 1.0f / 6.0f,
                                                        1.0f / 8.0f, 1.0f / 16.0f, 1.0f / 32.0f };

inline constexpr std::array<const char*, 11> tremoloFactorNames { "1 bar", "1/2",  "1/4",  "1/8",  "1/12", "1/16",
                                                                  "1/20",  "1/24", "1/32", "1/64", "1/128" };

// Shape value 0..1 of shape 0 cosine, 1 ramp up, 2 ramp down, 3 triangle, 4 square
// (any other shape is the cosine) at phase + offset; width is the length of the
// smoothed edges as a fraction of a cycle.
float lfoValShaped (float phase, int shape, float offset, float width);
// Wraps a phase into 0..1 (1 excluded) the way lfoValShaped does.
float wrapPhase (float p) noexcept;
// The edge width the processor evaluates an LFO with at a rate in Hz.
float edgeWidth (float rateHz) noexcept;
// The LFO's value at its current phase, shape and offset, with the processor's edge width.
float blockValue (const LfoState& state);

// Rate of a modulation LFO from its rate parameter (0..16) at a tempo: stepped LFOs
// snap to delayFactors and re-align their phase to the beat grid when the step
// changes, free LFOs interpolate between the steps.
void updateRate (LfoState& state, float rate, float bpm, double beatPosition);
// The same for the tremolo's 0..10 rate over tremoloFactors.
void updateTremoloRate (LfoState& state, float rate, float bpm, double beatPosition);

// Per-sample view of an LFO over one block. The LFO's phase is where the block
// ends, so sample k of n sits n - k steps before it.
class SampleLfo
{
public:
    SampleLfo (const LfoState& s, int numSamples, float sampleRate) noexcept
        : lfo (s), n (numSamples), rate (s.rateHz.load (std::memory_order_relaxed)), sr (sampleRate),
          step (rate / sampleRate), endPhase (s.phase.load (std::memory_order_relaxed)), width (edgeWidth (rate))
    {}

    // Bipolar modulation, -depth .. depth, of sample k.
    float at (int k, float depth) const noexcept { return bipolar (endPhase - (float) (n - k) * step, depth); }

    // The same with the distance taken as (n - k) x rate / sampleRate instead of
    // (n - k) x (rate / sampleRate): the split band has always rounded it this way,
    // and the two differ in the last bit.
    float atUnfactored (int k, float depth) const noexcept
    {
        return bipolar (endPhase - (float) (n - k) * rate / sr, depth);
    }

private:
    float bipolar (float position, float depth) const noexcept
    {
        return depth * 2.0f * (lfoValShaped (position, lfo.shape, lfo.phaseOffset, width) - 0.5f);
    }

    const LfoState& lfo;
    int n;
    float rate, sr, step, endPhase, width;
};

std::unique_ptr<juce::AudioParameterFloat> makeRateParam (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeDepthParam (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makePhaseParam (const juce::String& id, const juce::String& name);
}
