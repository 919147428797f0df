#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace
{
constexpr double rate48k = 48000.0;

// A processor prepared at 48 kHz with the test's own play head.
struct LfoRig
{
    CGAP p;
    testutil::TestPlayHead head;

    explicit LfoRig (int block = 512)
    {
        p.setRateAndBufferSizeDetails (rate48k, block);
        p.prepareToPlay (rate48k, block);
        p.setPlayHead (&head);
    }

    // What block processing does around the chain.
    void block (int n)
    {
        p.advanceSmoothers (n);
        p.updateLfosForBlock (n);
    }
};
}

// Each LFO control of the parameter table drives exactly one LFO, and the controls
// an LFO reads share one block prefix: a row wired to a neighbour's control fails.
TEST (Lfo, EveryLfoControlDrivesOneLfoOfItsOwnBlock)
{
    std::map<int, int> uses;
    for (const auto& row : CGAP::lfoTable)
    {
        const std::string rateId = cgparams::table[(size_t) row.rate].id;
        const auto prefix = rateId.substr (0, rateId.find ('_'));
        SCOPED_TRACE (prefix);
        for (const int param : { row.rate, row.free, row.phase, row.shape, row.mode, row.depth })
        {
            if (param < 0)
                continue;
            ++uses[param];
            EXPECT_TRUE (std::string (cgparams::table[(size_t) param].id).starts_with (prefix + "_"))
                << cgparams::table[(size_t) param].id;
        }
    }

    for (int i = 0; i < cgparams::count; ++i)
    {
        const std::string id = cgparams::table[(size_t) i].id;
        const bool lfoControl = id.find ("lfo_") != std::string::npos || id.starts_with ("tremolo_rate")
                                || id == "tremolo_free" || id == "tremolo_phase";
        const bool editorOnly = id == "grind_lfo_enable" || id == "grind_lfo_edit";
        EXPECT_EQ (uses[i], lfoControl && ! editorOnly ? 1 : 0) << id;
    }
}

TEST (Lfo, ShapeValues)
{
    struct Case
    {
        float phase;
        int shape;
        float offset;
        float width;
        float expected;
    };
    const Case cases[] = {
        { 0.0f, 0, 0.0f, 0.1f, 1.0f },    { 0.5f, 0, 0.0f, 0.1f, 0.0f },
        { 0.75f, 0, 0.5f, 0.1f, 0.5f },   // p = 0.25
        { 0.9f, 0, 0.6f, 0.1f, 0.0f },   // p = 1.5 wraps to 0.5
        { -0.25f, 0, 0.0f, 0.1f, 0.5f },   // below 0 wraps up to 0.75
        { 0.375f, 1, 0.0f, 0.25f, 0.5f }, { 0.875f, 1, 0.0f, 0.25f, 0.5f },   // half-way down the smooth fall
        { 0.375f, 2, 0.0f, 0.25f, 0.5f }, { 0.875f, 2, 0.0f, 0.25f, 0.5f },
        { 0.25f, 3, 0.0f, 0.1f, 0.5f },   { 0.5f, 3, 0.0f, 0.1f, 1.0f },
        { 0.75f, 3, 0.0f, 0.1f, 0.5f },   { 0.05f, 4, 0.0f, 0.1f, 0.5f },
        { 0.3f, 4, 0.0f, 0.1f, 1.0f },    { 0.5f, 4, 0.0f, 0.1f, 0.5f },
        { 0.7f, 4, 0.0f, 0.1f, 0.0f },    { 0.0f, 7, 0.0f, 0.1f, 1.0f },   // unknown shapes are the cosine
        { 0.5f, -1, 0.0f, 0.1f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase << " shape " << c.shape << " offset " << c.offset);
        EXPECT_NEAR (LfoUtils::lfoValShaped (c.phase, c.shape, c.offset, c.width), c.expected, 1e-5f);
    }

    EXPECT_LT (LfoUtils::lfoValShaped (0.999f, 1, 0.0f, 0.25f), 0.001f);
    EXPECT_GT (LfoUtils::lfoValShaped (0.999f, 2, 0.0f, 0.25f), 0.999f);

    // Every shape stays in 0..1 and is continuous (no jump larger than a small step).
    for (int shape = 0; shape <= 4; ++shape)
    {
        float previous = LfoUtils::lfoValShaped (0.0f, shape, 0.0f, 0.05f);
        for (int i = 1; i <= 2000; ++i)
        {
            const float v = LfoUtils::lfoValShaped ((float) i / 2000.0f, shape, 0.0f, 0.05f);
            ASSERT_GE (v, 0.0f);
            ASSERT_LE (v, 1.0f);
            ASSERT_LT (std::abs (v - previous), 0.05f) << "shape " << shape << " at " << i;
            previous = v;
        }
    }
}

TEST (Lfo, EdgeWidthFollowsTheRate)
{
    EXPECT_FLOAT_EQ (LfoUtils::edgeWidth (2.0f), 0.0025f);
    EXPECT_FLOAT_EQ (LfoUtils::edgeWidth (0.01f), 0.0001f);
    EXPECT_FLOAT_EQ (LfoUtils::edgeWidth (1000.0f), 0.25f);
}

TEST (Lfo, RatesFromTheStepTable)
{
    struct Case
    {
        float rate;
        bool free;
        float bpm;
        float hz;
        int index;
    };
    const Case cases[] = {
        { 8.0f, false, 120.0f, 2.0f, 8 },         { 8.4f, false, 120.0f, 2.0f, 8 },
        { 8.5f, false, 120.0f, 4.0f, 9 },   // halves round up
        { 0.0f, false, 120.0f, 0.03125f, 0 },   // 16 bars: 32 s per cycle
        { 16.0f, false, 120.0f, 64.0f, 16 },      { 20.0f, false, 120.0f, 64.0f, 16 },   // clamped into 0..16
        { -3.0f, false, 120.0f, 0.03125f, 0 },    { 5.0f, false, 90.0f, 0.375f, 5 },   // one bar at 90 BPM
        { 8.5f, true, 120.0f, 2.0f / 0.75f, -1 },   // 0.75 beats: the beats are interpolated
        { 16.0f, true, 120.0f, 64.0f, -1 },       { 6.5f, true, 60.0f, 1.0f / 2.5f, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << (c.free ? " free" : " stepped") << " at " << c.bpm);
        LfoState s;
        s.free = c.free;
        LfoUtils::updateRate (s, c.rate, c.bpm, 0.0);
        EXPECT_NEAR (s.rateHz.load(), c.hz, c.hz * 1e-5f);
        EXPECT_EQ (s.lastRateIndex, c.index) << "free rates leave the stepped index alone";
        EXPECT_EQ (s.phase.load(), 0.0f) << "the first stepped rate does not re-align";
    }

    struct TremoloCase
    {
        float rate;
        bool free;
        float hz;
    };
    const TremoloCase tremolo[] = {
        { 2.0f, false, 2.0f },   // 1/4
        { 10.0f, false, 64.0f },   // 1/128
        { 0.0f, false, 0.5f },   // one bar
        { 0.4f, false, 0.5f },   { 1.5f, true, 4.0f / 3.0f },   // between 2 and 1 beats
    };
    for (const auto& c : tremolo)
    {
        SCOPED_TRACE (testing::Message() << "tremolo rate " << c.rate);
        LfoState s;
        s.free = c.free;
        LfoUtils::updateTremoloRate (s, c.rate, 120.0f, 0.0);
        EXPECT_NEAR (s.rateHz.load(), c.hz, c.hz * 1e-5f);
    }
}

TEST (Lfo, SteppedRateChangeRealignsToTheBeatGrid)
{
    LfoState s;
    LfoUtils::updateRate (s, 8.0f, 120.0f, 10.25);
    s.phase = 0.9f;
    LfoUtils::updateRate (s, 8.2f, 120.0f, 10.25);
    EXPECT_EQ (s.phase.load(), 0.9f) << "same step: no re-alignment";

    LfoUtils::updateRate (s, 9.0f, 120.0f, 10.25);
    EXPECT_FLOAT_EQ (s.phase.load(), 0.5f);   // fmod (10.25 / 0.5, 1)
    EXPECT_EQ (s.lastRateIndex, 9);

    // Free, then stepped again on another step: re-aligned against the last stepped index.
    s.free = true;
    LfoUtils::updateRate (s, 7.0f, 120.0f, 3.5);
    s.phase = 0.1f;
    s.free = false;
    LfoUtils::updateRate (s, 7.0f, 120.0f, 3.5);
    EXPECT_FLOAT_EQ (s.phase.load(), 0.75f);   // fmod (3.5 / 2, 1)

    // Free, then stepped on the step it had: the phase runs on.
    s.free = true;
    LfoUtils::updateRate (s, 7.3f, 120.0f, 5.0);
    s.phase = 0.2f;
    s.free = false;
    LfoUtils::updateRate (s, 7.3f, 120.0f, 5.0);
    EXPECT_EQ (s.phase.load(), 0.2f);
}

TEST (Lfo, BlockUpdateTakesParametersEvaluatesThenAdvances)
{
    LfoRig rig;
    auto& p = rig.p;
    testutil::setParam (p, "reverb_lfo_rate", 8.0f);   // 1 beat = 2 Hz at 120 BPM
    testutil::setParam (p, "reverb_lfo_shape", 3.0f);   // triangle
    testutil::setParam (p, "flanger_lfo_free", 1.0f);
    testutil::setParam (p, "flanger_lfo_rate", 8.5f);
    testutil::setParam (p, "phaser_lfo_phase", 0.5f);
    testutil::setParam (p, "tremolo_rate", 10.0f);

    rig.block (6000);   // 1/8 s: a quarter cycle at 2 Hz
    EXPECT_EQ (p.reverbLfo.shape, 3);
    EXPECT_TRUE (p.flangerLfo.free);
    EXPECT_FLOAT_EQ (p.phaserLfo.phaseOffset, 0.5f);
    EXPECT_FLOAT_EQ (p.reverbLfo.rateHz.load(), 2.0f);
    EXPECT_NEAR (p.flangerLfo.rateHz.load(), 2.0f / 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ (p.tremoloLfo.rateHz.load(), 64.0f);

    // Block values are taken at the block's start phase.
    EXPECT_FLOAT_EQ (p.lfoBlockValues.reverb, 0.0f);   // triangle at 0
    EXPECT_FLOAT_EQ (p.lfoBlockValues.phaser, 0.0f);   // cosine at offset 0.5
    EXPECT_FLOAT_EQ (p.lfoBlockValues.wow, 1.0f);
    EXPECT_FLOAT_EQ (p.reverbLfo.phase.load(), 0.25f);
    EXPECT_NEAR (p.beatPosition, 0.25, 1e-12);

    rig.block (6000);
    EXPECT_FLOAT_EQ (p.lfoBlockValues.reverb, 0.5f);
    EXPECT_FLOAT_EQ (p.reverbLfo.phase.load(), 0.5f);
    EXPECT_NEAR (p.tremoloLfo.phase.load(), 0.0f, 1e-4f) << "64 Hz over 1/4 s wraps to whole cycles";
    EXPECT_NEAR (p.beatPosition, 0.5, 1e-12);

    for (int i = 0; i < 20; ++i)
    {
        rig.block (6000);
        const float phase = p.reverbLfo.phase.load();
        ASSERT_GE (phase, 0.0f);
        ASSERT_LT (phase, 1.0f);
    }
}

TEST (Lfo, RateChangeInTheBlockRealignsBeforeTheBlockValue)
{
    LfoRig rig;
    auto& p = rig.p;
    testutil::setParam (p, "wow_lfo_rate", 8.0f);
    testutil::setParam (p, "wow_lfo_shape", 3.0f);
    for (int i = 0; i < 5; ++i)
        rig.block (4800);   // 0.2 beats each: beat 1.0 after five blocks
    testutil::setParam (p, "wow_lfo_rate", 6.0f);   // 3 beats per cycle
    rig.block (4800);
    // Re-aligned to fmod (1.0 / 3, 1) at the block's start, then evaluated there.
    EXPECT_NEAR (p.lfoBlockValues.wow, 2.0f / 3.0f, 1e-5f);
}

TEST (Lfo, ResyncWaitsForTheNextWholeBeat)
{
    LfoRig rig;
    auto& p = rig.p;
    testutil::setParam (p, "lpf_lfo_phase", 0.3f);
    testutil::setParam (p, "tremolo_phase", 0.25f);
    testutil::setParam (p, "lpf_lfo_rate", 12.0f);

    struct Case
    {
        double at;
        double target;
    };
    for (const auto& c : { Case { 3.0, 4.0 }, Case { 3.2, 4.0 }, Case { 0.0, 1.0 } })
    {
        p.beatPosition = c.at;
        p.requestResync();
        EXPECT_EQ (p.resyncTargetBeat.load(), c.target) << "requested at " << c.at;
        EXPECT_TRUE (p.resyncPending());
    }

    // 3000 samples are 1/8 beat at 120 BPM: blocks start at 3.0, 3.125 ... 3.875, 4.0.
    p.beatPosition = 3.0;
    p.requestResync();
    for (int i = 0; i < 8; ++i)
    {
        rig.block (3000);
        ASSERT_TRUE (p.resyncPending()) << "block " << i << " starts before beat 4";
    }
    const float lpfBefore = p.lpfLfo.phase.load();
    rig.block (3000);
    EXPECT_FALSE (p.resyncPending());
    // Restarted from the offsets at the block's start, then advanced by one block.
    const float lpfRate = p.lpfLfo.rateHz.load();
    EXPECT_NEAR (p.lpfLfo.phase.load(), LfoUtils::wrapPhase (0.3f + lpfRate * 0.0625f), 1e-5f);
    EXPECT_NE (p.lpfLfo.phase.load(), LfoUtils::wrapPhase (lpfBefore + lpfRate * 0.0625f));
    EXPECT_NEAR (p.tremoloLfo.phase.load(), LfoUtils::wrapPhase (0.25f + p.tremoloLfo.rateHz.load() * 0.0625f), 1e-5f);
    EXPECT_NEAR (p.reverbLfo.phase.load(), LfoUtils::wrapPhase (p.reverbLfo.rateHz.load() * 0.0625f), 1e-5f);
}

// The editor requests a resync at any moment of a block, also between the audio
// thread's reading a due request and its taking it. A request made then is for a later
// beat: it must wait for that beat, not vanish with the request taken.
TEST (Lfo, ResyncRequestedWhileABlockTakesOneWaitsForItsBeat)
{
    // More than a beat per block, so that every request is due at the next block and
    // nearly every block takes one.
    LfoRig rig (32);
    rig.head.bpm = 100000.0;
    auto& p = rig.p;

    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            while (! stop.load (std::memory_order_relaxed))
                rig.block (32);
        });

    // Requests at random moments of a block; each is watched until a block has started
    // at or after its beat, so a request the audio thread drops shows as not pending
    // before that.
    std::minstd_rand jitter (7);
    int lost = 0;
    for (int round = 0; round < 20000 && lost == 0; ++round)
    {
        for (volatile auto spin = jitter() % 1000; spin > 0;)
            spin = spin - 1;
        const double due = std::ceil (p.beatPosition.load() + 0.000001);   // its beat is this or later
        p.requestResync();
        for (;;)
        {
            const bool pending = p.resyncPending();
            if (p.beatPosition.load() >= due)
                break;
            if (! pending)
            {
                ++lost;
                break;
            }
        }
    }
    stop.store (true, std::memory_order_relaxed);
    audio.join();
    EXPECT_EQ (lost, 0);
}

TEST (Lfo, TransportStartRestartsPhasesAndBeat)
{
    LfoRig rig;
    auto& p = rig.p;
    testutil::setParam (p, "comb_lfo_rate", 10.0f);
    for (int i = 0; i < 7; ++i)
        rig.block (512);
    ASSERT_GT (p.beatPosition, 0.0);
    ASSERT_GT (p.combLfo.phase.load(), 0.0f);

    rig.head.playing = true;
    rig.head.bpm = 90.0;
    rig.block (4800);
    // Zeroed at the block's start, then one block at the host tempo.
    EXPECT_NEAR (p.beatPosition, 0.15, 1e-12);
    EXPECT_FLOAT_EQ (p.currentBpm, 90.0f);
    EXPECT_TRUE (p.wasPlaying);
    EXPECT_NEAR (p.combLfo.phase.load(), p.combLfo.rateHz.load() * 0.1f, 1e-5f);

    rig.block (4800);
    EXPECT_NEAR (p.beatPosition, 0.30, 1e-12) << "only the first playing block restarts";
}

TEST (Lfo, BlockUpdateAllocatesNothing)
{
    LfoRig rig;
    rig.block (512);
    ScopedAllocationCount allocations;
    for (int i = 0; i < 300; ++i)
    {
        rig.p.rawParams[(size_t) "sat_lfo_rate"_p]->store ((float) (i % 17));
        rig.p.rawParams[(size_t) "grind"_p]->store ((float) (i % 3) * 0.5f);
        rig.head.playing = (i / 50) % 2 == 1;
        if (i % 40 == 0)
            rig.p.requestResync();
        rig.block (512);
    }
    EXPECT_EQ (allocations.count(), 0u);
}
