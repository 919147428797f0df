#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testutil::setParam;

// Whatever the parameters and the input, the output stays finite, and once the cause
// is gone every stage that keeps state (filters, lines, engines, followers) is back to
// normal within a second: the output then matches a processor that never saw the cause.
namespace recovery
{
constexpr double rate = 48000.0;
constexpr int block = 512;

int blocksFor (double seconds) { return (int) std::ceil (seconds * rate / block); }

// Two processors fed the same input: the one under test and a reference that only ever
// has the settings the test ends with.
struct Pair
{
    std::unique_ptr<CGAP> p = std::make_unique<CGAP>();
    std::unique_ptr<CGAP> ref = std::make_unique<CGAP>();
    juce::Random input { 5 };
    juce::AudioBuffer<float> b { 2, block }, r { 2, block };
    int nonFiniteBlocks = 0;

    Pair()
    {
        for (auto* q : { p.get(), ref.get() })
        {
            q->prepareToPlay (rate, block);
            q->crackle.rng.setSeed (11);
            q->crusher.corruptRandom.setSeed (12);
            q->crusher.holdRandom.setSeed (13);
        }
    }

    void both (const char* id, float plain)
    {
        setParam (*p, id, plain);
        setParam (*ref, id, plain);
    }

    // Noise at about -12 dBFS, the same on both.
    void fill()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                b.setSample (ch, i, 0.5f * (input.nextFloat() - 0.5f));
        r.makeCopyOf (b, true);
    }

    // Blocks of the input through both; `tamper` may change what the processor under
    // test receives. Counts the blocks whose output is not finite.
    void run (int blocks, const std::function<void (juce::AudioBuffer<float>&)>& tamper = {})
    {
        for (int k = 0; k < blocks; ++k)
        {
            fill();
            if (tamper)
                tamper (b);
            testutil::process (*p, b);
            testutil::process (*ref, r);
            if (! testutil::allFinite (b))
                ++nonFiniteBlocks;
        }
    }

    // The largest difference from the reference over `blocks` blocks: within 1 % of
    // the reference's own peak. Not exact: the level followers of the auto-gains glide
    // back from a loud burst with 0.2 s.
    void expectMatchesReference (int blocks)
    {
        float diff = 0.0f, peak = 0.0f;
        for (int k = 0; k < blocks; ++k)
        {
            run (1);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    diff = std::max (diff, std::abs (b.getSample (ch, i) - r.getSample (ch, i)));
                    peak = std::max (peak, std::abs (r.getSample (ch, i)));
                }
        }
        EXPECT_GT (peak, 0.1f);
        EXPECT_LE (diff, 1e-2f * peak) << "largest difference " << diff << " against a peak of " << peak;
    }
};
}

using recovery::blocksFor;
using recovery::Pair;

// The comb in a second slot runs twice per block over one state: with enough feedback
// that doubled loop gains more than it loses and used to overflow within half a second,
// leaving the output NaN for good, even after the slot and the feedback were put back.
TEST (Recovery, CombInTwoSlotsWithHighFeedback)
{
    for (bool oversample : { false, true })
        for (float feedback : { 0.991f, 0.7f })
        {
            SCOPED_TRACE ("feedback " + std::to_string (feedback) + (oversample ? " oversampled" : ""));
            Pair s;
            s.both ("oversample", oversample ? 1.0f : 0.0f);
            s.both ("comb_freq", 0.914f);
            setParam (*s.p, "comb_feedback", feedback);
            setParam (*s.p, "slot9", (float) modules::index (ModuleId::comb));
            s.run (blocksFor (2.0));

            setParam (*s.p, "comb_feedback", 0.0f);
            setParam (*s.p, "slot9", (float) CGAP::defaultChainOrder[9]);
            s.run (blocksFor (1.0));
            s.expectMatchesReference (blocksFor (1.0));
            EXPECT_EQ (s.nonFiniteBlocks, 0);
        }
}

// One block of noise far past full scale. At 1e38 with oversampling on, the
// up-sampler's sums overflowed and the infinities it handed the chain left NaN in the
// filters to the end.
TEST (Recovery, BurstFarPastFullScale)
{
    for (bool oversample : { true, false })
        for (float level : { 1.0e38f, 1.0e20f, 1.0e6f })
        {
            SCOPED_TRACE (std::to_string (level) + (oversample ? " oversampled" : ""));
            Pair s;
            s.both ("oversample", oversample ? 1.0f : 0.0f);
            for (auto [id, v] : { std::pair { "comb_feedback", 0.5f }, { "hp_cut", 100.0f }, { "lp_cut", 8000.0f } })
                s.both (id, v);
            s.run (blocksFor (0.2));

            juce::Random loud (3);
            s.run (1,
                   [&] (juce::AudioBuffer<float>& b)
                   {
                       for (int ch = 0; ch < 2; ++ch)
                           for (int i = 0; i < recovery::block; ++i)
                               b.setSample (ch, i, level * (2.0f * loud.nextFloat() - 1.0f));
                   });

            s.run (blocksFor (1.0));
            s.expectMatchesReference (blocksFor (0.5));
            EXPECT_EQ (s.nonFiniteBlocks, 0);
        }
}

// A host automating every parameter at random, the slots too (so modules land in two
// slots), a new set every half second: never a sample that is not finite. A second
// after every parameter is back at its default, the output is the default processor's.
// The drive modules' auto-gains are left off for that comparison: their 0.2 s level
// followers take longer than a second to forget a level far above the input's, which
// random settings reach without any fault. They must still be finite.
TEST (Recovery, RandomAutomation)
{
    for (int seed : { 1, 5, 8 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        Pair s;
        juce::Random rng (seed);
        const auto params = s.p->getParameters();

        s.run (blocksFor (0.1));
        for (int set = 0; set < 40; ++set)
        {
            for (auto* param : params)
                param->setValueNotifyingHost (rng.nextFloat());
            // Host bypass or a dry mix would skip the chain altogether.
            setParam (*s.p, "bypass", 0.0f);
            if (s.p->raw ("mix"_p) < 0.5f)
                setParam (*s.p, "mix", 1.0f);
            s.run (blocksFor (0.5));
        }

        for (auto* param : params)
            param->setValueNotifyingHost (param->getDefaultValue());
        for (auto* id : { "autogain_sat", "autogain_wavefold" })
            s.both (id, 0.0f);
        s.run (blocksFor (1.0));
        s.expectMatchesReference (blocksFor (1.0));
        EXPECT_EQ (s.nonFiniteBlocks, 0);

        for (const auto* gain : { &s.p->autoGain, &s.p->saturation.autoGain, &s.p->waveFold.autoGain })
            EXPECT_TRUE (std::isfinite (gain->gain) && std::isfinite (gain->preLevel)
                         && std::isfinite (gain->postLevel));
    }
}

// The level while a module stands in several slots. A module named twice runs twice per
// block over one state; where it keeps feedback (the comb, the delay, the filters'
// resonance, the reverb, the flanger's line) its own output comes back into that state.
// The output must stay within reach of what the module does in one slot, during the
// fault as much as after it: noise at -12 dBFS, the output gain at its default.
namespace runaway
{
constexpr double rate = 48000.0;
constexpr int block = 480;
constexpr float limitedCeiling = 1.9952623f;   // +6 dBFS, with the output limiter on
constexpr float ceiling = 15.848932f;   // +24 dBFS, with it off
constexpr float silence = 0.001f;   // -60 dBFS

using Settings = std::vector<std::pair<const char*, float>>;

// Where a module stands: its default slot only, there and in one more, or everywhere.
enum class Layout { once, twice, everywhere };

struct Render
{
    float peak = 0.0f;   // the loudest block's peak
    int loudestBlock = -1;
    float lastSecondPeak = 0.0f;
};

std::string db (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain), 1).toStdString() + " dBFS"; }

std::array<int, modules::count> slotsFor (ModuleId m, Layout layout)
{
    auto slots = CGAP::defaultChainOrder;
    const int home = modules::row (m).defaultSlot;
    if (layout == Layout::twice)
        slots[(size_t) (home == 9 ? 3 : 9)] = modules::index (m);
    if (layout == Layout::everywhere)
        slots.fill (modules::index (m));
    return slots;
}

Render render (const Settings& settings, const std::array<int, modules::count>& slots, bool limiter, double seconds,
               const std::function<void (CGAP&, int)>& automate = {}, const Settings& later = {},
               bool oversample = false)
{
    auto p = std::make_unique<CGAP>();
    p->prepareToPlay (rate, block);
    p->crackle.rng.setSeed (11);
    p->crusher.corruptRandom.setSeed (12);
    p->crusher.holdRandom.setSeed (13);
    setParam (*p, "limiter", limiter ? 1.0f : 0.0f);
    setParam (*p, "oversample", oversample ? 1.0f : 0.0f);
    for (auto [id, v] : settings)
        setParam (*p, id, v);
    for (int i = 0; i < modules::count; ++i)
        setParam (*p, ("slot" + std::to_string (i)).c_str(), (float) slots[(size_t) i]);

    juce::Random input (5);
    juce::AudioBuffer<float> b (2, block);
    Render r;
    const int blocks = (int) std::ceil (seconds * rate / block);
    const int lastSecond = blocks - (int) std::ceil (rate / block);
    for (int k = 0; k < blocks; ++k)
    {
        if (automate)
            automate (*p, k);
        if (k == (int) (0.1 * rate / block))
            for (auto [id, v] : later)
                setParam (*p, id, v);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                b.setSample (ch, i, 0.5f * (input.nextFloat() - 0.5f));
        testutil::process (*p, b);
        const float peak = std::max (b.getMagnitude (0, 0, block), b.getMagnitude (1, 0, block));
        if (! (peak <= r.peak))   // NaN counts as the loudest
        {
            r.peak = peak;
            r.loudestBlock = k;
        }
        if (k >= lastSecond)
            r.lastSecondPeak = std::max (r.lastSecondPeak, peak);
    }
    return r;
}

struct Case
{
    const char* name;
    ModuleId module;
    Settings settings;
    Settings later = {};   // after the first tenth of a second
};

// Each stateful module set to keep as much as it can of what passes through it.
const std::vector<Case>& feedbackCases()
{
    static const std::vector<Case> cases {
        { "comb 0.7", ModuleId::comb, { { "comb_freq", 0.914217f }, { "comb_feedback", 0.7f } } },
        { "comb 0.991", ModuleId::comb, { { "comb_freq", 0.914217f }, { "comb_feedback", 0.991f } } },
        { "comb low 0.99", ModuleId::comb, { { "comb_freq", 0.2f }, { "comb_feedback", 0.99f } } },
        { "delay", ModuleId::delay, { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f } } },
        { "delay looped",
          ModuleId::delay,
          { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f }, { "delay_fb_loop", 1.0f } } },
        { "reverb", ModuleId::reverb, { { "reverb_mix", 1.0f }, { "reverb_size", 1.0f } } },
        { "flanger", ModuleId::flanger, { { "flanger_depth", 1.0f } } },
        { "phaser", ModuleId::phaser, { { "phaser_depth", 1.0f } } },
        { "wow and chorus", ModuleId::wowChorus, { { "chorus", 1.0f }, { "wow_flutter", 1.0f } } },
        { "low-pass", ModuleId::lowpass, { { "lp_cut", 2000.0f }, { "lp_res", 2.0f } } },
        { "high-pass", ModuleId::highpass, { { "hp_cut", 1000.0f }, { "hp_res", 2.0f } } },
        { "split band", ModuleId::grind, { { "split_cut", 1000.0f }, { "split_res", 2.0f }, { "grind", 0.3f } } },
        { "saturation", ModuleId::saturation, { { "sat_drive", 1.0f } } },
        { "wave fold", ModuleId::waveFold, { { "wf_fold", 1.0f } } },
        { "tremolo", ModuleId::tremolo, { { "tremolo_depth", 1.0f }, { "vibrato_depth", 1.0f } } },
        { "noise", ModuleId::noiseWidth, { { "noise", 1.0f } } },
        { "gate", ModuleId::gate, { { "gate", 0.3f } } },
        { "freeze", ModuleId::freeze, {}, { { "freeze", 1.0f } } },
    };
    return cases;
}
}

// Every stateful module in two slots and in all fifteen, every block of the render:
// at most +24 dBFS with the limiter off and +6 dBFS with it on. The comb with a
// feedback above about 0.35 used to grow past +100 dBFS, where a reset silenced it for
// a moment before it grew again: +73 dBFS through the limiter, +100 without.
TEST (Runaway, AModuleInSeveralSlotsStaysNearItsOwnLevel)
{
    using runaway::Layout;
    struct Variant
    {
        Layout layout;
        bool limiter, oversample;
    };
    for (const auto& c : runaway::feedbackCases())
        for (auto v : { Variant { Layout::twice, false, false }, Variant { Layout::twice, true, false },
                        Variant { Layout::twice, false, true }, Variant { Layout::everywhere, false, false },
                        Variant { Layout::everywhere, false, true } })
        {
            SCOPED_TRACE (std::string (c.name) + (v.layout == Layout::twice ? ", two slots" : ", fifteen slots")
                          + (v.limiter ? ", limiter on" : ", limiter off") + (v.oversample ? ", oversampled" : ""));
            const auto r = runaway::render (c.settings, runaway::slotsFor (c.module, v.layout), v.limiter, 2.0, {},
                                            c.later, v.oversample);
            const float bound = v.limiter ? runaway::limitedCeiling : runaway::ceiling;
            EXPECT_LE (r.peak, bound) << "block " << r.loudestBlock << " reached " << runaway::db (r.peak);
        }
}

// The comb everywhere, across its range: never past +24 dBFS and never silent for
// good. With a high frequency and feedback the old reset used to fire in every block,
// leaving ten seconds of silence.
TEST (Runaway, CombInEverySlotIsBoundedAndHeard)
{
    for (float freq : { 0.2f, 0.5f, 0.914217f })
        for (float feedback : { 0.5f, 0.9f, 0.99f })
        {
            SCOPED_TRACE ("comb_freq " + std::to_string (freq) + ", comb_feedback " + std::to_string (feedback));
            const auto r =
                runaway::render ({ { "comb_freq", freq }, { "comb_feedback", feedback } },
                                 runaway::slotsFor (ModuleId::comb, runaway::Layout::everywhere), false, 3.0);
            EXPECT_LE (r.peak, runaway::ceiling) << "block " << r.loudestBlock << " reached " << runaway::db (r.peak);
            EXPECT_GT (r.lastSecondPeak, runaway::silence)
                << "the last second peaks at " << runaway::db (r.lastSecondPeak);
        }
}

// A host automating every parameter at random, the slots too, a new set every half
// second, the limiter off and the output gain at its default: no block past +24 dBFS
// unless the same automation with each module in its own slot goes there as well.
TEST (Runaway, RandomAutomationStaysWithinWhatOneSlotEachReaches)
{
    for (int seed : { 2, 11, 19 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto automation = [seed] (bool randomSlots)
        {
            return [seed, randomSlots] (CGAP& p, int k)
            {
                if (k % 50 != 0)
                    return;
                juce::Random rng (seed * 1000 + k);
                for (auto* param : p.getParameters())
                    param->setValueNotifyingHost (rng.nextFloat());
                for (auto [id, v] : { std::pair { "bypass", 0.0f }, { "limiter", 0.0f }, { "output", 1.0f } })
                    setParam (p, id, v);
                if (p.raw ("mix"_p) < 0.5f)
                    setParam (p, "mix", 1.0f);
                if (! randomSlots)
                    for (int i = 0; i < modules::count; ++i)
                        setParam (p, ("slot" + std::to_string (i)).c_str(),
                                  (float) CGAP::defaultChainOrder[(size_t) i]);
            };
        };
        const auto slots = CGAP::defaultChainOrder;
        const auto shuffled = runaway::render ({}, slots, false, 5.0, automation (true));
        const auto once = runaway::render ({}, slots, false, 5.0, automation (false));
        EXPECT_LE (shuffled.peak, std::max (runaway::ceiling, once.peak))
            << "block " << shuffled.loudestBlock << " reached " << runaway::db (shuffled.peak) << "; in one slot each "
            << runaway::db (once.peak);
    }
}

// Hot audio is audio: a sine and noise at 0 and +20 dBFS through each module in its one
// slot, made audible, oversampled or not, are never taken for a fault and silenced
// (the freeze passes the live signal: it is left off).
TEST (Runaway, HotAudioThroughEveryModuleIsNeverSilenced)
{
    for (const auto& c : runaway::feedbackCases())
        for (bool oversample : { false, true })
        {
            auto p = std::make_unique<CGAP>();
            p->prepareToPlay (runaway::rate, runaway::block);
            setParam (*p, "oversample", oversample ? 1.0f : 0.0f);
            setParam (*p, "limiter", 0.0f);
            for (auto [id, v] : c.settings)
                setParam (*p, id, v);

            juce::Random input (7);
            juce::AudioBuffer<float> b (2, runaway::block);
            int k = 0;
            const auto run = [&] (int blocks, const std::function<void()>& fill)
            {
                for (int end = k + blocks; k < end; ++k)
                {
                    fill();
                    testutil::process (*p, b);
                }
            };
            run (10, [&] { testutil::fillSine (b, 441.0, runaway::rate, 0.25f, k * runaway::block); });

            for (float level : { 1.0f, 10.0f })
                for (bool noise : { false, true })
                {
                    SCOPED_TRACE (std::string (c.name) + (oversample ? ", oversampled" : "") + ", level "
                                  + std::to_string (level) + (noise ? ", noise" : ", sine"));
                    int silentBlocks = 0;
                    for (int j = 0; j < 10; ++j)
                    {
                        run (1,
                             [&]
                             {
                                 if (noise)
                                     for (int ch = 0; ch < 2; ++ch)
                                         for (int i = 0; i < runaway::block; ++i)
                                             b.setSample (ch, i, level * (2.0f * input.nextFloat() - 1.0f));
                                 else
                                     testutil::fillSine (b, 441.0, runaway::rate, level, k * runaway::block);
                             });
                        if (! (b.getMagnitude (0, runaway::block) > runaway::silence))
                            ++silentBlocks;
                    }
                    EXPECT_EQ (silentBlocks, 0);
                }
        }
}

// A module in two slots still runs twice: where its doubled loop stays stable (the
// comb with a low feedback, the filters, a light delay) and for the crusher, which
// keeps no loop, the output is bit for bit what it was before the later passes were
// bounded (hashes of renders made then).
TEST (Runaway, StableRepeatsAndTheCrusherRunAsBefore)
{
    struct Case
    {
        const char* name;
        ModuleId module;
        runaway::Settings settings;
        std::uint64_t hash;
    };
    const Case cases[] {
        { "comb", ModuleId::comb, { { "comb_freq", 0.5f }, { "comb_feedback", 0.2f } }, 0x6efda1a784135b72ull },
        { "crusher",
          ModuleId::grind,
          { { "grind", 0.6f }, { "bypass_split", 1.0f }, { "slew", 0.3f } },
          0xc7dce2826edbdaf9ull },
        { "low-pass", ModuleId::lowpass, { { "lp_cut", 3000.0f }, { "lp_res", 0.7f } }, 0x5997085361d9dc4cull },
        { "delay", ModuleId::delay, { { "delay_mix_l", 0.2f }, { "delay_mix_r", 0.2f } }, 0xa7f0822e51ae6e14ull },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = std::make_unique<CGAP>();
        p->prepareToPlay (runaway::rate, runaway::block);
        p->crackle.rng.setSeed (11);
        p->crusher.corruptRandom.setSeed (12);
        p->crusher.holdRandom.setSeed (13);
        for (auto [id, v] : c.settings)
            setParam (*p, id, v);
        const auto slots = runaway::slotsFor (c.module, runaway::Layout::twice);
        for (int i = 0; i < modules::count; ++i)
            setParam (*p, ("slot" + std::to_string (i)).c_str(), (float) slots[(size_t) i]);

        juce::Random input (5);
        juce::AudioBuffer<float> b (2, runaway::block);
        std::uint64_t hash = 1469598103934665603ull;
        for (int k = 0; k < 50; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < runaway::block; ++i)
                    b.setSample (ch, i, 0.5f * (input.nextFloat() - 0.5f));
            testutil::process (*p, b);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < runaway::block; ++i)
                {
                    std::uint32_t bits;
                    const float v = b.getSample (ch, i);
                    std::memcpy (&bits, &v, sizeof bits);
                    hash = (hash ^ bits) * 1099511628211ull;
                }
        }
        EXPECT_EQ (hash, c.hash);
    }
}
