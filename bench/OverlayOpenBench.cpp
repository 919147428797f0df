#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace
{
// The editor reads and writes its settings below HOME: keep the benchmark's apart from
// the user's, with no splash and no update check at opening.
struct ScratchHome
{
    ScratchHome()
    {
        if (const char* h = std::getenv ("HOME"))
            previousHome = h;
        if (const char* x = std::getenv ("XDG_CONFIG_HOME"))
            previousConfig = x;
        auto tmpl = (std::filesystem::temp_directory_path() / "cg-bench-home-XXXXXX").string();
        if (mkdtemp (tmpl.data()) != nullptr)
            folder = juce::File (tmpl);
        setenv ("HOME", tmpl.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");

        EditorSettings quiet;
        quiet.splashEnabled = false;
        quiet.checkUpdatesOnStartup = false;
        quiet.saveSettings();
    }

    ~ScratchHome()
    {
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        if (previousConfig.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::String previousHome, previousConfig;
    juce::File folder;
};

// Opening the settings at 1280 x 960: the gear's steps (backdrop snapshot, reduction and
// blur, the buttons refreshed, the overlay shown), alone (range 0) or with the first
// paint of the window that follows (range 1).
void openSettingsOverlay (benchmark::State& state)
{
    const bool withPaint = state.range (0) != 0;
    ScratchHome home;
    CGAP processor;
    CGAPE editor (processor);
    editor.setVisible (true);
    juce::Image window (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        // The gear toggles: it opens what it finds closed.
        editor.settingsOpen = false;
        editor.settingsButton.onClick();
        if (withPaint)
        {
            juce::Graphics g (window);
            editor.paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (editor.blurredBackground.getPixelData());

        state.PauseTiming();
        editor.settingsOverlay.setVisible (false);
        editor.settingsOpen = false;
        state.ResumeTiming();
    }
}

// The backdrop alone, from a shown editor.
void refreshBackdrop (benchmark::State& state)
{
    ScratchHome home;
    CGAP processor;
    CGAPE editor (processor);
    editor.setVisible (true);
    for (auto _ : state)
    {
        editor.refreshBlurredBg();
        benchmark::DoNotOptimize (editor.blurredBackground.getPixelData());
    }
}
}   // namespace

BENCHMARK (openSettingsOverlay)->Arg (0)->Arg (1)->ArgName ("paint")->Unit (benchmark::kMillisecond);
BENCHMARK (refreshBackdrop)->Unit (benchmark::kMillisecond);
