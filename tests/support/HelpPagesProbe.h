#pragma once

#include "services/HelpPages.h"
#include "services/HelpPagesShared.h"

// Lets a test wait for the help pages' worker.
struct HelpPagesProbe
{
    // Waits (on a thread other than the worker) until the worker has nothing more to do.
    static void waitUntilIdle (HelpPages& pages)
    {
        auto& shared = *pages.shared;
        std::unique_lock<std::mutex> l (shared.lock);
        shared.idle.wait (l, [&shared] { return shared.quit || (! shared.busy && shared.nextWanted() == 0); });
    }
};
