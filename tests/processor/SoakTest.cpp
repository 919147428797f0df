#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using testutil::setParam;

namespace
{
// Sets every parameter to a random normalised value, as a host automating all of
// them at once would, keeping the chain a permutation so every module runs.
void randomise (CGAP& p, juce::Random& rng)
{
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (rng.nextFloat());

    int order[15];
    for (int i = 0; i < 15; ++i)
        order[i] = i;
    for (int i = 14; i > 0; --i)
        std::swap (order[i], order[rng.nextInt (i + 1)]);
    for (int i = 0; i < 15; ++i)
        setParam (p, ("slot" + std::to_string (i)).c_str(), (float) order[i]);

    // Host bypass would skip the chain altogether.
    setParam (p, "bypass", 0.0f);

    // A few parameters at their extremes, where faults hide.
    const char* extremes[] = { "grind",     "comb_feedback", "delay_mix_l", "delay_mix_r", "reverb_size",
                               "sat_drive", "wf_fold",       "hp_res",      "lp_res" };
    for (auto* id : extremes)
        if (rng.nextInt (3) == 0)
            setParam (p, id, rng.nextBool() ? 1.0f : 0.0f);
}

struct Soak
{
    double rate;
    int block;
    bool oversample;
};

std::string name (const ::testing::TestParamInfo<Soak>& info)
{
    return std::to_string ((int) info.param.rate) + "Hz_" + std::to_string (info.param.block)
           + (info.param.oversample ? "_os" : "");
}

class WholeProcessor : public ::testing::TestWithParam<Soak>
{};

float peakOf (const juce::AudioBuffer<float>& b)
{
    float m = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = std::max (m, b.getMagnitude (ch, 0, b.getNumSamples()));
    return m;
}
}

// Random parameter sets at every rate, block size and oversampling state: every
// sample stays finite and bounded, and with the input silent (and what sounds on its
// own switched off) the output dies away.
TEST_P (WholeProcessor, RandomSettingsStayFiniteBoundedAndDecay)
{
    const auto s = GetParam();
    CGAP p;
    p.prepareToPlay (s.rate, s.block);
    juce::Random rng ((juce::int64) (s.rate + s.block * 7 + s.oversample));
    p.crackle.rng.setSeed (11);
    p.crusher.corruptRandom.setSeed (12);
    p.crusher.holdRandom.setSeed (13);

    juce::AudioBuffer<float> b (2, s.block);
    const int blocksPerSet = std::max (1, (int) (0.04 * s.rate) / s.block);
    constexpr int sets = 8;
    constexpr float bound = 16.0f;
    int64_t t = 0;

    for (int set = 0; set < sets; ++set)
    {
        randomise (p, rng);
        setParam (p, "oversample", s.oversample ? 1.0f : 0.0f);
        for (int k = 0; k < blocksPerSet; ++k, t += s.block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < s.block; ++i)
                    b.setSample (ch, i,
                                 0.7f * (float) std::sin (0.031 * (double) (t + i) * (ch + 1))
                                     + 0.2f * (rng.nextFloat() - 0.5f));
            testutil::process (p, b);
            ASSERT_TRUE (testutil::allFinite (b)) << "set " << set << " block " << k;
            ASSERT_LE (peakOf (b), bound) << "set " << set << " block " << k;
        }
    }

    // Silence in, and off what sounds without input (the crackle, a frozen loop, the
    // drive stages, whose offsets make a tone of their own, and the crusher, whose
    // corruption bursts and level offsets arise from silence): what the feedback paths
    // (delay, loop, comb, reverb, flanger) still hold must die away.
    for (auto* id : { "noise", "freeze", "wf_fold", "wf_symmetry", "sat_drive", "grind", "grind_lfo_depth" })
        setParam (p, id, 0.0f);
    b.clear();
    const int secondBlocks = std::max (1, (int) s.rate / s.block);
    float firstSecond = 0.0f, lastSecond = 0.0f;
    constexpr int seconds = 6;
    for (int sec = 0; sec < seconds; ++sec)
    {
        float peak = 0.0f;
        for (int k = 0; k < secondBlocks; ++k)
        {
            b.clear();
            testutil::process (p, b);
            ASSERT_TRUE (testutil::allFinite (b));
            peak = std::max (peak, peakOf (b));
        }
        if (sec == 0)
            firstSecond = peak;
        lastSecond = peak;
    }
    // A long reverb or a comb near its limit takes many seconds to fall silent, but
    // it must be falling.
    EXPECT_LE (lastSecond, std::max (firstSecond * 0.98f, 1e-3f))
        << "first second " << firstSecond << ", last " << lastSecond;
}

INSTANTIATE_TEST_SUITE_P (Soak, WholeProcessor,
                          ::testing::ValuesIn (
                              []
                              {
                                  std::vector<Soak> all;
                                  for (double r : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
                                      for (int blk : { 1, 17, 64, 512, 4096 })
                                          for (bool os : { false, true })
                                              all.push_back ({ r, blk, os });
                                  return all;
                              }()),
                          name);

// One block of NaN, infinity, denormals or samples far past full scale (an upstream
// plug-in running away on its way to infinity) must not leave the output broken once
// the input is normal again.
TEST (WholeProcessorInput, NonFiniteInputDoesNotStick)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float runaway = 1.0e30f;

    for (bool oversample : { false, true })
        for (float bad : { nan, inf, -inf, denormal, runaway, -runaway })
        {
            SCOPED_TRACE (std::to_string (bad) + (oversample ? " oversampled" : ""));
            CGAP p;
            p.prepareToPlay (48000.0, 256);
            const std::pair<const char*, float> on[] = {
                { "grind", 0.5f },       { "sat_drive", 0.5f },     { "wf_fold", 0.3f },      { "comb_feedback", 0.5f },
                { "reverb_mix", 0.3f },  { "flanger_depth", 0.5f }, { "phaser_depth", 0.5f }, { "chorus", 0.5f },
                { "delay_mix_l", 0.5f }, { "delay_mix_r", 0.5f },   { "hp_cut", 100.0f },     { "lp_cut", 8000.0f },
                { "mix", 0.7f },         { "bypass_split", 0.0f },  { "autogain", 1.0f },     { "slew", 0.3f },
            };
            for (auto [id, v] : on)
                setParam (p, id, v);
            setParam (p, "oversample", oversample ? 1.0f : 0.0f);

            juce::AudioBuffer<float> b (2, 256);
            for (int k = 0; k < 4; ++k)
            {
                testutil::fillSine (b, 330.0, 48000.0, 0.5f, k * 256);
                testutil::process (p, b);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    b.setSample (ch, i, bad);
            testutil::process (p, b);
            ASSERT_TRUE (testutil::allFinite (b)) << "the bad block itself comes out as silence";

            for (int k = 0; k < 8; ++k)
            {
                testutil::fillSine (b, 330.0, 48000.0, 0.5f, k * 256);
                testutil::process (p, b);
                ASSERT_TRUE (testutil::allFinite (b)) << "block " << k << " after the bad one";
            }
        }
}

// The whole chain with every module on, through parameter changes and chain
// re-ordering, allocates nothing after its first blocks.
TEST (WholeProcessorRealtime, NoAllocationWithEveryModuleOn)
{
    for (bool oversample : { false, true })
    {
        CGAP p;
        p.prepareToPlay (48000.0, 512);
        const std::pair<const char*, float> on[] = {
            { "grind", 0.5f },        { "sat_drive", 0.5f },     { "wf_fold", 0.3f },       { "noise", 0.2f },
            { "width", 0.8f },        { "tremolo_depth", 0.5f }, { "vibrato_depth", 0.5f }, { "comb_feedback", 0.5f },
            { "comb_freq", 0.3f },    { "reverb_mix", 0.3f },    { "flanger_depth", 0.5f }, { "phaser_depth", 0.5f },
            { "chorus", 0.5f },       { "wow_flutter", 0.5f },   { "gate", 0.1f },          { "delay_mix_l", 0.5f },
            { "delay_mix_r", 0.5f },  { "hp_cut", 100.0f },      { "lp_cut", 8000.0f },     { "mix", 0.8f },
            { "bypass_split", 0.0f }, { "split_filter", 1.0f },  { "autogain", 1.0f },      { "slew", 0.3f },
            { "freeze", 1.0f },
        };
        for (auto [id, v] : on)
            setParam (p, id, v);
        for (const char* lfo :
             { "sat", "wow", "grind", "wf", "lpf", "hpf", "split", "reverb", "flanger", "phaser", "noise", "comb" })
        {
            setParam (p, (std::string (lfo) + "_lfo_depth").c_str(), 0.7f);
            if (std::string (lfo) != "grind")
                setParam (p, (std::string (lfo) + "_lfo_mode").c_str(), 2.0f);
        }
        setParam (p, "oversample", oversample ? 1.0f : 0.0f);

        juce::AudioBuffer<float> b (2, 512);
        for (int k = 0; k < 4; ++k)
        {
            testutil::fillSine (b, 220.0, 48000.0, 0.5f, k * 512);
            testutil::process (p, b);
        }

        juce::Random rng (3);
        size_t allocations = 0;
        for (int k = 0; k < 300; ++k)
        {
            // Host automation happens outside the audio callback.
            if (k % 10 == 0)
            {
                setParam (p, "grind_algo", (float) rng.nextInt (8));
                setParam (p, ("slot" + std::to_string (rng.nextInt (15))).c_str(), (float) rng.nextInt (15));
                setParam (p, "delay_fb_loop", (float) rng.nextInt (2));
                setParam (p, "freeze", (float) rng.nextInt (2));
                setParam (p, "hp_cut", 20.0f + 500.0f * rng.nextFloat());
                setParam (p, "delay_time_l", 7.0f * rng.nextFloat());
            }
            testutil::fillSine (b, 220.0, 48000.0, 0.5f, (k + 4) * 512);
            ScopedAllocationCount count;
            testutil::process (p, b);
            allocations += count.count();
        }
        EXPECT_EQ (allocations, 0u) << (oversample ? "oversampled" : "host rate");
    }
}
