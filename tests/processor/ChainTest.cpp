#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testutil::setParam;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// A processor whose chain holds only the given modules (every other slot runs
// nothing), fed a quiet two-tone signal that the limiter leaves alone.
struct Chain : ::testing::Test
{
    std::unique_ptr<CGAP> p = std::make_unique<CGAP>();

    void SetUp() override { p->prepareToPlay (rate, block); }

    void slots (const std::vector<int>& modules)
    {
        int i = 0;
        for (int m : modules)
            setParam (*p, ("slot" + std::to_string (i++)).c_str(), (float) m);
        // The parameter range stops at 14, so the value no module has is written
        // straight into the raw value the audio thread reads.
        for (; i < 15; ++i)
            p->parameters.getRawParameterValue ("slot" + juce::String (i))->store (15.0f);
    }

    // Output of `blocks` blocks, channel 0, concatenated.
    std::vector<float> run (int blocks = 8)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> b (2, block);
        for (int k = 0; k < blocks; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const double t = (double) (k * block + i) / rate;
                    b.setSample (ch, i, (float) (0.2 * std::sin (2 * M_PI * 220 * t) + 0.1 * std::sin (2 * M_PI * 3100 * t)));
                }
            testutil::process (*p, b);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
        }
        return out;
    }

    static std::vector<float> input (int blocks = 8)
    {
        std::vector<float> out;
        for (int n = 0; n < blocks * block; ++n)
        {
            const double t = (double) n / rate;
            out.push_back ((float) (0.2 * std::sin (2 * M_PI * 220 * t) + 0.1 * std::sin (2 * M_PI * 3100 * t)));
        }
        return out;
    }

    // Two different signals on the two channels, `n` samples from sample `start`.
    static juce::AudioBuffer<float> stereoSignal (int n, int start = 0, float amp = 1.0f)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) (start + i) / rate;
            b.setSample (0, i, amp * (float) (0.2 * std::sin (2 * M_PI * 220 * t) + 0.1 * std::sin (2 * M_PI * 3100 * t)));
            b.setSample (1, i, amp * (float) (0.25 * std::sin (2 * M_PI * 330 * t) + 0.05 * std::sin (2 * M_PI * 1700 * t)));
        }
        return b;
    }

    // The chain alone on a work buffer, with this block's switches read first.
    void chainOnly (juce::AudioBuffer<float>& work, double processRate = rate)
    {
        p->chainValues.hostRate = rate;
        p->chainSwitches = p->readChainSwitches();
        p->runChain (work, processRate);
    }

    static float maxDiff (const std::vector<float>& a, const std::vector<float>& b)
    {
        float d = 0;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    }
};
}

TEST_F (Chain, SlotValueOutsideTheModulesRunsNothing)
{
    slots ({});
    setParam (*p, "sat_tone", 0.0f);   // the tone filter would be heard if module 2 ran
    setParam (*p, "autogain_sat", 0.0f);
    EXPECT_LT (maxDiff (run(), input()), 1e-6f);

    slots ({ 15, 2 });
    EXPECT_GT (maxDiff (run(), input()), 1e-2f);
}

TEST_F (Chain, OrderOfTheSlotsChangesTheResult)
{
    setParam (*p, "sat_drive", 1.0f);
    setParam (*p, "hp_cut", 1000.0f);
    setParam (*p, "autogain_sat", 0.0f);

    slots ({ 4, 2 });
    const auto highPassFirst = run();

    p = std::make_unique<CGAP>();
    SetUp();
    setParam (*p, "sat_drive", 1.0f);
    setParam (*p, "hp_cut", 1000.0f);
    setParam (*p, "autogain_sat", 0.0f);
    slots ({ 2, 4 });
    const auto driveFirst = run();

    EXPECT_GT (maxDiff (highPassFirst, driveFirst), 0.05f);
}

TEST_F (Chain, AModuleInTwoSlotsRunsTwice)
{
    // The wave folder holds no state, so a second run folds the folded signal again.
    setParam (*p, "wf_fold", 0.6f);
    setParam (*p, "autogain_wavefold", 0.0f);
    slots ({ 3 });
    const auto once = run();

    p = std::make_unique<CGAP>();
    SetUp();
    setParam (*p, "wf_fold", 0.6f);
    setParam (*p, "autogain_wavefold", 0.0f);
    slots ({ 3, 4, 3 });
    setParam (*p, "bypass_hp", 1.0f);
    const auto twice = run();

    EXPECT_GT (maxDiff (once, twice), 0.05f);
}

// Each module alone, made audible, is silenced by its bypass switch.
TEST_F (Chain, EachBypassTakesItsModuleOut)
{
    struct Case { int module; const char* bypass; std::vector<std::pair<const char*, float>> settings; };
    const std::vector<Case> cases {
        { 0, "bypass_noise_width", { { "width", 1.0f }, { "noise", 0.5f } } },
        { 1, "bypass_tremolo", { { "tremolo_depth", 1.0f }, { "vibrato_depth", 1.0f } } },
        { 2, "bypass_sat", { { "sat_tone", 0.0f }, { "autogain_sat", 0.0f } } },
        { 3, "bypass_wf", { { "wf_fold", 0.0f }, { "wf_symmetry", 1.0f }, { "autogain_wavefold", 0.0f } } },
        { 4, "bypass_hp", { { "hp_cut", 1000.0f } } },
        { 6, "bypass_lp", { { "lp_cut", 500.0f } } },
        { 7, "bypass_comb", { { "comb_feedback", 0.8f }, { "comb_freq", 0.5f } } },
        { 8, "bypass_reverb", { { "reverb_mix", 1.0f } } },
        { 9, "bypass_flanger", { { "flanger_depth", 1.0f } } },
        { 10, "bypass_wow_chorus", { { "chorus", 1.0f }, { "wow_flutter", 1.0f } } },
        { 11, "bypass_phaser", { { "phaser_depth", 1.0f } } },
        { 12, "bypass_gate", { { "gate", 1.0f } } },
        { 14, "bypass_delay", { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f }, { "delay_time_l", 7.0f }, { "delay_time_r", 7.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bypass);
        for (bool bypassed : { false, true })
        {
            p = std::make_unique<CGAP>();
            SetUp();
            for (auto [id, v] : c.settings)
                setParam (*p, id, v);
            setParam (*p, c.bypass, bypassed ? 1.0f : 0.0f);
            slots ({ c.module });
            const auto d = maxDiff (run (16), input (16));
            if (bypassed)
                EXPECT_LT (d, 1e-5f);
            else
                EXPECT_GT (d, 1e-3f);
        }
    }
}

TEST_F (Chain, GrindBypassZeroesTheAmountsButTheSplitCrusherStillRuns)
{
    setParam (*p, "grind", 1.0f);
    setParam (*p, "bypass_grind", 1.0f);
    slots ({ 5 });

    // Plain form: nothing at all runs (no slew state update either).
    p->slewState[0] = 0.123f;
    auto plain = run();
    EXPECT_EQ (p->slewState[0], 0.123f);

    // Split form: the band is split off and filtered even with the amounts at 0.
    setParam (*p, "bypass_split", 0.0f);
    setParam (*p, "split_cut", 300.0f);
    setParam (*p, "split_filter", 1.0f);
    const auto split = run();
    EXPECT_GT (maxDiff (split, input()), 1e-4f);
}

TEST_F (Chain, GrindValuesAndQuantize)
{
    slots ({});
    struct Case { float grind; bool quantize; bool oversample; float bits; float hold; };
    const Case cases[] {
        { 1.0f, false, false, 3.0f, 32.0f },
        { 1.0f, false, true, 3.0f, 32.0f },   // host-rate samples; the crusher gets twice this
        { 0.0f, false, false, 16.0f, 1.0f },
        { 0.5f, false, false, 16.0f - 13.0f * std::pow (0.5f, 0.35f), 1.0f + 31.0f * std::pow (0.5f, 1.5f) },
        { 0.5f, true, false, std::round (16.0f - 13.0f * std::pow (0.5f, 0.35f)), std::round (1.0f + 31.0f * std::pow (0.5f, 1.5f)) },
    };
    for (const auto& c : cases)
    {
        p = std::make_unique<CGAP>();
        SetUp();
        setParam (*p, "grind", c.grind);
        setParam (*p, "quantize", c.quantize ? 1.0f : 0.0f);
        setParam (*p, "oversample", c.oversample ? 1.0f : 0.0f);
        p->grindSmoother.setCurrentAndTargetValue (c.grind);
        run (1);
        EXPECT_NEAR (p->chainValues.modulatedGrind, c.grind, 1e-5f);
        EXPECT_NEAR (p->chainValues.crushBits, c.bits, 1e-4f) << c.grind;
        EXPECT_NEAR (p->chainValues.crushHold, c.hold, 1e-4f) << c.grind;
    }
}

TEST_F (Chain, LoopedDelayWithBothMixesAtZeroIsSkipped)
{
    setParam (*p, "delay_fb_loop", 1.0f);
    slots ({ 14 });
    run (4);
    EXPECT_EQ (p->delayWritePosL, 0);
    EXPECT_EQ (p->delayWritePosR, 0);
    for (float s : p->delayLineL)
        ASSERT_EQ (s, 0.0f);
}

TEST_F (Chain, LoopedDelayWritesTheEndOfTheChainBack)
{
    setParam (*p, "delay_fb_loop", 1.0f);
    setParam (*p, "delay_mix_l", 0.5f);
    setParam (*p, "delay_mix_r", 0.5f);
    p->delayMixLSmoother.setCurrentAndTargetValue (0.5f);
    p->delayMixRSmoother.setCurrentAndTargetValue (0.5f);
    slots ({ 14 });
    run (4);
    EXPECT_EQ (p->delayWritePosL, 4 * block);

    int written = 0;
    for (int i = 0; i < 4 * block; ++i)
        written += p->delayLineL[(size_t) i] != 0.0f && p->delayLineR[(size_t) i] != 0.0f;
    EXPECT_GT (written, 3 * block) << "the end of the chain goes back into both lines";
}

TEST_F (Chain, ModulesTakeTheSwitchesAsTheBlockReadThem)
{
    // Each switch is flipped after the block has read its switches and before its
    // modules run (as a host may do from another thread): every module -- here each
    // standing in two slots -- must still work with the block's reading. A processor
    // that reads the flipped value in time shows that the flip would be heard.
    struct Case { const char* id; float from, to; std::vector<int> modules; std::vector<std::pair<const char*, float>> settings; };
    const std::vector<Case> cases {
        { "bypass_lp", 0.0f, 1.0f, { 6, 6 }, { { "lp_cut", 500.0f } } },
        { "bypass_hp", 1.0f, 0.0f, { 4, 4 }, { { "hp_cut", 1000.0f } } },
        { "gate", 0.0f, 1.0f, { 12, 12 }, {} },
        { "tremolo_shape", 0.0f, 1.0f, { 1, 1 }, { { "tremolo_depth", 1.0f } } },
        { "delay_width", 1.0f, 0.0f, { 14, 14 }, { { "delay_mix_l", 1.0f }, { "delay_mix_r", 0.5f }, { "delay_time_l", 7.0f }, { "delay_time_r", 6.0f } } },
        { "slow_delay", 0.0f, 1.0f, { 14, 14 }, { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f }, { "delay_time_l", 7.0f }, { "delay_time_r", 7.0f } } },
        { "delay_free", 0.0f, 1.0f, { 14, 14 }, { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f }, { "delay_time_l", 6.5f }, { "delay_time_r", 6.5f } } },
        { "split_filter", 0.0f, 1.0f, { 5, 5 }, { { "bypass_split", 0.0f }, { "grind", 1.0f }, { "split_cut", 2000.0f } } },
        { "freeze", 0.0f, 1.0f, { 13, 13 }, {} },
    };

    enum Flip { never, beforeReading, afterReading };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        std::vector<float> outputs[3];
        for (const Flip flip : { never, beforeReading, afterReading })
        {
            p = std::make_unique<CGAP>();
            for (auto [id, v] : c.settings)
                setParam (*p, id, v);
            setParam (*p, c.id, c.from);
            SetUp();
            slots (c.modules);
            for (int k = 0; k < 12; ++k)
            {
                auto b = stereoSignal (block, k * block);
                testutil::process (*p, b);
            }

            auto work = stereoSignal (block, 12 * block);
            if (flip == beforeReading)
                setParam (*p, c.id, c.to);
            p->chainValues.hostRate = rate;
            p->chainSwitches = p->readChainSwitches();
            if (flip == afterReading)
                setParam (*p, c.id, c.to);
            p->runChain (work, rate);
            for (int ch = 0; ch < 2; ++ch)
                outputs[flip].insert (outputs[flip].end(), work.getReadPointer (ch), work.getReadPointer (ch) + block);
        }
        EXPECT_GT (maxDiff (outputs[beforeReading], outputs[never]), 1e-3f) << "the fixture does not hear the flip";
        EXPECT_EQ (maxDiff (outputs[afterReading], outputs[never]), 0.0f);
    }
}
