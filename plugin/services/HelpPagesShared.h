#pragma once

#include "HelpPages.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>

// What the help pages share with their worker, under its lock. Here rather than beside
// the pages' code so that the tests' probe can wait on it too.
struct HelpPages::Shared
{
    explicit Shared (std::array<Source, count> s) : sources (s) {}

    const std::array<Source, count> sources;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;   // told each time a page has been made
    bool quit = false;
    bool busy = false;
    std::atomic<bool> ended { false };
    // Raised when the page in hand is no longer wanted at its size, or the pages go: the
    // worker drops it without drawing it.
    std::atomic<bool> abandon { false };
    unsigned generation = 0;
    int wantedUpTo = 0;
    juce::Rectangle<int> wantedSize;
    // Pages nobody has asked to see yet wait for the window to stand still at its size
    // for a moment: an editor opened and closed at once, or dragged to another size,
    // costs no decoding. Asking for the later pages (the help is open) ends the wait.
    bool urgent = false;
    std::chrono::steady_clock::time_point notBefore;

    std::array<juce::Image, count> images;   // as last made (invalid when decoding failed)
    std::array<juce::Rectangle<int>, count> madeAt;   // size of each, empty before the first

    HelpPages* owner = nullptr;   // read and cleared on the message thread only

    // The first page wanted that is not ready at the wanted size; 0 for none.
    int nextWanted() const
    {
        for (int n = 1; n <= wantedUpTo; ++n)
            if (madeAt[(size_t) n - 1] != wantedSize)
                return n;
        return 0;
    }
};
