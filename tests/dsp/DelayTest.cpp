#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct DelaySettings
{
    float timeL = 0.0f, timeR = 0.0f;
    float mixL = 1.0f, mixR = 1.0f;
    float feedback = 0.0f;
    float bpm = 120.0f;
    bool slow = false;
    float width = 1.0f;
    float rate = 48000.0f;
    bool free = false;
    bool loopMode = false;
};

// Runs whole signals through the delay in blocks. In loop mode the stage's own
// write-back closes the loop after each block, as the chain does when the delay is
// its last module.
struct DelayRig
{
    CGAP p;

    explicit DelayRig (double hostRate = 48000.0, int block = 4096) { p.prepareToPlay (hostRate, block); }

    std::vector<std::vector<float>> run (const DelaySettings& s, std::vector<std::vector<float>> signal, int block)
    {
        p.delay.time[0].setCurrentAndTargetValue (s.timeL);
        p.delay.time[1].setCurrentAndTargetValue (s.timeR);

        const int channels = (int) signal.size();
        const int total = (int) signal[0].size();

        for (int start = 0; start < total; start += block)
        {
            const int n = std::min (block, total - start);
            float* chans[2] {};
            for (int ch = 0; ch < channels; ++ch)
                chans[ch] = signal[(size_t) ch].data() + start;
            juce::AudioBuffer<float> buffer (chans, channels, n);

            if (s.loopMode)
            {
                p.delay.processLooped (buffer, s.mixL, s.mixR, s.feedback, s.feedback, s.bpm, s.slow, s.width, s.rate,
                                       s.free);
                p.delay.closeLoop (buffer);
            }
            else
            {
                p.processDelay (buffer, p.delay.time[0], p.delay.time[1], s.mixL, s.mixR, s.feedback, s.feedback, s.bpm,
                                s.slow, s.width, s.rate, s.free, false, nullptr, nullptr);
            }
        }
        return signal;
    }
};

std::vector<std::vector<float>> impulse (int channels, int length, int at = 0)
{
    std::vector<std::vector<float>> s ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    for (auto& ch : s)
        ch[(size_t) at] = 1.0f;
    return s;
}

// Index of the first sample of the echo (output minus the dry impulse), searched
// from the impulse on, or -1.
int echoOnset (const std::vector<float>& out, int impulseAt = 0)
{
    for (size_t i = (size_t) impulseAt; i < out.size(); ++i)
    {
        const float echo = out[i] - ((int) i == impulseAt ? 1.0f : 0.0f);
        if (std::abs (echo) > 1.0e-7f)
            return (int) i;
    }
    return -1;
}

float echoSum (const std::vector<float>& out, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += out[(size_t) i];
    return (float) sum;
}

const float damping48k = std::exp (-2.0f * juce::MathConstants<float>::pi * 3000.0f / 48000.0f);
}

TEST (Delay, EchoArrivesAfterTheNoteLengthOfTheTempo)
{
    struct Case
    {
        float bpm;
        float time;
        bool free;
        bool slow;
        float rate;
        double expectedMs;
    };
    const Case cases[] = {
        { 120.0f, 0.0f, false, false, 48000.0f, 500.0 },
        { 120.0f, 0.0f, false, true, 48000.0f, 1000.0 },
        { 120.0f, 7.0f, false, false, 48000.0f, 15.625 },
        { 120.0f, 3.9f, false, false, 48000.0f, 125.0 },   // stepped: the integer part picks 1/4
        { 120.0f, 9.0f, false, false, 48000.0f, 15.625 },   // stepped index clamped to 7
        { 120.0f, 4.5f, true, false, 48000.0f, 72.916667 },   // halfway between 1/6 and 1/8
        { 120.0f, 2.5f, true, false, 48000.0f, 145.833333 },   // halfway between 1/3 and 1/4
        { 120.0f, -1.0f, true, false, 48000.0f, 500.0 },
        { 120.0f, 9.0f, true, false, 48000.0f, 15.625 },
        { 90.0f, 3.0f, false, false, 48000.0f, 166.666667 },
        { 120.0f, 1.0f, false, true, 44100.0f, 500.0 },
        { 120.0f, 3.0f, false, false, 96000.0f, 125.0 },   // oversampled processing rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bpm " << c.bpm << " time " << c.time << " free " << c.free << " slow "
                                         << c.slow << " rate " << c.rate);
        DelayRig rig;
        DelaySettings s;
        s.bpm = c.bpm;
        s.timeL = s.timeR = c.time;
        s.free = c.free;
        s.slow = c.slow;
        s.rate = c.rate;

        const double expected = c.expectedMs * 0.001 * c.rate;
        const auto out = rig.run (s, impulse (2, (int) expected + 100), 4096);
        EXPECT_NEAR (echoOnset (out[0]), expected, 1.0);
        EXPECT_NEAR (echoOnset (out[1]), expected, 1.0);
    }
}

TEST (Delay, RepeatsAreDampedAndDecayByTheFeedback)
{
    DelayRig rig;
    DelaySettings s;   // one beat at 120 BPM: exactly 24000 samples
    s.feedback = 0.85f;
    const auto out = rig.run (s, impulse (2, 4 * 24000), 4096)[0];

    // The first echo is the impulse through a 3 kHz one-pole.
    EXPECT_EQ (echoOnset (out), 24000);
    EXPECT_NEAR (out[24000], 1.0f - damping48k, 1.0e-6f);
    EXPECT_NEAR (out[24001], (1.0f - damping48k) * damping48k, 1.0e-6f);

    // Unity gain at DC, so each repeat carries the feedback times the one before...
    EXPECT_NEAR (echoSum (out, 24000, 48000), 1.0f, 1.0e-3f);
    EXPECT_NEAR (echoSum (out, 48000, 72000), 0.85f, 1.0e-3f);
    EXPECT_NEAR (echoSum (out, 72000, 96000), 0.85f * 0.85f, 1.0e-3f);

    // ...and each one is filtered again, so its peak falls faster than its energy.
    const float peak1 = out[24000] / 1.0f;
    const float peak2 = *std::max_element (out.begin() + 48000, out.begin() + 72000) / 0.85f;
    const float peak3 = *std::max_element (out.begin() + 72000, out.begin() + 96000) / (0.85f * 0.85f);
    EXPECT_LT (peak2, peak1 * 0.9f);
    EXPECT_LT (peak3, peak2 * 0.9f);
}

TEST (Delay, WidthCrossfeedsTheEchoesScaledByEachSidesMix)
{
    // An impulse on the left only: the left echo el, spread by width and each side's mix.
    struct Case
    {
        float width, mixL, mixR, gainL, gainR;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { 0.0f, 1.0f, 1.0f, 0.5f, 0.5f },
        { 0.5f, 1.0f, 0.5f, 0.75f, 0.125f },
        { 0.0f, 0.5f, 1.0f, 0.25f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width << " mixes " << c.mixL << "/" << c.mixR);
        DelayRig rig;
        DelaySettings s;
        s.timeL = s.timeR = 7.0f;   // 750 samples
        s.width = c.width;
        s.mixL = c.mixL;
        s.mixR = c.mixR;

        auto in = impulse (2, 1000);
        in[1][0] = 0.0f;
        const auto out = rig.run (s, in, 512);

        const float el = 1.0f - damping48k;
        EXPECT_NEAR (out[0][750], c.gainL * el, 1.0e-6f);
        EXPECT_NEAR (out[1][750], c.gainR * el, 1.0e-6f);
        EXPECT_NEAR (out[0][751] / out[0][750], damping48k, 1.0e-4f);
    }
}

TEST (Delay, SilentSidesStandStillAndMonoUsesTheLeftLine)
{
    DelayRig rig;

    // Both mixes off: the block passes untouched, the lines stand, the time ramps go on.
    {
        rig.p.delay.time[0].setCurrentAndTargetValue (4.0f);
        rig.p.delay.time[0].setTargetValue (3.0f);
        juce::AudioBuffer<float> buffer (2, 2400);   // the 50 ms ramp at 48 kHz
        testutil::fillSine (buffer, 440.0, 48000.0);
        juce::AudioBuffer<float> original (buffer);
        rig.p.processDelay (buffer, rig.p.delay.time[0], rig.p.delay.time[1], 0.0f, 0.0f, 0.85f, 0.85f, 120.0f, false,
                            1.0f, 48000.0f, false, false, nullptr, nullptr);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
        EXPECT_FALSE (rig.p.delay.time[0].isSmoothing());
        EXPECT_EQ (rig.p.delay.time[0].getCurrentValue(), 3.0f);
        EXPECT_EQ (rig.p.delay.writePos[0], 0);
        EXPECT_EQ (rig.p.delay.writePos[1], 0);
    }

    // Left mix off: only the right line moves, and the left side stays dry.
    {
        DelaySettings s;
        s.mixL = 0.0f;
        s.timeL = s.timeR = 7.0f;
        const auto out = rig.run (s, impulse (2, 1000), 500);
        EXPECT_EQ (rig.p.delay.writePos[0], 0);
        EXPECT_EQ (rig.p.delay.writePos[1], 1000);
        EXPECT_EQ (echoOnset (out[0]), -1);
        EXPECT_EQ (echoOnset (out[1]), 750);
    }

    // Mono block: the only channel feeds the left line; the right line stands.
    {
        DelayRig mono;
        DelaySettings s;
        s.timeL = 7.0f;
        s.timeR = 0.0f;
        s.width = 0.5f;   // the missing right echo contributes nothing
        const auto out = mono.run (s, impulse (1, 1000), 256);
        EXPECT_EQ (mono.p.delay.writePos[1], 0);
        EXPECT_EQ (mono.p.delay.writePos[0], 1000);
        EXPECT_EQ (echoOnset (out[0]), 750);
        EXPECT_NEAR (out[0][750], 0.75f * (1.0f - damping48k), 1.0e-6f);
    }
}

TEST (Delay, LoopModeNeverReadsAheadOfWhatTheChainHasWritten)
{
    // In loop mode the lines are only filled after the block; a delay shorter than
    // the block is held at one block. Longer delays keep their set length.
    struct Case
    {
        float time;
        int block;
        int expectedOnset;
    };
    const Case cases[] = {
        { 7.0f, 2048, 2048 },   // 750 samples asked, one block given
        { 7.0f, 512, 750 },
        { 0.0f, 2048, 24000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time << " block " << c.block);
        DelayRig rig;
        // Whatever a line held a whole lap ago must never come back.
        std::fill (rig.p.delay.line[0].begin(), rig.p.delay.line[0].end(), 0.5f);
        std::fill (rig.p.delay.line[1].begin(), rig.p.delay.line[1].end(), 0.5f);

        DelaySettings s;
        s.loopMode = true;   // no feedback: the warm-up's first reads of old entries must not circulate
        s.timeL = s.timeR = c.time;

        // Silence first, long enough for every entry the reads reach to be rewritten
        // in this lap, then the impulse at the start of a block.
        const int warmBlocks = 24000 / c.block + 3;
        const int at = warmBlocks * c.block;
        auto in = impulse (2, at + 30000, at);
        const auto out = rig.run (s, in, c.block);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = at - c.block; i < at; ++i)
                ASSERT_LT (std::abs (out[(size_t) ch][(size_t) i]), 1.0e-7f) << "channel " << ch << " sample " << i;
            EXPECT_EQ (echoOnset (out[(size_t) ch], at) - at, c.expectedOnset);
        }
    }
}

TEST (Delay, LongestDelayStaysInsideTheLinesAtEveryRate)
{
    for (const double hostRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const int factor : { 1, 2 })   // host rate, and oversampled over host-rate lines
        {
            SCOPED_TRACE (testing::Message() << "rate " << hostRate << " x" << factor);
            DelayRig rig (hostRate, 4096);
            DelaySettings s;   // one beat at 1 BPM, slowed: far beyond any line
            s.bpm = 1.0f;
            s.slow = true;
            s.rate = (float) (hostRate * factor);
            const int h = rig.p.delay.length;
            ASSERT_EQ ((int) rig.p.delay.line[0].size(), h);

            const auto out = rig.run (s, impulse (2, h + 16), 8192);
            EXPECT_EQ (echoOnset (out[0]), h - 1);
            EXPECT_EQ (echoOnset (out[1]), h - 1);
            EXPECT_EQ ((int) rig.p.delay.line[0].size(), h);
        }
}

TEST (DelayAndFreeze, AllocateNothingAfterPreparation)
{
    CGAP p;
    p.prepareToPlay (48000.0, 512);
    testutil::setParam (p, "delay_width", 0.7f);

    juce::AudioBuffer<float> buffer (2, 512);
    std::size_t allocations = 0;

    for (int block = 0; block < 400; ++block)
    {
        // Parameter changes happen outside the counted region, as the host does them.
        testutil::setParam (p, "freeze", (block / 25) % 2 == 1 ? 1.0f : 0.0f);
        testutil::setParam (p, "delay_time_l", (float) ((block / 10) % 8));
        testutil::setParam (p, "delay_free", (block / 50) % 2 == 1 ? 1.0f : 0.0f);
        testutil::setParam (p, "slow_delay", (block / 70) % 2 == 1 ? 1.0f : 0.0f);
        testutil::fillSine (buffer, 220.0, 48000.0, 0.5f, block * 512);
        const bool loopMode = (block / 40) % 2 == 1;
        const float mixL = (block % 7 == 0) ? 0.0f : 0.6f;
        const float rate = block >= 200 ? 96000.0f : 48000.0f;

        ScopedAllocationCount count;
        p.delay.time[0].setTargetValue ((float) ((block / 10) % 8));
        p.delay.time[1].setTargetValue ((float) ((block / 13) % 8));
        p.processFreeze (buffer, 120.0f, rate, p.readChainSwitches());
        const bool slow = p.raw ("slow_delay"_p) > 0.5f, free = p.raw ("delay_free"_p) > 0.5f;
        if (loopMode)
        {
            p.delay.processLooped (buffer, mixL, 0.5f, 0.85f * mixL, 0.425f, 120.0f, slow, 0.7f, rate, free);
            p.delay.closeLoop (buffer);
        }
        else
        {
            p.processDelay (buffer, p.delay.time[0], p.delay.time[1], mixL, 0.5f, 0.85f * mixL, 0.425f, 120.0f, slow,
                            0.7f, rate, free, false, nullptr, nullptr);
        }
        allocations += count.count();
        ASSERT_TRUE (testutil::allFinite (buffer));
    }
    EXPECT_EQ (allocations, 0u);
}
