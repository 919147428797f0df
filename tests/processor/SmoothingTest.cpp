/*
 * Tests how the processor's parameter smoothers and transport advance, by calling
 * advanceSmoothersAndTransport directly without processing any audio. Rig builds a prepared
 * processor with a test play head attached. The rows table pairs each smoothed parameter id with
 * its smoother, or with an LFO's depth smoother, and marks whether that smoother moves a whole
 * block per call. Each test sets parameters or play-head state, advances by block sizes, and
 * checks current values, ramp targets, beat position, tempo and play state against numbers worked
 * out from 960-step ramps and a 120 bpm fallback tempo.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
// The play head is a member so tests can change its tempo, position and play state between
// advances.
struct Rig
{
    CGAP p;
    testutil::TestPlayHead head;

    explicit Rig (double rate = 48000.0, int block = 512)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
        p.setPlayHead (&head);
    }
};

// Each row sets exactly one of smoother and lfo; smootherOf picks whichever is set.
struct Row
{
    const char* id;
    Smoother CGAP::*smoother;
    LfoState CGAP::*lfo;
    // True when the smoother steps a whole block on each advanceSmoothersAndTransport call, false
    // when it stays put until its processing stage steps it per sample.
    bool perBlock;
};

// Every smoothed parameter, the smoother it drives and whether it is skipped per block.
const Row rows[] = {
    { "grind", &CGAP::grindSmoother, nullptr, true },
    { "hp_cut", &CGAP::hpCutSmoother, nullptr, false },
    { "hp_res", &CGAP::hpResSmoother, nullptr, false },
    { "lp_cut", &CGAP::lpCutSmoother, nullptr, false },
    { "lp_res", &CGAP::lpResSmoother, nullptr, false },
    { "split_cut", &CGAP::splitCutSmoother, nullptr, false },
    { "split_res", &CGAP::splitResSmoother, nullptr, false },
    { "sat_drive", &CGAP::satDriveSmoother, nullptr, false },
    { "sat_tone", &CGAP::satToneSmoother, nullptr, false },
    { "wf_fold", &CGAP::wfFoldSmoother, nullptr, false },
    { "wf_symmetry", &CGAP::wfSymmetrySmoother, nullptr, false },
    { "reverb_size", &CGAP::reverbSizeSmoother, nullptr, true },
    { "reverb_mix", &CGAP::reverbMixSmoother, nullptr, true },
    { "mix", &CGAP::mixSmoother, nullptr, false },
    { "noise", &CGAP::noiseSmoother, nullptr, true },
    { "width", &CGAP::widthSmoother, nullptr, false },
    { "wow_flutter", &CGAP::wowFlutterSmoother, nullptr, true },
    { "chorus", &CGAP::chorusSmoother, nullptr, true },
    { "tremolo_depth", &CGAP::tremoloDepthSmoother, nullptr, true },
    { "vibrato_depth", &CGAP::vibratoDepthSmoother, nullptr, true },
    { "lpf_lfo_depth", nullptr, &CGAP::lpfLfo, false },
    { "hpf_lfo_depth", nullptr, &CGAP::hpfLfo, false },
    { "split_lfo_depth", nullptr, &CGAP::splitLfo, false },
    { "reverb_lfo_depth", nullptr, &CGAP::reverbLfo, true },
    { "flanger_lfo_depth", nullptr, &CGAP::flangerLfo, true },
    { "noise_lfo_depth", nullptr, &CGAP::noiseLfo, true },
    { "sat_lfo_depth", nullptr, &CGAP::satLfo, false },
    { "wf_lfo_depth", nullptr, &CGAP::wfLfo, true },
    { "wow_lfo_depth", nullptr, &CGAP::wowLfo, true },
    { "grind_lfo_depth", nullptr, &CGAP::grindLfo, true },
    { "phaser_lfo_depth", nullptr, &CGAP::phaserLfo, true },
    { "comb_lfo_depth", nullptr, &CGAP::combLfo, true },
    { "delay_mix_l", &CGAP::delayMixLSmoother, nullptr, true },
    { "delay_mix_r", &CGAP::delayMixRSmoother, nullptr, true },
    { "output", &CGAP::outputSmoother, nullptr, true },
    { "comb_freq", &CGAP::combFreqSmoother, nullptr, false },
    { "comb_feedback", &CGAP::combFeedbackSmoother, nullptr, false },
};

// An LFO row's parameter drives the depth smoother inside its LfoState.
Smoother& smootherOf (CGAP& p, const Row& r) { return r.smoother != nullptr ? p.*(r.smoother) : (p.*(r.lfo)).depth; }

// A value inside the parameter's range, away from its default.
float otherValue (const char* id)
{
    const auto& s = cgparams::table[(size_t) cgparams::indexOf (id)];
    // Lands on the side of the range opposite the default, e.g. range 0..1 with default 0 gives
    // 0.75, with default 1 gives 0.25; a default exactly at the midpoint gives 0.75.
    return s.defaultValue > (s.min + s.max) * 0.5f ? s.min + (s.max - s.min) * 0.25f : s.min + (s.max - s.min) * 0.75f;
}
}

TEST (Smoothing, EverySmootherFollowsItsParameterAtItsRate)
{
    // Both states run because oversampling doubles the steps a block-rate ramp takes per block.
    for (const bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled ? "oversampled" : "host rate");
        Rig rig;
        auto& p = rig.p;
        testutil::setParam (p, "oversample", oversampled ? 1.0f : 0.0f);
        // One block passes before the start values are read, so the oversample setting is in place
        // when the new targets arrive.
        p.advanceSmoothersAndTransport (512);

        float start[std::size (rows)];
        for (size_t i = 0; i < std::size (rows); ++i)
        {
            start[i] = smootherOf (p, rows[i]).getCurrentValue();
            testutil::setParam (p, rows[i].id, otherValue (rows[i].id));
        }

        p.advanceSmoothersAndTransport (512);

        // 960-step ramps at 48 kHz: a block-rate ramp moves 512 (or 1024) steps, a
        // per-sample ramp waits for its stage.
        for (size_t i = 0; i < std::size (rows); ++i)
        {
            SCOPED_TRACE (rows[i].id);
            auto& s = smootherOf (p, rows[i]);
            // The ramp target must equal the raw parameter value exactly, not a rounded copy.
            const float target = p.raw (cgparams::indexOf (rows[i].id));
            EXPECT_EQ (s.getTargetValue(), target);
            float expected = start[i];
            if (rows[i].perBlock)
                expected = oversampled ? target : start[i] + (target - start[i]) * 512.0f / 960.0f;
            // The tolerance scales with the distance moved, and the 1e-6 floor covers rows whose
            // start already equals the target.
            EXPECT_NEAR (s.getCurrentValue(), expected, std::abs (target - start[i]) * 1e-5f + 1e-6f);
        }

        p.advanceSmoothersAndTransport (512);
        // Per-block grind has now moved 1024 steps, past its 960.
        EXPECT_EQ (p.grindSmoother.getCurrentValue(), p.raw ("grind"_p)) << "ceil (960 / 512) = 2 blocks";
        EXPECT_FALSE (p.outputSmoother.isSmoothing());
    }
}

TEST (Smoothing, TargetWithinToleranceDoesNotRestartTheRamp)
{
    Rig rig;
    auto& p = rig.p;
    testutil::setParam (p, "noise", 1.0f);
    // 480 of 960 steps from 0 toward 1 gives 0.5.
    p.advanceSmoothersAndTransport (480);   // half-way
    ASSERT_NEAR (p.noiseSmoother.getCurrentValue(), 0.5f, 1e-6f);

    // The same parameter value again, and a target one float step away.
    testutil::setParam (p, "noise", 1.0f);
    p.advanceSmoothersAndTransport (240);
    CGAP::setSmoothedTarget (p.noiseSmoother, std::nextafter (1.0f, 0.0f));
    // After 480 + 240 + 240 = 960 steps the original ramp ends exactly on 1.0; a restart by either
    // call would have left it short.
    p.advanceSmoothersAndTransport (240);
    EXPECT_EQ (p.noiseSmoother.getCurrentValue(), 1.0f) << "the ramp kept its 960 steps";

    // A real change restarts a full ramp from where the value stands.
    testutil::setParam (p, "noise", 0.0f);
    // From 1.0 toward 0, 480 of 960 steps gives 0.5 again.
    p.advanceSmoothersAndTransport (480);
    EXPECT_NEAR (p.noiseSmoother.getCurrentValue(), 0.5f, 1e-6f);

    Smoother s;
    // A stand-alone smoother with a 100-step ramp, held still at -3.
    s.reset (100);
    s.setCurrentAndTargetValue (-3.0f);
    CGAP::setSmoothedTarget (s, std::nextafter (-3.0f, 0.0f));
    // A one-float step toward zero is treated as no change even for a negative value, while a
    // change of 0.001 starts a ramp.
    EXPECT_FALSE (s.isSmoothing()) << "negative values compare by magnitude";
    CGAP::setSmoothedTarget (s, -2.999f);
    EXPECT_TRUE (s.isSmoothing());
}

TEST (Smoothing, BeforePreparationTargetsJump)
{
    // Unprepared, with no play head attached: per-block and per-sample smoothers alike take their
    // targets at once.
    CGAP p;
    testutil::setParam (p, "grind", 0.7f);
    testutil::setParam (p, "hp_cut", 500.0f);
    p.advanceSmoothersAndTransport (512);
    EXPECT_EQ (p.grindSmoother.getCurrentValue(), 0.7f);
    EXPECT_EQ (p.hpCutSmoother.getCurrentValue(), p.raw ("hp_cut"_p));
}

TEST (Smoothing, BeatAdvancesWithTheHostTempoNotTheProcessingRate)
{
    for (const bool oversampled : { false, true })
    {
        Rig rig;
        testutil::setParam (rig.p, "oversample", oversampled ? 1.0f : 0.0f);
        rig.p.advanceSmoothersAndTransport (512);
        // 512 host samples at 48 kHz and 2 beats per second (120 bpm) is the same beat advance
        // with oversampling on or off.
        EXPECT_NEAR (rig.p.beatPosition, 512.0 / 48000.0 * 2.0, 1e-12);   // 0.02133 beats
        EXPECT_EQ (rig.p.currentBpm, 120.0f);
    }
}

TEST (Smoothing, PlayHeadTempoAndPlayState)
{
    struct Case
    {
        const char* what;
        bool attach;
        bool hasPosition;
        std::optional<double> bpm;
        bool playing;
        float expectedBpm;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Tempos that are missing, zero, negative, infinite, NaN or 1e12 fall back to 120, while 140
    // and 100000 are kept. The first two rows set playing, but wasPlaying must still come out
    // false.
    const Case cases[] = {
        { "no play head", false, true, 140.0, true, 120.0f },
        { "no position", true, false, 140.0, true, 120.0f },
        { "no tempo", true, true, std::nullopt, false, 120.0f },
        { "tempo 140", true, true, 140.0, false, 140.0f },
        { "tempo 0", true, true, 0.0, false, 120.0f },
        { "negative tempo", true, true, -90.0, false, 120.0f },
        { "infinite tempo", true, true, inf, false, 120.0f },
        { "NaN tempo", true, true, std::nan (""), false, 120.0f },
        { "fastest usable tempo", true, true, 100000.0, false, 100000.0f },
        { "tempo beyond any music", true, true, 1.0e12, false, 120.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 100 blocks of 441 samples at 44.1 kHz make one second, so the beat ends at bpm / 60,
        // e.g. 140 gives 2.333 beats.
        Rig rig (44100.0, 441);
        rig.head.hasPosition = c.hasPosition;
        // An empty juce::Optional is how the head reports that it has no tempo.
        rig.head.bpm = c.bpm ? juce::Optional<double> (*c.bpm) : juce::Optional<double>();
        rig.head.playing = c.playing;
        if (! c.attach)
            rig.p.setPlayHead (nullptr);

        for (int i = 0; i < 100; ++i)
            rig.p.advanceSmoothersAndTransport (441);
        EXPECT_EQ (rig.p.currentBpm, c.expectedBpm);
        EXPECT_EQ (rig.p.wasPlaying, c.playing && c.attach && c.hasPosition);
        EXPECT_NEAR (rig.p.beatPosition, c.expectedBpm / 60.0, 1e-9) << "one second of blocks";
    }
}

TEST (Smoothing, OnlyTheFirstPlayingBlockRestartsTheTransport)
{
    Rig rig;
    auto& p = rig.p;
    for (int i = 0; i < 10; ++i)
        p.advanceSmoothersAndTransport (512);
    // Non-zero phases show whether starting playback resets them.
    p.reverbLfo.phase = 0.4f;
    p.tremoloLfo.phase = 0.7f;

    rig.head.playing = true;
    p.advanceSmoothersAndTransport (512);
    // Starting resets the beat, then one block advances it by 512 / 48000 × 2 = 512 / 24000 beats;
    // the LFO phases go back to 0.
    EXPECT_NEAR (p.beatPosition, 512.0 / 24000.0, 1e-12);
    EXPECT_EQ (p.reverbLfo.phase.load(), 0.0f);
    EXPECT_EQ (p.tremoloLfo.phase.load(), 0.0f);

    p.reverbLfo.phase = 0.4f;
    p.advanceSmoothersAndTransport (512);
    EXPECT_NEAR (p.beatPosition, 2 * 512.0 / 24000.0, 1e-12);
    EXPECT_EQ (p.reverbLfo.phase.load(), 0.4f) << "the early-exit path advances no phase";

    // A stop does not reset the beat; the next start does.
    rig.head.playing = false;
    // Stopping keeps the beat counting, to three blocks.
    p.advanceSmoothersAndTransport (512);
    EXPECT_NEAR (p.beatPosition, 3 * 512.0 / 24000.0, 1e-12);
    rig.head.playing = true;
    p.advanceSmoothersAndTransport (512);
    // Starting again resets the beat to a single block.
    EXPECT_NEAR (p.beatPosition, 512.0 / 24000.0, 1e-12);
}
