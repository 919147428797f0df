/*
 * Tests CGAP's block processing at 48 kHz. The early exits (mix 0, the bypass parameter, host
 * bypass) must pass the dry signal, delayed exactly by the reported latency, while the transport,
 * the smoothers and the scope keep running. The latency must stay right across oversampling
 * switches and re-preparations. A NaN automation value must leave no trace, a transport stop must
 * reset only on processed blocks, and mono, empty, over-long and varying blocks must be handled.
 * Each test sets parameters through testutil::setParam, runs processBlock or processBlockBypassed,
 * and then checks the processor's public state. Signal keeps the whole input stream, so delayed
 * output can be compared sample for sample.
 */
#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Every preparation in this file uses this rate. Beat and time expectations below divide by it.
constexpr double rate = 48000.0;
// Latency in samples the processor is expected to report while oversampling is on. The dry output
// then lags the input by this many samples.
constexpr int latencyOn = 49;

// A reproducible stream of noise, handed out block by block and remembered whole.
struct Signal
{
    // A fixed seed makes every Signal produce the same sequence. Two Signals in one test therefore
    // hand out identical streams.
    juce::Random rng { 7 };
    // Both vectors grow with every sample handed out. A position in them is therefore a position
    // in the whole stream, across block boundaries.
    std::vector<float> left, right;

    // Returns the next n frames as a fresh buffer. With channels 1 only the left value is written,
    // but both values are still recorded.
    juce::AudioBuffer<float> next (int n, int channels = 2, float amp = 1.0f)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int i = 0; i < n; ++i)
        {
            // Both values are drawn for every sample, even for mono buffers. A mono request
            // therefore advances the generator exactly as a stereo one does.
            const float l = amp * (rng.nextFloat() * 2.0f - 1.0f);
            const float r = amp * (rng.nextFloat() * 2.0f - 1.0f);
            left.push_back (l);
            right.push_back (r);
            b.setSample (0, i, l);
            if (channels > 1)
                b.setSample (1, i, r);
        }
        return b;
    }

    // Input sample `index` of the whole stream delayed by `latency` (0 before it started).
    float delayed (const std::vector<float>& ch, int index, int latency) const
    {
        // Example: with latency 49, index 10 gives 0 (before the stream began), and index 60 gives
        // ch[11].
        return index - latency >= 0 ? ch[(size_t) (index - latency)] : 0.0f;
    }
};

// Fixture holding one processor, prepared in SetUp. Tests may re-prepare it with another block
// size.
struct BlockProcessingTest : ::testing::Test
{
    CGAP p;
    juce::MidiBuffer midi;

    // Every test starts prepared for 256-sample blocks with default parameters.
    void SetUp() override { prepare (256); }
    // As a host does: the rate first, then the preparation.
    void prepare (int block)
    {
        // The rate and buffer size are set before prepareToPlay, as a host does, so preparation
        // sees the details it will run with.
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }
    void set (const char* id, float v) { testutil::setParam (p, id, v); }
    void run (juce::AudioBuffer<float>& b) { p.processBlock (b, midi); }
    void runBypassed (juce::AudioBuffer<float>& b) { p.processBlockBypassed (b, midi); }

    // Processes `blocks` blocks from `signal` and checks each against the stream delayed by `latency`.
    void expectDelayedDry (Signal& s, int blocks, int n, int latency, bool bypassedToo)
    {
        // For each block, the expected output is the stream position minus the latency, read from
        // the remembered input.
        for (int b = 0; b < blocks; ++b)
        {
            // Index in the whole stream of this block's first sample, taken before next() appends
            // the block.
            const int start = (int) s.left.size();
            auto buf = s.next (n);
            // When bypassedToo is set, odd blocks go through host bypass. The check below then
            // proves that both paths share one delay line without a gap or a jump at the switch.
            if (bypassedToo && b % 2 == 1)
                runBypassed (buf);
            else
                run (buf);
            for (int i = 0; i < n; ++i)
            {
                // Exact equality: the early exit must hand on a bit-identical delayed copy, not a
                // filtered or rescaled one.
                ASSERT_EQ (buf.getSample (0, i), s.delayed (s.left, start + i, latency))
                    << "block " << b << " sample " << i;
                ASSERT_EQ (buf.getSample (1, i), s.delayed (s.right, start + i, latency))
                    << "block " << b << " sample " << i;
            }
        }
    }
};
}

TEST_F (BlockProcessingTest, EarlyExitsGiveTheDelayedDrySignalWhateverTheSettings)
{
    struct Case
    {
        const char* what;
        float mix;
        bool bypass;
        bool oversample;
    };
    // mix 0 and bypass, each with and without oversampling. Mix 0.5 in the last case shows that
    // bypass wins whatever the mix.
    const Case cases[] {
        { "mix 0", 0.0f, false, false },
        { "mix 0, oversampling", 0.0f, false, true },
        { "bypass", 1.0f, true, false },
        { "bypass, oversampling", 0.5f, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("oversample", c.oversample ? 1.0f : 0.0f);
        // Re-prepared after setting the switch, so the reported latency and the dry delay match
        // this case's oversampling from the first block.
        prepare (256);   // fresh rings, transport and scope for each case
        // Empties the scope's FIFO so the count checked later covers only this case's 4 × 256
        // blocks.
        std::vector<float> drainL (2048), drainR (2048);
        p.scopeCollector.pullSamples (drainL.data(), drainR.data(), 2048);
        // Settings that would audibly change the sound if the block were processed. The exits must
        // ignore all of them.
        set ("output", 2.0f);
        set ("limiter", 1.0f);
        set ("sat_drive", 1.0f);
        set ("gate", 1.0f);
        set ("autogain", 1.0f);
        set ("mix", c.mix);
        set ("bypass", c.bypass ? 1.0f : 0.0f);
        // Sentinel peaks: if an early exit touched the meters, these exact values would be
        // overwritten.
        p.outputPeakL = 0.123f;
        p.outputPeakR = 0.456f;

        Signal s;
        expectDelayedDry (s, 4, 256, c.oversample ? latencyOn : 0, false);

        EXPECT_EQ (p.outputPeakL, 0.123f) << "meters hold";
        EXPECT_EQ (p.outputPeakR, 0.456f);
        // 4 × 256 = 1024 samples is 0.02133 s at 48 kHz. At two beats per second (120 bpm) that is
        // 0.04267 beats.
        EXPECT_NEAR (p.beatPosition, 4 * 256 / rate * 2.0, 1e-9) << "the transport still moves";
        EXPECT_EQ (p.outputSmoother.getTargetValue(), 2.0f) << "the smoothers still move";
        EXPECT_EQ (p.scopeCollector.fifo.getNumReady(), 4 * 256) << "the scope sees the dry pairs";
        EXPECT_EQ (p.getLatencySamples(), c.oversample ? latencyOn : 0) << "the delay the host was told";
    }
}

TEST_F (BlockProcessingTest, OversamplingReportsLatencyAndKeepsTheDryPathContinuous)
{
    Signal s;
    // SetUp prepared without oversampling. The first processed block therefore has to switch and
    // report the new latency itself.
    set ("oversample", 1.0f);
    auto first = s.next (256);
    run (first);
    EXPECT_EQ (p.getLatencySamples(), latencyOn);
    EXPECT_TRUE (p.preparedOversampled);
    EXPECT_TRUE (testutil::allFinite (first));

    // From here on processed (mix 0) and bypassed blocks alternate; the dry copy of
    // the whole stream, including the first block, comes out 49 samples late.
    set ("mix", 0.0f);
    // Six blocks alternating processed and bypassed. The dry copy of the first block, processed
    // before mix was set to 0, must also appear 49 samples late.
    expectDelayedDry (s, 6, 256, latencyOn, true);

    // An impulse just before a block boundary reappears across it.
    for (auto bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        a.clear();
        b.clear();
        // With the impulse at 240 and a latency of 49 it lands at 289, which is index 33 of the
        // next block, so the delay line has to carry it across the boundary.
        a.setSample (0, 240, 1.0f);
        bypassed ? runBypassed (a) : run (a);
        bypassed ? run (b) : runBypassed (b);
        EXPECT_EQ (b.getSample (0, 240 + latencyOn - 256), 1.0f);
        // Magnitude exactly 1 shows that nothing else in the block is louder than the delayed
        // impulse.
        EXPECT_EQ (b.getMagnitude (0, 0, 256), 1.0f);
    }

    // Switched off while the host bypasses: the bypassed block keeps to the latency
    // the host compensates; the next processed block reports the new one.
    set ("oversample", 0.0f);
    juce::AudioBuffer<float> imp (2, 64);
    imp.clear();
    imp.setSample (1, 10, 1.0f);
    // The impulse at 10 comes out at 59, still within the 64-sample block, so this one bypassed
    // block shows the old latency is kept.
    runBypassed (imp);
    EXPECT_EQ (imp.getSample (1, 10 + latencyOn), 1.0f);
    EXPECT_EQ (p.getLatencySamples(), latencyOn);

    set ("mix", 1.0f);
    auto again = s.next (64);
    // The first processed block after the switch is where the processor drops oversampling and
    // reports zero latency.
    run (again);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.preparedOversampled);
}

// The host's delay compensation holds in every state: the latency is reported as
// soon as the processor is prepared, and a path that prepares nothing (host bypass,
// the mix-0 and bypass exits) delays the dry signal by what the host was told.
TEST_F (BlockProcessingTest, DryPathKeepsToTheReportedLatency)
{
    struct Case
    {
        const char* what;
        // Cases with lived set run one oversampled block first, so the switch back has state to
        // undo.
        bool lived;   // processed with oversampling on before this preparation
        bool preparedWith;   // the switch when the host prepares
        bool switchedTo;   // the switch afterwards, before any processed block
        bool hostBypass;   // else the mix-0 exit
        // reported is the latency expected after the four blocks; delay is the dry delay expected
        // in the output.
        int reported, delay;
    };
    const Case cases[] {
        { "fresh, bypassed from the start with oversampling on", false, true, true, true, latencyOn, latencyOn },
        { "re-prepared after switching off", true, false, false, true, 0, 0 },
        { "switched on while the host bypasses", true, false, true, true, 0, 0 },
        { "switched off while the host bypasses", true, true, false, true, latencyOn, latencyOn },
        { "switched on at mix 0", true, false, true, false, 0, 0 },
    };
    const auto check = [this] (const Case& c)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor per case, so no state from an earlier case can carry over.
        CGAP q;
        const auto prepareQ = [&q]
        {
            q.setRateAndBufferSizeDetails (rate, 256);
            q.prepareToPlay (rate, 256);
        };
        if (c.lived)
        {
            testutil::setParam (q, "oversample", 1.0f);
            prepareQ();
            Signal warm;
            auto b = warm.next (256);
            q.processBlock (b, midi);
            ASSERT_EQ (q.getLatencySamples(), latencyOn);
        }

        testutil::setParam (q, "oversample", c.preparedWith ? 1.0f : 0.0f);
        prepareQ();
        EXPECT_EQ (q.getLatencySamples(), c.preparedWith ? latencyOn : 0) << "told when prepared";
        testutil::setParam (q, "oversample", c.switchedTo ? 1.0f : 0.0f);
        // With hostBypass the mix stays 1 and processBlockBypassed is used. Otherwise mix 0 sends
        // processBlock down its exit.
        testutil::setParam (q, "mix", c.hostBypass ? 1.0f : 0.0f);

        Signal s;
        for (int k = 0; k < 4; ++k)
        {
            const int start = (int) s.left.size();
            auto in = s.next (256);
            c.hostBypass ? q.processBlockBypassed (in, midi) : q.processBlock (in, midi);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (in.getSample (1, i), s.delayed (s.right, start + i, c.delay))
                    << "block " << k << " sample " << i;
        }
        EXPECT_EQ (q.getLatencySamples(), c.reported);
    };
    for (const auto& c : cases)
        check (c);
}

// A host's NaN automation value for one block must not poison the sound for good.
TEST_F (BlockProcessingTest, ANotANumberParameterLeavesNoTrace)
{
    const auto check = [this] (const char* id)
    {
        SCOPED_TRACE (id);
        // Re-prepared for each parameter, so one parameter's NaN cannot affect the next check.
        prepare (256);
        // Turns on the reverb, comb feedback and delay, whose feedback state would keep a NaN
        // circulating if one got in.
        set ("reverb_mix", 0.3f);
        set ("comb_feedback", 0.5f);
        set ("delay_mix_r", 0.3f);
        Signal s;
        auto before = s.next (256, 2, 0.5f);
        run (before);

        // Stored as the framework stores what the VST3 wrapper hands on unchecked.
        auto& value = *p.rawParams[(size_t) cgparams::indexOf (id)];
        const float kept = value.load();
        // Writes NaN straight into the raw value, skipping any range handling the parameter object
        // would apply.
        value.store (std::numeric_limits<float>::quiet_NaN());
        auto during = s.next (256, 2, 0.5f);
        run (during);
        EXPECT_TRUE (testutil::allFinite (during));

        // Restores the value read before the NaN. The following 20 blocks must stay finite and
        // audible.
        value.store (kept);
        for (int k = 0; k < 20; ++k)
        {
            auto after = s.next (256, 2, 0.5f);
            run (after);
            ASSERT_TRUE (testutil::allFinite (after)) << "block " << k << " after the value came back";
            // Not silent: the parameter's NaN must not have been turned into a path that mutes the
            // output.
            ASSERT_GT (after.getMagnitude (0, 256), 0.0f);
        }
    };
    for (const char* id : { "lp_cut", "hp_cut", "reverb_size", "comb_freq", "sat_drive", "delay_mix_l", "slot3" })
        check (id);
}

TEST_F (BlockProcessingTest, TransportStopResetRunsOnlyOnProcessedBlocks)
{
    testutil::TestPlayHead head;
    p.setPlayHead (&head);
    Signal s;

    const auto mark = [this]
    {
        // Values a reset changes. The processed-stop case expects -1, 0 and 0 afterwards.
        p.crusher.antiAliasCutoff = 123.0f;
        p.crusher.channels[0].shapingError = 0.25f;
        p.crusher.channels[1].holdPhase = 0.5f;
    };

    struct Case
    {
        const char* what;
        bool stopOnEarlyExit;
    };
    for (const auto& c : { Case { "stop on a processed block", false }, Case { "stop on an early exit", true } })
    {
        SCOPED_TRACE (c.what);
        set ("mix", 1.0f);
        head.playing = true;
        auto playing = s.next (256);
        run (playing);
        ASSERT_TRUE (p.wasPlaying);

        mark();
        head.playing = false;
        // In this case the stop falls on a mix-0 block. The following processed block must not
        // reset either, so the stop is not carried over.
        if (c.stopOnEarlyExit)
        {
            set ("mix", 0.0f);
            auto exitBlock = s.next (256);
            run (exitBlock);
            set ("mix", 1.0f);
        }
        auto after = s.next (256);
        run (after);

        if (c.stopOnEarlyExit)
        {
            EXPECT_EQ (p.crusher.antiAliasCutoff, 123.0f);
            EXPECT_EQ (p.crusher.channels[0].shapingError, 0.25f);
            EXPECT_EQ (p.crusher.channels[1].holdPhase, 0.5f);
        }
        else
        {
            EXPECT_EQ (p.crusher.antiAliasCutoff, -1.0f);
            EXPECT_EQ (p.crusher.channels[0].shapingError, 0.0f);
            EXPECT_EQ (p.crusher.channels[1].holdPhase, 0.0f);
        }
    }

    // Without a play head there is never a transport to stop.
    p.setPlayHead (nullptr);
    mark();
    auto none = s.next (256);
    run (none);
    // The same buffer runs twice. Neither block may read a stop, and the tempo stays at its
    // default of 120.
    run (none);
    EXPECT_EQ (p.crusher.antiAliasCutoff, 123.0f);
    EXPECT_EQ (p.currentBpm, 120.0f);
}

TEST_F (BlockProcessingTest, MonoBuffers)
{
    Signal s;
    {
        SCOPED_TRACE ("early exit touches only the one channel");
        set ("mix", 0.0f);
        auto b = s.next (256, 1);
        // Copy of the input taken before processing, to compare against sample for sample.
        const auto in = b;
        run (b);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));
    }
    {
        SCOPED_TRACE ("host bypass");
        auto b = s.next (256, 1);
        const auto in = b;
        runBypassed (b);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));
    }
    {
        SCOPED_TRACE ("processed in mono");
        set ("mix", 1.0f);
        // Zeroed so that any write to the right meter from a mono block would be seen.
        p.outputPeakR = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            auto b = s.next (256, 1, 0.5f);
            run (b);
            ASSERT_TRUE (testutil::allFinite (b));
        }
        EXPECT_GT (p.outputPeakL, 0.0f);
        EXPECT_EQ (p.outputPeakR, 0.0f);
    }
    // Counted after all three parts: neither the exits nor mono processing push anything into the
    // scope.
    EXPECT_EQ (p.scopeCollector.fifo.getNumReady(), 0) << "mono feeds no scope";
}

TEST_F (BlockProcessingTest, EmptyBlocksLeaveFollowersGainsAndMetersAlone)
{
    set ("autogain", 1.0f);
    Signal s;
    for (int k = 0; k < 3; ++k)
    {
        auto b = s.next (256, 2, 0.5f);
        run (b);
    }
    // Copies of the three auto gain states and the peaks after three real blocks. Empty blocks
    // must leave each of them unchanged.
    const auto ag = p.autoGain, sat = p.saturation.autoGain, wf = p.waveFold.autoGain;
    const float peakL = p.outputPeakL, peakR = p.outputPeakR;
    ASSERT_GT (ag.preLevel, 0.0f);
    ASSERT_GT (ag.engage, 0.0f);

    const double beat = p.beatPosition;
    // Zero samples with two channels, then a buffer with no channels at all.
    for (int channels : { 2, 0 })
    {
        juce::AudioBuffer<float> empty (channels, 0);
        run (empty);
    }
    const auto same = [] (const AutoGainState& a, const AutoGainState& b)
    { return a.gain == b.gain && a.preLevel == b.preLevel && a.postLevel == b.postLevel && a.engage == b.engage; };
    EXPECT_TRUE (same (p.autoGain, ag));
    EXPECT_TRUE (same (p.saturation.autoGain, sat));
    EXPECT_TRUE (same (p.waveFold.autoGain, wf));
    EXPECT_EQ (p.outputPeakL, peakL);
    EXPECT_EQ (p.outputPeakR, peakR);
    EXPECT_EQ (p.beatPosition, beat);
}

TEST_F (BlockProcessingTest, AutoGainEngagesOverHalfASecondAndReleasesWithTenMilliseconds)
{
    prepare (512);
    set ("autogain", 1.0f);
    set ("autogain_sat", 1.0f);
    set ("autogain_wavefold", 0.0f);
    Signal s;

    auto b = s.next (512, 2, 0.3f);
    run (b);
    // Engage rises by block length over 24000 samples, which is half a second at 48 kHz. The wave
    // folder's auto gain is off, so its engage stays 0.
    EXPECT_FLOAT_EQ (p.autoGain.engage, 512.0f / 24000.0f);
    EXPECT_FLOAT_EQ (p.saturation.autoGain.engage, 512.0f / 24000.0f);
    EXPECT_EQ (p.waveFold.autoGain.engage, 0.0f);

    for (int k = 1; k < 47; ++k)
    {
        auto more = s.next (512, 2, 0.3f);
        run (more);
    }
    // After 47 blocks, 47 × 512 = 24064 ≥ 24000 and engage is held at 1. After 46 it would be
    // 23552 / 24000.
    EXPECT_EQ (p.autoGain.engage, 1.0f) << "47 blocks of 512 pass 0.5 s";

    set ("autogain", 0.0f);
    // Forces a gain away from 1 so that the release can be measured.
    p.autoGain.gain = 2.0f;
    auto off = s.next (512, 2, 0.3f);
    run (off);
    EXPECT_EQ (p.autoGain.engage, 0.0f);
    // One block of 512 samples (10.67 ms) with a 10 ms time constant. This gives 1 + (2 − 1) ×
    // exp(−1.0667) ≈ 1.344.
    EXPECT_NEAR (p.autoGain.gain, 1.0f + std::exp (-(512.0f / 48000.0f) / 0.01f), 1e-5f);
}

TEST_F (BlockProcessingTest, BlocksLongerThanPreparedAreProcessedInPieces)
{
    // Prepared for 64 samples, so the blocks of 200, 1000 and 333 below are all longer than
    // prepared.
    prepare (64);
    Signal s;

    set ("mix", 0.0f);
    expectDelayedDry (s, 3, 200, 0, true);

    set ("mix", 1.0f);
    set ("oversample", 1.0f);
    auto big = s.next (1000, 2, 0.5f);
    run (big);
    EXPECT_TRUE (testutil::allFinite (big));
    EXPECT_EQ (p.getLatencySamples(), latencyOn);
    // The oversampled preparation is sized for the pieces the long block is cut into, not for its
    // full 1000 samples.
    EXPECT_LE (p.preparedBlockSize, 128) << "prepared for the pieces, not the whole block";

    set ("mix", 0.0f);
    expectDelayedDry (s, 3, 333, latencyOn, true);
}

// Hosts vary the block size from call to call. With the switch turned on by a short
// block, every later, longer one (still within what the host prepared) must sound as
// one stream with fixed blocks, not start the oversampler and the filters afresh.
TEST_F (BlockProcessingTest, VaryingBlockSizesSoundLikeFixedOnesWhileOversampling)
{
    const auto renderWith = [] (auto nextSize)
    {
        CGAP q;
        q.setRateAndBufferSizeDetails (rate, 256);
        q.prepareToPlay (rate, 256);
        for (auto [id, v] : { std::pair { "oversample", 1.0f },
                              { "lp_cut", 900.0f },
                              { "lp_res", 1.5f },
                              { "hp_cut", 200.0f },
                              { "autogain_sat", 0.0f } })
            testutil::setParam (q, id, v);

        std::vector<float> out;
        juce::MidiBuffer m;
        // Renders 24000 samples (half a second). The last block is shortened so that both runs end
        // at the same sample.
        for (int done = 0, k = 0; done < 24000; ++k)
        {
            const int n = std::min (nextSize (k), 24000 - done);
            juce::AudioBuffer<float> b (2, n);
            // The start index `done` keeps the sine's phase continuous across blocks of any
            // length.
            testutil::fillSine (b, 330.0, rate, 0.5f, done);
            q.processBlock (b, m);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
            done += n;
        }
        return out;
    };

    const auto fixed = renderWith ([] (int) { return 256; });
    // 1, 38, 75, ...: a new longest block every few calls until 256.
    const auto varying = renderWith ([] (int k) { return 1 + (k * 37) % 256; });
    ASSERT_EQ (fixed.size(), varying.size());
    for (size_t i = 0; i < fixed.size(); ++i)
        ASSERT_NEAR (varying[i], fixed[i], 1e-3f) << "sample " << i;
}

TEST_F (BlockProcessingTest, SteadyStateAllocatesNothing)
{
    Signal s;
    juce::Random rng (3);
    const char* ids[] { "mix",          "output",      "limiter", "autogain",    "autogain_sat",  "autogain_wavefold",
                        "sat_drive",    "sat_tone",    "wf_fold", "wf_symmetry", "sat_lfo_depth", "wf_lfo_depth",
                        "sat_lfo_mode", "wf_lfo_mode", "gate",    "bypass",      "bypass_sat",    "bypass_wf" };
    // Includes a single-sample block and a 700-sample block, longer than the 256 prepared, so
    // pieces are taken too.
    const int sizes[] { 256, 100, 1, 256, 700 };

    auto first = s.next (256);
    // One block runs before counting starts, so any setup done on first use is outside the count.
    run (first);

    const auto soak = [&] (int blocks)
    {
        std::size_t allocations = 0;
        for (int k = 0; k < blocks; ++k)
        {
            // Each block first changes one random parameter through the host path, so the
            // smoothers and switches move while allocations are counted.
            auto* prm = p.parameters.getParameter (ids[(size_t) rng.nextInt ((int) std::size (ids))]);
            prm->setValueNotifyingHost (rng.nextFloat());
            // Every seventh block forces mix 0, so the early exit is exercised as well.
            if (k % 7 == 0)
                set ("mix", 0.0f);
            auto b = s.next (sizes[k % 5], 2, 0.5f);
            // Counting covers only the process call. Building the buffer in s.next allocates, but
            // that happens before the count begins.
            ScopedAllocationCount count;
            if (k % 3 == 2)
                runBypassed (b);
            else
                run (b);
            allocations += count.count();
        }
        return allocations;
    };

    EXPECT_EQ (soak (300), 0u);

    // The oversampling switch is the one place that may allocate; after it, nothing does.
    set ("bypass", 0.0f);
    set ("mix", 1.0f);
    set ("oversample", 1.0f);
    auto switching = s.next (256);
    run (switching);
    ASSERT_TRUE (p.preparedOversampled);
    EXPECT_EQ (soak (300), 0u);
}
