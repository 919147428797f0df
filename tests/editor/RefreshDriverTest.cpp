// How many refresh ticks each display refresh runs: 60 a second whatever the display's
// rate, one per refresh where the rates nearly match, and no burst after a stall.

#include "editor/RefreshDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
struct Run
{
    int ticks = 0;
    int mostAtOnce = 0;
    int refreshesWithout = 0;
};

// Ten seconds of refreshes at a rate, each late by up to a jitter that repeats in a
// fixed pattern (timers on a busy machine are never punctual).
Run refreshFor (double hz, double jitterMs, double seconds = 10.0)
{
    cgeditor::TickCadence cadence (60.0);
    Run run;
    const auto count = (int) std::lround (seconds * hz);
    for (int i = 0; i < count; ++i)
    {
        const auto late = jitterMs * (double) ((i * 7) % 5) / 4.0;
        const auto due = cadence.ticksDueAt (1000.0 + (double) i * 1000.0 / hz + late);
        run.ticks += due;
        run.mostAtOnce = std::max (run.mostAtOnce, due);
        run.refreshesWithout += due == 0 ? 1 : 0;
    }
    return run;
}
}   // namespace

TEST (TickCadence, SixtyTicksASecondAtAnyDisplayRate)
{
    struct Case
    {
        double hz, jitterMs;
        int mostAtOnce;
    };
    const Case cases[] = {
        { 24.0, 0.0, 3 }, { 30.0, 2.0, 3 },  { 50.0, 2.0, 2 },  { 60.0, 0.0, 1 },  { 60.0, 3.0, 2 },  { 62.5, 2.0, 2 },
        { 75.0, 2.0, 2 }, { 100.0, 2.0, 1 }, { 120.0, 1.0, 1 }, { 144.0, 1.0, 1 }, { 240.0, 1.0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, jitter " << c.jitterMs << " ms");
        const auto run = refreshFor (c.hz, c.jitterMs);
        EXPECT_NEAR (run.ticks, 600, 2);
        EXPECT_LE (run.mostAtOnce, c.mostAtOnce);
    }
}

TEST (TickCadence, ADisplayAtTheTickRateTicksOnEveryRefresh)
{
    EXPECT_EQ (refreshFor (60.0, 0.0).refreshesWithout, 0);
    // 62.5 Hz (a 16 ms timer): one refresh in 25 goes without.
    EXPECT_NEAR (refreshFor (62.5, 0.0).refreshesWithout, 25, 1);
}

TEST (TickCadence, AStallDropsTheTicksItMissedAfterAShortCatchUp)
{
    cgeditor::TickCadence cadence (60.0);
    EXPECT_EQ (cadence.ticksDueAt (0.0), 1);
    EXPECT_EQ (cadence.ticksDueAt (16.7), 1);
    EXPECT_EQ (cadence.ticksDueAt (2000.0), 4);   // two seconds lost: four ticks, not 118
    EXPECT_EQ (cadence.ticksDueAt (2001.0), 0);
    int after = 0;
    for (int i = 1; i <= 60; ++i)
        after += cadence.ticksDueAt (2000.0 + i * 1000.0 / 60.0);
    EXPECT_EQ (after, 60);

    // A restart owes one tick at once, whenever it comes.
    cadence.restart();
    EXPECT_EQ (cadence.ticksDueAt (2000.0 + 1001.0), 1);
    EXPECT_EQ (cadence.ticksDueAt (2000.0 + 1002.0), 0);
}
