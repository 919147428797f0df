/*
 * Checks the noise gate, wet/dry mix, limiter, DC filter and scope feed of CGAP by calling each
 * process method on constant or sine buffers and reading back samples and the state the stages
 * keep, such as gains, envelopes and the gate meter. Expected values follow from the stages' time
 * constants, 5 ms for the gate fade and 50 ms for the limiter release. The fixture prepares a
 * processor for 48 kHz and 512-sample blocks; the DC filter test prepares its own at each rate.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Buffer of the given channel count with every sample at v.
juce::AudioBuffer<float> constant (int channels, int n, float v)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, n);
    return b;
}

struct DynamicsTest : ::testing::Test
{
    CGAP p;
    void SetUp() override
    {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
    }
};
}

TEST_F (DynamicsTest, GateOffPassesButStillMeters)
{
    // A gain left at 0.3 must be reset to 1 when the gate amount is 0.
    p.noiseGate.gain = 0.3f;
    auto b = constant (2, 512, 0.5f);
    p.processNoiseGate (b, 0.0f, 48000.0);
    EXPECT_EQ (p.noiseGate.gain, 1.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (b.getSample (1, i), 0.5f);
    EXPECT_GT (p.gateLevelDb, -60.0f) << "the display follows the input even with the gate off";
}

TEST_F (DynamicsTest, GateSilenceMovesDisplayHalfwayToFloor)
{
    // Each silent block halves the display's distance to a -100 dB floor: -80, then -90, then -95.
    for (float expected : { -80.0f, -90.0f, -95.0f })
    {
        auto b = constant (2, 256, 0.0f);
        p.processNoiseGate (b, 0.5f, 48000.0);
        EXPECT_FLOAT_EQ (p.gateLevelDb, expected);
    }
}

TEST_F (DynamicsTest, GateDecidesPerBlockAndFadesWithFiveMilliseconds)
{
    struct Case
    {
        const char* what;
        float gate;
        float level;
        bool open;
    };
    // The gate amount maps to a threshold from -40 dB at 0 to 0 dB at 1, so 0.5 is -20 dB; a level
    // of 0.05 is about -26 dB.
    const Case cases[] {
        { "gate 1 closes on anything below full scale", 1.0f, 0.5f, false },
        { "gate 0.5 (-20 dB) stays open above it", 0.5f, 0.5f, true },
        { "gate 0.5 (-20 dB) closes below it", 0.5f, 0.05f, false },
        { "gate just above 0 (-40 dB) stays open at -26 dB", 0.001f, 0.05f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.noiseGate.envelope = c.level;   // settled on the level already
        p.noiseGate.gain = 1.0f;
        auto b = constant (2, 480, c.level);
        p.processNoiseGate (b, c.gate, 48000.0);
        // 240 samples = 5 ms: a closing gain has fallen to 1/e.
        const float expectedGain = c.open ? 1.0f : std::exp (-1.0f);
        EXPECT_NEAR (b.getSample (0, 239), c.level * expectedGain, 1e-4f);
        EXPECT_NEAR (b.getSample (1, 239), c.level * expectedGain, 1e-4f);
    }
}

TEST_F (DynamicsTest, MixBlendsPerSampleAndLeavesFullWetUntouched)
{
    Smoother mix;
    mix.reset (100);
    mix.setCurrentAndTargetValue (1.0f);

    auto wet = constant (2, 64, 0.3f);
    // One sample is moved one step above 0.3 so the bit-exact check also covers a value other than
    // the fill.
    wet.setSample (0, 5, std::nextafter (0.3f, 1.0f));
    const auto before = wet;
    auto dry = constant (2, 64, -1.0f);
    p.processMix (wet, dry, mix);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (wet.getSample (0, i), before.getSample (0, i)) << "mix 1 does no arithmetic";

    mix.setCurrentAndTargetValue (0.25f);
    p.processMix (wet, dry, mix);
    // Mix 0.25 weights the dry side by 0.75 and the wet side by 0.25.
    EXPECT_FLOAT_EQ (wet.getSample (1, 10), -1.0f * 0.75f + 0.3f * 0.25f);

    // A ramp moves one step per sample.
    mix.setCurrentAndTargetValue (0.0f);
    mix.setTargetValue (1.0f);
    auto wet2 = constant (2, 100, 1.0f);
    auto dry2 = constant (2, 100, 0.0f);
    p.processMix (wet2, dry2, mix);
    // With a 100-step ramp from 0 to 1 the first sample has already taken one step of 0.01, and
    // sample 49 has taken 50 steps.
    EXPECT_NEAR (wet2.getSample (0, 0), 0.01f, 1e-6f);
    EXPECT_NEAR (wet2.getSample (0, 49), 0.5f, 1e-5f);
}

TEST_F (DynamicsTest, LimiterSettlesAtCeilingAndReleases)
{
    juce::AudioBuffer<float> sine (2, 4800);
    // Ten blocks of 100 ms of a full-scale sine give the limiter time to settle on its 0.8
    // ceiling.
    for (int block = 0; block < 10; ++block)
    {
        testutil::fillSine (sine, 1000.0, 48000.0, 1.0f, block * 4800);
        p.processLimiter (sine);
    }
    EXPECT_NEAR (sine.getMagnitude (0, 0, 4800), 0.8f, 0.02f);
    EXPECT_NEAR (p.limiter.gain, 0.8f, 0.02f);

    const float held = p.limiter.gain;
    auto silence = constant (2, 2400, 0.0f);
    p.processLimiter (silence);
    // 50 ms of release closes the gap to 1 by 1/e.
    EXPECT_NEAR (1.0f - p.limiter.gain, (1.0f - held) * std::exp (-1.0f), 1e-3f);
}

TEST_F (DynamicsTest, LimiterLeavesQuietSignalAlone)
{
    // 0.79 is just under the 0.8 ceiling, so the gain stays at exactly 1 and the samples pass
    // unchanged.
    auto b = constant (2, 256, 0.79f);
    p.processLimiter (b);
    EXPECT_EQ (p.limiter.gain, 1.0f);
    EXPECT_EQ (b.getSample (0, 255), 0.79f);
}

// At every rate a host may run: the 5 Hz corner sits ever closer to zero frequency as
// the rate rises, where a single-precision design can put a pole on or past the unit
// circle (a stuck offset at 96 kHz, a growing one and then NaN at 176.4 kHz).
TEST (DcBlocker, RemovesOffsetKeepsAudioAndSettlesAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        CGAP p;
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);

        const int second = (int) rate;
        juce::AudioBuffer<float> b (2, 512);
        float lastOffset = 1.0f, audio = 0.0f, silence = 0.0f;
        // Channel 0 carries a 0.5 offset and channel 1 a 1 kHz sine for the first second, then
        // both go silent for a second.
        for (int done = 0; done < 2 * second; done += 512)
        {
            const bool quiet = done >= second;
            for (int i = 0; i < 512; ++i)
            {
                const double t = (double) (done + i) / rate;
                b.setSample (0, i, quiet ? 0.0f : 0.5f);
                b.setSample (
                    1, i, quiet ? 0.0f : 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t));
            }
            p.processDCFilter (b);
            ASSERT_TRUE (testutil::allFinite (b)) << "at " << done;
            if (! quiet)
            {
                lastOffset = b.getSample (0, 511);
                // The sine's peak is taken only in the second half of the loud second, after the
                // filter has settled.
                if (done >= second / 2)
                    audio = std::max (audio, b.getMagnitude (1, 0, 512));
            }
            else if (done >= second + second / 2)
                silence = std::max (silence, b.getMagnitude (0, 512));
        }
        EXPECT_LT (std::abs (lastOffset), 0.01f) << "an offset is gone after a second";
        EXPECT_NEAR (audio, 0.5f, 0.01f) << "1 kHz passes";
        EXPECT_LT (silence, 1e-4f) << "silence in, silence out: nothing stays behind";
    }

    // A one-channel buffer must go through the filter without it reaching for a second channel.
    CGAP p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    p.processDCFilter (mono);   // only the channels there are
}

TEST_F (DynamicsTest, ScopeTakesStereoPairsOnly)
{
    auto mono = constant (1, 100, 0.1f);
    p.processScope (mono);
    // A mono buffer pushes nothing into the scope's FIFO.
    EXPECT_EQ (p.scopeCollector.fifo.getNumReady(), 0);

    juce::AudioBuffer<float> stereo (2, 3);
    for (int i = 0; i < 3; ++i)
    {
        stereo.setSample (0, i, (float) i);
        stereo.setSample (1, i, -(float) i);
    }
    p.processScope (stereo);
    float l[4], r[4];
    // Asking for 4 samples returns only the 3 that the stereo block pushed, with left and right
    // kept apart.
    ASSERT_EQ (p.scopeCollector.pullSamples (l, r, 4), 3);
    EXPECT_EQ (l[2], 2.0f);
    EXPECT_EQ (r[2], -2.0f);
}
