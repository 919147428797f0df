#include "dsp/Crackle.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
void fillDc (juce::AudioBuffer<float>& b, float left, float right)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        b.setSample (0, i, left);
        if (b.getNumChannels() > 1)
            b.setSample (1, i, right);
        for (int ch = 2; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, left);
    }
}

// Fills the pop table with silent pops that never end, so no pop can spawn and only
// the hiss reaches the output.
void blockPops (CrackleStage& g)
{
    for (auto& pop : g.pops)
        pop = { std::numeric_limits<int>::max(), 0.0f, 0, 1.0f, 1.0f };
    g.popCount = CrackleStage::maxPops;
}
}

TEST (Crackle, AmountZeroAndSilenceAddNothing)
{
    // Amount 0: no pops, no hiss, the high-pass runs on zeros. Silence: level 0, so
    // pops have no amplitude and the hiss is 0 whatever the amount.
    struct Case
    {
        float amount;
        bool silent;
    };
    for (const auto& c : { Case { 0.0f, false }, Case { 1.0f, true }, Case { 0.6f, true } })
    {
        SCOPED_TRACE (c.amount);
        CrackleStage g;
        g.rng.setSeed (1);
        bool unchanged = true;
        for (int k = 0; k < 400; ++k)
        {
            juce::AudioBuffer<float> b (2, 512);
            if (c.silent)
                b.clear();
            else
                testutil::fillSine (b, 300.0, 48000.0, 0.8f, k * 512);
            juce::AudioBuffer<float> in (b);
            g.process (b, c.amount, 48000.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    unchanged = unchanged && b.getSample (ch, i) == in.getSample (ch, i);
        }
        EXPECT_TRUE (unchanged);
    }
}

TEST (Crackle, PopTimingAndShapeAtFullAmount)
{
    // Amount 1 at 48 kHz on a full-level signal: spawn attempts every 3589 to 12121
    // samples, or 49 to 218 samples after a pop whose burst has a second pop (half of
    // them); pops last 1300 to 2200 samples, peak at 0.8 to 1.3 x 0.21 and decay to
    // 1/1500 over their length. One-sample blocks let the test see every attempt.
    CrackleStage g;
    g.rng.setSeed (1234);
    juce::AudioBuffer<float> b (2, 1);
    fillDc (b, 0.5f, 0.5f);
    g.process (b, 1.0f, 48000.0f);

    std::vector<int> longGaps, shortGaps, lengths;
    int channelCount[2] {};
    bool popsInRange = true;
    for (int i = 0; i < 60 * 48000; ++i)
    {
        const int before = g.popCountdown;
        fillDc (b, 0.5f, 0.5f);
        g.process (b, 1.0f, 48000.0f);
        if (! (before <= 1 && g.popCountdown > 0))
            continue;

        (g.popCountdown <= 218 ? shortGaps : longGaps).push_back (g.popCountdown);
        const auto& pop = g.pops[g.popCount - 1];
        const int length = pop.samplesLeft + 1;   // it has rendered once
        lengths.push_back (length);
        ++channelCount[pop.channel];
        popsInRange = popsInRange && length >= 1300 && length <= 2200 && pop.amplitude >= 0.8f * 0.21f
                      && pop.amplitude <= 1.3f * 0.21f + 1e-6f && std::abs (pop.envelope - pop.decay) < 1e-7f
                      && std::abs (std::pow ((double) pop.decay, length) * 1500.0 - 1.0) < 1e-2;
    }
    EXPECT_TRUE (popsInRange);

    ASSERT_GT (longGaps.size(), 200u);
    const auto [minLong, maxLong] = std::minmax_element (longGaps.begin(), longGaps.end());
    EXPECT_GE (*minLong, 3589);
    EXPECT_LE (*maxLong, 12121);
    EXPECT_LT (*minLong, 3589 + 430);   // spread over the whole range
    EXPECT_GT (*maxLong, 12121 - 430);
    double mean = 0.0;
    for (int gap : longGaps)
        mean += gap;
    mean /= (double) longGaps.size();
    EXPECT_NEAR (mean, (3589 + 12121) / 2.0, 0.05 * 7855.0);

    const auto [minShort, maxShort] = std::minmax_element (shortGaps.begin(), shortGaps.end());
    EXPECT_GE (*minShort, 49);
    EXPECT_LE (*maxShort, 218);
    const double shortShare = (double) shortGaps.size() / (double) (shortGaps.size() + longGaps.size());
    EXPECT_NEAR (shortShare, 0.5, 0.06);

    EXPECT_GT (channelCount[0], 100);
    EXPECT_GT (channelCount[1], 100);
}

TEST (Crackle, HissFollowsAmountCubedAndTheSignalLevel)
{
    // Signal on the left only, so the right channel carries nothing but the hiss:
    // uniform noise of peak 0.065 x amount^3 x level, level = sqrt(2 x block RMS)
    // (at most 1), through the 140 Hz high-pass.
    const float c = 1.0f / (879.646f / 48000.0f + 1.0f);
    const double highPassPower = 2.0 * c * c / (1.0 + c);

    struct Case
    {
        float amount, left;
    };
    const Case cases[] = { { 1.0f, 0.5f }, { 1.0f, 0.1f }, { 0.5f, 0.5f }, { 1.0f, 1.0f }, { 1.0f, 0.0f } };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (testing::Message() << cs.amount << " " << cs.left);
        CrackleStage g;
        g.rng.setSeed (77);
        blockPops (g);

        const float blockRms = cs.left / std::sqrt (2.0f);
        const double level = std::sqrt (juce::jlimit (0.0f, 1.0f, 2.0f * blockRms));
        const double peak = 0.065 * std::pow (cs.amount, 3.0) * level;
        const double want = peak / std::sqrt (3.0) * std::sqrt (highPassPower);

        double sum = 0.0;
        int count = 0;
        for (int k = 0; k < 200; ++k)
        {
            juce::AudioBuffer<float> b (2, 512);
            fillDc (b, cs.left, 0.0f);
            g.process (b, cs.amount, 48000.0f);
            for (int i = 0; i < 512; ++i, ++count)
                sum += (double) b.getSample (1, i) * b.getSample (1, i);
        }
        const double rms = std::sqrt (sum / count);
        if (want == 0.0)
            EXPECT_EQ (rms, 0.0);
        else
            EXPECT_NEAR (rms, want, 0.03 * want);
    }
}

TEST (Crackle, PopsAndHissStayOnTheFirstTwoChannels)
{
    // A mono block takes every pop and the hiss on its one channel; channels beyond
    // the second are never touched.
    for (int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        CrackleStage g;
        g.rng.setSeed (5);
        bool popChannelValid = true;
        bool changed[3] {};
        bool thirdUntouched = true;
        for (int k = 0; k < 500; ++k)
        {
            juce::AudioBuffer<float> b (channels, 512);
            fillDc (b, 0.5f, 0.5f);
            juce::AudioBuffer<float> in (b);
            g.process (b, 1.0f, 48000.0f);
            for (int n = 0; n < g.popCount; ++n)
                popChannelValid = popChannelValid && g.pops[n].channel < juce::jmin (channels, 2);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const bool same = b.getSample (ch, i) == in.getSample (ch, i);
                    changed[ch] = changed[ch] || ! same;
                    if (ch == 2)
                        thirdUntouched = thirdUntouched && same;
                }
        }
        EXPECT_TRUE (popChannelValid);
        for (int ch = 0; ch < juce::jmin (channels, 2); ++ch)
            EXPECT_TRUE (changed[ch]) << ch;
        EXPECT_TRUE (thirdUntouched);
    }
}

TEST (Crackle, TinyAmountsAtHighRatesKeepLongGaps)
{
    // Just above the density floor (1e-4 pops per second) the largest gap is far beyond
    // the int range at high rates; it must stay a long positive wait, not wrap around
    // into pops on every sample.
    for (double rate : { 44100.0, 96000.0, 192000.0, 384000.0 })
        for (float amount : { 0.025f, 0.03f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, amount " << amount);
            CrackleStage g;
            g.rng.setSeed (99);
            juce::AudioBuffer<float> b (2, 512);
            fillDc (b, 0.5f, 0.5f);
            g.process (b, amount, (float) rate);

            const double a = std::pow ((double) amount, 3.0);
            const double minGap = std::min (rate / (1.3 * 7.2 * a) * 0.7, (double) CrackleStage::maxGapSamples);
            EXPECT_GE (g.popCountdown, (int) minGap - 600);
            EXPECT_LE (g.popCountdown, CrackleStage::maxGapSamples);

            int pops = 0;
            for (int k = 0; k < 200; ++k)
            {
                fillDc (b, 0.5f, 0.5f);
                g.process (b, amount, (float) rate);
                pops += g.popCount;
            }
            EXPECT_EQ (pops, 0);
        }
}

TEST (Crackle, ResetClearsTheRunningStateButNotTheSeed)
{
    CrackleStage g;
    g.rng.setSeed (3);
    juce::AudioBuffer<float> b (2, 512);
    for (int k = 0; k < 400 && g.popCount == 0; ++k)
    {
        fillDc (b, 0.5f, 0.5f);
        g.process (b, 1.0f, 48000.0f);
    }
    ASSERT_GT (g.popCount, 0);

    auto continued = g.rng;
    g.reset();
    EXPECT_EQ (g.popCount, 0);
    EXPECT_EQ (g.popCountdown, 0);
    EXPECT_EQ (g.lastDensity, -1.0f);
    for (const auto& state : g.filterState)
    {
        EXPECT_EQ (state[0], 0.0f);
        EXPECT_EQ (state[1], 0.0f);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (g.rng.nextInt(), continued.nextInt());
}

TEST (Crackle, NoMoreThanTwelvePopsAndAFullTableRetriesEverySample)
{
    // Twelve live silent pops, the eighth ending after 5 samples, and a spawn attempt
    // due. While the table is full every sample attempts again (the countdown stays at
    // 0) without spawning; the sample after a pop dies, one spawn refills the table to
    // exactly 12 -- never 13, even from a burst -- and draws the next long gap.
    CrackleStage g;
    g.rng.setSeed (11);
    juce::AudioBuffer<float> b (2, 1);
    fillDc (b, 0.5f, 0.5f);
    g.process (b, 1.0f, 48000.0f);   // settles the density, so the countdown is not redrawn

    for (int seed = 0; seed < 20; ++seed)
    {
        SCOPED_TRACE (seed);
        g.rng.setSeed (seed);
        for (auto& pop : g.pops)
            pop = { 1000000, 0.0f, 0, 1.0f, 1.0f };
        g.pops[7].samplesLeft = 5;
        g.popCount = 12;
        g.popCountdown = 0;

        for (int i = 0; i < 5; ++i)
        {
            fillDc (b, 0.5f, 0.5f);
            g.process (b, 1.0f, 48000.0f);
            ASSERT_EQ (g.popCountdown, 0) << "sample " << i;
        }
        EXPECT_EQ (g.popCount, 11);

        fillDc (b, 0.5f, 0.5f);
        g.process (b, 1.0f, 48000.0f);
        EXPECT_EQ (g.popCount, 12);
        EXPECT_GE (g.popCountdown, 3589);
        EXPECT_LE (g.popCountdown, 12121);
        const auto& fresh = g.pops[11];
        EXPECT_GE (fresh.samplesLeft, 1300 - 1);
        EXPECT_LE (fresh.samplesLeft, 2200);
        EXPECT_GT (fresh.amplitude, 0.0f);
    }
}
