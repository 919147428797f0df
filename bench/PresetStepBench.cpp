// What one press of "<" or ">" costs in a large preset library: 25,000 presets in one
// folder beside "A.cndr" and "zz/last.cndr", every one a whole parameter tree as the save
// dialog writes it. `presetStep` is the library's own step (finding where it stands,
// loading the next preset), `presetStepEditor` the same through the editor's ">" button
// with the controls it refreshes, and `presetWalk` the walk and sort of the whole
// library that a step needs after a folder of it has changed. `presetStepLinkedDisk`
// is a press in a library of two presets that holds a link to the whole disk, whose
// folders (the process table's among them) never stand still.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "../tests/services/PresetLibraryProbe.h"

#include <benchmark/benchmark.h>

#include <thread>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}   // namespace juce

namespace
{
constexpr int libraryPresets = 25000;

// Walks too long for the message thread run on the library's worker: the messages that
// bring their results back are handled here until none is awaited.
void waitForWalks (const PresetLibrary& library)
{
    while (PresetLibraryProbe::walkPending (library))
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Folders dated an hour back, as in a library nobody is editing.
void settleFolder (const juce::File& folder)
{
    timespec times[2];
    ::clock_gettime (CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::utimensat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), times, 0);
}

// Points the configuration area (and so the preset folder and the settings file) at a
// folder of its own for one benchmark, without a display, and puts everything back.
class ScopedConfigArea
{
public:
    explicit ScopedConfigArea (const juce::File& folder)
    {
        for (auto& [name, value] : saved)
            if (const char* old = std::getenv (name))
                value = old;

        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("DISPLAY");
    }

    ~ScopedConfigArea()
    {
        for (auto& [name, value] : saved)
            if (value)
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
    }

private:
    std::pair<const char*, std::optional<std::string>> saved[2] { { "XDG_CONFIG_HOME", {} }, { "DISPLAY", {} } };
};

// A temporary configuration area, made once per process and removed at its end. Links in
// it are removed, never followed.
class BenchArea
{
public:
    explicit BenchArea (const char* pattern)
    {
        auto name = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile (pattern)
                        .getFullPathName()
                        .toStdString();

        if (::mkdtemp (name.data()) != nullptr)
            base = juce::File (name);
    }

    ~BenchArea() { base.deleteRecursively (false); }

    bool made() const { return base != juce::File(); }
    juce::File config() const { return base.getChildFile ("config"); }

    static juce::String presetText()
    {
        CGAP processor;
        return processor.parameters.copyState().createXml()->toString();
    }

private:
    juce::File base;
};

// The library. The presets are hard links to one file: the folder holds 25,002 entries as
// a real library would, without 25,000 copies on disk. Its folders are dated an hour
// back, as in a library nobody is editing.
class LargeLibrary : public BenchArea
{
public:
    LargeLibrary() : BenchArea ("cg-bench-presets-XXXXXX")
    {
        if (! made())
            return;

        ScopedConfigArea area (config());
        const auto root = PresetLibrary::patchDir();
        root.getChildFile ("zz").createDirectory();

        const auto text = presetText();
        const auto original = root.getChildFile ("A.cndr");
        original.replaceWithText (text);
        root.getChildFile ("zz/last.cndr").replaceWithText (text);

        for (int i = 0; i < libraryPresets; ++i)
        {
            const auto link = root.getChildFile ("p" + juce::String (i).paddedLeft ('0', 5) + ".cndr");
            ::link (original.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
        }

        for (const auto& folder : { root, root.getChildFile ("zz") })
            settleFolder (folder);

        EditorSettings settings;
        settings.splashEnabled = false;
        settings.checkUpdatesOnStartup = false;
        settings.saveSettingsTo (EditorSettings::settingsFilePath());
    }
};

const LargeLibrary& largeLibrary()
{
    static const LargeLibrary library;
    return library;
}

void presetStep (benchmark::State& state)
{
    ScopedConfigArea area (largeLibrary().config());
    CGAP processor;
    EditorSettings settings;
    PresetLibrary library (processor, settings);
    library.scanPatchFiles();
    waitForWalks (library);
    library.navigatePatch (+1);

    for (auto _ : state)
        library.navigatePatch (+1);

    state.counters["presets"] = static_cast<double> (library.patchFiles.size());
}

void presetStepEditor (benchmark::State& state)
{
    ScopedConfigArea area (largeLibrary().config());
    CGAP processor;
    CGAPE editor (processor);
    waitForWalks (editor.presetLibrary);
    editor.nextPatchButton.onClick();

    for (auto _ : state)
        editor.nextPatchButton.onClick();

    state.counters["presets"] = static_cast<double> (editor.patchFiles.size());
}

void presetWalk (benchmark::State& state)
{
    ScopedConfigArea area (largeLibrary().config());
    const auto root = PresetLibrary::patchDir();

    for (auto _ : state)
        benchmark::DoNotOptimize (PresetLibraryProbe::listPatchFiles (root));
}

// Two presets and a link to "/".
class LinkedDiskLibrary : public BenchArea
{
public:
    LinkedDiskLibrary() : BenchArea ("cg-bench-linked-XXXXXX")
    {
        if (! made())
            return;

        ScopedConfigArea area (config());
        const auto root = PresetLibrary::patchDir();
        root.createDirectory();

        const auto text = presetText();
        root.getChildFile ("A.cndr").replaceWithText (text);
        root.getChildFile ("B.cndr").replaceWithText (text);
        ::symlink ("/", root.getChildFile ("disk").getFullPathName().toRawUTF8());
        settleFolder (root);
    }
};

void presetStepLinkedDisk (benchmark::State& state)
{
    static const LinkedDiskLibrary linked;
    ScopedConfigArea area (linked.config());
    CGAP processor;
    EditorSettings settings;
    PresetLibrary library (processor, settings);
    library.scanPatchFiles();
    waitForWalks (library);
    library.navigatePatch (+1);
    const int walks = PresetLibraryProbe::walksTaken (library);

    for (auto _ : state)
        library.navigatePatch (+1);

    state.counters["presets"] = static_cast<double> (library.patchFiles.size());
    state.counters["walks during"] = static_cast<double> (PresetLibraryProbe::walksTaken (library) - walks);
}
}   // namespace

BENCHMARK (presetStep)->Unit (benchmark::kMillisecond);
BENCHMARK (presetStepEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (presetWalk)->Unit (benchmark::kMillisecond);
BENCHMARK (presetStepLinkedDisk)->Unit (benchmark::kMillisecond);
