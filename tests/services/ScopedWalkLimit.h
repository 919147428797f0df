#pragma once

#include "services/PresetLibrary.h"

namespace servicetest
{
// Lowers the entry guard of every preset walk for one scope, so that a handful of
// files stands for a library too large to list whole.
class ScopedWalkLimit
{
public:
    explicit ScopedWalkLimit (int maxEntries) { PresetLibrary::walkLimits().maxEntries = maxEntries; }
    ~ScopedWalkLimit() { PresetLibrary::walkLimits() = saved; }

private:
    PresetLibrary::WalkLimits saved = PresetLibrary::walkLimits();
};
}
