#pragma once

#include "Stage.h"

#include <algorithm>
#include <array>
#include <cmath>

// A module standing in several slots runs once per slot over one state, so from its
// second pass on, its own output comes back into that state: where it keeps feedback
// (the comb's line, the delay's, the filters' resonance, the reverb's tank) that loop
// can gain more than it loses, and grows without bound. Each module on its own is
// stable: fed a bounded input, its state stays bounded. So the later passes of a
// repeated module are kept from being fed more than a headroom (the module's, given
// by the chain) times the level that came into its first pass, a peak follower with a
// slow release: the module then sees a bounded input, whatever the slots between its
// passes do, and cannot run away. A module in one slot never comes here, so its sound
// is left bit for bit alone.
template <std::size_t ModuleCount, std::size_t SlotCount>
class RepeatBound
{
public:
    // The followed peak's release, and how fast a lowered gain comes back.
    static constexpr float releaseSeconds = 2.0f;
    static constexpr float gainReturnSeconds = 0.1f;

    void prepare (const StageSpec&) noexcept { reset(); }
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept
    {
        level.fill (0.0f);
        gain.fill (1.0f);
    }

    // The module runs at most once this block: a later repeat starts afresh.
    void forgetModule (int module) noexcept { level[(std::size_t) module] = 0.0f; }
    // The slot holds no later pass this block.
    void forgetSlot (int slot) noexcept { gain[(std::size_t) slot] = 1.0f; }

    // The block as it comes into the module's first pass of this block.
    void firstPass (int module, const juce::AudioBuffer<float>& block, float blockSeconds) noexcept
    {
        auto& l = level[(std::size_t) module];
        l = std::max (peakOf (block), l * std::exp (-blockSeconds / releaseSeconds));
    }

    // The block as it comes into a later pass of the module, in `slot`: lowered, if it
    // stands above the room the first pass's level leaves, at once; a lowered gain
    // comes back over blocks. Each slot has its own gain: a pass whose input an earlier
    // one already lowered is not lowered again.
    void laterPass (int module, int slot, juce::AudioBuffer<float>& block, float blockSeconds, float headroom) noexcept
    {
        auto& g = gain[(std::size_t) slot];
        const float peak = peakOf (block);
        const float allowed = headroom * level[(std::size_t) module];
        // A block that is not finite is left to the chain's reset.
        const float target = peak > allowed ? allowed / peak : 1.0f;

        const float from = g;
        if (target < g)
            g = target;
        else
            g += (target - g) * (1.0f - std::exp (-blockSeconds / gainReturnSeconds));

        if (from == 1.0f && g == 1.0f)
            return;
        const int n = block.getNumSamples();
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            if (target < from)
                block.applyGain (ch, 0, n, g);
            else
                block.applyGainRamp (ch, 0, n, from, g);
        }
    }

    // The followed peak into each module's first pass, and the gain of each slot's
    // later pass.
    std::array<float, ModuleCount> level {};
    std::array<float, SlotCount> gain {};

private:
    static float peakOf (const juce::AudioBuffer<float>& block) noexcept
    {
        float peak = 0.0f;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            peak = std::max (peak, block.getMagnitude (ch, 0, block.getNumSamples()));
        return peak;
    }
};
