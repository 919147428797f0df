/*
 * Checks that QWClock::milliseconds follows JUCE's high-resolution counter, returns what a
 * ScopedSource's function gives while that source lives, and goes back to the counter once it
 * leaves scope.
 */
#include "GuiHarness.h"
#include "kit/QWClock.h"

TEST (ClockTest, ReadsJuceCountersUnlessASourceIsPutIn)
{
    const auto before = juce::Time::getMillisecondCounterHiRes();
    const auto reading = QWClock::milliseconds();
    EXPECT_LE (before, reading);
    EXPECT_LE (reading, juce::Time::getMillisecondCounterHiRes());

    {
        double now = 5.0;
        QWClock::ScopedSource source ([&now] { return now; });
        EXPECT_EQ (QWClock::milliseconds(), 5.0);
        now = 1.0e12;
        EXPECT_EQ (QWClock::milliseconds(), 1.0e12);
    }

    // Bounded by the counter on both sides, so the 1.0e12 reading cannot linger.
    const auto after = QWClock::milliseconds();
    EXPECT_GE (after, reading);
    EXPECT_LE (after, juce::Time::getMillisecondCounterHiRes());
}
