#pragma once

#include "services/PresetLibrary.h"
#include "PresetLibraryProbe.h"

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
        auto& limits = PresetLibraryProbe::walkLimits();
        limits.maxEntries = maxEntries;

        if (quickEntries != INT_MAX)
            limits.quickEntries = quickEntries;
    }

    ~ScopedWalkLimit() { PresetLibraryProbe::walkLimits() = saved; }

private:
    PresetLibrary::WalkLimits saved = PresetLibraryProbe::walkLimits();
};
}
