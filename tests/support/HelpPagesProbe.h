#pragma once

#include "services/HelpPages.h"

// Lets a test wait for the help pages' worker.
struct HelpPagesProbe
{
    // Waits (on a thread other than the worker) until the worker has nothing more to do.
    static void waitUntilIdle (HelpPages& pages) { pages.waitUntilIdle(); }
};
