#pragma once

#include "services/PresetLibrary.h"

// What the tests look at inside a preset library: the walk on its own, the limits every
// walk of the process keeps to, and whether and how often a library walked the disk.
struct PresetLibraryProbe
{
    static PresetListing listPatchFiles (const juce::File& root)
    {
        return PresetLibrary::listPatchFiles (root, PresetLibrary::walkLimits());
    }

    static PresetListing listPatchFiles (const juce::File& root, PresetWalkLimits limits)
    {
        return PresetLibrary::listPatchFiles (root, limits);
    }

    static PresetWalkLimits& walkLimits() { return PresetLibrary::walkLimits(); }

    // A walk runs on the worker, or a step waits for one.
    static bool walkPending (const PresetLibrary& library) { return library.walkPending(); }

    // How many times the disk has been walked, on either thread (a walk on the worker
    // counts when its result is back).
    static int walksTaken (const PresetLibrary& library) { return library.walks; }
};
