#pragma once

#include "Levels.h"
#include "Stage.h"

#include <algorithm>
#include <array>
#include <cmath>

// The level of every pass through the chain, held under an absolute ceiling.
//
// A module named in several slots runs once per slot over one state, so its own output
// comes back into that state from its second pass on, through whatever stands between
// the passes; and a module that adds gain (the width, a drive) adds it once per pass.
// Either can grow without bound, and no table of what each module may add holds for
// every setting. What the runaways share is the level: no sound the chain makes on
// purpose takes a pass past +24 dBFS. So the rule is the same for every pass of every
// module, in one slot or many: a pass that stays under that ceiling is left exactly as
// it is, and a pass that goes over is brought back.
//
// Brought back means its output is scaled so that the loudest of it lands at full scale,
// with a gain that falls within a couple of milliseconds, rises again as the level the pass makes
// falls, and lets go once that level is back under full scale. The gain acts on what the
// pass hands on, which is what the next passes (and the next pass of the same module,
// through its state) are fed: in a loop that runs away the loop's gain falls with it, so
// the level settles at full scale rather than at the ceiling, and the pass comes back to
// unity when the cause goes. While the gain is still falling, no sample is handed on past
// the ceiling.
//
// A slot keeps its gain only while it holds the same module: another module coming into
// the slot starts at unity.
template <std::size_t SlotCount>
class PassCeiling
{
public:
    static constexpr float ceiling = 15.848932f;   // +24 dBFS
    // Where a pass brought back is held: full scale.
    static constexpr float heldLevel = 1.0f;
    // A falling gain loses a factor of e (8.7 dB) each attackSeconds: 60 dB in 1.7 ms.
    static constexpr float attackSeconds = 0.00025f;
    static constexpr float gainReleaseSeconds = 0.05f;
    // How long a loud block keeps the gain down: the release of the peak it follows.
    static constexpr float levelReleaseSeconds = 0.05f;

    struct Slot
    {
        int module = -1;
        float gain = 1.0f;
        float level = 0.0f;   // the followed peak of what the pass makes, before the gain
        bool held = false;
    };

    void prepare (const StageSpec&) noexcept { reset(); }
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept { slots.fill ({}); }

    // The slot of the chain's end, after the chain's own.
    static constexpr int chainEnd = (int) SlotCount;

    // The host-rate block at the chain's end, after the down-sampler and the DC filter:
    // held as one pass more.
    void atChainEnd (juce::AudioBuffer<float>& block, float rate, float blockSeconds) noexcept
    {
        if (isHeld (chainEnd) || levels::anyPast (block, ceiling))
            hold (chainEnd, block, rate, blockSeconds);
    }

    // `module` runs in `slot` this block; a module other than the one the slot held
    // before starts afresh.
    void enter (int slot, int module) noexcept
    {
        auto& s = slots[(std::size_t) slot];
        if (s.module != module)
            s = { module };
    }

    // The slot runs nothing this block.
    void vacate (int slot) noexcept { slots[(std::size_t) slot] = {}; }

    // Whether the pass in `slot` is being brought back: then it takes `hold` whatever
    // its level.
    bool isHeld (int slot) const noexcept { return slots[(std::size_t) slot].held; }

    // The output of the pass in `slot`, which either went past the ceiling or is held.
    // Every sample is finite and within reach of float (the chain resets a module that
    // leaves anything else). The gain falls toward what brings the followed peak to full
    // scale and rises again as that peak falls, sample by sample; while it is on its way
    // down, a sample still past the ceiling is clipped to it.
    void hold (int slot, juce::AudioBuffer<float>& block, float rate, float blockSeconds) noexcept
    {
        auto& s = slots[(std::size_t) slot];
        const int n = block.getNumSamples();
        const int channels = block.getNumChannels();

        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, block.getMagnitude (ch, 0, n));
        s.level = std::max (peak, s.level * std::exp (-blockSeconds / levelReleaseSeconds));
        s.held = true;

        const float target = s.level > heldLevel ? heldLevel / s.level : 1.0f;
        const float attack = std::exp (-1.0f / (rate * attackSeconds));
        const float release = std::exp (-1.0f / (rate * gainReleaseSeconds));

        // The same gain for every channel, stepped again for each.
        float g = s.gain;
        for (int ch = 0; ch < channels; ++ch)
        {
            g = s.gain;
            float* x = block.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                g = target < g ? std::max (target, g * attack) : target + (g - target) * release;
                x[i] = std::clamp (x[i] * g, -ceiling, ceiling);
            }
        }
        s.gain = g;

        // Back at unity, with the level under full scale: the pass runs untouched again.
        // The last step to unity is under -80 dB of the signal.
        if (target >= 1.0f && g > 0.9999f)
            s = { s.module };
    }

    std::array<Slot, SlotCount + 1> slots {};
};
