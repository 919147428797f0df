/*
 * Times opening each of three editor overlays: the splash, the update notice and a warning.
 * openOverlay takes one lambda that shows an overlay and a function that returns that same
 * overlay. It times the showing plus a full snapshot of the editor, then hides the overlay
 * untimed, so each iteration starts from the closed state. QuietEditor points HOME at a fresh
 * temporary folder for as long as the editor lives.
 */
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace
{
// A 1280 x 960 editor over a throw-away settings folder: no splash and no update check
// at opening, so each benchmark opens exactly one overlay.
class QuietEditor
{
public:
    QuietEditor()
    {
        auto tmpl = (std::filesystem::temp_directory_path() / "cg-bench-home-XXXXXX").string();
        // If the folder cannot be made, HOME is left unchanged, home stays an empty File, and the
        // destructor neither deletes nor restores anything.
        if (::mkdtemp (tmpl.data()) != nullptr)
        {
            home = juce::File (tmpl);
            if (const char* old = std::getenv ("HOME"))
                previousHome = old;
            ::setenv ("HOME", tmpl.c_str(), 1);
        }
        CGAPE::updateServerBase() = {};

        EditorSettings s;
        s.splashEnabled = false;
        s.checkUpdatesOnStartup = false;
        // Saved before the editor is constructed below, so the editor opens with the splash and
        // the update check off.
        s.saveSettingsTo (EditorSettings::settingsFilePath());
        editor = std::make_unique<CGAPE> (processor);
    }

    ~QuietEditor()
    {
        // The editor goes first, while its settings folder still exists; only after that is the
        // folder removed and HOME restored.
        editor.reset();
        if (home != juce::File())
        {
            home.deleteRecursively();
            ::setenv ("HOME", previousHome.c_str(), 1);
        }
    }

    // processor is declared before editor, so it is built first and destroyed last.
    CGAP processor;
    std::unique_ptr<CGAPE> editor;

private:
    juce::File home;
    std::string previousHome;
};

// Opening as the user meets it: the backdrop is taken, the overlay shown, and the first
// frame of the window painted with the overlay over everything.
void openOverlay (benchmark::State& state, const std::function<void (CGAPE&)>& show,
                  juce::Component& (*which) (CGAPE&) )
{
    QuietEditor q;
    auto& e = *q.editor;
    for (auto _ : state)
    {
        show (e);
        // Snapshots the whole editor at scale 1 with its children, which includes painting the
        // open overlay on top.
        auto frame = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (frame.getPixelData());

        state.PauseTiming();
        which (e).setVisible (false);
        state.ResumeTiming();
    }
}

void openSplash (benchmark::State& state)
{
    openOverlay (
        state,
        [] (CGAPE& e)
        {
            e.refreshBlurredBg();
            e.addAndMakeVisible (e.splashOverlay);
            e.splashOverlay.toFront (true);
            e.splashOverlay.setVisible (true);
        },
        [] (CGAPE& e) -> juce::Component& { return e.splashOverlay; });
}

void openUpdateNotice (benchmark::State& state)
{
    openOverlay (
        state, [] (CGAPE& e) { e.showUpdateNotice (true, true, "https://example.com/get"); },
        [] (CGAPE& e) -> juce::Component& { return e.updateOverlay; });
}

void openWarning (benchmark::State& state)
{
    openOverlay (
        state,
        [] (CGAPE& e)
        {
            e.refreshBlurredBg();
            e.bgAnimWarningOverlay.setBounds (e.getLocalBounds());
            e.bgAnimWarningOverlay.toFront (true);
            e.bgAnimWarningOverlay.setVisible (true);
        },
        [] (CGAPE& e) -> juce::Component& { return e.bgAnimWarningOverlay; });
}
}   // namespace

BENCHMARK (openSplash)->Unit (benchmark::kMillisecond);
BENCHMARK (openUpdateNotice)->Unit (benchmark::kMillisecond);
BENCHMARK (openWarning)->Unit (benchmark::kMillisecond);
