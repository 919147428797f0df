#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Carries out any reset the processor has been asked for, as the next block would.
void runEmptyBlock (CGAP& p)
{
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
}
}

TEST (Lifecycle, FreshProcessor)
{
    CGAP p;
    EXPECT_EQ (p.getName(), "Cindergate");
    EXPECT_EQ (p.patchName, "UNTITLED PATCH");
    EXPECT_EQ (p.currentBpm, 120.0f);
    EXPECT_FALSE (p.resyncPending());
    EXPECT_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.getProgramName (0).isEmpty());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    for (auto* lfo : p.allLfos())
    {
        EXPECT_EQ (lfo->rateHz.load(), 6.0f);
        EXPECT_EQ (lfo->lastRateIndex, -1);
    }
    EXPECT_TRUE (p.delay.line[0].empty());
}

TEST (Lifecycle, PrepareSizesEverythingForTheRate)
{
    struct Case
    {
        double rate;
        int block;
        int smoothRamp, delayRamp, loopRamp, combLen, delayLength;
    };
    const Case cases[] = {
        { 44100.0, 512, 882, 2205, 441, 4411, 1253877 },
        { 48000.0, 256, 960, 2400, 480, 4801, 1152000 },
        { 96000.0, 128, 1920, 4800, 960, 9601, 576000 },
        { 192000.0, 64, 3840, 9600, 1920, 19201, 288000 },
        // The ends of the supported rates.
        { 8000.0, 512, 160, 400, 80, 801, 6912000 },
        { 768000.0, 512, 15360, 38400, 7680, 76801, 72000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        CGAP p;
        p.prepareToPlay (c.rate, c.block);

        EXPECT_EQ (p.delay.length, c.delayLength);
        EXPECT_EQ ((int) p.delay.line[0].size(), c.delayLength);
        EXPECT_EQ ((int) p.delay.line[1].size(), c.delayLength);
        EXPECT_EQ ((int) p.freeze.record[0].size(), c.delayLength);
        EXPECT_EQ ((int) p.freeze.record[1].size(), c.delayLength);
        EXPECT_EQ ((int) p.comb.line[0].size(), c.combLen);
        EXPECT_EQ ((int) p.dryPath.ring[0].size(), c.block + 128);
        EXPECT_EQ (p.dryPath.length, c.block + 128);
        EXPECT_EQ (p.preparedBlockSize, c.block);
        EXPECT_FALSE (p.preparedOversampled);
        EXPECT_EQ (p.dryPath.buffer.getNumSamples(), c.block);
        for (auto* v : { &p.splitBand.cutoffs, &p.splitBand.resonances, &p.delay.loop[0], &p.delay.loop[1] })
            EXPECT_EQ ((int) v->size(), 2 * c.block);
        EXPECT_EQ (p.splitBand.band.getNumSamples(), 2 * c.block);
        EXPECT_EQ (p.reverb.scratch.getNumSamples(), 2 * c.block);
        EXPECT_EQ (p.freeze.snapshot[0].size(), 2048u);

        // A ramp of N samples is done after exactly N steps.
        const auto rampLength = [] (Smoother s)
        {
            s.setTargetValue (s.getCurrentValue() + 1.0f);
            int n = 0;
            while (s.isSmoothing())
            {
                s.getNextValue();
                ++n;
            }
            return n;
        };
        EXPECT_EQ (rampLength (p.mixSmoother), c.smoothRamp);
        EXPECT_EQ (rampLength (p.satLfo.depth), c.smoothRamp);
        EXPECT_EQ (rampLength (p.delay.time[0]), c.delayRamp);
        EXPECT_EQ (rampLength (p.freeze.loopTime[1]), c.loopRamp);
        EXPECT_EQ (p.delay.time[0].getCurrentValue(), 4.0f);
        EXPECT_EQ (p.lpCutSmoother.getCurrentValue(), 20000.0f);
        EXPECT_EQ (p.outputSmoother.getCurrentValue(), 1.0f);
    }
}

// Some hosts prepare before they know their block size, or name one no buffer could
// hold. The blocks that follow must still be processed (and the audio thread must come
// back).
TEST (Lifecycle, PreparedWithoutABlockSizeStillProcesses)
{
    for (int block : { 0, -1, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (block);
        CGAP p;
        p.prepareToPlay (48000.0, block);
        testutil::setParam (p, "mix", 0.0f);

        juce::AudioBuffer<float> b (2, 300), in (2, 300);
        testutil::fillSine (in, 440.0, 48000.0);
        b.makeCopyOf (in);
        testutil::process (p, b);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (b.getSample (1, i), in.getSample (1, i)) << "the dry signal, undelayed";

        testutil::setParam (p, "mix", 1.0f);
        testutil::setParam (p, "reverb_mix", 0.5f);
        testutil::process (p, b);
        EXPECT_TRUE (testutil::allFinite (b));
    }
}

// A host that activates before it has named a rate, or names one no interface runs at
// (the lines' lengths follow the rate): preparing must not throw into the host, nothing
// is delayed, the blocks pass as they come, and a later preparation with a rate works.
TEST (Lifecycle, PreparedWithoutASupportedRateLetsBlocksPass)
{
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 1.0, 30.0, 7999.0, 768001.0, 2.0e6, 1.0e12 })
    {
        SCOPED_TRACE (rate);
        CGAP p;
        testutil::setParam (p, "oversample", 1.0f);
        p.prepareToPlay (48000.0, 256);
        ASSERT_GT (p.getLatencySamples(), 0);
        testutil::setParam (p, "lp_cut", 300.0f);
        ASSERT_NO_THROW (p.prepareToPlay (rate, 256));
        EXPECT_EQ (p.getLatencySamples(), 0);

        juce::AudioBuffer<float> b (2, 256), in (2, 256);
        testutil::fillSine (in, 5000.0, 48000.0);
        b.makeCopyOf (in);
        testutil::process (p, b);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));

        p.prepareToPlay (48000.0, 256);
        for (int k = 0; k < 4; ++k)
        {
            b.makeCopyOf (in);
            testutil::process (p, b);
        }
        EXPECT_LT (b.getMagnitude (0, 0, 256), 0.1f) << "filtered again once a rate is known";
    }
}

// A VST3 host can name a rate in its setup without preparing again. Blocks at a rate
// outside the supported ones pass as they come rather than sizing the engines for it.
TEST (Lifecycle, ARateNamedWithoutPreparingOutsideTheSupportedOnesLetsBlocksPass)
{
    for (const double rate : { 2.0e6, 1.0e9 })
    {
        SCOPED_TRACE (rate);
        CGAP p;
        p.prepareToPlay (48000.0, 256);
        testutil::setParam (p, "oversample", 1.0f);
        testutil::setParam (p, "reverb_mix", 0.5f);
        p.setRateAndBufferSizeDetails (rate, 256);

        juce::AudioBuffer<float> b (2, 256), in (2, 256);
        testutil::fillSine (in, 440.0, 48000.0);
        b.makeCopyOf (in);
        testutil::process (p, b);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));
    }
}

TEST (Lifecycle, OnlyStereoInStereoOutIsAccepted)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },    { Set::mono(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },     { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },     { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
    };
    CGAP p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE (p.isBusesLayoutSupported (none));
}

TEST (Lifecycle, ResetBeforePrepareTouchesNothing)
{
    CGAP p;
    p.resetDSP();
    runEmptyBlock (p);
    EXPECT_TRUE (p.delay.line[0].empty());
    EXPECT_TRUE (p.comb.line[0].empty());
    EXPECT_EQ (p.gateLevelDb, -60.0f);
}

TEST (Lifecycle, ResetClearsRunningStateAndKeepsTheRest)
{
    CGAP p;
    p.prepareToPlay (48000.0, 256);

    p.comb.line[0][3] = 0.1f;
    p.delay.writePos[0] = 42;
    p.freeze.looping = true;
    p.gateLevelDb = -12.0f;
    p.noiseGate.gain = 0.3f;
    p.limiter.gain = 0.5f;
    p.saturation.autoGain.gain = 2.0f;
    p.saturation.toneState[1] = 0.7f;
    p.beatPosition = 17.5;
    for (auto* lfo : p.allLfos())
        lfo->phase = 0.4f;
    // Every modulation engine's pair, so that none is left out of the reset.
    float* appliedPairs[] = { p.vibrato.applied, p.wowFlutter.wow.applied, p.wowFlutter.flutter.applied,
                              p.chorus.applied,  p.flanger.applied,        p.phaser.applied };
    for (auto* pair : appliedPairs)
        pair[0] = pair[1] = 0.2f;
    p.crusher.antiAliasCutoff = 5000.0f;
    p.crusher.channels[1].holdPoints[0] = 0.8f;

    p.currentBpm = 93.0f;
    p.outputPeakL = 0.6f;
    p.requestResync();
    p.freeze.fadePos = 5;
    p.dryPath.ring[0][1] = 0.3f;
    p.delay.time[0].setCurrentAndTargetValue (2.5f);

    // Mid-ramp smoothers land on their parameters.
    p.mixSmoother.setCurrentAndTargetValue (0.2f);
    p.mixSmoother.setTargetValue (0.4f);

    p.resetDSP();
    EXPECT_EQ (p.gateLevelDb, -12.0f) << "the reset waits for the audio thread";
    runEmptyBlock (p);

    EXPECT_EQ (p.comb.line[0][3], 0.0f);
    EXPECT_EQ (p.delay.writePos[0], 0);
    EXPECT_FALSE (p.freeze.looping);
    EXPECT_EQ (p.gateLevelDb, -60.0f);
    EXPECT_EQ (p.noiseGate.gain, 1.0f);
    EXPECT_EQ (p.limiter.gain, 1.0f);
    EXPECT_EQ (p.saturation.autoGain.gain, 1.0f);
    EXPECT_EQ (p.saturation.toneState[1], 0.0f);
    EXPECT_EQ (p.beatPosition, 0.0);
    for (auto* lfo : p.allLfos())
        EXPECT_EQ (lfo->phase.load(), 0.0f);
    for (const auto* pair : appliedPairs)
        EXPECT_TRUE (pair[0] == -1.0f && pair[1] == -1.0f);
    EXPECT_EQ (p.crusher.antiAliasCutoff, -1.0f);
    EXPECT_EQ (p.crusher.channels[1].holdPoints[0], 0.0f);
    EXPECT_EQ ((int) p.delay.line[0].size(), 1152000);
    EXPECT_EQ (p.mixSmoother.getCurrentValue(), 1.0f);
    EXPECT_FALSE (p.mixSmoother.isSmoothing());

    EXPECT_EQ (p.currentBpm, 93.0f);
    EXPECT_EQ (p.outputPeakL, 0.6f);
    EXPECT_TRUE (p.resyncPending());
    EXPECT_EQ (p.freeze.fadePos, 5);
    EXPECT_EQ (p.dryPath.ring[0][1], 0.3f);
    EXPECT_EQ (p.delay.time[0].getCurrentValue(), 2.5f);
    EXPECT_EQ (p.preparedBlockSize, 256) << "a reset does not force a re-preparation";
}

// What a reset or a panic must leave: silence. Every module with a memory is on and
// has been fed, and the long lines hold old audio everywhere (as after a lap); on
// silent input nothing of it may come back, from the first block on, neither through
// the delay nor through a freeze switched on right after.
TEST (Lifecycle, AfterAResetOrPanicNothingOldIsHeard)
{
    const auto check = [] (bool panic, bool freezeAfter)
    {
        SCOPED_TRACE (testing::Message() << (panic ? "panic" : "reset") << (freezeAfter ? ", freeze after" : ""));
        CGAP p;
        p.prepareToPlay (48000.0, 512);
        const std::pair<const char*, float> settings[] {
            { "reverb_mix", 0.5f },   { "reverb_size", 0.9f },   { "delay_mix_l", 0.6f },   { "delay_mix_r", 0.6f },
            { "delay_time_l", 1.0f }, { "delay_time_r", 0.0f },  { "comb_feedback", 0.9f }, { "comb_freq", 0.5f },
            { "chorus", 0.8f },       { "flanger_depth", 0.8f }, { "phaser_depth", 0.8f },  { "oversample", 1.0f },
        };
        for (auto [id, v] : settings)
            testutil::setParam (p, id, v);

        juce::AudioBuffer<float> b (2, 512);
        for (int k = 0; k < 40; ++k)
        {
            testutil::fillSine (b, 330.0, 48000.0, 0.8f, k * 512);
            testutil::process (p, b);
        }
        ASSERT_GT (b.getMagnitude (0, 512), 0.1f);
        for (auto* line : { &p.delay.line[0], &p.delay.line[1], &p.freeze.record[0], &p.freeze.record[1] })
            std::fill (line->begin(), line->end(), 0.5f);

        panic ? p.panic() : p.resetDSP();
        if (freezeAfter)
            testutil::setParam (p, "freeze", 1.0f);

        for (int k = 0; k < 120; ++k)   // 1.3 s: longer than both delays
        {
            b.clear();
            testutil::process (p, b);
            ASSERT_EQ (b.getMagnitude (0, 512), 0.0f) << "block " << k;
        }
    };
    for (const bool panic : { false, true })
        for (const bool freezeAfter : { false, true })
            check (panic, freezeAfter);
}

// A reset asked for just before the host prepares again (a state restore, then the
// host's re-prepare) is carried out, also for what preparing leaves alone.
TEST (Lifecycle, ResetAskedBeforeAPreparationIsCarriedOut)
{
    CGAP p;
    p.prepareToPlay (48000.0, 256);
    p.saturation.toneState[0] = 0.4f;
    p.autoGain.gain = 1.7f;
    p.saturation.autoGain.preLevel = 0.3f;
    p.waveFold.autoGain.engage = 0.9f;
    p.noiseGate.envelope = 0.6f;
    p.noiseGate.gain = 0.2f;
    p.gateLevelDb = -20.0f;

    p.resetDSP();
    p.prepareToPlay (48000.0, 256);

    EXPECT_EQ (p.saturation.toneState[0], 0.0f);
    EXPECT_EQ (p.autoGain.gain, 1.0f);
    EXPECT_EQ (p.saturation.autoGain.preLevel, 0.0f);
    EXPECT_EQ (p.waveFold.autoGain.engage, 0.0f);
    EXPECT_EQ (p.noiseGate.envelope, 0.0f);
    EXPECT_EQ (p.noiseGate.gain, 1.0f);
    EXPECT_EQ (p.gateLevelDb, -60.0f);
    EXPECT_FALSE (p.resetRequested.load());
}
