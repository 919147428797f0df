#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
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
