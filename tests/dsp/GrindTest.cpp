#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"
#include "dsp/Grind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{
using namespace grind;

constexpr float rate = 48000.0f;

struct Grind : ::testing::Test
{
    std::unique_ptr<CGAP> p = std::make_unique<CGAP>();

    void SetUp() override { p->prepareToPlay (rate, 512); }

    // One channel holding the given samples.
    static juce::AudioBuffer<float> mono (const std::vector<float>& v)
    {
        juce::AudioBuffer<float> b (1, (int) v.size());
        for (size_t i = 0; i < v.size(); ++i)
            b.setSample (0, (int) i, v[i]);
        return b;
    }

    std::vector<float> crush (const std::vector<float>& in, float bits, float hold, int algo, float amount = 0.0f,
                              bool antiAlias = false)
    {
        auto b = mono (in);
        p->processBitcrush (b, bits, hold, algo, amount, rate, antiAlias);
        return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
    }

    static std::vector<float> ramp (int n, float step = 0.01f)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = step * (float) (i + 1);
        return v;
    }
};

float rms (const float* x, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return (float) std::sqrt (s / n);
}
}

//==============================================================================
// Quantiser: with hold <= 1.5 only the quantiser acts (or nothing, for DWN).
TEST_F (Grind, QuantiserTable)
{
    struct Case
    {
        int algo;
        float bits;
        float in;
        float out;
    };
    const float m25 = std::pow (2.0f, 2.5f) - 1.0f;
    const Case cases[] {
        { STD, 3, 0.0f, 1.0f / 7.0f },   // (0 + 1) * 0.5 * 7 + 0.5 = 4 -> 4/7 * 2 - 1
        { STD, 3, 0.3f, 3.0f / 7.0f },
        { STD, 3, -1.0f, -1.0f },
        { STD, 3, 1.0f, 1.0f },
        { STD, 3, 1.5f, 1.0f },   // outside -1..1 is clipped
        { STD, 3, -1.5f, -1.0f },
        { STD, 2.5f, 0.0f, 2.0f / m25 * 2.0f - 1.0f },   // non-integer depth: 2^2.5 levels
        { JIT, 3, 0.0f, 1.0f / 7.0f },
        { RND, 3, 0.0f, 1.0f / 7.0f },
        { CUB, 3, 0.0f, 1.0f / 7.0f },
        { BTK, 3, 0.0f, 1.0f / 7.0f },
        { COR, 3, 0.0f, 1.0f / 7.0f },
        { NSH, 3, 0.0f, 1.0f / 7.0f },   // first sample: no error carried yet
        { DWN, 3, 0.3f, 0.3f },   // never quantises
        { DWN, 3, 1.5f, 1.5f },
    };
    for (const auto& c : cases)
    {
        p->prepareToPlay (rate, 512);
        const auto out = crush ({ c.in }, c.bits, 1.0f, c.algo);
        EXPECT_NEAR (out[0], c.out, 1e-6f) << "algo " << c.algo << " bits " << c.bits << " in " << c.in;
    }
}

TEST_F (Grind, ThreeBitsGiveEightLevels)
{
    std::vector<float> in;
    for (int i = 0; i <= 400; ++i)
        in.push_back (-1.0f + (float) i / 200.0f);
    const auto out = crush (in, 3, 1, STD);
    std::set<int> levels;
    for (float v : out)
        levels.insert ((int) std::lround ((v + 1.0f) * 3.5f));
    EXPECT_EQ (levels, (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST_F (Grind, InvalidAlgorithmLeavesTheBlock)
{
    const auto in = ramp (16);
    EXPECT_EQ (crush (in, 3, 4, 8), in);
    EXPECT_EQ (crush (in, 3, 4, -1), in);
    EXPECT_EQ (crush (in, 3, 1, DWN), in);
}

//==============================================================================
// Plain hold, shared by STD, DWN, COR and NSH. DWN shows the held values unquantised.
TEST_F (Grind, PlainHold)
{
    // After a reset the hold outputs 0 until its first capture.
    EXPECT_EQ (crush (ramp (8, 0.125f), 16, 4, DWN), (std::vector<float> { 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f }));

    // A non-integer hold alternates between the neighbouring whole periods.
    p->prepareToPlay (rate, 512);
    EXPECT_EQ (crush (ramp (10, 0.125f), 16, 2.5f, DWN),
               (std::vector<float> { 0, 0, 0.375f, 0.375f, 0.625f, 0.625f, 0.625f, 1.0f, 1.0f, 1.25f }));

    // The period spans block boundaries.
    p->prepareToPlay (rate, 512);
    EXPECT_EQ (crush ({ 0.1f, 0.2f, 0.3f }, 16, 4, DWN), (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ (crush ({ 0.4f, 0.5f, 0.6f }, 16, 4, DWN), (std::vector<float> { 0.4f, 0.4f, 0.4f }));

    // hold <= 1.5: no hold (and no anti-alias filter, even when switched on).
    p->prepareToPlay (rate, 512);
    EXPECT_EQ (crush (ramp (8), 16, 1.5f, DWN, 0, true), ramp (8));
}

TEST_F (Grind, AntiAliasFilterIsTheSharedLowPassWrittenInPlace)
{
    const float hold = 2.0f;
    const float cutoff = rate / hold * 0.45f;
    auto reference = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, cutoff, 0.7071f);
    juce::dsp::IIR::Filter<float> ref (reference);

    std::vector<float> in (64);
    juce::Random rng (7);
    for (auto& v : in)
        v = rng.nextFloat() * 2 - 1;

    auto* coeffObject0 = p->crusher.channels[0].antiAlias.coefficients.get();
    auto* coeffObject1 = p->crusher.channels[1].antiAlias.coefficients.get();
    const auto out = crush (in, 16, hold, DWN, 0, true);

    EXPECT_EQ (p->crusher.antiAliasCutoff, cutoff);
    EXPECT_EQ (p->crusher.channels[0].antiAlias.coefficients.get(), coeffObject0);
    EXPECT_EQ (p->crusher.channels[1].antiAlias.coefficients.get(), coeffObject1);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (p->crusher.channels[0].antiAlias.coefficients->coefficients[i], reference->coefficients[i]);
        EXPECT_FLOAT_EQ (p->crusher.channels[1].antiAlias.coefficients->coefficients[i], reference->coefficients[i]);
    }

    // hold 2 captures every second sample (odd indices), each a filtered input sample.
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float filtered = ref.processSample (in[i]);
        if (i % 2 == 1)
        {
            EXPECT_NEAR (out[i], filtered, 1e-6f) << i;
        }
    }
}

TEST_F (Grind, AntiAliasFilterFollowsTheRateWhenTheCutoffStaysPut)
{
    // Oversampling doubles the rate and the hold together: the cutoff is the same
    // number, but the filter must be designed for the new rate.
    const float cutoff = rate / 2.0f * 0.45f;
    crush (ramp (16), 16, 2.0f, DWN, 0, true);
    auto b = mono (ramp (16));
    p->processBitcrush (b, 16, 4.0f, DWN, 0, 2.0f * rate, true);

    const auto wanted = juce::dsp::IIR::Coefficients<float>::makeLowPass (2.0f * rate, cutoff, 0.7071f);
    EXPECT_EQ (p->crusher.antiAliasCutoff, cutoff);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (p->crusher.channels[0].antiAlias.coefficients->coefficients[i], wanted->coefficients[i]) << i;
}

TEST_F (Grind, BitcrushOnlyIgnoresHoldAndAntiAlias)
{
    std::vector<float> in (64);
    juce::Random rng (3);
    for (auto& v : in)
        v = rng.nextFloat() * 2 - 1;
    const auto quantisedOnly = crush (in, 4, 1, STD);
    EXPECT_EQ (crush (in, 4, 16, BTK, 0, true), quantisedOnly);
    EXPECT_EQ (p->crusher.antiAliasCutoff, -1.0f);
}

//==============================================================================
// The random algorithms, by what their randomness must and must not do.
TEST_F (Grind, JitteredHoldVariesEachPeriodWithinFifteenPercent)
{
    // hold 6: each sample draws a threshold in 5.1 .. 6.9 that the phase must reach.
    // What a capture leaves over (under 1.8) carries on, so a period is 4 to 7
    // samples, varies, and averages within 15 % of the hold.
    const float hold = 6.0f;
    p->crusher.holdRandom.setSeed (1234);
    const auto in = ramp (6000, 0.0001f);
    const auto out = crush (in, 16, hold, JIT);

    std::vector<int> periods;
    int last = -1;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // The output is always an input already seen: the one last captured.
        ASSERT_LE (out[i], in[i] + 2e-5f) << i;   // 16-bit quantiser
        if (std::abs (out[i] - in[i]) < 2e-5f)
        {
            if (last >= 0)
                periods.push_back ((int) i - last);
            last = (int) i;
        }
    }

    ASSERT_GT (periods.size(), 800u);
    const std::set<int> lengths (periods.begin(), periods.end());
    EXPECT_GE (*lengths.begin(), 4);
    EXPECT_LE (*lengths.rbegin(), 7);
    EXPECT_GE (lengths.size(), 3u);
    double sum = 0;
    for (int n : periods)
        sum += n;
    EXPECT_GE (sum / (double) periods.size(), 0.85 * hold);
    EXPECT_LE (sum / (double) periods.size(), 1.15 * hold);

    // The generator it draws from is the processor's own: the same seed, the same output.
    p->prepareToPlay (rate, 512);
    p->crusher.holdRandom.setSeed (1234);
    EXPECT_EQ (crush (in, 16, hold, JIT), out);
}

TEST_F (Grind, RandomSlotHold)
{
    // hold 3: the period is one sample, yet each output is one of the last four inputs,
    // each of the four about equally often.
    p->crusher.holdRandom.setSeed (99);
    const auto in = ramp (4000, 0.0002f);
    const auto out = crush (in, 16, 3, RND);

    int picked[4] {};
    for (size_t i = 3; i < in.size(); ++i)
    {
        int age = -1;
        for (int a = 0; a < 4; ++a)
            if (std::abs (out[i] - in[i - (size_t) a]) < 2e-5f)
                age = a;
        ASSERT_GE (age, 0) << "sample " << i << " is none of the last four inputs";
        ++picked[age];
    }
    for (int a = 0; a < 4; ++a)
    {
        EXPECT_GT (picked[a], 850) << "age " << a;
        EXPECT_LT (picked[a], 1150) << "age " << a;
    }

    // hold 8: a new pick every second sample, held in between.
    p->prepareToPlay (rate, 512);
    const auto slow = crush (ramp (64), 16, 8, RND);
    for (size_t i = 1; i < slow.size(); i += 2)
        EXPECT_EQ (slow[i], slow[i + 1 < slow.size() ? i + 1 : i]);
}

// Corruption, through the crusher on its own, parsed from its output for a constant
// input: a burst starts with tanh of the corrupted level, then holds the level itself
// for 1 to 3 samples; everything else is the clean quantised input.
namespace
{
struct Bursts
{
    int count = 0;
    int drawingSamples = 0;   // samples outside the held part of a burst
    std::vector<int> perLevel;   // bursts per corrupted level, in the order given
    int lengths[4] {};   // bursts by held length
};

Bursts corrupt (float in, float bits, float amount, const std::vector<float>& levels, float clean, int n,
                juce::int64 seed)
{
    CrusherStage stage;
    stage.prepare (StageSpec {});
    stage.corruptRandom.setSeed (seed);
    juce::AudioBuffer<float> b (1, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), in, n);
    stage.process (b, bits, 1.0f, COR, amount, false, rate);
    const float* out = b.getReadPointer (0);

    Bursts r;
    r.perLevel.assign (levels.size(), 0);
    for (int i = 0; i < n;)
    {
        ++r.drawingSamples;
        if (std::abs (out[i] - clean) < 1e-5f)
        {
            ++i;
            continue;
        }
        size_t level = 0;
        while (level < levels.size() && std::abs (out[i] - std::tanh (levels[level])) > 1e-5f)
            ++level;
        if (level == levels.size())
        {
            ADD_FAILURE() << "sample " << i << " (" << out[i] << ") neither clean nor the start of a burst";
            return r;
        }
        ++r.count;
        ++r.perLevel[level];
        int held = 0;
        for (++i; i < n && std::abs (out[i] - levels[level]) < 1e-5f; ++i)
            ++held;
        if (i < n && (held < 1 || held > 3))
            ADD_FAILURE() << "burst before sample " << i << " held " << held << " samples";
        else if (i < n)
            ++r.lengths[held];
    }
    return r;
}
}

TEST_F (Grind, CorruptionBurstRateFollowsTheAmount)
{
    // A full-scale input has code 7 of 0..7 at 3 bits: inverting gives code 0 (-1), the
    // lowest level is -1, flipping the top bit gives code 3 (-1/7). Each sample outside a
    // burst starts one with chance amount x 0.005.
    const std::vector<float> levels { -1.0f, -1.0f / 7.0f };
    for (const float amount : { 1.0f, 0.25f })
    {
        SCOPED_TRACE (amount);
        const int n = (int) (100000 / amount);
        const auto r = corrupt (1.0f, 3, amount, levels, 1.0f, n, 42);
        const double expected = amount * 0.005 * r.drawingSamples;
        EXPECT_GT (r.count, 0.85 * expected);
        EXPECT_LT (r.count, 1.15 * expected);
        // Two of the three operations land on -1.
        EXPECT_GT (r.perLevel[0], r.count / 2);
        EXPECT_GT (r.perLevel[1], r.count / 4);
        for (int held = 1; held <= 3; ++held)
            EXPECT_GT (r.lengths[held], r.count / 4) << "held " << held;
    }

    // The stage's own generator decides: the same seed, the same bursts.
    const auto a = corrupt (1.0f, 3, 1.0f, levels, 1.0f, 5000, 7);
    const auto b = corrupt (1.0f, 3, 1.0f, levels, 1.0f, 5000, 7);
    EXPECT_EQ (a.perLevel, b.perLevel);
    EXPECT_EQ (a.drawingSamples, b.drawingSamples);

    // Amount 0, and 16 bits or more, never corrupt.
    const std::vector<float> in (6000, 1.0f);
    for (float bits : { 3.0f, 16.0f, 20.0f })
    {
        p->prepareToPlay (rate, 512);
        const auto clean = crush (in, bits, 1, STD);
        EXPECT_EQ (crush (in, bits, 1, COR, bits == 3.0f ? 0.0f : 1.0f), clean) << bits;
    }
}

TEST_F (Grind, CorruptionAtANonWholeBitDepth)
{
    // 3.5 bits: 2^3.5 = 11.31 levels, so codes run 0..10 and the top bit is 8 (all ones
    // shifted by 2, masked to 10). An input of 0.55 lands on level 8 of 10.31
    // (0.5513), code 7: inverting gives (10 - 7) & 10 = 2 (-0.6), the lowest level is
    // -1, flipping the top bit gives (7 ^ 8) & 10 = 10 (+1). The three operations are
    // equally likely.
    const float m = std::pow (2.0f, 3.5f) - 1.0f;
    const float level = 8.0f / m * 2.0f - 1.0f;
    const auto r = corrupt (0.55f, 3.5f, 1.0f, { -0.6f, -1.0f, 1.0f }, level, 100000, 7);
    ASSERT_GT (r.count, 300);
    for (int op = 0; op < 3; ++op)
    {
        EXPECT_GT (r.perLevel[(size_t) op], r.count / 4) << "op " << op;
        EXPECT_LT (r.perLevel[(size_t) op], r.count * 5 / 12) << "op " << op;
    }
}

//==============================================================================
TEST_F (Grind, CubicHoldFollowsALineTwoPeriodsLate)
{
    // Catmull-Rom through points on a line is that line, so the output is the input
    // delayed by two hold periods and continuous across captures.
    const auto in = ramp (128, 0.005f);
    const auto out = crush (in, 16, 4, CUB);
    for (size_t i = 20; i < in.size(); ++i)
        EXPECT_NEAR (out[i], in[i - 8], 3e-5f) << i;
}

TEST_F (Grind, CubicHoldSurvivesAHoldDrop)
{
    // Points alternating +-0.1, then a long hold lets the phase run to 20, then the hold
    // drops to 4: the phase stays above the new hold for a few samples.
    std::vector<float> in (64);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 4) % 2 == 0 ? 0.1f : -0.1f;
    crush (in, 16, 4, CUB);
    crush (std::vector<float> (20, 0.1f), 16, 32, CUB);
    const auto out = crush (in, 16, 4, CUB);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_LE (std::abs (out[i]), 0.15f) << i;
}

TEST_F (Grind, NoiseShapingKeepsTheAverage)
{
    // A constant between two 3-bit levels: the plain quantiser sticks to the nearer
    // level, error feedback dithers so that the mean is the input.
    const std::vector<float> in (7000, 0.05f);
    const auto shaped = crush (in, 3, 1, NSH);
    double mean = 0;
    for (float v : shaped)
        mean += v;
    EXPECT_NEAR (mean / (double) in.size(), 0.05, 0.001);
    EXPECT_NEAR (crush (in, 3, 1, STD)[100], 1.0f / 7.0f, 1e-6f);
}

//==============================================================================
TEST_F (Grind, SlewLimiter)
{
    struct Case
    {
        float sampleRate;
        float slew;
        int index;
        float expected;
    };
    const Case cases[] {
        { 48000, 1.0f, 0, 0.01f },   // a step of 1 climbs 0.01 per sample at 48 kHz
        { 48000, 1.0f, 49, 0.5f }, { 48000, 1.0f, 150, 1.0f },
        { 96000, 1.0f, 99, 0.5f },   // half the step at twice the rate
        { 48000, 0.5f, 9, 0.55f },   // half limited (0.1), half direct (1)
        { 48000, 0.0f, 9, 1.0f },   // unchanged, while the limiter keeps following
    };
    for (const auto& c : cases)
    {
        p->prepareToPlay (c.sampleRate, 512);
        juce::AudioBuffer<float> b (2, 200);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, 200);
        p->processSlew (b, c.slew, c.sampleRate);
        EXPECT_NEAR (b.getSample (0, c.index), c.expected, 1e-4f) << c.sampleRate << " " << c.slew;
        EXPECT_NEAR (b.getSample (1, c.index), c.expected, 1e-4f);
        if (c.slew == 0.0f)
        {
            EXPECT_NEAR (p->slewLimiter.state[0], 1.0f, 1e-6f);
        }
    }
}

//==============================================================================
// Split band.
namespace
{
struct Split : Grind
{
    void SetUp() override
    {
        Grind::SetUp();
        p->splitCutSmoother.setCurrentAndTargetValue (1000.0f);
        p->splitResSmoother.setCurrentAndTargetValue (0.7f);
        p->splitLfo.depth.setCurrentAndTargetValue (0.0f);
    }

    juce::AudioBuffer<float> sine (double freq, int n = 512)
    {
        juce::AudioBuffer<float> b (2, n);
        testutil::fillSine (b, freq, rate, 0.5f);
        return b;
    }

    void split (juce::AudioBuffer<float>& b, int algo, float bits = 3, float hold = 1, bool post = false,
                float slew = 0, float sampleRate = rate)
    {
        p->processLpSplitCrush (b, p->splitCutSmoother, p->splitResSmoother, p->splitLfo, bits, hold, algo, 0.0f,
                                sampleRate, false, post, slew);
    }
};
}

TEST_F (Split, BandAndRestSumBackToTheInput)
{
    auto b = sine (300);
    const auto in = b;
    split (b, 8);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (b.getSample (ch, i), in.getSample (ch, i), 1e-6f);
    // The band really was split off and is the low part of the signal.
    EXPECT_GT (rms (p->splitBand.band.getReadPointer (0), 512), 0.2f);
}

TEST_F (Split, OnlyTheBandBelowTheCutoffIsCrushed)
{
    // Nine levels include 0, so an empty band stays empty (whole depths have no 0 level).
    const float nineLevels = std::log2 (9.0f);
    struct Case
    {
        float cut;
        float minError;
        float maxError;
    };
    for (auto c : { Case { 20.0f, 0.0f, 0.01f }, Case { 20000.0f, 0.03f, 1.0f } })
    {
        p->prepareToPlay (rate, 512);
        p->splitCutSmoother.setCurrentAndTargetValue (c.cut);
        auto b = sine (1000, 2048);
        const auto in = b;
        split (b, STD, nineLevels);
        juce::AudioBuffer<float> err (b);
        err.addFrom (0, 0, in, 0, 0, 2048, -1.0f);
        const float e = rms (err.getReadPointer (0) + 1024, 1024);
        EXPECT_GE (e, c.minError) << c.cut;
        EXPECT_LE (e, c.maxError) << c.cut;
    }
}

TEST_F (Split, LfoMovesCutoffAndResonance)
{
    // Cosine at phase 0 with no rate: v = 1, so full depth adds +1 (24 semitones, x4).
    struct Case
    {
        int mode;
        float depth;
        float cut;
        float rate;
        float expCut;
        float expRes;
    };
    const Case cases[] {
        { 0, 1.0f, 1000, 48000, 4000, 0.7f },     { 1, 1.0f, 1000, 48000, 1000, 1.7f },
        { 2, 1.0f, 1000, 48000, 4000, 1.7f },     { 3, 1.0f, 1000, 48000, 1000, 0.7f },
        { 2, 0.0005f, 1000, 48000, 1000, 0.7f },   // depth at or below 0.001 does nothing
        { 2, 0.5f, 1000, 48000, 2000, 1.2f },     { 0, 1.0f, 8000, 48000, 20000, 0.7f },   // clamped to 20 kHz
        { 0, 1.0f, 8000, 22050, 10804.5f, 0.7f },   // and below Nyquist at a low rate
    };
    for (const auto& c : cases)
    {
        p->prepareToPlay (c.rate, 512);
        testutil::setBlockParam (*p, "split_lfo_mode", (float) c.mode);
        p->splitCutSmoother.setCurrentAndTargetValue (c.cut);
        p->splitResSmoother.setCurrentAndTargetValue (0.7f);
        p->splitLfo.depth.setCurrentAndTargetValue (c.depth);
        p->splitLfo.rateHz = 0.0f;
        p->splitLfo.phase = 0.0f;
        p->splitLfo.shape = 0;
        auto b = sine (100, 64);
        split (b, STD, 16, 1, false, 0, c.rate);
        EXPECT_NEAR (p->splitBand.cutoffs[0], c.expCut, c.expCut * 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR (p->splitBand.resonances[63], c.expRes, 1e-5f) << "mode " << c.mode;
        EXPECT_TRUE (testutil::allFinite (b));
    }
}

TEST_F (Split, LfoRunsUpToTheEndOfBlockPhase)
{
    // One LFO cycle per block, triangle, end phase 0: sample k sits at k / n.
    testutil::setBlockParam (*p, "split_lfo_mode", 0);
    p->splitLfo.depth.setCurrentAndTargetValue (1.0f);
    p->splitLfo.rateHz = rate / 512.0f;
    p->splitLfo.phase = 0.0f;
    p->splitLfo.shape = 3;
    auto b = sine (100);
    split (b, STD, 16);
    EXPECT_NEAR (p->splitBand.cutoffs[0], 250.0f, 0.1f);   // v = 0
    EXPECT_NEAR (p->splitBand.cutoffs[128], 1000.0f, 0.5f);   // v = 0.5
    EXPECT_NEAR (p->splitBand.cutoffs[256], 4000.0f, 1.0f);   // v = 1
}

TEST_F (Split, PostFilterSmoothsTheCrushedBand)
{
    auto measure = [this] (bool post)
    {
        p->prepareToPlay (rate, 2048);
        p->splitCutSmoother.setCurrentAndTargetValue (300.0f);
        auto b = sine (100, 2048);
        const auto in = b;
        split (b, STD, 2, 1, post);
        // Energy of the error's first difference: the high-frequency part of the crush.
        double s = 0;
        for (int i = 1025; i < 2048; ++i)
        {
            const float e1 = b.getSample (0, i) - in.getSample (0, i);
            const float e0 = b.getSample (0, i - 1) - in.getSample (0, i - 1);
            s += (e1 - e0) * (e1 - e0);
        }
        return s;
    };
    EXPECT_LT (measure (true) * 5, measure (false));
}

TEST_F (Split, SlewActsOnTheBandOnly)
{
    auto b = sine (1000);
    split (b, 8, 16, 1, false, 1.0f);
    EXPECT_NE (p->slewLimiter.state[0], 0.0f);
    EXPECT_TRUE (testutil::allFinite (b));

    // A steep low tone (300 Hz at 0.9: up to 0.035 per sample) under a 1 kHz split,
    // plus a fast high tone (5 kHz). Full slew limits the band to 0.01 per sample at
    // 48 kHz; the rest above the split comes out exactly as without slew. The crusher
    // is given no valid algorithm, so it leaves the band alone.
    const auto run = [this] (float slew)
    {
        p->prepareToPlay (rate, 2048);
        p->splitCutSmoother.setCurrentAndTargetValue (1000.0f);
        p->splitResSmoother.setCurrentAndTargetValue (0.7f);
        juce::AudioBuffer<float> x (2, 2048);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                x.setSample (
                    ch, i,
                    (float) (0.9 * std::sin (2 * M_PI * 300 * i / rate) + 0.3 * std::sin (2 * M_PI * 5000 * i / rate)));
        split (x, 8, 16, 1, false, slew);
        juce::AudioBuffer<float> band (p->splitBand.band);
        return std::pair { x, band };
    };
    const auto maxBandStep = [] (const juce::AudioBuffer<float>& band)
    {
        float step = 0;
        for (int i = 1; i < 2048; ++i)
            step = std::max (step, std::abs (band.getSample (0, i) - band.getSample (0, i - 1)));
        return step;
    };

    const auto [plain, plainBand] = run (0.0f);
    const auto [slewed, slewedBand] = run (1.0f);
    EXPECT_GT (maxBandStep (plainBand), 0.02f) << "the band is steep enough to be slewed";
    EXPECT_LE (maxBandStep (slewedBand), 0.01f + 1e-6f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR (slewed.getSample (ch, i) - slewedBand.getSample (ch, i),
                         plain.getSample (ch, i) - plainBand.getSample (ch, i), 1e-6f)
                << ch << " " << i;
}

TEST_F (Grind, OnlyTheFirstTwoChannelsAreTouched)
{
    juce::AudioBuffer<float> b (3, 256);
    testutil::fillSine (b, 2000, rate);
    const auto in = b;
    p->processBitcrush (b, 3, 4, STD, 1, rate, true);
    p->processSlew (b, 1, rate);
    p->processLpSplitCrush (b, p->splitCutSmoother, p->splitResSmoother, p->splitLfo, 3, 4, COR, 1, rate, true, true,
                            1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (b.getSample (2, i), in.getSample (2, i));

    // A mono block: channel 0 only, the second channel's state stays put.
    p->prepareToPlay (rate, 512);
    juce::AudioBuffer<float> m (1, 256);
    testutil::fillSine (m, 2000, rate);
    p->processLpSplitCrush (m, p->splitCutSmoother, p->splitResSmoother, p->splitLfo, 3, 5.5f, CUB, 1, rate, true, true,
                            1);
    EXPECT_NE (p->crusher.channels[0].holdPhase, 0.0f);
    EXPECT_EQ (p->crusher.channels[1].holdPhase, 0.0f);
    EXPECT_EQ (p->slewLimiter.state[1], 0.0f);
    EXPECT_NE (m.getSample (0, 200), 0.0f);
}

//==============================================================================
TEST_F (Grind, ResetClearsTheCrusherState)
{
    auto b = juce::AudioBuffer<float> (2, 512);
    testutil::fillSine (b, 500, rate);
    for (int algo : { RND, CUB, NSH, COR })
        p->processBitcrush (b, 3, 5.5f, algo, 1, rate, true);
    p->processSlew (b, 1, rate);
    ASSERT_NE (p->crusher.antiAliasCutoff, -1.0f);

    p->resetDSP();
    testutil::runEmptyBlock (*p);

    EXPECT_EQ (p->crusher.antiAliasCutoff, -1.0f);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (p->crusher.channels[c].holdPhase, 0.0f);
        EXPECT_EQ (p->crusher.channels[c].shapingError, 0.0f);
        EXPECT_EQ (p->crusher.channels[c].randomSlotNext, 0);
        EXPECT_EQ (p->slewLimiter.state[c], 0.0f);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (p->crusher.channels[c].holdPoints[k], 0.0f);
            EXPECT_EQ (p->crusher.channels[c].randomSlots[k], 0.0f);
        }
    }
    // The filters keep their order across the reset, so the next rebuild is in place.
    EXPECT_EQ (p->crusher.channels[0].antiAlias.coefficients->getFilterOrder(), 2u);
    // The plain hold starts from scratch again.
    EXPECT_EQ (crush (ramp (4, 0.125f), 16, 4, DWN), (std::vector<float> { 0, 0, 0, 0.5f }));
}

TEST_F (Grind, TransportStopClearsTheCrusherState)
{
    testutil::TestPlayHead head;
    head.playing = true;
    p->setPlayHead (&head);
    juce::AudioBuffer<float> b (2, 64);

    auto dirty = [this]
    {
        p->crusher.channels[0].holdPhase = 3.0f;
        p->crusher.channels[1].holdPoints[2] = 0.5f;
        p->crusher.channels[1].randomSlots[2] = 0.3f;
        p->crusher.channels[0].randomSlotNext = 3;
        p->crusher.channels[1].shapingError = 0.1f;
        p->crusher.channels[0].corruptCountdown = 2;
        p->crusher.channels[0].corruptValue = -1.0f;
        p->crusher.antiAliasCutoff = 1000.0f;
    };

    b.clear();
    testutil::process (*p, b);
    dirty();
    b.clear();
    testutil::process (*p, b);   // still playing: nothing is cleared
    EXPECT_EQ (p->crusher.channels[0].holdPhase, 3.0f);
    EXPECT_EQ (p->crusher.antiAliasCutoff, 1000.0f);

    head.playing = false;
    b.clear();
    testutil::process (*p, b);
    EXPECT_EQ (p->crusher.channels[0].holdPhase, 0.0f);
    EXPECT_EQ (p->crusher.channels[1].holdPoints[2], 0.0f);
    EXPECT_EQ (p->crusher.channels[1].randomSlots[2], 0.0f);
    EXPECT_EQ (p->crusher.channels[0].randomSlotNext, 0);
    EXPECT_EQ (p->crusher.channels[1].shapingError, 0.0f);
    EXPECT_EQ (p->crusher.channels[0].corruptCountdown, 0);
    EXPECT_EQ (p->crusher.channels[0].corruptValue, 0.0f);
    EXPECT_EQ (p->crusher.antiAliasCutoff, -1.0f);
    p->setPlayHead (nullptr);
}

TEST_F (Grind, NothingAllocatesOnceRunning)
{
    juce::AudioBuffer<float> b (2, 512);
    juce::Random rng (5);
    auto fill = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                b.setSample (ch, i, rng.nextFloat() * 2 - 1);
    };
    testutil::setBlockParam (*p, "split_lfo_mode", 2);
    p->splitLfo.depth.setCurrentAndTargetValue (0.7f);
    p->splitLfo.rateHz = 3.0f;

    ScopedAllocationCount allocations;
    for (int block = 0; block < 400; ++block)
    {
        fill();
        const int algo = block % 8;
        const float hold = 1.0f + (float) (block % 37);   // a new anti-alias cutoff nearly every block
        const int blockSize = 64 + (block * 97) % 449;   // within the prepared size
        b.setSize (2, blockSize, true, false, true);
        if (block % 2 == 0)
        {
            p->processBitcrush (b, 3.0f + (float) (block % 13), hold, algo, 0.8f, rate, true);
            p->processSlew (b, 0.5f, rate);
        }
        else
        {
            p->splitCutSmoother.setTargetValue (200.0f + (float) (block % 50) * 300.0f);
            p->processLpSplitCrush (b, p->splitCutSmoother, p->splitResSmoother, p->splitLfo, 4, hold, algo, 0.8f, rate,
                                    true, block % 4 == 1, 0.3f);
        }
        b.setSize (2, 512, false, false, true);
    }
    EXPECT_EQ (allocations.count(), 0u);
}
