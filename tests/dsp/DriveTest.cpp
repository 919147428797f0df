/*
 * Checks the drive stages of CGAP (saturation, tone, wave folder, their auto-gain and the stage
 * LFOs) by calling each process method directly on short buffers and comparing with closed-form
 * curves rebuilt in the test. Controls come in as smoothers held steady and as LfoState values
 * frozen at one phase or started at a known phase, so every sample's expected value can be worked
 * out by hand. Each case writes its LFO routing mode with setBlockParam before the process call,
 * since that mode decides whether the LFO moves the drive, the tone, the fold or the symmetry.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Smoother with current and target both at v, so it yields v on every sample and no ramp runs
// inside a block.
Smoother steady (float v)
{
    Smoother s;
    s.reset (100);
    s.setCurrentAndTargetValue (v);
    return s;
}

// An LFO frozen at one shape value: rate 0 keeps every sample at the stored phase.
// Cosine phase 0 gives 1, phase 0.5 gives 0.
void freezeLfo (LfoState& lfo, float shapeValue, float depth)
{
    lfo.rateHz = 0.0f;
    lfo.shape = 0;
    lfo.phaseOffset = 0.0f;
    lfo.phase = shapeValue >= 0.5f ? 0.0f : 0.5f;
    lfo.depth.reset (100);
    lfo.depth.setCurrentAndTargetValue (depth);
}

// Two-channel linear ramp from lo at sample 0 to hi at sample n - 1; n must be at least 2 or the
// step divides by zero.
juce::AudioBuffer<float> ramp (int n, float lo, float hi)
{
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, lo + (hi - lo) * (float) i / (float) (n - 1));
    return b;
}

// RMS of channel 0 from sample from to the end, so the part where a filter settles is left out;
// from must be below the sample count.
float rms (const juce::AudioBuffer<float>& b, int from)
{
    double s = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        s += (double) b.getSample (0, i) * b.getSample (0, i);
    return (float) std::sqrt (s / (b.getNumSamples() - from));
}

// Each test gets a fresh processor prepared for 48 kHz and 512-sample blocks, so filter and
// envelope state never carries over between tests.
struct DriveTest : ::testing::Test
{
    CGAP p;
    void SetUp() override
    {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
    }
};
}

TEST_F (DriveTest, SaturationCurves)
{
    // Expected saturator: the input gain rises from 1 at drive 0 to 24 at drive 1, and the u times
    // |u| term is odd, so the curve stays point-symmetric; at drive 0 it is plain tanh (x).
    const auto curve = [] (float drive, float x)
    {
        const float u = (1.0f + 23.0f * drive * drive) * x;
        return std::tanh (u + 0.15f * drive * u * std::abs (u));
    };

    struct Case
    {
        const char* what;
        float drive;
        float lfoValue;
        float depth;
        int mode;
        float expectDrive;
    };
    // expectDrive is the drive after the LFO: in modes 0 and 2 the frozen value v moves it by
    // depth x (2v - 1) / 2 and the sum is clamped to 0..1, so 0.5 + 0.4 x 0.5 gives 0.7 and 0.2 -
    // 0.5 is clamped to 0; in modes 1 and 3 it stays put.
    const Case cases[] {
        { "drive 0, no LFO", 0.0f, 0.5f, 0.0f, 0, 0.0f },
        { "drive 1, no LFO", 1.0f, 0.5f, 0.0f, 0, 1.0f },
        { "drive 0.5, no LFO", 0.5f, 0.5f, 0.0f, 0, 0.5f },
        { "LFO pushes drive below 0", 0.2f, 0.0f, 1.0f, 0, 0.0f },
        { "LFO pushes drive above 1", 0.8f, 1.0f, 1.0f, 2, 1.0f },
        { "LFO within range", 0.5f, 1.0f, 0.4f, 0, 0.7f },
        { "mode 1 leaves the drive alone", 0.5f, 1.0f, 1.0f, 1, 0.5f },
        { "mode 3 leaves the drive alone", 0.5f, 1.0f, 1.0f, 3, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testutil::setBlockParam (p, "sat_lfo_mode", (float) c.mode);
        auto drive = steady (c.drive);
        LfoState lfo;
        freezeLfo (lfo, c.lfoValue, c.depth);
        auto b = ramp (64, -1.0f, 1.0f);
        const auto in = b;
        p.processSaturation (b, drive, lfo, 48000.0f);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (b.getSample (1, i), curve (c.expectDrive, in.getSample (1, i)), 1e-5f) << "sample " << i;
    }
}

TEST_F (DriveTest, ToneNeutralLowAndHigh)
{
    testutil::setBlockParam (p, "sat_lfo_mode", 3.0f);
    LfoState lfo;

    {
        SCOPED_TRACE ("tone 0.5 passes the signal unchanged");
        auto tone = steady (0.5f);
        juce::AudioBuffer<float> b (2, 512);
        testutil::fillSine (b, 1234.0, 48000.0);
        const auto in = b;
        p.processTone (b, 48000.0f, tone, lfo);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));
        EXPECT_NE (p.saturation.toneState[0], 0.0f) << "the low-pass keeps following";
    }

    struct Case
    {
        const char* what;
        float tone;
        double freq;
    };
    for (const auto& c :
         { Case { "tone 0 dulls a high sine", 0.0f, 8000.0 }, Case { "tone 1 thins a low sine", 1.0f, 50.0 } })
    {
        SCOPED_TRACE (c.what);
        // Both filter states are cleared so each case starts from rest and the previous case's
        // settled state cannot sway its level.
        p.saturation.toneState[0] = p.saturation.toneState[1] = 0.0f;
        auto tone = steady (c.tone);
        juce::AudioBuffer<float> b (2, 4800);
        testutil::fillSine (b, c.freq, 48000.0);
        // Levels are taken over the last 2400 samples (50 ms) to skip the filter's settling; the
        // check asks for a cut of more than 20 dB.
        const float before = rms (b, 2400);
        p.processTone (b, 48000.0f, tone, lfo);
        EXPECT_LT (rms (b, 2400), 0.1f * before);
    }
}

TEST_F (DriveTest, WaveFolderFolds)
{
    testutil::setBlockParam (p, "wf_lfo_mode", 3.0f);
    struct Case
    {
        float fold, symmetry, in, out;
    };
    // With fold 0 the gain is 1, so inputs inside -1..1 pass and larger ones reflect off the
    // rails: 1.5 gives 0.5, 2 gives 0 and 3 gives -1. Symmetry shifts the signal before folding
    // and back after: 0.6 + 0.5 = 1.1 folds to 0.9, less 0.5 is 0.4. The last case uses the full
    // gain of 24: 1.2 folds to 0.8.
    const Case cases[] {
        { 0.0f, 0.0f, 0.7f, 0.7f },
        { 0.0f, 0.0f, -1.0f, -1.0f },
        { 0.0f, 0.0f, 1.5f, 0.5f },
        { 0.0f, 0.0f, 2.0f, 0.0f },
        { 0.0f, 0.0f, 3.0f, -1.0f },
        { 0.0f, 0.0f, -1.5f, -0.5f },
        { 0.0f, 0.5f, 0.4f, 0.4f },
        { 0.0f, 0.5f, 0.6f, 0.4f },
        { 1.0f, 0.0f, 0.05f, 1.0f - std::abs (std::fmod (24.0f * 0.05f + 1.0f, 4.0f) - 2.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "fold " << c.fold << " symmetry " << c.symmetry << " in " << c.in);
        auto fold = steady (c.fold);
        auto sym = steady (c.symmetry);
        LfoState lfo;
        juce::AudioBuffer<float> b (1, 4);
        for (int i = 0; i < 4; ++i)
            b.setSample (0, i, c.in);
        p.processWaveFold (b, fold, sym, lfo, 48000.0f);
        EXPECT_NEAR (b.getSample (0, 3), c.out, 1e-5f);
    }
}

TEST_F (DriveTest, WaveFolderLfoMovesFoldAndSymmetry)
{
    // Each mode routes the LFO's shift of 0.5 to the fold, the symmetry, both or neither: mode 0
    // lifts the fold to 1 and the gain to 24, mode 1 lifts only the symmetry to 1 and keeps the
    // gain at 1 + 23 x 0.25, mode 2 does both and mode 3 neither.
    struct Case
    {
        int mode;
        float expectGain;
        float expectSym;
    };
    // fold 0.5, symmetry 0.5, LFO value 1 with depth 1: h = 0.5.
    const Case cases[] {
        { 0, 24.0f, 0.5f }, { 1, 1.0f + 23.0f * 0.25f, 1.0f }, { 2, 24.0f, 1.0f }, { 3, 1.0f + 23.0f * 0.25f, 0.5f }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode);
        testutil::setBlockParam (p, "wf_lfo_mode", (float) c.mode);
        auto fold = steady (0.5f);
        auto sym = steady (0.5f);
        LfoState lfo;
        freezeLfo (lfo, 1.0f, 1.0f);
        juce::AudioBuffer<float> b (1, 1);
        b.setSample (0, 0, 0.01f);
        p.processWaveFold (b, fold, sym, lfo, 48000.0f);
        // Rebuilds the folder for one sample: gain times 0.01 plus symmetry, reflected only above
        // 1, then the symmetry taken back off; in mode 2, 0.24 + 1 = 1.24 folds to 0.76 and gives
        // -0.24.
        float y = c.expectGain * 0.01f + c.expectSym;
        if (y > 1.0f)
            y = 1.0f - std::abs (std::fmod (y + 1.0f, 4.0f) - 2.0f);
        EXPECT_NEAR (b.getSample (0, 0), y - c.expectSym, 1e-5f);
    }
}

TEST_F (DriveTest, AutoGainFamily)
{
    // Stereo buffer of n samples all at v, so the block's level and peak are both v.
    const auto constant = [] (int n, float v)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, n);
        return b;
    };

    {
        SCOPED_TRACE ("pre 0.5 over post 0.25 rises toward 2 with 100 ms");
        // The state holds gain 1 and envelopes 0.25 and 0.5, so the target gain is 0.5 / 0.25 = 2;
        // the 4800 samples are 100 ms.
        p.saturation.autoGain = { 1.0f, 0.25f, 0.5f, 1.0f };
        auto b = constant (4800, 0.1f);
        p.processSatAutoGain (b, 48000.0, 1.0f, 0.25f, 0.1f);
        // After 100 ms the gap to the target has shrunk to 1/e.
        EXPECT_NEAR (p.saturation.autoGain.gain, 2.0f - std::exp (-1.0f), 2e-3f);
        EXPECT_NEAR (b.getSample (1, 4799), 0.1f * p.saturation.autoGain.gain, 1e-6f);
    }
    {
        SCOPED_TRACE ("the block's peak caps the applied gain");
        p.waveFold.autoGain = { 1.0f, 0.25f, 0.5f, 1.0f };
        auto b = constant (48000, 0.8f);
        // The target of 2 would push the 0.8 constant to 1.6, so the block's peak of 0.8 limits
        // the gain to 1 / 0.8 = 1.25.
        p.processWaveFoldAutoGain (b, 48000.0, 1.0f, 0.25f, 0.8f);
        float top = 0.0f;
        for (int i = 0; i < b.getNumSamples(); ++i)
            top = std::max (top, b.getSample (0, i));
        EXPECT_NEAR (top, 1.0f, 1e-3f) << "gain 1.25 at most on a 0.8 peak";
        EXPECT_LE (top, 1.0f + 1e-6f);
    }
    {
        SCOPED_TRACE ("falls fast (5 ms) toward the 0.25 floor");
        // The target 0.1 / 4 = 0.025 lies under the 0.25 floor, and 240 samples are one 5 ms fall
        // time constant, so the gain lands at 0.25 + 0.75 / e.
        p.autoGain = { 1.0f, 4.0f, 0.1f, 1.0f };
        auto b = constant (240, 0.5f);
        p.processAutoGain (b, 1.0f, 48000.0, 4.0f, 0.5f);
        EXPECT_NEAR (p.autoGain.gain, 0.25f + 0.75f * std::exp (-1.0f), 2e-3f);
    }
    {
        SCOPED_TRACE ("amount scales the correction");
        p.autoGain = { 1.0f, 0.25f, 0.5f, 0.5f };
        auto b = constant (48000, 0.1f);
        // The target is 0.5 / 0.25 = 2; with amount 0.5 only half the correction from 1 is
        // applied, and a full second lets it settle at 1.5.
        p.processAutoGain (b, 0.5f, 48000.0, 0.25f, 0.1f);
        EXPECT_NEAR (p.autoGain.gain, 1.5f, 1e-3f);
    }
    {
        SCOPED_TRACE ("an envelope still at zero takes the block's level");
        p.saturation.autoGain = { 1.0f, 0.0f, 0.5f, 1.0f };
        auto b = constant (48000, 0.1f);
        p.processSatAutoGain (b, 48000.0, 1.0f, 0.125f, 0.1f);
        EXPECT_NEAR (p.saturation.autoGain.gain, 4.0f, 1e-3f) << "0.5 / 0.125, capped at 4";
    }

    struct Quiet
    {
        const char* what;
        AutoGainState state;
        float amount;
        float level;
    };
    // Both states start at gain 1.5, and neither case may move it or touch a sample: one has
    // nothing to measure, the other an amount under the 0.001 cutoff.
    const Quiet untouched[] {
        { "silent block with zero envelopes", { 1.5f, 0.0f, 0.0f, 1.0f }, 1.0f, 0.0f },
        { "amount below 0.001", { 1.5f, 0.25f, 0.5f, 0.0f }, 0.0005f, 0.3f },
    };
    for (const auto& q : untouched)
    {
        SCOPED_TRACE (q.what);
        p.saturation.autoGain = q.state;
        auto b = constant (64, q.level);
        const auto in = b;
        p.processSatAutoGain (b, 48000.0, q.amount, q.level, q.level);
        EXPECT_EQ (p.saturation.autoGain.gain, 1.5f);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));
    }
}

TEST_F (DriveTest, StageLfosCountBackFromTheEndOfBlockPhaseAtTheirRate)
{
    // Triangle LFO (0 at position 0, 1 at 0.5), depth 1, end-of-block phase 0.5. Sample
    // k of an n-sample block sits at 0.5 - (n - k) x rate / sampleRate: with one cycle
    // per block at (k / n + 0.5), with half a cycle per block at k / 2n. A constant
    // input of 0.02 shows the LFO value v in each stage: base 0.5 moved by (2v - 1) / 2
    // makes the drive, the tone and the fold equal to v.
    constexpr int n = 512;
    constexpr float x = 0.02f, sr = 48000.0f;
    const auto saturation = [] (float v)
    {
        const float u = (1.0f + 23.0f * v * v) * x;
        return std::tanh (u + 0.15f * v * u * std::abs (u));
    };
    const auto tone = [] (float v) { return x * std::min (1.0f, 2.0f - 2.0f * v); };   // low-pass settled at x
    // Symmetry 0 and a top level of 24 x 0.02 = 0.48 keep the folder below 1, so it acts as a
    // plain gain of 1 + 23 v squared.
    const auto fold = [] (float v) { return (1.0f + 23.0f * v * v) * x; };

    struct Point
    {
        int k;
        float v;
    };
    struct Case
    {
        float cyclesPerBlock;
        std::vector<Point> points;
    };
    // For one cycle per block, k = 64 sits at 64 / 512 + 0.5 = 0.625 on the triangle, which reads
    // 0.75; for half a cycle, k = 128 sits at 128 / 1024 = 0.125, which reads 0.25.
    const Case cases[] = {
        { 1.0f, { { 0, 1.0f }, { 64, 0.75f }, { 128, 0.5f }, { 256, 0.0f }, { 384, 0.5f } } },
        { 0.5f, { { 0, 0.0f }, { 128, 0.25f }, { 256, 0.5f }, { 384, 0.75f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cyclesPerBlock << " cycles per block");
        LfoState lfo;
        lfo.shape = 3;
        lfo.phase = 0.5f;
        lfo.phaseOffset = 0.0f;
        // One cycle per block is 48000 / 512 = 93.75 Hz.
        lfo.rateHz = c.cyclesPerBlock * sr / (float) n;
        lfo.depth.reset (100);
        lfo.depth.setCurrentAndTargetValue (1.0f);

        juce::AudioBuffer<float> sat (2, n), ton (2, n), fol (2, n);
        for (auto* b : { &sat, &ton, &fol })
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (b->getWritePointer (ch), x, n);

        // The same LfoState then feeds the tone and fold stages and the same points are expected
        // from all three, so each stage's reading must rest on the stored end-of-block phase and
        // not on which stage ran first.
        testutil::setBlockParam (p, "sat_lfo_mode", 0.0f);
        auto drive = steady (0.5f);
        p.processSaturation (sat, drive, lfo, sr);

        // Mode 1 takes the LFO off the drive and puts it on the tone.
        testutil::setBlockParam (p, "sat_lfo_mode", 1.0f);
        auto toneValue = steady (0.5f);
        // Starting both low-pass states at x makes the filter already settled on the constant
        // input.
        p.saturation.toneState[0] = p.saturation.toneState[1] = x;
        p.processTone (ton, sr, toneValue, lfo);

        testutil::setBlockParam (p, "wf_lfo_mode", 0.0f);
        auto foldValue = steady (0.5f);
        auto symmetry = steady (0.0f);
        p.processWaveFold (fol, foldValue, symmetry, lfo, sr);

        for (const auto& pt : c.points)
        {
            EXPECT_NEAR (sat.getSample (0, pt.k), saturation (pt.v), 2e-5f) << "saturation, sample " << pt.k;
            EXPECT_NEAR (ton.getSample (0, pt.k), tone (pt.v), 2e-5f) << "tone, sample " << pt.k;
            EXPECT_NEAR (fol.getSample (0, pt.k), fold (pt.v), 2e-5f) << "wave fold, sample " << pt.k;
        }
    }
}
