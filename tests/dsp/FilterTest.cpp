/*
 * Tests the highpass, lowpass and comb stages of CGAP by calling their process methods directly
 * and then reading the filter, comb-ring and smoother state they leave behind. The Filters fixture
 * prepares the processor at a chosen rate and zeroes depth, rate, phase, offset and shape on the
 * highpass, lowpass and comb LFOs, so modulation stays off unless a test turns it on. setFilter
 * then sets cutoff and resonance with no ramp, and run or comb sends a buffer through the chosen
 * stage in place. Case tables call prepare again before each case so that no state carries over
 * between cases.
 */
#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Chooses which set of smoothers, LFO and filters each fixture helper touches.
enum class FilterKind { highpass, lowpass };

struct Filters : ::testing::Test
{
    // gtest builds a new fixture for each TEST_F, so every test starts with a fresh processor.
    std::unique_ptr<CGAP> p = std::make_unique<CGAP>();
    // Passed as the processing rate to every stage call, so prepare keeps it equal to the prepared
    // rate.
    float rate = 48000.0f;

    void prepare (float sampleRate, int block = 512)
    {
        rate = sampleRate;
        p->prepareToPlay (sampleRate, block);
        // The split LFO is not reset here, so a test that runs the split stage sets that LFO
        // itself.
        for (auto* lfo : { &p->hpfLfo, &p->lpfLfo, &p->combLfo })
        {
            // Zero depth leaves cutoff and resonance at the smoother values.
            lfo->depth.setCurrentAndTargetValue (0.0f);
            lfo->rateHz = 0.0f;
            lfo->phase = 0.0f;
            lfo->phaseOffset = 0.0f;
            lfo->shape = 0;
        }
    }

    void SetUp() override { prepare (48000.0f); }

    // Sets both the current and the target value, so no ramp runs and the first sample already
    // uses these values.
    void setFilter (FilterKind s, float cut, float res)
    {
        (s == FilterKind::highpass ? p->hpCutSmoother : p->lpCutSmoother).setCurrentAndTargetValue (cut);
        (s == FilterKind::highpass ? p->hpResSmoother : p->lpResSmoother).setCurrentAndTargetValue (res);
    }

    void run (FilterKind s, juce::AudioBuffer<float>& b)
    {
        if (s == FilterKind::highpass)
            p->processHighpass (b, p->hpCutSmoother, p->hpResSmoother, p->hpfLfo, rate);
        else
            p->processLowpass (b, p->lpCutSmoother, p->lpResSmoother, p->lpfLfo, rate);
    }

    // Each test reads the first entry of the stage's filter array, and LfoModulation also reads
    // [1][1].
    SvfStage::SVF& firstFilter (FilterKind s)
    {
        return s == FilterKind::highpass ? p->highpass.filters[0][0] : p->lowpass.filters[0][0];
    }

    void comb (juce::AudioBuffer<float>& b)
    {
        p->processComb (b, p->combFeedbackSmoother, p->combFreqSmoother, p->combLfo, rate);
    }

    // Steady-state gain in dB of a sine through a stage, processed in blocks of 512.
    double gainDb (FilterKind s, double freq)
    {
        // At 48 kHz, total is 24000. Blocks start at 0, 512, up to 23552, so 47 blocks and 24064
        // samples are processed.
        const int total = (int) rate / 2, block = 512;
        double in = 0, out = 0;
        for (int start = 0; start < total; start += block)
        {
            juce::AudioBuffer<float> b (2, block);
            // The start sample is passed along so the sine keeps its phase across blocks.
            testutil::fillSine (b, freq, rate, 0.5f, start);
            // Only the second half is measured, after the filter's transient has died down. At 48
            // kHz that is the 23 blocks starting at 12288 and later.
            const bool measured = start >= total / 2;
            if (measured)
                for (int i = 0; i < block; ++i)
                    in += (double) b.getSample (0, i) * b.getSample (0, i);
            run (s, b);
            if (measured)
                for (int i = 0; i < block; ++i)
                    out += (double) b.getSample (0, i) * b.getSample (0, i);
        }
        // Ratio of output to input energy in dB. At the cutoff each section at Q 0.7071 gives
        // -3.01 dB, so the two sections together give -6.02 dB.
        return 10.0 * std::log10 (out / in);
    }
};

// Returns a unit impulse at sample 0 on every channel, with every other sample cleared.
juce::AudioBuffer<float> impulse (int n, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, n);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, 0, 1.0f);
    return b;
}
}

//==============================================================================
TEST_F (Filters, FrequencyResponse)
{
    // Two cascaded second-order sections: twice the slope and twice the peak of one.
    struct Case
    {
        FilterKind stage;
        float cut;
        float res;
        double freq;
        double expectedDb;
    };
    // Resonance 2 at the cutoff gives +6.02 dB per section, which is the 12.04 expected here. One
    // octave past the cutoff at Q 0.7071 gives about -24.6 dB.
    const Case cases[] {
        { FilterKind::highpass, 200, 0.7071f, 50, -48.2 },    { FilterKind::highpass, 200, 0.7071f, 100, -24.61 },
        { FilterKind::highpass, 200, 0.7071f, 200, -6.02 },   { FilterKind::highpass, 200, 0.7071f, 400, -0.53 },
        { FilterKind::highpass, 200, 0.7071f, 2000, 0.0 },    { FilterKind::highpass, 1000, 2.0f, 1000, 12.04 },
        { FilterKind::highpass, 20, 0.7f, 40, -0.61 },        { FilterKind::lowpass, 1000, 0.7071f, 100, 0.0 },
        { FilterKind::lowpass, 1000, 0.7071f, 1000, -6.02 },  { FilterKind::lowpass, 1000, 0.7071f, 2000, -24.75 },
        { FilterKind::lowpass, 1000, 0.7071f, 4000, -48.95 }, { FilterKind::lowpass, 5000, 2.0f, 5000, 12.04 },
        { FilterKind::lowpass, 20000, 0.7071f, 1000, 0.0 },   { FilterKind::lowpass, 20000, 0.7071f, 15000, -0.22 },
    };
    for (const auto& c : cases)
    {
        prepare (48000.0f);
        setFilter (c.stage, c.cut, c.res);
        EXPECT_NEAR (gainDb (c.stage, c.freq), c.expectedDb, 0.3)
            << (c.stage == FilterKind::highpass ? "HP " : "LP ") << c.cut << " Hz, res " << c.res << ", at " << c.freq
            << " Hz";
    }
}

TEST_F (Filters, OnlyTheFirstTwoChannels)
{
    setFilter (FilterKind::lowpass, 200, 0.7071f);
    // A high feedback makes sure the comb would visibly change any channel it touched.
    p->combFeedbackSmoother.setCurrentAndTargetValue (0.9f);
    juce::AudioBuffer<float> b (3, 512);
    // A 5 kHz sine, far above the 200 Hz lowpass cutoff.
    testutil::fillSine (b, 5000, rate);
    const auto in = b;
    run (FilterKind::lowpass, b);
    comb (b);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (b.getSample (2, i), in.getSample (2, i));
    // The second half of channel 1 must be nearly silent, which shows the lowpass did act on
    // channel 1.
    EXPECT_LT (b.getMagnitude (1, 256, 256), 0.05f);

    // A mono block: only the left comb line advances.
    prepare (48000.0f);
    auto m = impulse (100, 1);
    comb (m);
    // A one-channel, 100-sample block advances only the left write position, by 100.
    EXPECT_EQ (p->comb.writePos[0], 100);
    EXPECT_EQ (p->comb.writePos[1], 0);
}

//==============================================================================
// LFO: the cutoff and resonance of the block's last sample are left in the filters.
TEST_F (Filters, LfoModulation)
{
    // Cosine with no rate: phase 0 gives v = 1 (+depth), phase 0.5 gives v = 0 (-depth);
    // full depth moves the cutoff by 24 semitones (x4) and the resonance by 1.
    struct Case
    {
        FilterKind stage;
        int mode;
        float phase;
        float cut;
        float res;
        float expCut;
        float expRes;
    };
    // Mode 0 moves the cutoff only, 1 the resonance only, 2 both, and 3 neither. For example,
    // highpass 100 Hz becomes 400 Hz. Lowpass 8000 × 4 is capped at 20000, and 1000 / 4 gives 250.
    const Case cases[] {
        { FilterKind::highpass, 0, 0.0f, 100, 0.7f, 400, 0.7f },
        { FilterKind::highpass, 1, 0.0f, 100, 0.7f, 100, 1.7f },
        { FilterKind::highpass, 2, 0.0f, 100, 0.7f, 400, 1.7f },
        { FilterKind::highpass, 3, 0.0f, 100, 0.7f, 100, 0.7f },
        { FilterKind::highpass, 0, 0.0f, 1000, 0.7f, 1200, 0.7f },   // never past 1200 Hz
        { FilterKind::highpass, 0, 0.5f, 20, 0.7f, 20, 0.7f },   // nor below 20 Hz
        { FilterKind::lowpass, 0, 0.0f, 8000, 0.7f, 20000, 0.7f },
        { FilterKind::lowpass, 0, 0.5f, 1000, 0.7f, 250, 0.7f },
        { FilterKind::lowpass, 1, 0.0f, 1000, 1.5f, 1000, 2.0f },   // resonance clamped to 0.1..2
        { FilterKind::lowpass, 1, 0.5f, 1000, 0.5f, 1000, 0.1f },
    };
    for (const auto& c : cases)
    {
        prepare (48000.0f);
        testutil::setBlockParam (*p, c.stage == FilterKind::highpass ? "hpf_lfo_mode" : "lpf_lfo_mode", (float) c.mode);
        auto& lfo = c.stage == FilterKind::highpass ? p->hpfLfo : p->lpfLfo;
        lfo.depth.setCurrentAndTargetValue (1.0f);
        lfo.phase = c.phase;
        setFilter (c.stage, c.cut, c.res);
        juce::AudioBuffer<float> b (2, 64);
        testutil::fillSine (b, 300, rate);
        run (c.stage, b);
        // Both checked filters must hold the same end-of-block values.
        for (auto* f : { &firstFilter (c.stage),
                         c.stage == FilterKind::highpass ? &p->highpass.filters[1][1] : &p->lowpass.filters[1][1] })
        {
            // A relative tolerance of 1e-4 of the expected cutoff.
            EXPECT_NEAR (f->getCutoffFrequency(), c.expCut, c.expCut * 1e-4f) << "mode " << c.mode << " cut " << c.cut;
            EXPECT_NEAR (f->getResonance(), c.expRes, 1e-5f) << "mode " << c.mode << " res " << c.res;
        }
    }
}

TEST_F (Filters, LfoPositionCountsBackFromTheEndOfBlockPhaseWithTheOffset)
{
    // Triangle, 0.1 cycle per sample, end phase 0.35, offset 0.25: the last sample sits at
    // 0.35 - 0.1 + 0.25 = 0.5, the top of the triangle.
    testutil::setBlockParam (*p, "lpf_lfo_mode", 0);
    p->lpfLfo.depth.setCurrentAndTargetValue (1.0f);
    // 4800 Hz at 48 kHz is 0.1 cycle per sample.
    p->lpfLfo.rateHz = 4800.0f;
    p->lpfLfo.phase = 0.35f;
    p->lpfLfo.phaseOffset = 0.25f;
    p->lpfLfo.shape = 3;
    setFilter (FilterKind::lowpass, 1000, 0.7f);
    juce::AudioBuffer<float> b (2, 64);
    testutil::fillSine (b, 300, rate);
    run (FilterKind::lowpass, b);
    // The top of the triangle means full positive depth, which multiplies the 1000 Hz cutoff by 4.
    EXPECT_NEAR (p->lowpass.filters[0][0].getCutoffFrequency(), 4000.0f, 1.0f);
}

//==============================================================================
// State-variable filters go unstable at Nyquist; every cutoff stays below 0.49 x rate.
TEST_F (Filters, StayFiniteForEveryCutoffAtEveryRate)
{
    // Every rate is checked against every cutoff and every resonance.
    for (float sampleRate : { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        for (float cut : { 20.0f, 1000.0f, 10000.0f, 20000.0f })
        {
            for (float res : { 0.1f, 0.7071f, 2.0f })
            {
                prepare (sampleRate);
                testutil::setBlockParam (*p, "lpf_lfo_mode", 2);
                testutil::setBlockParam (*p, "hpf_lfo_mode", 2);
                testutil::setBlockParam (*p, "split_lfo_mode", 2);
                for (auto* lfo : { &p->hpfLfo, &p->lpfLfo, &p->splitLfo })
                {
                    // Only the 10 kHz cases get full depth with mode 2, so at those cases the LFO
                    // at 5 Hz sweeps both cutoff and resonance.
                    lfo->depth.setCurrentAndTargetValue (cut == 10000.0f ? 1.0f : 0.0f);
                    lfo->rateHz = 5.0f;
                }
                setFilter (FilterKind::lowpass, cut, res);
                // The highpass is capped at 1200 Hz, the largest cutoff its LFO case table
                // expects.
                setFilter (FilterKind::highpass, std::min (cut, 1200.0f), res);
                p->splitCutSmoother.setCurrentAndTargetValue (cut);
                p->splitResSmoother.setCurrentAndTargetValue (res);

                // A fixed seed makes the noise the same on every run.
                juce::Random rng (11);
                bool finite = true;
                float peak = 0;
                // Processes one second of noise and stops early at the first block that is not
                // finite.
                for (int done = 0; done < (int) sampleRate && finite; done += 512)
                {
                    juce::AudioBuffer<float> b (2, 512);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            b.setSample (ch, i, rng.nextFloat() - 0.5f);
                    run (FilterKind::lowpass, b);
                    run (FilterKind::highpass, b);
                    p->processLpSplitCrush (b, p->splitCutSmoother, p->splitResSmoother, p->splitLfo, 8, 1, 0, 0,
                                            sampleRate, false, true, 0);
                    finite = testutil::allFinite (b);
                    peak = std::max (peak, b.getMagnitude (0, 512));
                }
                // The output must stay finite and its magnitude under 100.
                EXPECT_TRUE (finite && peak < 100.0f) << sampleRate << " Hz rate, cutoff " << cut << ", res " << res;
            }
        }
    }
}

TEST_F (Filters, CutoffLimitLeavesUsualRatesAlone)
{
    struct Case
    {
        float sampleRate;
        float expected;
    };
    // 0.49 × 22050 = 10804.5 and 0.49 × 32000 = 15680. At 44.1 kHz and 48 kHz, 0.49 × rate is
    // above 20000, so the 20 kHz cap applies.
    for (auto c : { Case { 22050, 10804.5f }, Case { 32000, 15680 }, Case { 44100, 20000 }, Case { 48000, 20000 } })
    {
        prepare (c.sampleRate);
        setFilter (FilterKind::lowpass, 20000, 0.7071f);
        juce::AudioBuffer<float> b (2, 16);
        // Silence is enough, because only the cutoff left in the filter is read.
        b.clear();
        run (FilterKind::lowpass, b);
        EXPECT_NEAR (p->lowpass.filters[1][1].getCutoffFrequency(), c.expected, 0.01f) << c.sampleRate;
    }
}

//==============================================================================
TEST_F (Filters, CombDelayAndFeedback)
{
    // The cases expect feedback 0.5 to give a first echo of 0.5^0.65 and a second echo of that
    // value squared.
    const float f05 = std::pow (0.5f, 0.65f);
    struct Echo
    {
        int index;
        float value;
    };
    struct Case
    {
        const char* name;
        float freq;
        float feedback;
        int mode;
        float depth;
        float phase;
        std::vector<Echo> echoes;
    };
    // 30 ms at 48 kHz is 1440 samples. A delay of 4.8 splits the echo 0.2 onto sample 4 and 0.8
    // onto sample 5, and a delay of 722.4 splits it 0.6 onto sample 722 and 0.4 onto sample 723.
    const std::vector<Case> cases {
        { "30 ms at frequency 0", 0, 0.5f, 3, 0, 0, { { 1439, 0 }, { 1440, f05 }, { 1441, 0 }, { 2880, f05 * f05 } } },
        { "fractional delay 4.8 at frequency 1",
          1,
          0.5f,
          3,
          0,
          0,
          { { 3, 0 }, { 4, 0.2f * f05 }, { 5, 0.8f * f05 }, { 6, 0 } } },
        { "feedback 1 is capped at 0.99", 0, 1.0f, 3, 0, 0, { { 1440, 0.99f } } },
        { "feedback 0 passes the input", 0, 0.0f, 3, 0, 0, { { 0, 1 }, { 1440, 0 } } },
        { "LFO on the frequency: 0 + 0.5 -> delay 722.4",
          0,
          0.5f,
          0,
          1,
          0,
          { { 722, 0.6f * f05 }, { 723, 0.4f * f05 }, { 1440, 0 } } },
        { "LFO on the feedback: 0.5 + 0.5 -> 0.99", 0, 0.5f, 1, 1, 0, { { 1440, 0.99f } } },
        { "LFO on the feedback: 0.5 - 0.5 -> none", 0, 0.5f, 1, 1, 0.5f, { { 1440, 0 } } },
        { "LFO on both", 0, 0.5f, 2, 1, 0, { { 722, 0.6f * 0.99f }, { 723, 0.4f * 0.99f } } },
        { "mode 3 ignores the LFO", 0, 0.5f, 3, 1, 0, { { 722, 0 }, { 1440, f05 } } },
    };
    for (const auto& c : cases)
    {
        prepare (48000.0f);
        testutil::setBlockParam (*p, "comb_lfo_mode", (float) c.mode);
        p->combLfo.depth.setCurrentAndTargetValue (c.depth);
        p->combLfo.phase = c.phase;
        p->combFreqSmoother.setCurrentAndTargetValue (c.freq);
        p->combFeedbackSmoother.setCurrentAndTargetValue (c.feedback);

        // 3072 samples, processed as six 512-sample blocks so that echoes cross block boundaries.
        auto b = impulse (3072);
        for (int start = 0; start < 3072; start += 512)
        {
            // This buffer refers to b's own memory, so the comb's output lands in b.
            juce::AudioBuffer<float> part (b.getArrayOfWritePointers(), 2, start, 512);
            comb (part);
        }
        for (const auto& e : c.echoes)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (b.getSample (ch, e.index), e.value, 1e-4f) << c.name << ", sample " << e.index;
    }
}

TEST_F (Filters, CombRingIs30MsPlusOne)
{
    // 1441 entries at 48 kHz: the write position comes back to 0 after 1441 samples.
    p->combFeedbackSmoother.setCurrentAndTargetValue (0.0f);
    auto b = impulse (1441);
    comb (b);
    // 1441 writes bring both write positions back around to 0.
    EXPECT_EQ (p->comb.writePos[0], 0);
    EXPECT_EQ (p->comb.writePos[1], 0);
    EXPECT_EQ (p->comb.line[0][0], 1.0f);   // the line records even without feedback
}

TEST_F (Filters, NothingAllocatesOnceRunning)
{
    // The three stages get different LFO modes, and all three LFOs run at a nonzero depth and
    // rate.
    testutil::setBlockParam (*p, "lpf_lfo_mode", 2);
    testutil::setBlockParam (*p, "hpf_lfo_mode", 0);
    testutil::setBlockParam (*p, "comb_lfo_mode", 2);
    for (auto* lfo : { &p->hpfLfo, &p->lpfLfo, &p->combLfo })
    {
        lfo->depth.setCurrentAndTargetValue (0.8f);
        lfo->rateHz = 2.0f;
        lfo->shape = 4;
    }
    // Created before the counter, so its own allocation is not counted.
    juce::AudioBuffer<float> b (2, 512);
    ScopedAllocationCount allocations;
    for (int block = 0; block < 300; ++block)
    {
        testutil::fillSine (b, 440, rate, 0.5f, block * 512);
        // The targets change every block, so the smoothers keep ramping throughout. The highpass
        // target runs over 20 to 920 Hz and the lowpass target over 500 to 16500 Hz.
        p->hpCutSmoother.setTargetValue (20.0f + (float) (block % 7) * 150.0f);
        p->lpCutSmoother.setTargetValue (500.0f + (float) (block % 5) * 4000.0f);
        p->combFreqSmoother.setTargetValue ((float) (block % 3) * 0.4f);
        p->combFeedbackSmoother.setTargetValue ((float) (block % 4) * 0.3f);
        run (FilterKind::highpass, b);
        run (FilterKind::lowpass, b);
        comb (b);
    }
    // Not one allocation is allowed over 300 blocks.
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (testutil::allFinite (b));
}
