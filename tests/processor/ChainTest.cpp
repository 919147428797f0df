#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    void slots (std::initializer_list<int> modules)
    {
        int i = 0;
        for (int m : modules)
            setParam (*p, ("slot" + std::to_string (i++)).c_str(), (float) m);
        // Every slot value names a module, so the other slots hold one that is not
        // under test, taken out by its bypass switch.
        const bool gateUnderTest = std::find (modules.begin(), modules.end(), 12) != modules.end();
        setParam (*p, gateUnderTest ? "bypass_phaser" : "bypass_gate", 1.0f);
        for (; i < 15; ++i)
            setParam (*p, ("slot" + std::to_string (i)).c_str(), gateUnderTest ? 11.0f : 12.0f);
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

    static float maxDiff (const std::vector<float>& a, const std::vector<float>& b)
    {
        float d = 0;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    }
};
}

TEST_F (Chain, OnlyTheModulesInTheSlotsAreHeard)
{
    slots ({});
    setParam (*p, "sat_tone", 0.0f);   // the tone filter would be heard if module 2 ran
    setParam (*p, "autogain_sat", 0.0f);
    EXPECT_LT (maxDiff (run(), input()), 1e-6f);

    slots ({ 2 });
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
