#pragma once

// Runs the JUCE message loop from a test, on the thread that owns it.

#include <juce_events/juce_events.h>

#include <functional>
#include <thread>

namespace juce
{
// JUCE's own one-message dispatcher (defined in juce_events, declared by its users).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}   // namespace juce

namespace messages
{
// Dispatches every message already queued and returns how many it dispatched.
inline int pumpPending()
{
    int n = 0;
    while (juce::dispatchNextMessageOnSystemQueue (true))
        ++n;
    return n;
}

// Dispatches messages until the condition holds. The limit only stops a hanging test;
// the normal path ends on the condition.
inline bool pumpUntil (const std::function<bool()>& condition)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
    }
    return true;
}
}   // namespace messages
