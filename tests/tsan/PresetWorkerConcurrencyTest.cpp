#include "PluginProcessor.h"
#include "services/EditorSettings.h"
#include "services/PresetLibrary.h"
#include "../services/PresetLibraryProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace juce
{
// JUCE's own message pump (Linux), as the GUI test harness uses it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Walks too long for the message thread run on the preset library's worker while the
// message thread steps, scans again and lets libraries go in the middle of a walk; every
// hand-over between the two is seen by ThreadSanitizer.
TEST (Concurrency, PresetWalksOnTheWorkerWhileTheLibraryStepsAndGoes)
{
    // The preset folder goes below HOME: keep it away from the real one.
    const auto home = juce::File::createTempFile ("cg-tsan-home");
    ASSERT_TRUE (home.createDirectory());
    const juce::String oldHome (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto root = PresetLibrary::patchDir();
    const auto big = home.getChildFile ("big");

    for (int i = 0; i < 300; ++i)
        big.getChildFile ("sub" + juce::String (i % 30) + "/entry" + juce::String (i)).create();

    CGAP processor;
    const auto text = processor.parameters.copyState().createXml()->toString();

    for (auto* name : { "a.cndr", "b.cndr", "c/d.cndr" })
    {
        root.getChildFile (name).create();
        root.getChildFile (name).replaceWithText (text);
    }

    ASSERT_EQ (::symlink (big.getFullPathName().toRawUTF8(), root.getChildFile ("disk").getFullPathName().toRawUTF8()),
               0);

    auto& limits = PresetLibraryProbe::walkLimits();
    const auto savedLimits = limits;
    limits.quickEntries = 10;
    EditorSettings settings;

    for (int round = 0; round < 30; ++round)
    {
        PresetLibrary library (processor, settings);
        library.scanPatchFiles();
        library.navigatePatch (+1);

        // Every other library goes with its walk still running.
        if (round % 2 == 0)
            continue;

        while (PresetLibraryProbe::walkPending (library))
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();

        EXPECT_EQ (library.patchFiles.size(), 3u);
        library.navigatePatch (-1);
        library.scanPatchFiles();
    }

    limits = savedLimits;
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively (false);
}
