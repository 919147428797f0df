// What opening the editor costs: the time from construction to its first complete paint
// at 1280 x 960 (software rendering, no display), and the resident memory one open
// editor adds. Two settings: the defaults, and with the background and canvas animations
// on. The update check is off in both, since nothing answers it here.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Settings and presets of these runs live below a home of their own, without a display.
juce::File benchHome()
{
    static const juce::File home = []
    {
        auto dir = juce::File::createTempFile ("cg-bench-home");
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("DISPLAY");
        return dir;
    }();
    return home;
}

void writeSettings (bool animations)
{
    benchHome();
    EditorSettings s;
    s.checkUpdatesOnStartup = false;
    if (animations)
        s.bgAnimEnabled = s.canAnimEnabled = s.shownBgAnimWarning = true;
    s.saveSettingsTo (EditorSettings::settingsFilePath());
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Construction and the first paint of the whole window, as the screen would get it.
std::unique_ptr<CGAPE> openAndPaint (CGAP& processor, juce::Image& target)
{
    auto editor = std::make_unique<CGAPE> (processor);
    juce::Graphics g (target);
    editor->paintEntireComponent (g, true);
    return editor;
}

void editorOpen (benchmark::State& state)
{
    const bool animations = state.range (0) != 0;
    writeSettings (animations);
    CGAP processor;
    juce::Image target (juce::Image::ARGB, 1280, 960, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        auto editor = openAndPaint (processor, target);
        benchmark::DoNotOptimize (editor.get());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

// Resident memory with the editor open minus before it opened: for the first editor of
// the process (which also fills the process-wide caches) and for a later one.
void editorMemory (benchmark::State& state)
{
    const bool animations = state.range (0) != 0;
    writeSettings (animations);
    CGAP processor;
    juce::Image target (juce::Image::ARGB, 1280, 960, true, juce::SoftwareImageType());

    double first = 0.0, later = 0.0;
    for (auto _ : state)
    {
        for (int round = 0; round < 3; ++round)
        {
            const auto before = residentMegabytes();
            auto editor = openAndPaint (processor, target);
            const auto added = residentMegabytes() - before;
            (round == 0 ? first : later) = added;
            editor.reset();
        }
    }
    state.counters["firstOpenMB"] = first;
    state.counters["laterOpenMB"] = later;
}
}   // namespace

BENCHMARK (editorOpen)
    ->Arg (0)
    ->Arg (1)
    ->ArgName ("animations")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (10);
BENCHMARK (editorMemory)
    ->Arg (0)
    ->Arg (1)
    ->ArgName ("animations")
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1);
