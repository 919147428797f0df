#pragma once

#include "Stage.h"

#include <vector>

// The dry signal for the mix and for bypassed blocks: each block goes into a ring per
// channel and comes out again delayed by the latency the wet path has, so dry and wet
// stay aligned. Processed and bypassed blocks both pass through it, so either
// continues the other.
class DryPath
{
public:
    // Rings a host block plus 128 samples long (room for the oversampler's latency),
    // silent, and an output buffer for a host block.
    void prepare (const StageSpec&);
    // It runs at the host rate and is sized for the host's block: nothing follows the
    // processing rate.
    void setRate (const StageSpec&) noexcept {}
    // A reset keeps the dry signal flowing: what it holds is the input of the last
    // moments, not an effect's memory.
    void reset() noexcept {}

    bool isPrepared() const noexcept { return length > 0; }
    // The longest block it can take at once.
    int maxBlock() const noexcept { return buffer.getNumSamples(); }

    // Writes the block into the rings and leaves the copy `latency` samples older in
    // the first samples of `buffer`.
    void process (const juce::AudioBuffer<float>& input, int latency) noexcept;

    std::vector<float> ring[2];
    int writePos = 0;
    int length = 0;
    juce::AudioBuffer<float> buffer;
};
