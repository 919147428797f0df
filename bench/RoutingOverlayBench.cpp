// The routing screen at 1280 x 960: opening it, and one step of its 20 Hz animation with
// the repaint it asks for.
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// An editor over a throw-away home, so its settings file is neither read nor written in
// the user's own; no splash and no update check.
struct RoutingEditor
{
    RoutingEditor()
    {
        if (const char* h = std::getenv ("HOME"))
            oldHome = h;
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        EditorSettings s;
        s.splashEnabled = false;
        s.checkUpdatesOnStartup = false;
        s.saveSettingsTo (EditorSettings::settingsFilePath());
        editor = std::make_unique<CGAPE> (processor);
        editor->setVisible (true);
    }

    ~RoutingEditor()
    {
        editor.reset();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    // What the route button does; its own handler once the top bar has one.
    void open()
    {
        if (editor->routeButton.onClick)
        {
            editor->routeButton.onClick();
            return;
        }
        auto& params = processor.parameters;
        for (int s = 0; s < 15; ++s)
            editor->chainOrder[(size_t) s] = (int) params.getRawParameterValue ("slot" + juce::String (s))->load();
        editor->chainDragSlot = -1;
        editor->refreshBlurredBg();
        editor->chainOverlay.snapToOrder();
        editor->chainOverlay.toFront (true);
        editor->chainOverlay.setVisible (true);
        editor->repaint();
    }

    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("cg-routing-bench-home", {}, false);
    juce::String oldHome;
    CGAP processor;
    std::unique_ptr<CGAPE> editor;
    juce::Image frame { juce::Image::ARGB, 1280, 960, true };
};

// Opening, up to the first picture of the whole window with the overlay in front.
void routingOverlayOpen (benchmark::State& state)
{
    RoutingEditor r;
    for (auto _ : state)
    {
        r.open();
        juce::Graphics g (r.frame);
        r.editor->paintEntireComponent (g, false);
        state.PauseTiming();
        r.editor->chainOverlay.setVisible (false);
        state.ResumeTiming();
    }
}

// One animation step with every block still gliding, and the picture it repaints.
// wholeWindow 0: the overlay alone; 1: the whole window under it (the overlay is not
// opaque, so a real repaint draws the editor beneath it too). blurred 1: over a blurred
// snapshot as the backdrop refresh leaves one (426 x 320), 0: over the flat colour.
void routingOverlayTick (benchmark::State& state)
{
    RoutingEditor r;
    r.open();
    auto& overlay = r.editor->chainOverlay;
    const bool wholeWindow = state.range (0) != 0;
    if (state.range (1) != 0 && ! r.editor->blurredBackground.isValid())
    {
        r.editor->blurredBackground = juce::Image (juce::Image::ARGB, 1280 / 3, 960 / 3, false);
        juce::Graphics (r.editor->blurredBackground).fillAll (juce::Colour (0xff302040));
    }
    r.editor->blurEnabled = state.range (1) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int m = 0; m < 15; ++m)
            overlay.displayPos[m] = overlay.targetPos[m] + (m % 2 == 0 ? 3.0f : -3.0f);
        state.ResumeTiming();

        overlay.timerCallback();
        juce::Graphics g (r.frame);
        if (wholeWindow)
            r.editor->paintEntireComponent (g, false);
        else
            overlay.paintEntireComponent (g, false);
    }
}
}   // namespace

BENCHMARK (routingOverlayOpen)->Unit (benchmark::kMillisecond);
BENCHMARK (routingOverlayTick)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "wholeWindow", "blurred" })
    ->Unit (benchmark::kMillisecond);
