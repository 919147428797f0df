/*
 * Counts the ticks each display refresh owes, and hands the window's tick between its fallback
 * timer and the display's refresh. The VBlankAttachment calls refreshed on each refresh. The first
 * refresh stops the fallback timer, starts a watch twice a second and restarts the cadence. Every
 * refresh runs the ticks that are due. The watch calls fallBack once no refresh has come for 250
 * ms.
 */
#include "RefreshDriver.h"

namespace cgeditor
{
TickCadence::TickCadence (double ticksPerSecond, int mostTicksPerRefresh)
    : periodMs (1000.0 / ticksPerSecond), mostPerRefresh (mostTicksPerRefresh)
{}

int TickCadence::ticksDueAt (double nowMs)
{
    if (! started)
    {
        started = true;
        nextDueMs = nowMs;
    }

    const auto early = 0.25 * periodMs;
    int due = 0;
    // Example at 60 ticks a second (period 16.67 ms, early 4.17 ms): with the next tick due at
    // 16.67 and a refresh at 13, 17.17 ≥ 16.67 gives one tick.
    while (due < mostPerRefresh && nowMs + early >= nextDueMs)
    {
        ++due;
        nextDueMs += periodMs;
    }

    // Still behind after the most one refresh may run: the time lost stays lost.
    if (nowMs + early >= nextDueMs)
        nextDueMs = nowMs + periodMs;

    return due;
}

//==============================================================================
namespace
{
// Refreshes come at 24 Hz and more; none for this long means there are none.
constexpr double refreshesStoppedMs = 250.0;
constexpr int watchesPerSecond = 2;
}   // namespace

RefreshDriver::RefreshDriver (juce::Component& window, juce::Timer& fallbackIn, Callbacks callbacksIn,
                              int ticksPerSecondIn)
    : fallback (fallbackIn), callbacks (std::move (callbacksIn)), ticksPerSecond (ticksPerSecondIn),
      cadence (ticksPerSecondIn), displayRefresh (&window, [this] { refreshed(); })
{}

RefreshDriver::~RefreshDriver() { stopTimer(); }

void RefreshDriver::refreshed()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    lastRefreshMs = now;
    if (! byDisplay)
    {
        byDisplay = true;
        fallback.stopTimer();
        startTimerHz (watchesPerSecond);
        // Restarting makes the schedule count from this refresh, not from a time left over from
        // before.
        cadence.restart();
        if (callbacks.displayDriven)
            callbacks.displayDriven (true);
    }

    // animate gets the fixed tick length, not the time between refreshes.
    const auto seconds = (float) (cadence.tickMs() / 1000.0);
    for (int due = cadence.ticksDueAt (now); due > 0; --due)
    {
        ++ticksFromDisplay;
        callbacks.tick();
        if (callbacks.animate)
            callbacks.animate (seconds);
    }
}

void RefreshDriver::timerCallback()
{
    // The watch timer runs only while the display drives.
    if (juce::Time::getMillisecondCounterHiRes() - lastRefreshMs > refreshesStoppedMs)
        fallBack();
}

void RefreshDriver::fallBack()
{
    byDisplay = false;
    stopTimer();
    fallback.startTimerHz (ticksPerSecond);
    if (callbacks.displayDriven)
        callbacks.displayDriven (false);
}
}   // namespace cgeditor
