/*
 * Google Test checks for the modulation stages of the CGAP processor: stereo width, tremolo,
 * vibrato, chorus, flanger, phaser and wow and flutter, plus the ModulationLfo target mapping.
 * Most tests prepare a processor first and then call one stage method directly on hand-built
 * buffers. Some set engine or LFO members directly to put the stage in a known state, or to change
 * it without the stage knowing. The anonymous-namespace helpers share the work: noise and
 * bit-exact buffer comparison, a sine/cosine phase meter that turns a stage's output into delay
 * centre, swing and rate, and whole-processor impulse runs. The last tests drive every stage at
 * once to check that output stays finite and that no allocation happens after the first block.
 */
#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Kept in double so the expected phases and cosines are computed more precisely than the float
// stages under test.
constexpr double pi = juce::MathConstants<double>::pi;

// The stage methods are only called on prepared processors. The defaults of 48 kHz and 512-sample
// blocks are the rate that the expected delays and LFO steps below assume.
std::unique_ptr<CGAP> preparedProcessor (double rate = 48000.0, int block = 512)
{
    auto p = std::make_unique<CGAP>();
    p->prepareToPlay (rate, block);
    return p;
}

// nextFloat lies in [0, 1), so every sample lands in [-amp, amp) on every channel.
void fillNoise (juce::AudioBuffer<float>& b, juce::Random& rng, float amp = 0.5f)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amp * (2.0f * rng.nextFloat() - 1.0f));
}

// Exact float equality, so it detects any arithmetic change at all. It assumes b has at least a's
// channels and samples, and it returns true for an empty buffer.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

// Current equals target, so every getNextValue call yields value and isSmoothing stays false. The
// reset length of 100 matters only if a test later sets a new target.
Smoother constantSmoother (float value)
{
    Smoother s;
    s.reset (100);
    s.setCurrentAndTargetValue (value);
    return s;
}
}

//==============================================================================
TEST (Width, GainExtremes)
{
    // Random full-range samples: for many of them (l + r) / 2 +- (l - r) / 2 does not
    // give l and r back exactly, which the passthrough case must not depend on.
    juce::Random rng (7);
    // The fixed seed makes the count below and every case repeatable.
    juce::AudioBuffer<float> input (2, 512);
    fillNoise (input, rng, 1.0f);

    int naiveMismatches = 0;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float l = input.getSample (0, i), r = input.getSample (1, i);
        const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f;
        naiveMismatches += (mid + side != l || mid - side != r) ? 1 : 0;
    }
    ASSERT_GT (naiveMismatches, 0) << "fixture does not exercise the rounding of mid/side";

    struct Case
    {
        float value;
        float sideGain;
        bool mono;
    };
    // The cases imply a side gain of twice the width value: for example 0.25 gives 0.5 and 1 gives
    // 2.
    const Case cases[] = {
        { 0.5f, 1.0f, false },   // unchanged, bit for bit
        { 0.0f, 0.0f, true },   // mono: both channels the mid signal
        { 1.0f, 2.0f, false },   // side doubled
        { 0.25f, 0.5f, false },   // side halved
    };

    auto p = preparedProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto width = constantSmoother (c.value);
        juce::AudioBuffer<float> b (input);
        p->processWidth (b, width);

        // Width 0.5 must be bit for bit, so it is checked with sameSamples rather than a
        // tolerance.
        if (c.value == 0.5f)
        {
            EXPECT_TRUE (sameSamples (b, input));
            continue;
        }
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float l = input.getSample (0, i), r = input.getSample (1, i);
            // The expected output is rebuilt with the same float mid/side formula. For example, at
            // value 0.25 the side term is (l - r) * 0.25.
            const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f * c.sideGain;
            EXPECT_NEAR (b.getSample (0, i), mid + side, 1e-6f);
            EXPECT_NEAR (b.getSample (1, i), mid - side, 1e-6f);
            if (c.mono)
            {
                // At width 0 the two channels must be exactly equal, not merely within 1e-6 of the
                // mid signal.
                EXPECT_EQ (b.getSample (0, i), b.getSample (1, i));
            }
        }
    }
}

TEST (Width, FollowsTheSmootherPerSampleAndSkipsMonoAndEmptyBlocks)
{
    auto p = preparedProcessor();

    // A ramp from mono to double width over the block: each sample uses its own value.
    Smoother width;
    width.reset (64);
    width.setCurrentAndTargetValue (0.0f);
    width.setTargetValue (1.0f);
    // The copy is taken before processing, so reference replays the same per-sample values that
    // the stage consumed.
    auto reference = width;

    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        // L = 0.5 and R = -0.25 give mid 0.125 and unscaled side 0.375.
        b.setSample (0, i, 0.5f);
        b.setSample (1, i, -0.25f);
    }
    p->processWidth (b, width);
    for (int i = 0; i < 64; ++i)
    {
        const float w = 2.0f * reference.getNextValue();
        // The side gain is twice the smoothed value, floored at 0. The first sample's value of 0
        // therefore makes that sample mono, and the side grows after that.
        const float side = 0.375f * (w <= 0.0f ? 0.0f : w);
        EXPECT_NEAR (b.getSample (0, i), 0.125f + side, 1e-6f) << i;
        EXPECT_NEAR (b.getSample (1, i), 0.125f - side, 1e-6f) << i;
    }
    EXPECT_FALSE (width.isSmoothing());

    // A mono or empty block is left alone and the smoother does not move.
    for (int channels : { 1, 2 })
    {
        // Two cases are run: a one-channel block of 32 samples, and a two-channel block of zero
        // samples.
        const int samples = channels == 1 ? 32 : 0;
        Smoother ramp;
        ramp.reset (100);
        ramp.setCurrentAndTargetValue (0.0f);
        ramp.setTargetValue (1.0f);
        juce::AudioBuffer<float> block (channels, samples);
        block.clear();
        if (samples > 0)
            block.setSample (0, 0, 0.7f);
        p->processWidth (block, ramp);
        // A current value still at 0 shows the stage never called getNextValue on the smoother.
        EXPECT_EQ (ramp.getCurrentValue(), 0.0f);
        if (samples > 0)
        {
            EXPECT_EQ (block.getSample (0, 0), 0.7f);
        }
    }
}

//==============================================================================
namespace
{
// Gain the tremolo applies to the one sample of a one-sample block at phase p.
float tremoloGainAt (CGAP& p, float phase, float offset, float depth, float shape, float rateHz)
{
    // Setting the phase and offset directly fixes the LFO position that the one-sample block is
    // evaluated at, without running the LFO.
    p.tremoloLfo.phase.store (phase);
    p.tremoloLfo.phaseOffset = offset;
    juce::AudioBuffer<float> b (2, 1);
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, -0.5f);
    p.processTremolo (b, depth, shape, rateHz, 48000.0f);
    EXPECT_FLOAT_EQ (b.getSample (1, 0), -0.5f * b.getSample (0, 0)) << "one gain for every channel";
    return b.getSample (0, 0);
}
}

TEST (Tremolo, GainCurveAndShapeMorph)
{
    auto p = preparedProcessor();

    // The edge cases in the table imply an edge width of 0.00125 x rate, held between 0.0001 and
    // 0.25. This gives 0.00125 at 1 Hz, 0.25 from 200 Hz (hence 0.875 = 1 - 0.25 / 2 at 400 Hz),
    // and 0.0001 at 0.05 Hz (hence 0.99995).
    const float e1 = 0.00125f, t1 = 1.0f - e1;   // edge width at 1 Hz
    // This is the cosine shape's gain halfway through the long segment: 0.5 + 0.5cos(2pi x t1/2).
    // The cases at shape 0.25 and 0.75 average it with the fall and rise values, which shows a
    // linear morph.
    const float cosAtT1Half = 0.5f + 0.5f * (float) std::cos (pi * t1);
    // Points on the short edges carry the float rounding of the phase, magnified by 1/e.
    struct Case
    {
        const char* what;
        float phase, offset, depth, shape, rateHz, gain;
        float tol = 2e-5f;
    };
    // For example, "offset moves the phase" uses 0.8 + 0.7 = 1.5, which wraps to 0.5 and gives
    // cosine gain 0. "half depth floor" shows that depth 0.5 lowers the minimum gain only to 0.5.
    const Case cases[] = {
        { "cosine top", 0.0f, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f },
        { "cosine quarter", 0.25f, 0.0f, 1.0f, 0.5f, 1.0f, 0.5f },
        { "cosine reaches 0 at half cycle", 0.5f, 0.0f, 1.0f, 0.5f, 1.0f, 0.0f },
        { "offset moves the phase", 0.8f, 0.7f, 1.0f, 0.5f, 1.0f, 0.0f },
        { "half depth floor", 0.5f, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f },
        { "rise at u = 0.5", t1 * 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 0.625f },
        { "rise halfway down its edge", t1 + e1 * 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1e-3f },
        { "fall at u = 0.5", t1 * 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.375f },
        { "fall halfway up its edge", t1 + e1 * 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1e-3f },
        { "shape 0.25 between fall and cosine", t1 * 0.5f, 0.0f, 1.0f, 0.25f, 1.0f, (0.375f + cosAtT1Half) * 0.5f },
        { "shape 0.75 between cosine and rise", t1 * 0.5f, 0.0f, 1.0f, 0.75f, 1.0f, (0.625f + cosAtT1Half) * 0.5f },
        { "edge 0.25 from 200 Hz", 0.875f, 0.0f, 1.0f, 1.0f, 400.0f, 0.5f },
        { "edge 0.0001 at slow rates", 0.99995f, 0.0f, 1.0f, 1.0f, 0.05f, 0.5f, 5e-3f },
        { "depth 0 leaves the block", 0.5f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f },
        { "negative depth leaves the block", 0.5f, 0.0f, -0.5f, 0.5f, 1.0f, 1.0f },
    };

    // SCOPED_TRACE labels any failure with the case name.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (tremoloGainAt (*p, c.phase, c.offset, c.depth, c.shape, c.rateHz), c.gain, c.tol);
    }
}

TEST (Tremolo, BlockEndsOnTheLfoPhase)
{
    // The last sample sits on the LFO's end-of-block phase; earlier samples step back
    // by rate / sampleRate each, wrapping through 0.
    auto p = preparedProcessor();
    // 4096 samples at 10 / 48000 per sample span about 0.85 of a cycle. Stepping back from phase
    // 1.1 (0.1 after wrapping) therefore passes through 0.
    const int n = 4096;
    const float rate = 10.0f, sr = 48000.0f;
    // With phase 0.2 and offset 0.9, the last sample's phase is 1.1. Depth 1 and shape 0.5 give a
    // pure cosine of 0.5 + 0.5cos(2pi x phase).
    p->tremoloLfo.phase.store (0.2f);
    p->tremoloLfo.phaseOffset = 0.9f;

    juce::AudioBuffer<float> b (1, n);
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, 1.0f);
    p->processTremolo (b, 1.0f, 0.5f, rate, sr);

    for (int j = 0; j < n; j += 7)
    {
        // No wrap is applied because the cosine is periodic. A negative or above-1 phase gives the
        // same expected gain.
        const double phase = 0.2 + 0.9 - (n - 1 - j) * (double) rate / sr;
        EXPECT_NEAR (b.getSample (0, j), 0.5 + 0.5 * std::cos (2.0 * pi * phase), 2e-6) << j;
    }
}

//==============================================================================
namespace
{
// centreMs and ampMs are the midpoint and half range of the measured delay. rateHz stays 0 when
// fewer than two upward crossings are found.
struct DelayTrack
{
    double centreMs, ampMs, rateHz;
};

// Delay of a modulated delay engine, measured on a 20 Hz sine: the same stage runs in
// two processors on a sine and on a cosine, and the output phase gives the delay.
DelayTrack measureDelay (const std::function<void (CGAP&, juce::AudioBuffer<float>&)>& stage,
                         const std::function<void (CGAP&)>& afterFirstBlock, double measureSeconds)
{
    // At 20 Hz a full cycle is 50 ms, longer than any delay measured here (up to about 23.25 ms).
    // A lag in [0, 2pi) therefore maps to a single delay.
    const double sr = 48000.0, f = 20.0, w = 2.0 * pi * f / sr;
    const int block = 512;
    // Separate processors keep the sine and cosine paths from sharing engine state. Because both
    // receive identical settings, their outputs stay in quadrature.
    auto ps = preparedProcessor (sr, block), pc = preparedProcessor (sr, block);

    // The first 0.3 s is skipped so that parameter ramps and the initial delay-line fill do not
    // enter the measurement.
    const int settle = (int) (0.3 * sr);
    const int total = settle + (int) (measureSeconds * sr);
    std::vector<double> delayMs;
    delayMs.reserve ((size_t) total);

    juce::AudioBuffer<float> bs (2, block), bc (2, block);
    for (int start = 0, blockIndex = 0; start < total; start += block, ++blockIndex)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                bs.setSample (ch, i, (float) std::sin (w * (start + i)));
                bc.setSample (ch, i, (float) std::cos (w * (start + i)));
            }
        stage (*ps, bs);
        stage (*pc, bc);
        // Runs after the first block has pushed the stage's settings. Because stages push only
        // changed values, the overrides made here last for the rest of the run.
        if (blockIndex == 0)
        {
            afterFirstBlock (*ps);
            afterFirstBlock (*pc);
        }

        // start is fixed within a block, so this either measures the whole block or none of it.
        for (int i = 0; i < block && start >= settle; ++i)
        {
            // atan2 of the two outputs gives the output phase on channel 0. The input phase minus
            // it, wrapped to [0, 2pi), is the lag. For example, a 240-sample lag is w x 240
            // radians, which converts back to 240 / 48000 x 1000 = 5 ms.
            const double theta = std::atan2 ((double) bs.getSample (0, i), (double) bc.getSample (0, i));
            double lag = std::fmod (w * (start + i) - theta, 2.0 * pi);
            if (lag < 0.0)
                lag += 2.0 * pi;
            delayMs.push_back (lag / w / sr * 1000.0);
        }
    }

    // This needs at least one measured sample, which every caller gets because measureSeconds is
    // positive.
    const auto [lo, hi] = std::minmax_element (delayMs.begin(), delayMs.end());
    DelayTrack t { (*lo + *hi) * 0.5, (*hi - *lo) * 0.5, 0.0 };

    // Counts upward crossings of the centre. (crossings - 1) whole cycles over (last - first)
    // samples gives the rate. For example, 5 crossings 48000 samples apart give 4 Hz.
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < delayMs.size(); ++i)
        if (delayMs[i - 1] < t.centreMs && delayMs[i] >= t.centreMs)
        {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    if (crossings >= 2)
        t.rateHz = (crossings - 1) * sr / (double) (last - first);
    return t;
}
}

TEST (Vibrato, DelayModulationOnASine)
{
    // Centre 5 ms; the engine swings 20 ms x its depth x 0.5 either way, its depth being
    // depth^1.5 x 0.25; the rate is the tremolo LFO's.
    struct Case
    {
        // For example, depth 0.5 gives 0.5^1.5 x 0.25 ≈ 0.088, so the swing is 20 x 0.088 x 0.5 ≈
        // 0.88 ms.
        float depth, rateHz;
        double ampMs;
    };
    const Case cases[] = {
        { 1.0f, 4.0f, 2.5 },
        { 0.5f, 7.0f, 10.0 * std::pow (0.5, 1.5) * 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.depth);
        const auto t =
            measureDelay ([&c] (CGAP& p, juce::AudioBuffer<float>& b) { p.processVibrato (b, c.depth, c.rateHz); },
                          [] (CGAP&) {}, 1.2);
        // A 0.03 ms tolerance is about 1.4 samples at 48 kHz.
        EXPECT_NEAR (t.centreMs, 5.0, 0.03);
        EXPECT_NEAR (t.ampMs, c.ampMs, 0.03);
        EXPECT_NEAR (t.rateHz, c.rateHz, c.rateHz * 0.01);
    }
}

TEST (Chorus, DelayModulationOnASine)
{
    // Centre 20 ms, swing 20 ms x amount x 0.325 x 0.5, rate on a quadratic curve of the
    // speed from 0.2 Hz (speed 0) to 5 Hz (speed 1). The stage sets depth, mix and rate
    // only; mix 1 and no feedback make the engine a pure delay to measure.
    struct Case
    {
        // seconds is long enough for at least two full LFO cycles, which is why 0.2 Hz needs 11 s.
        float amount, speed;
        double rateHz, seconds;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 0.2, 11.0 },
        { 0.5f, 0.5f, 1.65, 2.0 },
        { 1.0f, 1.0f, 5.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        const auto t =
            measureDelay ([&c] (CGAP& p, juce::AudioBuffer<float>& b) { p.processChorus (b, c.amount, c.speed); },
                          [] (CGAP& p)
                          {
                              // Mix 1 and no feedback are set once, after the stage's first push.
                              // They persist because the stage pushes again only when its own
                              // values change.
                              p.chorus.engine.setMix (1.0f);
                              p.chorus.engine.setFeedback (0.0f);
                          },
                          c.seconds);
        EXPECT_NEAR (t.centreMs, 20.0, 0.03);
        // 20 x amount x 0.325 x 0.5 = 3.25 ms at amount 1.
        EXPECT_NEAR (t.ampMs, 3.25 * c.amount, 0.03);
        EXPECT_NEAR (t.rateHz, c.rateHz, c.rateHz * 0.01);
    }
}

//==============================================================================
TEST (ModulationEngines, SettingsArePushedOnlyWhenTheirValuesChange)
{
    // After the stage has pushed its settings, the test mutes the engines behind its
    // back (mix 0, so they pass the input exactly). The mute lasts exactly as long as
    // the stage pushes nothing.
    using Stage = std::function<void (CGAP&, juce::AudioBuffer<float>&, float, float)>;
    using Mute = std::function<void (CGAP&)>;
    // stage runs with (a, b). mute sets mix 0 on each engine. a2 and b2 change the first and the
    // second value in turn.
    struct Case
    {
        const char* name;
        Stage stage;
        Mute mute;
        float a, b, a2, b2;
    };
    const Case cases[] = {
        { "vibrato", [] (CGAP& p, auto& buf, float a, float b) { p.processVibrato (buf, a, b); },
          [] (CGAP& p) { p.vibrato.engine.setMix (0.0f); }, 1.0f, 4.0f, 0.6f, 3.0f },
        { "wow and flutter", [] (CGAP& p, auto& buf, float a, float b) { p.processWowFlutter (buf, a, b); },
          [] (CGAP& p)
          {
              p.wowFlutter.wow.engine.setMix (0.0f);
              p.wowFlutter.flutter.engine.setMix (0.0f);
          },
          1.0f, 0.5f, 0.8f, 0.2f },
        { "chorus", [] (CGAP& p, auto& buf, float a, float b) { p.processChorus (buf, a, b); },
          [] (CGAP& p) { p.chorus.engine.setMix (0.0f); }, 1.0f, 0.5f, 0.7f, 0.9f },
        { "flanger", [] (CGAP& p, auto& buf, float a, float b) { p.processFlanger (buf, a, b); },
          [] (CGAP& p) { p.flanger.engine.setMix (0.0f); }, 1.0f, 1.0f, 0.6f, 2.0f },
        { "phaser", [] (CGAP& p, auto& buf, float a, float b) { p.processPhaser (buf, a, b); },
          [] (CGAP& p) { p.phaser.engine.setMix (0.0f); }, 1.0f, 1.0f, 0.5f, 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = preparedProcessor();
        juce::Random rng (3);

        // Runs 0.1 s (past the engines' 50 ms ramps); true when the last block came out unchanged.
        const auto runIsDry = [&] (float a, float b)
        {
            bool dry = false;
            for (int k = 0; k < 10; ++k)
            {
                juce::AudioBuffer<float> buf (2, 480);
                fillNoise (buf, rng);
                juce::AudioBuffer<float> in (buf);
                c.stage (*p, buf, a, b);
                dry = sameSamples (buf, in);
            }
            return dry;
        };

        // The real settings must audibly change the signal, otherwise the later dry results would
        // prove nothing.
        EXPECT_FALSE (runIsDry (c.a, c.b));
        c.mute (*p);
        EXPECT_TRUE (runIsDry (c.a, c.b)) << "same values pushed again";
        // The stage must push its settings again, including its mix, which undoes the mute.
        EXPECT_FALSE (runIsDry (c.a2, c.b)) << "first value changed, not pushed";
        c.mute (*p);
        EXPECT_FALSE (runIsDry (c.a2, c.b2)) << "second value changed, not pushed";
        c.mute (*p);
        // After performResetDSP the same values must be pushed again, so the reset clears whatever
        // record of the last push the stage keeps.
        p->performResetDSP();
        EXPECT_FALSE (runIsDry (c.a2, c.b2)) << "not pushed after a reset";
    }
}

TEST (ModulationEngines, FlangerAndPhaserSetTheirRateOnEveryCall)
{
    // A rate changed behind the stage's back is put right by the next flanger or phaser
    // call even with unchanged values; the chorus keeps the stray rate.
    using Stage = std::function<void (CGAP&, juce::AudioBuffer<float>&)>;
    using Stray = std::function<void (CGAP&)>;
    struct Case
    {
        const char* name;
        Stage stage;
        Stray stray;
        bool rateRestored;
    };
    const Case cases[] = {
        { "flanger", [] (CGAP& p, auto& b) { p.processFlanger (b, 0.8f, 1.0f); },
          [] (CGAP& p) { p.flanger.engine.setRate (9.0f); }, true },
        { "phaser", [] (CGAP& p, auto& b) { p.processPhaser (b, 0.8f, 1.0f); },
          [] (CGAP& p) { p.phaser.engine.setRate (9.0f); }, true },
        { "chorus", [] (CGAP& p, auto& b) { p.processChorus (b, 0.8f, 0.5f); },
          [] (CGAP& p) { p.chorus.engine.setRate (9.0f); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both processors get identical noise and settings. Only strayed has its rate changed,
        // after the first block.
        auto strayed = preparedProcessor(), clean = preparedProcessor();
        juce::Random rng (5);
        bool identical = true;
        for (int k = 0; k < 40; ++k)
        {
            juce::AudioBuffer<float> a (2, 480);
            fillNoise (a, rng);
            juce::AudioBuffer<float> b (a);
            c.stage (*strayed, a);
            c.stage (*clean, b);
            if (k == 0)
                c.stray (*strayed);
            // identical stays true only if the stray rate never affected the output. That happens
            // only when the next stage call overwrote it.
            identical = identical && sameSamples (a, b);
        }
        EXPECT_EQ (identical, c.rateRestored);
    }
}

TEST (Vibrato, DepthZeroSkipsTheEngineAndKeepsItsDelayLine)
{
    auto p = preparedProcessor();
    juce::AudioBuffer<float> b (2, 480);
    for (int k = 0; k < 10; ++k)
    {
        // The offset k x 480 keeps the sine continuous across blocks while the delay line fills.
        testutil::fillSine (b, 440.0, 48000.0, 0.5f, k * 480);
        p->processVibrato (b, 1.0f, 4.0f);
    }

    testutil::fillSine (b, 440.0, 48000.0, 0.5f);
    juce::AudioBuffer<float> in (b);
    // With depth 0 the output must equal the input exactly.
    p->processVibrato (b, 0.0f, 4.0f);
    EXPECT_TRUE (sameSamples (b, in));

    // Back on silence: the first milliseconds are the sine the line still held.
    b.clear();
    p->processVibrato (b, 1.0f, 4.0f);
    // 96 samples are 2 ms at 48 kHz, less than the 5 ms vibrato centre measured above. These
    // samples are therefore read from audio written before the silent block.
    EXPECT_GT (b.getMagnitude (0, 0, 96), 0.1f);
}

TEST (WowFlutter, AmountZeroRunsBothEnginesDry)
{
    auto p = preparedProcessor();
    juce::Random rng (9);
    bool dry = false;
    for (int k = 0; k < 10; ++k)
    {
        juce::AudioBuffer<float> b (2, 480);
        fillNoise (b, rng);
        juce::AudioBuffer<float> in (b);
        p->processWowFlutter (b, 0.0f, 0.7f);
        // Only the last block counts, which allows the engines to ramp to dry during the earlier
        // blocks.
        dry = sameSamples (b, in);
    }
    EXPECT_TRUE (dry);
}

//==============================================================================
namespace
{
// Impulse response of the whole processor, channel 0, over `blocks` blocks.
std::vector<float> impulseResponse (CGAP& p, int blocks, int block)
{
    // The impulse of 0.5 on both channels goes only into the first block. Later blocks are silent,
    // and channel 0 of every block is appended.
    std::vector<float> out;
    juce::AudioBuffer<float> b (2, block);
    for (int k = 0; k < blocks; ++k)
    {
        b.clear();
        if (k == 0)
        {
            b.setSample (0, 0, 0.5f);
            b.setSample (1, 0, 0.5f);
        }
        testutil::process (p, b);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
    }
    return out;
}

void runSilence (CGAP& p, int samples, int block)
{
    juce::AudioBuffer<float> b (2, block);
    // Rounds up to whole blocks, so the run can exceed samples by up to block - 1.
    for (int done = 0; done < samples; done += block)
    {
        b.clear();
        testutil::process (p, b);
    }
}

void runSine (CGAP& p, int samples, int block)
{
    juce::AudioBuffer<float> b (2, block);
    for (int done = 0; done < samples; done += block)
    {
        // Passing done as the offset keeps the 330 Hz sine continuous from block to block.
        testutil::fillSine (b, 330.0, 48000.0, 0.5f, done);
        testutil::process (p, b);
    }
}
}

TEST (ModulationEngines, AtAmountZeroTheWholeProcessorIsTransparentFromTheFirstSample)
{
    // The default patch with every modulation amount at 0 and a half-mix delay: once
    // the engines have settled the processor is a fixed linear system (the stage
    // auto-gains, which follow the level, are off), so its impulse response after a
    // long silence is the reference. Right after a preparation, a re-preparation or a
    // reset the response must already be exactly that: no engine may glide in from
    // its own defaults (which smeared the impulse and its one-beat echo at 24000).
    constexpr int block = 512, blocks = 50;
    // The parameters are set before prepareToPlay in every case, so the reference and each case
    // start from the same patch.
    const auto patch = [] (CGAP& p, bool oversampled)
    {
        testutil::setParam (p, "autogain_sat", 0.0f);
        testutil::setParam (p, "autogain_wavefold", 0.0f);
        testutil::setParam (p, "delay_mix_l", 0.5f);
        testutil::setParam (p, "delay_mix_r", 0.5f);
        testutil::setParam (p, "oversample", oversampled ? 1.0f : 0.0f);
    };

    using Lead = std::function<void (CGAP&)>;
    struct Case
    {
        const char* name;
        Lead lead;
    };
    const Case cases[] = {
        { "prepared", [] (CGAP&) {} },
        { "prepared again after playing",
          [] (CGAP& p)
          {
              runSine (p, 24000, block);
              p.prepareToPlay (48000.0, block);
          } },
        { "reset after playing",
          [] (CGAP& p)
          {
              runSine (p, 24000, block);
              p.resetDSP();
          } },
    };

    for (bool oversampled : { false, true })
    {
        // One second of silence lets every engine reach its settled state before the reference
        // impulse is taken.
        CGAP settled;
        patch (settled, oversampled);
        settled.prepareToPlay (48000.0, block);
        runSilence (settled, 48000, block);
        const auto reference = impulseResponse (settled, blocks, block);
        const auto peakIn = [&reference] (size_t from, size_t to)
        {
            float peak = 0.0f;
            for (size_t i = from; i < to; ++i)
                peak = std::max (peak, std::abs (reference[i]));
            return peak;
        };
        // This guards against a reference that lost its direct impulse or its echo near 24000
        // samples, either of which would make the comparison weak.
        ASSERT_GT (peakIn (0, 100), 0.1f);   // within the oversampler's latency
        ASSERT_GT (peakIn (23900, 24200), 0.02f) << "the reference carries the one-beat echo";

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (oversampled ? ", oversampled" : ""));
            CGAP p;
            patch (p, oversampled);
            p.prepareToPlay (48000.0, block);
            c.lead (p);
            const auto response = impulseResponse (p, blocks, block);
            // Finds the first sample that differs. Equality must be exact over all 50 blocks.
            size_t firstDiff = 0;
            while (firstDiff < response.size() && response[firstDiff] == reference[firstDiff])
                ++firstDiff;
            // The index is clamped so the message can still be built when every sample matched.
            EXPECT_EQ (firstDiff, response.size())
                << "sample " << firstDiff << ": " << response[std::min (firstDiff, response.size() - 1)]
                << " instead of " << reference[std::min (firstDiff, reference.size() - 1)];
        }
    }
}

TEST (ModulationEngines, FirstSettingsTakeHoldAtOnceLaterChangesGlide)
{
    // An impulse at sample 0: every engine's wet path lags by at least a millisecond, so
    // sample 0 of the output is the engine's dry share alone. Handed mix 1 as its first
    // setting, an engine has no dry share from the first sample; handed it after
    // having run at mix 0, it glides there over 50 ms.
    using Stage = std::function<void (CGAP&, juce::AudioBuffer<float>&, float)>;
    struct Case
    {
        const char* name;
        Stage stage;
        bool glides;
    };
    const Case cases[] = {
        { "chorus", [] (CGAP& p, auto& b, float a) { p.processChorus (b, a, 0.5f); }, true },
        { "wow and flutter", [] (CGAP& p, auto& b, float a) { p.processWowFlutter (b, a, 0.5f); }, true },
        { "flanger", [] (CGAP& p, auto& b, float a) { p.processFlanger (b, a, 1.0f); }, true },
        { "vibrato", [] (CGAP& p, auto& b, float a) { p.processVibrato (b, a, 4.0f); }, false },   // always fully wet
    };
    // A unit impulse on both channels at sample 0, followed by silence.
    const auto impulse = []
    {
        juce::AudioBuffer<float> b (2, 480);
        b.clear();
        b.setSample (0, 0, 1.0f);
        b.setSample (1, 0, 1.0f);
        return b;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (bool afterReset : { false, true })
        {
            auto p = preparedProcessor();
            if (afterReset)
            {
                juce::AudioBuffer<float> warm (2, 480);
                testutil::fillSine (warm, 300.0, 48000.0);
                // A warm block at 0.3 pushes settings first, so the reset case checks that
                // performResetDSP makes the next settings count as first settings again.
                c.stage (*p, warm, 0.3f);
                p->performResetDSP();
            }
            auto b = impulse();
            c.stage (*p, b, 1.0f);
            // An exact 0 means the dry share is already gone on the first sample.
            EXPECT_EQ (b.getSample (0, 0), 0.0f) << (afterReset ? "after a reset" : "after preparation");
            EXPECT_EQ (b.getSample (1, 0), 0.0f);
        }

        if (! c.glides)
            continue;
        auto p = preparedProcessor();
        juce::AudioBuffer<float> silence (2, 480);
        silence.clear();
        // Running at amount 0 first makes mix 1 a later change. It must ramp, so sample 0 is still
        // almost fully dry.
        c.stage (*p, silence, 0.0f);
        auto b = impulse();
        c.stage (*p, b, 1.0f);
        EXPECT_GT (b.getSample (0, 0), 0.99f) << "a change while playing glides";
    }
}

//==============================================================================
TEST (ModulationLfo, MovesTheTargetsItsModeSelects)
{
    using T = ModulationLfo::Target;
    struct Case
    {
        const char* what;
        float v, depth;
        int mode;
        float a;
        T kindA;
        float b;
        T kindB;
        float wantA, wantB;
    };
    // The cases pin the mapping. With offset d = v - 0.5, unit targets move by d x depth and rate
    // targets by 2d x depth Hz. Mode 0 moves the first target, mode 1 the second, mode 2 both. For
    // example, "both" gives 0.5 - 0.2 = 0.3 and 1.0 - 0.4 = 0.6. Unit results are clamped to [0,
    // 1] and rates to [0.01, 20].
    const Case cases[] = {
        { "flanger rate clamped at 20", 1.0f, 1.0f, 1, 0.5f, T::unit, 19.5f, T::rate, 0.5f, 20.0f },
        { "flanger rate moved down", 0.0f, 1.0f, 1, 0.5f, T::unit, 19.5f, T::rate, 0.5f, 18.5f },
        { "first target by half", 1.0f, 0.6f, 0, 0.5f, T::unit, 0.5f, T::unit, 0.8f, 0.5f },
        { "both", 0.0f, 0.4f, 2, 0.5f, T::unit, 1.0f, T::rate, 0.3f, 0.6f },
        { "clamped to the unit range and the rate floor", 0.0f, 1.0f, 2, 0.2f, T::unit, 0.5f, T::rate, 0.0f, 0.01f },
        { "mode 3 moves nothing", 1.0f, 1.0f, 3, 0.5f, T::unit, 0.5f, T::unit, 0.5f, 0.5f },
        { "other modes move nothing", 1.0f, 1.0f, 7, 0.5f, T::unit, 0.5f, T::unit, 0.5f, 0.5f },
        { "depth 0.001 moves nothing and clamps nothing", 1.0f, 0.001f, 2, 1.5f, T::unit, 25.0f, T::rate, 1.5f, 25.0f },
        { "neutral value", 0.5f, 1.0f, 2, 0.3f, T::unit, 2.0f, T::rate, 0.3f, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        float a = c.a, b = c.b;
        // a and b are updated in place, which is why copies of the case values are passed.
        ModulationLfo::apply (c.v, c.depth, c.mode, a, c.kindA, b, c.kindB);
        EXPECT_NEAR (a, c.wantA, 1e-6f);
        EXPECT_NEAR (b, c.wantB, 1e-6f);
    }
}

//==============================================================================
namespace
{
// Every stage of this file, the reverb and the crackle at strong settings that move
// from block to block.
void runAllStages (CGAP& p, juce::AudioBuffer<float>& b, int k, float rate)
{
    // wobble stays in [0, 1] and changes every block, so each stage sees new settings on each
    // call.
    const float wobble = 0.5f + 0.5f * (float) std::sin (k * 0.37);
    // width ramps from 0.5 toward wobble, so the width stage is also smoothing.
    auto width = constantSmoother (0.5f);
    width.setTargetValue (wobble);
    p.processWidth (b, width);
    p.crackle.process (b, 0.5f + 0.5f * wobble, rate);
    // The rate argument is used as the sample rate, matching the rate the processor was prepared
    // at.
    p.processTremolo (b, wobble, 1.0f - wobble, 3.0f + 5.0f * wobble, rate);
    p.processVibrato (b, wobble, 5.0f);
    p.processReverb (b, wobble, 1.0f - wobble);
    p.processFlanger (b, wobble, 0.5f + 19.5f * wobble);
    p.processWowFlutter (b, wobble, 1.0f - wobble);
    p.processChorus (b, wobble, wobble);
    // The 0.01 keeps the phaser rate above zero even when wobble is 0.
    p.processPhaser (b, wobble, 20.0f * wobble + 0.01f);
}
}

TEST (ModulationStages, StayFiniteFromTheLowestRateToOversampled192k)
{
    // Oversampled work buffers run at twice the host rate with twice its block.
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = {
        { 44100.0, 512 }, { 48000.0, 256 }, { 96000.0, 512 }, { 192000.0, 1024 }, { 384000.0, 2048 }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto p = preparedProcessor (c.rate, c.block);
        juce::Random rng (11);
        // Enough whole blocks for about half a second at each rate.
        const int blocks = (int) (0.5 * c.rate) / c.block;
        float peak = 0.0f;
        bool finite = true;
        for (int k = 0; k < blocks; ++k)
        {
            juce::AudioBuffer<float> b (2, c.block);
            fillNoise (b, rng, 1.0f);
            runAllStages (*p, b, k, (float) c.rate);
            finite = finite && testutil::allFinite (b);
            peak = juce::jmax (peak, b.getMagnitude (0, c.block));
        }
        EXPECT_TRUE (finite);
        // Full-scale noise in, and a ceiling of 20 on the peak output magnitude.
        EXPECT_LT (peak, 20.0f);
    }
}

TEST (ModulationStages, AllocateNothingAfterTheFirstBlock)
{
    auto p = preparedProcessor (48000.0, 512);
    juce::AudioBuffer<float> b (2, 512);
    juce::Random rng (13);
    fillNoise (b, rng);
    // The first block runs outside the counter, so anything allocated on first use is not counted.
    runAllStages (*p, b, 0, 48000.0f);

    std::size_t allocations = 0;
    {
        // Counts allocations made while count is in scope. The reset at block 200 must not
        // allocate either.
        ScopedAllocationCount count;
        for (int k = 1; k < 400; ++k)
        {
            fillNoise (b, rng);
            runAllStages (*p, b, k, 48000.0f);
            if (k == 200)
                p->performResetDSP();
        }
        allocations = count.count();
    }
    EXPECT_EQ (allocations, 0u);
}
