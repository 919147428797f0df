#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cgeditor
{
// How many refresh ticks are due at each refresh of the display, for a tick rate that
// need not match the display's: 60 ticks a second come out of a 100 Hz, 144 Hz or
// 30 Hz display alike, so whatever the tick advances moves at the same speed on each.
// A display refresh a little early for the next tick (a quarter of a tick) still
// takes it, so a display close to the tick rate gives one tick per refresh instead
// of none and then two. After a stall longer than the catch-up allows, the ticks
// missed are dropped and the count starts afresh.
class TickCadence
{
public:
    explicit TickCadence (double ticksPerSecond, int mostTicksPerRefresh = 4);

    // The ticks due at a display refresh at this time, in milliseconds; the first
    // refresh after construction or restart() owes one.
    int ticksDueAt (double nowMs);
    void restart() { started = false; }

    double tickMs() const { return periodMs; }

private:
    double periodMs;
    int mostPerRefresh;
    double nextDueMs = 0.0;
    bool started = false;
};

//==============================================================================
// Runs a window's refresh tick from the display's refresh once the window is on the
// display: the window's peer wakes the message thread on every display refresh
// anyway, so the tick rides on that wake-up, and what it marks is painted in the
// same one. A timer of the window's own (the fallback) drives the tick while no
// display refresh arrives (no peer yet, or none any more); the first refresh stops
// it, and a slow watch (twice a second) starts it again once the refreshes stop.
class RefreshDriver : private juce::Timer
{
public:
    // The ticks (60 a second); then what runs only while the display drives: the
    // animations that the timer-driven path leaves to the views' own clocks.
    // displayDriven tells when the driving changes hands.
    struct Callbacks
    {
        std::function<void()> tick;
        std::function<void (float seconds)> animate;
        std::function<void (bool byDisplay)> displayDriven;
    };

    // The window starts its fallback timer itself.
    RefreshDriver (juce::Component& window, juce::Timer& fallback, Callbacks callbacks, int ticksPerSecond = 60);
    ~RefreshDriver() override;

    bool followsDisplay() const noexcept { return byDisplay; }
    // Ticks run from the display's refresh since construction.
    int displayTicks() const noexcept { return ticksFromDisplay; }

private:
    void refreshed();
    void timerCallback() override;
    void fallBack();

    juce::Timer& fallback;
    Callbacks callbacks;
    int ticksPerSecond;
    TickCadence cadence;
    bool byDisplay = false;
    int ticksFromDisplay = 0;
    double lastRefreshMs = 0.0;
    juce::VBlankAttachment displayRefresh;

    JUCE_DECLARE_NON_COPYABLE (RefreshDriver)
};
}   // namespace cgeditor
