/*
 * Tests the CGAP processor's module chain: which slots run, in what order, how each bypass and
 * switch is honoured, and what values the chain hands its modules. The Chain fixture prepares a
 * processor and fills its slot parameters through slots(). A test then either drives whole blocks
 * through testutil::process with run() and compares them with the unprocessed input(), or calls
 * readChainSwitches and runChain directly through chainOnly() on a hand-made work buffer. Tests
 * that need a clean state replace p with a new processor and call SetUp again, because the fixture
 * prepares only the first one.
 */
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using testutil::setParam;
using M = ModuleId;

namespace
{
// Host sample rate and block size shared by the fixture, the signal generators and the expected
// values below; run() and input() stay in step because both use them.
constexpr double rate = 48000.0;
constexpr int block = 256;

// A processor whose chain holds only the given modules (every other slot runs
// nothing), fed a quiet two-tone signal that the limiter leaves alone.
struct Chain : ::testing::Test
{
    // Tests that need a processor with no state left from an earlier run replace this one, and
    // each replacement must be followed by SetUp().
    std::unique_ptr<CGAP> p = std::make_unique<CGAP>();

    // The test framework calls this once before each test body; tests that swap p call it
    // themselves, so every processor is prepared at rate and block before it sees audio.
    void SetUp() override { p->prepareToPlay (rate, block); }

    // Slot parameters are named slot0, slot1 and so on, and take the module's index as a float.
    // The given modules fill the slots from slot0 in order, so a repeated module takes two slots.
    void slots (const std::vector<ModuleId>& chain)
    {
        int i = 0;
        for (ModuleId m : chain)
            setParam (*p, ("slot" + std::to_string (i++)).c_str(), (float) modules::index (m));
        // Every slot value names a module, so the other slots hold one that is not
        // under test, taken out by its bypass switch.
        const bool gateUnderTest = std::find (chain.begin(), chain.end(), ModuleId::gate) != chain.end();
        // The gate fills the spare slots unless the gate is under test, in which case the phaser
        // does. Switching on the filler's bypass would otherwise also take out the module being
        // tested.
        const auto filler = gateUnderTest ? ModuleId::phaser : ModuleId::gate;
        setParam (*p, modules::row (filler).bypass, 1.0f);
        // Filling continues from where the chain stopped, so with an empty chain every slot up to
        // modules::count holds the bypassed filler.
        for (; i < modules::count; ++i)
            setParam (*p, ("slot" + std::to_string (i)).c_str(), (float) modules::index (filler));
    }

    // Output of `blocks` blocks, channel 0, concatenated.
    std::vector<float> run (int blocks = 8)
    {
        std::vector<float> out;
        // One buffer is reused for every block; each of its samples is overwritten before
        // processing, so nothing carries over in it between blocks.
        juce::AudioBuffer<float> b (2, block);
        for (int k = 0; k < blocks; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    // Time comes from the absolute sample index k * block + i, so the two tones
                    // run on across blocks without a phase jump and match input() sample for
                    // sample.
                    const double t = (double) (k * block + i) / rate;
                    b.setSample (ch, i,
                                 (float) (0.2 * std::sin (2 * M_PI * 220 * t) + 0.1 * std::sin (2 * M_PI * 3100 * t)));
                }
            testutil::process (*p, b);
            // Only the left channel is kept; both channels receive the same signal.
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
        }
        return out;
    }

    // Unprocessed counterpart of run(): the same two-tone signal for the same number of blocks, so
    // maxDiff against it measures only what the chain changed.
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
            // start lets consecutive calls continue the same signal, as the level-follower and
            // switch tests do with offsets of k * n.
            const double t = (double) (start + i) / rate;
            b.setSample (0, i,
                         amp * (float) (0.2 * std::sin (2 * M_PI * 220 * t) + 0.1 * std::sin (2 * M_PI * 3100 * t)));
            b.setSample (1, i,
                         amp * (float) (0.25 * std::sin (2 * M_PI * 330 * t) + 0.05 * std::sin (2 * M_PI * 1700 * t)));
        }
        return b;
    }

    // The chain alone on a work buffer, with this block's switches read first.
    void chainOnly (juce::AudioBuffer<float>& work, double processRate = rate)
    {
        // hostRate stays at the fixture rate even when processRate is a multiple of it, which
        // mimics an oversampled work block whose host rate differs from its work rate.
        p->chainValues.hostRate = rate;
        // Switches are read before runChain, the order a block uses.
        // ModulesTakeTheSwitchesAsTheBlockReadThem flips a parameter between these two steps.
        p->chainSwitches = p->readChainSwitches();
        p->runChain (work, processRate);
    }

    // Returns the largest absolute sample difference over the shorter of the two vectors; two
    // empty vectors give 0.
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
    // With an empty chain every slot holds the bypassed filler, so the output must match the input
    // to within 1e-6.
    slots ({});
    setParam (*p, "sat_tone", 0.0f);   // the tone filter would be heard if module 2 ran
    setParam (*p, "autogain_sat", 0.0f);
    EXPECT_LT (maxDiff (run(), input()), 1e-6f);

    // The same processor, now with saturation in slot0; its effect must exceed 1e-2 even with tone
    // and auto gain set to 0.
    slots ({ M::saturation });
    EXPECT_GT (maxDiff (run(), input()), 1e-2f);
}

TEST_F (Chain, OrderOfTheSlotsChangesTheResult)
{
    // Drive is nonlinear, so a 1 kHz high-pass placed before it and one placed after it must give
    // outputs that differ by more than 0.05.
    setParam (*p, "sat_drive", 1.0f);
    setParam (*p, "hp_cut", 1000.0f);
    setParam (*p, "autogain_sat", 0.0f);

    slots ({ M::highpass, M::saturation });
    const auto highPassFirst = run();

    // A fresh processor lets the second order start from the same state as the first, so its
    // parameters must be set again.
    p = std::make_unique<CGAP>();
    SetUp();
    setParam (*p, "sat_drive", 1.0f);
    setParam (*p, "hp_cut", 1000.0f);
    setParam (*p, "autogain_sat", 0.0f);
    slots ({ M::saturation, M::highpass });
    const auto driveFirst = run();

    EXPECT_GT (maxDiff (highPassFirst, driveFirst), 0.05f);
}

TEST_F (Chain, AModuleInTwoSlotsRunsTwice)
{
    // The wave folder holds no state, so a second run folds the folded signal again.
    setParam (*p, "wf_fold", 0.6f);
    setParam (*p, "autogain_wavefold", 0.0f);
    slots ({ M::waveFold });
    const auto once = run();

    p = std::make_unique<CGAP>();
    SetUp();
    setParam (*p, "wf_fold", 0.6f);
    setParam (*p, "autogain_wavefold", 0.0f);
    // The middle slot holds the high-pass, which bypass_hp switches off below, so only the two
    // wave-fold runs act on the signal.
    slots ({ M::waveFold, M::highpass, M::waveFold });
    setParam (*p, "bypass_hp", 1.0f);
    const auto twice = run();

    EXPECT_GT (maxDiff (once, twice), 0.05f);
}

// Each module alone, made audible, is silenced by its bypass switch.
TEST_F (Chain, EachBypassTakesItsModuleOut)
{
    // A module, its bypass parameter, and settings that make the module clearly audible when it
    // runs.
    struct Case
    {
        ModuleId module;
        const char* bypass;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::vector<Case> cases {
        { M::noiseWidth, "bypass_noise_width", { { "width", 1.0f }, { "noise", 0.5f } } },
        { M::tremolo, "bypass_tremolo", { { "tremolo_depth", 1.0f }, { "vibrato_depth", 1.0f } } },
        { M::saturation, "bypass_sat", { { "sat_tone", 0.0f }, { "autogain_sat", 0.0f } } },
        { M::waveFold, "bypass_wf", { { "wf_fold", 0.0f }, { "wf_symmetry", 1.0f }, { "autogain_wavefold", 0.0f } } },
        { M::highpass, "bypass_hp", { { "hp_cut", 1000.0f } } },
        { M::lowpass, "bypass_lp", { { "lp_cut", 500.0f } } },
        { M::comb, "bypass_comb", { { "comb_feedback", 0.8f }, { "comb_freq", 0.5f } } },
        { M::reverb, "bypass_reverb", { { "reverb_mix", 1.0f } } },
        { M::flanger, "bypass_flanger", { { "flanger_depth", 1.0f } } },
        { M::wowChorus, "bypass_wow_chorus", { { "chorus", 1.0f }, { "wow_flutter", 1.0f } } },
        { M::phaser, "bypass_phaser", { { "phaser_depth", 1.0f } } },
        { M::gate, "bypass_gate", { { "gate", 1.0f } } },
        { M::delay,
          "bypass_delay",
          { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f }, { "delay_time_l", 7.0f }, { "delay_time_r", 7.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bypass);
        for (bool bypassed : { false, true })
        {
            // Each of the two passes gets a new processor, so the bypassed run carries no state
            // from the active one.
            p = std::make_unique<CGAP>();
            SetUp();
            for (auto [id, v] : c.settings)
                setParam (*p, id, v);
            setParam (*p, c.bypass, bypassed ? 1.0f : 0.0f);
            slots ({ c.module });
            // Sixteen blocks, twice run()'s default. The bypassed output must match the input
            // within 1e-5, and the active one must differ by more than 1e-3.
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
    slots ({ M::grind });

    // Plain form: nothing at all runs (no slew state update either).
    p->slewLimiter.state[0] = 0.123f;
    auto plain = run();
    EXPECT_EQ (p->slewLimiter.state[0], 0.123f);

    // Split form: the band is split off and filtered even with the amounts at 0.
    setParam (*p, "bypass_split", 0.0f);
    setParam (*p, "split_cut", 300.0f);
    setParam (*p, "split_filter", 1.0f);
    const auto split = run();
    EXPECT_GT (maxDiff (split, input()), 1e-4f);
}

TEST_F (Chain, GrindValuesAndQuantize)
{
    // The chain is empty, yet run() still leaves this block's grind values in chainValues, which
    // is what the cases read.
    slots ({});
    struct Case
    {
        float grind;
        bool quantize;
        bool oversample;
        float bits;
        float hold;
    };
    // Expected values follow bits = 16 - 13 g^0.35 and hold = 1 + 31 g^1.5. So g = 1 gives 3 and
    // 32, g = 0 gives 16 and 1, and g = 0.5 gives about 5.80 and 11.96, which quantize rounds to 6
    // and 12.
    const Case cases[] {
        { 1.0f, false, false, 3.0f, 32.0f },
        { 1.0f, false, true, 3.0f, 32.0f },   // host-rate samples; the crusher gets twice this
        { 0.0f, false, false, 16.0f, 1.0f },
        { 0.5f, false, false, 16.0f - 13.0f * std::pow (0.5f, 0.35f), 1.0f + 31.0f * std::pow (0.5f, 1.5f) },
        { 0.5f, true, false, std::round (16.0f - 13.0f * std::pow (0.5f, 0.35f)),
          std::round (1.0f + 31.0f * std::pow (0.5f, 1.5f)) },
    };
    for (const auto& c : cases)
    {
        p = std::make_unique<CGAP>();
        SetUp();
        setParam (*p, "grind", c.grind);
        setParam (*p, "quantize", c.quantize ? 1.0f : 0.0f);
        setParam (*p, "oversample", c.oversample ? 1.0f : 0.0f);
        // The smoother is set straight to the grind value, so the single block ends on it with no
        // ramp.
        p->grindSmoother.setCurrentAndTargetValue (c.grind);
        run (1);
        EXPECT_NEAR (p->chainValues.modulatedGrind, c.grind, 1e-5f);
        EXPECT_NEAR (p->chainValues.crushBits, c.bits, 1e-4f) << c.grind;
        // crushHold stays in host-rate samples when oversampling is on, hence 32 in the second
        // case as in the first.
        EXPECT_NEAR (p->chainValues.crushHold, c.hold, 1e-4f) << c.grind;
    }
}

TEST_F (Chain, LoopedDelayWithBothMixesAtZeroIsSkipped)
{
    setParam (*p, "delay_fb_loop", 1.0f);
    // With the mixes left unset, the delay must not run at all: neither write position advances
    // and the left line stays silent.
    slots ({ M::delay });
    run (4);
    EXPECT_EQ (p->delay.writePos[0], 0);
    EXPECT_EQ (p->delay.writePos[1], 0);
    for (float s : p->delay.line[0])
        ASSERT_EQ (s, 0.0f);
}

TEST_F (Chain, LoopedDelayWritesTheEndOfTheChainBack)
{
    setParam (*p, "delay_fb_loop", 1.0f);
    setParam (*p, "delay_mix_l", 0.5f);
    setParam (*p, "delay_mix_r", 0.5f);
    // Both smoothers are set straight to 0.5, so the mixes are nonzero from the first sample
    // instead of ramping up.
    p->delayMixLSmoother.setCurrentAndTargetValue (0.5f);
    p->delayMixRSmoother.setCurrentAndTargetValue (0.5f);
    slots ({ M::delay });
    run (4);
    // One write per host sample means four blocks move the left write position to 1024.
    EXPECT_EQ (p->delay.writePos[0], 4 * block);

    int written = 0;
    for (int i = 0; i < 4 * block; ++i)
        written += p->delay.line[0][(size_t) i] != 0.0f && p->delay.line[1][(size_t) i] != 0.0f;
    EXPECT_GT (written, 3 * block) << "the end of the chain goes back into both lines";
}

TEST_F (Chain, LoopedDelayClosesTheLoopThroughTheModulesAfterIt)
{
    // Delay, then saturation at drive 0 (tanh, tone neutral). The lines are empty, so
    // the delay passes its input x on; the chain ends with tanh(x), and the loop writes
    // clamp(tanh(x) x feedback + x, -2, 2) back: left at 0.85 x mix L, right at
    // 0.85 x mix R; a side with mix 0 and no stereo feed is not written.
    struct Case
    {
        float mixL, mixR;
    };
    for (const auto c : { Case { 1.0f, 0.5f }, Case { 0.0f, 0.5f }, Case { 0.6f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mixL << " / " << c.mixR);
        p = std::make_unique<CGAP>();
        SetUp();
        setParam (*p, "delay_fb_loop", 1.0f);
        setParam (*p, "autogain_sat", 0.0f);
        slots ({ M::delay, M::saturation });
        // The mixes and feedbacks are written into chainValues directly, and chainOnly sets only
        // the host rate and switches. The test relies on runChain using these values as set, with
        // feedback 0.85 x mix.
        p->chainValues.delayMixL = c.mixL;
        p->chainValues.delayMixR = c.mixR;
        p->chainValues.feedbackL = 0.85f * c.mixL;
        p->chainValues.feedbackR = 0.85f * c.mixR;

        // Inputs from -1.9 to 1.9, so both clamps are reached.
        juce::AudioBuffer<float> work (2, block);
        for (int i = 0; i < block; ++i)
        {
            // The left side ramps up from -1.9 to 1.9 and the right side ramps down. At x = 1.9
            // with mix 1, 1.9 + 0.85 x tanh(1.9) is about 2.71, which is clamped to 2.
            work.setSample (0, i, -1.9f + 3.8f * (float) i / (float) (block - 1));
            work.setSample (1, i, 1.9f - 3.8f * (float) i / (float) (block - 1));
        }
        // A copy of the input is kept, since chainOnly processes work in place.
        const juce::AudioBuffer<float> in (work);
        chainOnly (work);

        int clampedL = 0;
        for (int i = 0; i < block; ++i)
        {
            const float xl = in.getSample (0, i), xr = in.getSample (1, i);
            // The lines start empty, so the chain output is tanh(x) whatever the mixes are.
            ASSERT_NEAR (work.getSample (0, i), std::tanh (xl), 1e-6f) << i;
            // A side with mix 0 expects 0 in its line, even while the other side is written.
            const float wantL = c.mixL > 0.0f ? juce::jlimit (-2.0f, 2.0f, std::tanh (xl) * 0.85f * c.mixL + xl) : 0.0f;
            const float wantR = c.mixR > 0.0f ? juce::jlimit (-2.0f, 2.0f, std::tanh (xr) * 0.85f * c.mixR + xr) : 0.0f;
            ASSERT_NEAR (p->delay.line[0][(size_t) i], wantL, 1e-6f) << i;
            ASSERT_NEAR (p->delay.line[1][(size_t) i], wantR, 1e-6f) << i;
            clampedL += std::abs (wantL) == 2.0f;
        }
        // With mix L at 1, more than 20 of the 256 left values must reach the clamp, so the clamp
        // itself is exercised.
        if (c.mixL == 1.0f)
        {
            EXPECT_GT (clampedL, 20);
        }
        // Index block lies one past this block's writes and must still be empty.
        EXPECT_EQ (p->delay.line[0][(size_t) block], 0.0f);
        EXPECT_EQ (p->delay.line[1][(size_t) block], 0.0f);
    }
}

TEST_F (Chain, OversampledCrusherHoldsTwiceAsManySamples)
{
    // Grind 1 at 48 kHz: hold 32 host samples. Oversampled, the crusher runs at 96 kHz
    // with hold 64: after a 48-sample host block (96 work samples) its hold counter
    // stands at 96 mod 64 = 32 (not 96 mod 32 = 0), and its anti-alias cutoff is
    // 96000 / 64 x 0.45 = 675 Hz, the same as 48000 / 32 x 0.45 without oversampling.
    struct Case
    {
        bool oversample;
        float holdPhase;
    };
    // Without oversampling, hold 32 after 48 samples leaves the counter at 48 mod 32 = 16.
    for (const auto c : { Case { false, 16.0f }, Case { true, 32.0f } })
    {
        SCOPED_TRACE (c.oversample);
        p = std::make_unique<CGAP>();
        SetUp();
        setParam (*p, "grind", 1.0f);
        setParam (*p, "oversample", c.oversample ? 1.0f : 0.0f);
        p->grindSmoother.setCurrentAndTargetValue (1.0f);
        slots ({ M::grind });
        // A single 48-sample host block goes through the whole processor, so the oversample
        // parameter takes effect.
        auto b = stereoSignal (48);
        testutil::process (*p, b);
        // crushHold is reported in host samples whether or not the crusher runs oversampled.
        EXPECT_EQ (p->chainValues.crushHold, 32.0f);
        EXPECT_FLOAT_EQ (p->crusher.channels[0].holdPhase, c.holdPhase);
        EXPECT_FLOAT_EQ (p->crusher.antiAliasCutoff, 675.0f);
    }
}

TEST_F (Chain, LevelFollowersAroundTheDriveModules)
{
    // Saturation (drive 0: tanh) then the wave folder (fold 0.3: gain 3.07, folded):
    // each module's followers take the RMS over both channels before and after it, the
    // first block directly, then with a = exp(-host block seconds / 0.2) -- the same
    // time constant whether the work block is oversampled or not.
    for (int factor : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "processing rate x " << factor);
        p = std::make_unique<CGAP>();
        SetUp();
        setParam (*p, "autogain_sat", 0.0f);
        setParam (*p, "autogain_wavefold", 0.0f);
        // Fold 0.3 is set straight on the smoother, so the folder's gain is fixed from the first
        // block.
        p->wfFoldSmoother.setCurrentAndTargetValue (0.3f);
        slots ({ M::saturation, M::waveFold });

        const auto rmsOf = [] (const juce::AudioBuffer<float>& b)
        {
            double s = 0;
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    s += (double) b.getSample (ch, i) * b.getSample (ch, i);
            return (float) std::sqrt (s / (b.getNumChannels() * b.getNumSamples()));
        };
        const auto tanhOf = [] (juce::AudioBuffer<float> b)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (ch, i, std::tanh (b.getSample (ch, i)));
            return b;
        };

        // Factor 2 stands for an oversampled block: twice the samples at twice the rate, while
        // chainOnly keeps hostRate at rate.
        const int n = block * factor;
        // The coefficient comes from the host block length: exp(-(256 / 48000) / 0.2) is about
        // 0.974. Each later block therefore moves a follower about 2.6 % of the way to the new
        // level, for both factors.
        const float a = std::exp (-((float) block / (float) rate) / 0.2f);
        float pre2 = 0, post2 = 0, pre3 = 0, post3 = 0;
        int k = 0;
        // The amplitude jumps between blocks, so the followers visibly lag behind the block
        // levels.
        for (float amp : { 1.0f, 0.3f, 2.0f })
        {
            auto work = stereoSignal (n, k * n, amp);
            const auto in = work;
            chainOnly (work, rate * factor);
            // Levels before the saturation, after it (tanh of the input at drive 0), and after the
            // folder.
            const float levels[] = { rmsOf (in), rmsOf (tanhOf (in)), rmsOf (work) };
            // The first block sets a follower to the level; each later block moves it by (1 - a)
            // of the gap.
            const auto follow = [&] (float& f, float level) { f = k == 0 ? level : f + (level - f) * (1.0f - a); };
            follow (pre2, levels[0]);
            follow (post2, levels[1]);
            // The folder's input is the saturation's output, so both followers see levels[1].
            follow (pre3, levels[1]);
            follow (post3, levels[2]);
            // If the folder did not change the level, its two followers would agree and the test
            // could not tell pre from post.
            ASSERT_GT (std::abs (levels[2] - levels[1]), 0.05f) << "the folder changes the level";
            EXPECT_NEAR (p->saturation.autoGain.preLevel, pre2, 1e-5f) << "block " << k;
            EXPECT_NEAR (p->saturation.autoGain.postLevel, post2, 1e-5f) << "block " << k;
            EXPECT_NEAR (p->waveFold.autoGain.preLevel, pre3, 1e-5f) << "block " << k;
            EXPECT_NEAR (p->waveFold.autoGain.postLevel, post3, 1e-5f) << "block " << k;
            ++k;
        }
    }
}

TEST_F (Chain, EachBlockRateLfoMovesItsOwnTargets)
{
    // Each LFO in turn at v = 1, depth 1, mode 2 (both targets): its unit targets move
    // up by 0.5, its rates by 1; every other module keeps its base values. What each
    // module was handed shows in its engine's applied pair, the crackle's density
    // (7.2 x amount^3) and the width smoother's target.
    struct Values
    {
        float reverbSize, reverbMix, flangerDepth, flangerRate, phaserDepth, phaserRate, noise, width, wow, chorus;
    };
    // Base values keep every unit target within 0 to 1 after the 0.5 lift; noise reaches exactly
    // 1.
    const Values base { 0.4f, 0.3f, 0.4f, 2.0f, 0.3f, 3.0f, 0.5f, 0.4f, 0.4f, 0.2f };
    struct Case
    {
        const char* lfo;
        // Points to the LfoBlockValues member that carries this LFO's block value; state points to
        // the CGAP member that holds its depth.
        float LfoBlockValues::*value;
        LfoState CGAP::*state;
        const char* mode;
        Values want;
    };
    const Case cases[] = {
        { "reverb",
          &LfoBlockValues::reverb,
          &CGAP::reverbLfo,
          "reverb_lfo_mode",
          { 0.9f, 0.8f, 0.4f, 2.0f, 0.3f, 3.0f, 0.5f, 0.4f, 0.4f, 0.2f } },
        { "flanger",
          &LfoBlockValues::flanger,
          &CGAP::flangerLfo,
          "flanger_lfo_mode",
          { 0.4f, 0.3f, 0.9f, 3.0f, 0.3f, 3.0f, 0.5f, 0.4f, 0.4f, 0.2f } },
        { "phaser",
          &LfoBlockValues::phaser,
          &CGAP::phaserLfo,
          "phaser_lfo_mode",
          { 0.4f, 0.3f, 0.4f, 2.0f, 0.8f, 4.0f, 0.5f, 0.4f, 0.4f, 0.2f } },
        { "noise",
          &LfoBlockValues::noise,
          &CGAP::noiseLfo,
          "noise_lfo_mode",
          { 0.4f, 0.3f, 0.4f, 2.0f, 0.3f, 3.0f, 1.0f, 0.9f, 0.4f, 0.2f } },
        { "wow",
          &LfoBlockValues::wow,
          &CGAP::wowLfo,
          "wow_lfo_mode",
          { 0.4f, 0.3f, 0.4f, 2.0f, 0.3f, 3.0f, 0.5f, 0.4f, 0.9f, 0.7f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lfo);
        p = std::make_unique<CGAP>();
        SetUp();
        setParam (*p, "flanger_depth", base.flangerDepth);
        setParam (*p, "flanger_rate", base.flangerRate);
        setParam (*p, "phaser_depth", base.phaserDepth);
        setParam (*p, "phaser_rate", base.phaserRate);
        setParam (*p, "width", base.width);
        p->reverbSizeSmoother.setCurrentAndTargetValue (base.reverbSize);
        p->reverbMixSmoother.setCurrentAndTargetValue (base.reverbMix);
        p->noiseSmoother.setCurrentAndTargetValue (base.noise);
        p->wowFlutterSmoother.setCurrentAndTargetValue (base.wow);
        p->chorusSmoother.setCurrentAndTargetValue (base.chorus);
        // Every LFO's depth is zeroed and only the one under test is set to 1, so a target moved
        // by any other LFO would show up as a wrong value.
        for (auto* lfo : p->allLfos())
            lfo->depth.setCurrentAndTargetValue (0.0f);
        (p.get()->*(c.state)).depth.setCurrentAndTargetValue (1.0f);
        setParam (*p, c.mode, 2.0f);
        // The block's LFO values are cleared and only this LFO's is set to 1; these are the values
        // runChain hands on.
        p->lfoBlockValues = {};
        p->lfoBlockValues.*(c.value) = 1.0f;
        // All five modules share the chain, so each case also checks that the other four keep
        // their base values.
        slots ({ M::noiseWidth, M::reverb, M::flanger, M::wowChorus, M::phaser });

        auto work = stereoSignal (block);
        chainOnly (work);

        const auto& w = c.want;
        EXPECT_FLOAT_EQ (p->reverb.applied[0], w.reverbSize);
        // The reverb's second applied value is the mix squared: 0.64 at mix 0.8 in the reverb
        // case, 0.09 at 0.3 elsewhere.
        EXPECT_FLOAT_EQ (p->reverb.applied[1], w.reverbMix * w.reverbMix);
        EXPECT_FLOAT_EQ (p->flanger.applied[0], w.flangerDepth);
        EXPECT_FLOAT_EQ (p->flanger.applied[1], w.flangerRate);
        // The phaser's applied pair holds rate first and then depth, the reverse of the flanger's.
        EXPECT_FLOAT_EQ (p->phaser.applied[0], w.phaserRate);
        EXPECT_FLOAT_EQ (p->phaser.applied[1], w.phaserDepth);
        // Crackle density is 7.2 x noise^3: 7.2 at noise 1 and 0.9 at the base 0.5.
        EXPECT_NEAR (p->crackle.lastDensity, 7.2f * w.noise * w.noise * w.noise, 1e-5f);
        EXPECT_FLOAT_EQ (p->widthSmoother.getTargetValue(), w.width);
        // One wow value drives both the wow and the flutter engines.
        EXPECT_FLOAT_EQ (p->wowFlutter.wow.applied[0], w.wow);
        EXPECT_FLOAT_EQ (p->wowFlutter.flutter.applied[0], w.wow);
        EXPECT_FLOAT_EQ (p->chorus.applied[0], w.chorus);
    }
}

TEST_F (Chain, ModulesTakeTheSwitchesAsTheBlockReadThem)
{
    // Each switch is flipped after the block has read its switches and before its
    // modules run (as a host may do from another thread): every module -- here each
    // standing in two slots -- must still work with the block's reading. A processor
    // that reads the flipped value in time shows that the flip would be heard.
    struct Case
    {
        // The switch parameter, its value before and after the flip, the modules (each placed
        // twice), and settings that make the switch audible.
        const char* id;
        float from, to;
        std::vector<ModuleId> modules;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::vector<Case> cases {
        { "bypass_lp", 0.0f, 1.0f, { M::lowpass, M::lowpass }, { { "lp_cut", 500.0f } } },
        { "bypass_hp", 1.0f, 0.0f, { M::highpass, M::highpass }, { { "hp_cut", 1000.0f } } },
        { "gate", 0.0f, 1.0f, { M::gate, M::gate }, {} },
        { "tremolo_shape", 0.0f, 1.0f, { M::tremolo, M::tremolo }, { { "tremolo_depth", 1.0f } } },
        { "delay_width",
          1.0f,
          0.0f,
          { M::delay, M::delay },
          { { "delay_mix_l", 1.0f }, { "delay_mix_r", 0.5f }, { "delay_time_l", 7.0f }, { "delay_time_r", 6.0f } } },
        { "slow_delay",
          0.0f,
          1.0f,
          { M::delay, M::delay },
          { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f }, { "delay_time_l", 7.0f }, { "delay_time_r", 7.0f } } },
        { "delay_free",
          0.0f,
          1.0f,
          { M::delay, M::delay },
          { { "delay_mix_l", 1.0f }, { "delay_mix_r", 1.0f }, { "delay_time_l", 6.5f }, { "delay_time_r", 6.5f } } },
        { "split_filter",
          0.0f,
          1.0f,
          { M::grind, M::grind },
          { { "bypass_split", 0.0f }, { "grind", 1.0f }, { "split_cut", 2000.0f } } },
        { "freeze", 0.0f, 1.0f, { M::freeze, M::freeze }, {} },
    };

    // The enum values index outputs: never 0, beforeReading 1, afterReading 2.
    enum Flip { never, beforeReading, afterReading };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        std::vector<float> outputs[3];
        for (const Flip flip : { never, beforeReading, afterReading })
        {
            p = std::make_unique<CGAP>();
            // Unlike the other tests, the settings and the switch's starting value go in before
            // SetUp prepares the processor.
            for (auto [id, v] : c.settings)
                setParam (*p, id, v);
            setParam (*p, c.id, c.from);
            SetUp();
            slots (c.modules);
            // Twelve whole blocks pass through the processor first, so the block under test starts
            // from a running state rather than from silence.
            for (int k = 0; k < 12; ++k)
            {
                auto b = stereoSignal (block, k * block);
                testutil::process (*p, b);
            }

            // The thirteenth block continues the signal at 12 * block and runs the chain alone, as
            // chainOnly does, with the flip placed around readChainSwitches.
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
        // A flip before the read must change the output, which shows the case can hear the switch.
        // A flip after the read must leave the output bit for bit as if it had never happened.
        EXPECT_GT (maxDiff (outputs[beforeReading], outputs[never]), 1e-3f) << "the fixture does not hear the flip";
        EXPECT_EQ (maxDiff (outputs[afterReading], outputs[never]), 0.0f);
    }
}
