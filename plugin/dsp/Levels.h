#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// Level measurements shared by the block frame and the chain's drive modules.
namespace levels
{
struct Level
{
    float rms = 0.0f;
    float peak = 0.0f;
};

// RMS over every channel and sample (summed in double precision) and the largest
// absolute sample.
inline Level measure (const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (channels == 0 || n == 0)
        return {};

    double sum = 0.0;
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            sum += (double) x[i] * (double) x[i];
            peak = std::max (peak, std::abs (x[i]));
        }
    }
    // The mean square is taken to single precision before the root; a block loud enough
    // to overflow that (an upstream fault, |x| beyond about 1e19) takes the root in double
    // precision instead, so the followers never see an infinite level.
    const double meanSquare = sum / (double) (channels * n);
    const float single = (float) meanSquare;
    return { std::isfinite (single) ? std::sqrt (single) : (float) std::sqrt (meanSquare), peak };
}

// Far beyond any level the chain reaches on audio (100 dB over full scale): a sample
// past it, like one that is not finite, comes from a fault upstream or from a stage
// whose feedback runs away, never from the music.
inline constexpr float runawayLevel = 1.0e5f;

inline bool isRunaway (float x) noexcept { return ! (std::abs (x) <= runawayLevel); }

// Whether any sample of the block is not finite or past `level`. One pass of
// comparisons with nothing carried from sample to sample but an int flag, which the
// compiler vectorises (with a bool flag it does not: a tenth of the speed).
inline bool anyPast (const juce::AudioBuffer<float>& buffer, float level) noexcept
{
    const int n = buffer.getNumSamples();
    int found = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            found |= (int) ! (std::abs (x[i]) <= level);
    }
    return found != 0;
}

// Whether any sample of the block is not finite or past runawayLevel.
inline bool hasRunaway (const juce::AudioBuffer<float>& buffer) noexcept { return anyPast (buffer, runawayLevel); }

// No block of audio comes near this level (60 dB over full scale): a block beyond it
// comes from a fault, and a follower that took it would take seconds to forget it.
inline constexpr float followerCeiling = 1.0e3f;

// The 0.2 s RMS follower: an empty follower takes the first level as it is. A level
// past followerCeiling (or not a number) leaves the follower where it was.
inline void follow (float& follower, float rms, float blockSeconds)
{
    if (! (rms <= followerCeiling))
        return;
    if (follower < 1e-10f)
        follower = rms;
    else
        follower += (rms - follower) * (1.0f - std::exp (-blockSeconds / 0.2f));
}
}
