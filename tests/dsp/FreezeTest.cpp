#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Signal = std::vector<std::vector<float>>;

struct FreezeRig
{
    CGAP p;
    float bpm = 120.0f;
    float rate = 48000.0f;

    explicit FreezeRig (double hostRate = 48000.0, int block = 512) : rate ((float) hostRate)
    {
        p.prepareToPlay (hostRate, block);
        set ("delay_width", 1.0f);
    }

    void set (const char* id, float value) { testutil::setParam (p, id, value); }

    // Runs the signal through the freeze in blocks, in place, and returns it.
    Signal run (Signal signal, int block)
    {
        const int channels = (int) signal.size();
        const int total = (int) signal[0].size();
        for (int start = 0; start < total; start += block)
        {
            float* chans[2] {};
            for (int ch = 0; ch < channels; ++ch)
                chans[ch] = signal[(size_t) ch].data() + start;
            juce::AudioBuffer<float> buffer (chans, channels, std::min (block, total - start));
            p.processFreeze (buffer, bpm, rate, p.readChainSwitches());
        }
        return signal;
    }

    Signal run (int channels, int length, int block, const std::function<float (int ch, int i)>& source, int offset = 0)
    {
        Signal s ((size_t) channels, std::vector<float> ((size_t) length));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                s[(size_t) ch][(size_t) i] = source (ch, offset + i);
        return run (std::move (s), block);
    }
};

// Distinct, easily told apart values for every recorded sample.
float marker (int ch, int i) { return (float) ((i * (ch == 0 ? 37 : 53)) % 1000) / 1000.0f - 0.5f; }

float maxStep (const std::vector<float>& x)
{
    float step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
}

TEST (Freeze, CapturesTheLastNoteLengthOfTheRecord)
{
    // 120 BPM: half a second per beat. 10000 samples recorded before switching on.
    struct Case
    {
        float time;
        bool free;
        bool slow;
        float rate;
        float length;
    };
    const Case cases[] = {
        { 0.0f, false, false, 48000.0f, 24000.0f },
        { 1.0f, false, false, 48000.0f, 12000.0f },
        { 2.0f, false, false, 48000.0f, 7999.9995f },   // 1/3 beat as stored in single precision
        { 3.0f, false, false, 48000.0f, 6000.0f },
        { 3.0f, false, true, 48000.0f, 12000.0f },
        { 4.0f, false, false, 48000.0f, 4000.0f },
        { 5.0f, false, false, 48000.0f, 3000.0f },
        { 6.0f, false, false, 48000.0f, 1500.0f },
        { 7.0f, false, false, 48000.0f, 750.0f },
        { 2.5f, true, false, 48000.0f, 7000.0f },
        { 3.0f, false, false, 96000.0f, 12000.0f },   // oversampled: same duration
        { 3.0f, false, false, 44100.0f, 5512.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time << " free " << c.free << " slow " << c.slow << " rate "
                                         << c.rate);
        FreezeRig rig (c.rate == 96000.0f ? 48000.0 : c.rate);
        rig.rate = c.rate;
        rig.set ("delay_time_l", c.time);
        rig.set ("delay_time_r", c.time);
        rig.set ("delay_free", c.free ? 1.0f : 0.0f);
        rig.set ("slow_delay", c.slow ? 1.0f : 0.0f);

        rig.run (2, 10000, 512, marker);
        ASSERT_EQ (rig.p.freeze.writePos[0], 10000);
        rig.set ("freeze", 1.0f);
        rig.run (2, 64, 64, marker, 10000);

        EXPECT_TRUE (rig.p.freeze.looping);
        EXPECT_NEAR (rig.p.freeze.loopLength[0], c.length, 0.01f);
        EXPECT_EQ (rig.p.freeze.loopLength[1], rig.p.freeze.loopLength[0]);
        const int h = rig.p.delay.length;
        EXPECT_EQ (rig.p.freeze.loopStart[0], (10000 + h - (int) rig.p.freeze.loopLength[0]) % h);
        EXPECT_EQ (rig.p.freeze.loopStart[1], rig.p.freeze.loopStart[0]);
    }

    // The fraction is kept, and the loop starts 7999 samples back.
    FreezeRig rig;
    rig.set ("delay_time_l", 2.0f);
    rig.run (1, 10000, 512, marker);
    rig.set ("freeze", 1.0f);
    rig.run (1, 64, 64, marker, 10000);
    EXPECT_EQ (rig.p.freeze.loopLength[0], 7999.9995f);
    EXPECT_EQ (rig.p.freeze.loopStart[0], 10000 - 7999);
}

TEST (Freeze, PlaysBackWhatWasRecordedWithSeamFadesAndWidth)
{
    struct Case
    {
        int channels;
        float width;
    };
    const Case cases[] = { { 2, 1.0f }, { 2, 0.0f }, { 2, 0.3f }, { 1, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, width " << c.width);
        FreezeRig rig;
        rig.set ("delay_width", c.width);
        rig.set ("delay_time_l", 3.0f);   // 6000 samples
        rig.set ("delay_time_r", 5.0f);   // 3000 samples

        rig.run (c.channels, 20000, 512, marker);
        rig.set ("freeze", 1.0f);
        const auto out = rig.run (c.channels, 15000, 512, marker, 20000);

        const int fade = 240;   // 5 ms
        const auto looped = [&] (int ch, int i, int length)
        {
            const int pos = i % length;
            const float gain = std::min ({ 1.0f, (float) pos / fade, (float) (length - pos) / fade });
            return marker (ch, 20000 - length + pos) * gain;
        };

        const float apart = 0.5f * (1.0f - c.width);
        for (int i = fade; i < 15000; ++i)
        {
            const float sL = looped (0, i, 6000);
            if (c.channels == 1)
            {
                ASSERT_NEAR (out[0][(size_t) i], sL, 1.0e-6f) << "sample " << i;
                continue;
            }
            const float sR = looped (1, i, 3000);
            ASSERT_NEAR (out[0][(size_t) i], (apart + c.width) * sL + apart * sR, 1.0e-6f) << "sample " << i;
            ASSERT_NEAR (out[1][(size_t) i], (apart + c.width) * sR + apart * sL, 1.0e-6f) << "sample " << i;
        }
    }
}

TEST (Freeze, TransitionsAreSmoothAndReleaseReturnsToTheLiveSignal)
{
    // Switching on and off, with transitions shorter and longer than the block.
    struct Case
    {
        double hostRate;
        float processRate;
        int block;
    };
    const Case cases[] = {
        { 48000.0, 48000.0f, 512 },
        { 48000.0, 48000.0f, 64 },
        { 44100.0, 44100.0f, 7 },
        { 48000.0, 96000.0f, 128 },   // oversampled: 480-sample transitions over several blocks
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.processRate << " block " << c.block);
        FreezeRig rig (c.hostRate);
        rig.rate = c.processRate;
        rig.set ("delay_time_l", 2.0f);   // a loop that is no whole number of cycles
        rig.set ("delay_time_r", 3.0f);
        rig.set ("delay_width", 0.6f);

        const double freq = 437.0;
        const auto sine = [&] (int, int i)
        { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / c.processRate); };
        const int second = (int) c.processRate;
        const int onAt = second / 2 / c.block * c.block;   // block boundaries
        const int offAt = onAt + (second / 2 / c.block * c.block);
        const int total = offAt + second / 5;

        std::vector<float> outL, outR;
        const auto append = [&] (const Signal& s)
        {
            outL.insert (outL.end(), s[0].begin(), s[0].end());
            outR.insert (outR.end(), s[1].begin(), s[1].end());
        };
        append (rig.run (2, onAt, c.block, sine));
        rig.set ("freeze", 1.0f);
        append (rig.run (2, offAt - onAt, c.block, sine, onAt));
        const int writePosWhileFrozen = rig.p.freeze.writePos[0];
        rig.set ("freeze", 0.0f);
        append (rig.run (2, total - offAt, c.block, sine, offAt));

        // Seams and crossfades move no faster than the sine itself, give or take the fade slopes.
        std::vector<float> input ((size_t) total);
        for (int i = 0; i < total; ++i)
            input[(size_t) i] = sine (0, i);
        const float limit = maxStep (input) * 1.25f;
        EXPECT_LT (maxStep (outL), limit);
        EXPECT_LT (maxStep (outR), limit);

        // The loop really played: the frozen stretch is not the live signal.
        float frozenDiff = 0.0f;
        for (int i = onAt + 2000; i < offAt; ++i)
            frozenDiff = std::max (frozenDiff, std::abs (outL[(size_t) i] - input[(size_t) i]));
        EXPECT_GT (frozenDiff, 0.1f);

        // 5 ms after the switch-off the output is the input again, and recording resumed.
        const int fade = (int) (c.processRate * 0.005);
        for (int i = offAt + fade; i < total; ++i)
        {
            ASSERT_EQ (outL[(size_t) i], input[(size_t) i]) << "sample " << i;
            ASSERT_EQ (outR[(size_t) i], input[(size_t) i]) << "sample " << i;
        }
        EXPECT_FALSE (rig.p.freeze.looping);
        EXPECT_EQ (writePosWhileFrozen, onAt);
        EXPECT_GT (rig.p.freeze.writePos[0], onAt);
    }
}

TEST (Freeze, LoopLengthGlidesKeepingThePlaceInTheLoop)
{
    FreezeRig rig;
    rig.set ("delay_time_l", 3.0f);   // 6000 samples
    rig.run (2, 20000, 512, marker);
    rig.set ("freeze", 1.0f);
    rig.run (2, 3000, 3000, marker);
    ASSERT_FLOAT_EQ (rig.p.freeze.loopPos[0] / rig.p.freeze.loopLength[0], 0.5f);

    rig.set ("delay_time_l", 1.0f);   // 12000 samples, reached over the 480-sample ramp
    rig.run (2, 100, 100, marker);
    EXPECT_GT (rig.p.freeze.loopLength[0], 6000.0f);
    EXPECT_LT (rig.p.freeze.loopLength[0], 12000.0f);
    rig.run (2, 380, 380, marker);
    EXPECT_EQ (rig.p.freeze.loopLength[0], 12000.0f);
    EXPECT_EQ (rig.p.freeze.loopStart[0], 20000 - 12000);

    // 480 steps of one sample each, over a loop between 6000 and 12000 long.
    const float place = rig.p.freeze.loopPos[0] / rig.p.freeze.loopLength[0];
    EXPECT_GT (place, 0.5f + 480.0f / 12000.0f - 1.0e-3f);
    EXPECT_LT (place, 0.5f + 480.0f / 6000.0f + 1.0e-3f);
    EXPECT_EQ (rig.p.freeze.loopLength[1], 24000.0f);   // the other side did not move
}

TEST (Freeze, LoopLengthIsBoundedByOneSampleAndTheRecord)
{
    // Right after preparation the record is silent.
    {
        FreezeRig rig;
        rig.set ("freeze", 1.0f);
        const auto out = rig.run (2, 2000, 256, [] (int, int i) { return 0.25f + 1.0e-4f * (float) i; });
        for (int i = 240; i < 2000; ++i)
            ASSERT_EQ (out[0][(size_t) i], 0.0f) << "sample " << i;
    }

    // A loop shorter than a sample repeats the last recorded sample, without seam fades.
    {
        FreezeRig rig;
        rig.bpm = 1.0e6f;
        rig.set ("delay_time_l", 7.0f);
        rig.set ("delay_time_r", 7.0f);
        rig.run (2, 5000, 512, marker);
        rig.set ("freeze", 1.0f);
        const auto out = rig.run (2, 1000, 512, marker, 5000);
        EXPECT_EQ (rig.p.freeze.loopLength[0], 1.0f);
        for (int i = 240; i < 1000; ++i)
            ASSERT_EQ (out[0][(size_t) i], marker (0, 4999)) << "sample " << i;
    }

    // The longest loop is the whole record, at every rate, also oversampled.
    for (const double hostRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const int factor : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "rate " << hostRate << " x" << factor);
            FreezeRig rig (hostRate);
            rig.rate = (float) (hostRate * factor);
            rig.bpm = 1.0f;
            rig.set ("slow_delay", 1.0f);
            const int h = rig.p.delay.length;
            ASSERT_EQ ((int) rig.p.freeze.record[0].size(), h);
            ASSERT_EQ ((int) rig.p.freeze.record[1].size(), h);

            rig.run (2, 3000, 1024, marker);
            rig.set ("freeze", 1.0f);
            const auto out = rig.run (2, 4096, 1024, marker, 3000);
            EXPECT_EQ (rig.p.freeze.loopLength[0], (float) h);
            EXPECT_EQ (rig.p.freeze.loopStart[0], 3000);
            EXPECT_EQ ((int) rig.p.freeze.record[0].size(), h);
            // Once faded in, the loop opens on the oldest part of the record, still silent here.
            const int fade = (int) (rig.rate * 0.005f);
            for (int i = fade; i < 4096; ++i)
                ASSERT_EQ (out[0][(size_t) i], 0.0f) << "sample " << i;
        }
}

TEST (Freeze, SwitchingDuringAFadeTurnsItAroundWhereItStands)
{
    // A quarter-beat loop (6000 samples) of a 1004 Hz sine holds 125.5 cycles, so the
    // loop plays in antiphase to the live signal: a fade that started again from pure
    // live or pure loop would jump by up to twice the amplitude. Switched back at
    // several points of the 240-sample fade-in and fade-out, the output keeps to the
    // sine's own slope (give or take the fade slopes) and ends where the switch says.
    constexpr int block = 16, fade = 240;
    const double freq = 1004.0;
    const auto sine = [freq] (int, int i)
    { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / 48000.0); };
    const int onAt = 24000;

    for (const bool duringFadeIn : { true, false })
        for (const int into : { 16, 64, 128, 224 })
        {
            SCOPED_TRACE (testing::Message() << (duringFadeIn ? "off during the fade-in, " : "on during the fade-out, ")
                                             << into << " samples into it");
            FreezeRig rig;
            rig.set ("delay_time_l", 3.0f);
            rig.set ("delay_time_r", 3.0f);

            std::vector<float> out;
            int at = 0;
            const auto runFor = [&] (int samples)
            {
                const auto s = rig.run (2, samples, block, sine, at);
                out.insert (out.end(), s[0].begin(), s[0].end());
                at += samples;
            };

            runFor (onAt);
            rig.set ("freeze", 1.0f);
            if (duringFadeIn)
            {
                runFor (into);
                rig.set ("freeze", 0.0f);
            }
            else
            {
                runFor (1000);
                rig.set ("freeze", 0.0f);
                runFor (into);
                rig.set ("freeze", 1.0f);
            }
            const int switchedAt = at;
            runFor (1200);

            std::vector<float> input ((size_t) at);
            for (int i = 0; i < at; ++i)
                input[(size_t) i] = sine (0, i);
            EXPECT_LT (maxStep (out), maxStep (input) * 1.25f);

            // The turned fade takes as long as the way back, then the switch holds: the
            // live signal itself, or the loop still in its place (antiphase to the input).
            for (int i = switchedAt + fade; i < at; ++i)
            {
                const float expected = duringFadeIn ? input[(size_t) i] : -input[(size_t) i];
                ASSERT_NEAR (out[(size_t) i], expected, 1e-5f) << "sample " << i;
            }
        }
}
