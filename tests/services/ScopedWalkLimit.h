#pragma once

#include "services/PresetLibrary.h"

#include <climits>

namespace servicetest
{
// Lowers the entry guard of every preset walk for one scope, so that a handful of
// files stands for a library too large to list whole; and, when asked, the number of
// entries a walk may have to be made on the message thread, so that a handful of files
// stands for a walk too long to be made there.
class ScopedWalkLimit
{
public:
    explicit ScopedWalkLimit (int maxEntries, int quickEntries = INT_MAX)
    {
        auto& limits = PresetLibrary::walkLimits();
        limits.maxEntries = maxEntries;

        if (quickEntries != INT_MAX)
            limits.quickEntries = quickEntries;
    }

    ~ScopedWalkLimit() { PresetLibrary::walkLimits() = saved; }

private:
    PresetLibrary::WalkLimits saved = PresetLibrary::walkLimits();
};
}
