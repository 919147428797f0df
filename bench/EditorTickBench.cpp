#include "PluginEditor.h"
#include "ThrowAwayHome.h"
#include "../tests/support/HelpPagesProbe.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

// One refresh tick of the editor and the repaint it causes, the way a window would do it:
// the tick marks what changed, then only the marked area is painted (software rendering,
// as on Linux hosts). Between ticks the LFOs move and the scope fills as if audio ran.
namespace
{
// Collects the areas the editor's children ask to have repainted instead of sending
// them to a window.
struct DirtyArea : juce::CachedComponentImage
{
    explicit DirtyArea (juce::RectangleList<int>& target) : area (target) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& r) override
    {
        area.add (r);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int>& area;
    bool whole = false;
};

struct Window
{
    explicit Window (int width)
    {
        useThrowAwayHome();

        editor = std::make_unique<CGAPE> (processor);
        editor->stopTimer();
        // A fresh settings file greets with the splash; the user's first click closes it.
        editor->splashOverlay.setVisible (false);
        editor->setSize (width, width * 3 / 4);
        host.setSize (editor->getWidth(), editor->getHeight());
        host.setVisible (true);
        host.addAndMakeVisible (*editor);
        dirty = new DirtyArea (area);
        host.setCachedComponentImage (dirty);
        image = juce::Image (juce::Image::ARGB, host.getWidth(), host.getHeight(), true, juce::SoftwareImageType());

        // The first help page is made ready on a worker once the size has stood for a
        // second, a second's decoding: overlapping the timed frames, it took the caches
        // and the memory bus from them in some runs and not in others.
        HelpPagesProbe::waitUntilIdle (editor->helpPages);
    }

    ~Window() { host.setCachedComponentImage (nullptr); }

    // What the audio thread would have left after one frame.
    void advanceAudio()
    {
        for (auto* lfo : processor.allLfos())
            lfo->phase.store (std::fmod (lfo->phase.load() + lfo->rateHz.load() / 60.0f, 1.0f));
        for (int i = 0; i < 800; ++i)
        {
            const float x = std::sin ((float) (sample++) * 0.05f);
            processor.scopeCollector.pushSample (0.5f * x, 0.4f * x);
        }
        processor.outputPeakL = 0.3f + 0.1f * std::sin ((float) sample * 1e-3f);
        processor.outputPeakR = processor.outputPeakL.load();
        processor.gateLevelDb = -20.0f + 5.0f * std::sin ((float) sample * 1e-3f);
    }

    // Paints what was marked since the last paint; returns the marked area in pixels.
    int paintDirty()
    {
        if (dirty->whole)
            area = host.getLocalBounds();
        dirty->whole = false;
        rectangles += area.getNumRectangles();
        const int pixels = [this]
        {
            int n = 0;
            for (auto r : area)
                n += r.getWidth() * r.getHeight();
            return n;
        }();
        if (! area.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            host.paintEntireComponent (g, false);
        }
        area.clear();
        return pixels;
    }

    void showPage (int page)
    {
        static const char* const pages[] = { "tremolo_mode", "split_mode",   "comb_mode",
                                             "wf_mode",      "flanger_mode", "phaser_wow_mode" };
        for (int i = 0; i < 6; ++i)
            processor.parameters.getParameter (pages[i])->setValueNotifyingHost (i + 1 == page ? 1.0f : 0.0f);
    }

    CGAP processor;
    std::unique_ptr<CGAPE> editor;
    juce::Component host;
    juce::RectangleList<int> area;
    DirtyArea* dirty = nullptr;
    juce::Image image;
    int sample = 0;
    int rectangles = 0;   // marked rectangles painted, each of which splits the clip
};

// One frame: the tick, then the repaint of what it marked. Out of line, so that a profiler
// (callgrind's --toggle-collect) can count the frames without the set-up.
[[gnu::noinline]] int tickAndPaint (Window& w)
{
    w.editor->timerCallback();
    return w.paintDirty();
}

// A fixed run of frames from the same start in every build, for counting instructions per
// frame (callgrind's --toggle-collect on this function): the cost of a frame depends on
// where the LFOs stand, so runs of different lengths would not compare.
[[gnu::noinline]] void countedFrames (Window& w, int count)
{
    for (int i = 0; i < count; ++i)
    {
        w.advanceAudio();
        tickAndPaint (w);
    }
}

// One frame to settle, then each iteration a tick after fresh audio and the repaint of
// what it marked dirty. CG_COUNTED_FRAMES=n runs n frames first, outside the timing.
void tickAndRepaintFrom (benchmark::State& state, Window& w)
{
    w.editor->timerCallback();
    w.paintDirty();
    if (const char* frames = std::getenv ("CG_COUNTED_FRAMES"))
        countedFrames (w, std::atoi (frames));

    double pixels = 0;
    w.rectangles = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        w.advanceAudio();
        state.ResumeTiming();
        pixels += tickAndPaint (w);
    }
    state.counters["dirty_px"] = pixels / (double) state.iterations();
    state.counters["rects"] = (double) w.rectangles / (double) state.iterations();
}

// Page 0: the first page of every pair; page n: the second page of pair n.
void tickAndRepaint (benchmark::State& state)
{
    Window w ((int) state.range (0));
    w.showPage ((int) state.range (1));
    tickAndRepaintFrom (state, w);
}

// The same with every LFO at half depth on both targets: markers, ghosts and modulated
// view values move every tick.
void tickAndRepaintModulated (benchmark::State& state)
{
    Window w ((int) state.range (0));
    w.showPage ((int) state.range (1));
    for (const char* prefix :
         { "lpf", "hpf", "split", "sat", "wf", "reverb", "flanger", "phaser", "comb", "wow", "noise", "grind" })
    {
        const juce::String p (prefix);
        w.processor.parameters.getParameter (p + "_lfo_depth")->setValueNotifyingHost (0.5f);
        if (auto* mode = w.processor.parameters.getParameter (p + "_lfo_mode"))
            mode->setValueNotifyingHost (2.0f / 3.0f);
    }
    tickAndRepaintFrom (state, w);
}

// The tick alone, and the parts of a frame on their own, for the breakdown.
void tickOnly (benchmark::State& state)
{
    Window w ((int) state.range (0));
    for (auto _ : state)
    {
        state.PauseTiming();
        w.advanceAudio();
        state.ResumeTiming();
        w.editor->timerCallback();
        state.PauseTiming();
        w.area.clear();
        state.ResumeTiming();
    }
}

void wholeWindow (benchmark::State& state)
{
    Window w ((int) state.range (0));
    for (auto _ : state)
    {
        juce::Graphics g (w.image);
        w.host.paintEntireComponent (g, false);
    }
}

// One child painted over its own bounds, as a repaint of that child alone costs.
void paintChild (benchmark::State& state, const char* name, juce::Component& (*pick) (CGAPE&) )
{
    Window w ((int) state.range (0));
    auto& child = pick (*w.editor);
    child.setVisible (true);
    w.editor->timerCallback();
    w.paintDirty();
    for (auto _ : state)
    {
        juce::Graphics g (w.image);
        g.reduceClipRegion (child.getBoundsInParent());
        w.host.paintEntireComponent (g, false);
    }
    state.SetLabel (name);
}

#define CG_PAINT_CHILD(member) \
    void paint_##member (benchmark::State& s) \
    { \
        paintChild (s, #member, [] (CGAPE& e) -> juce::Component& { return e.member; }); \
    } \
    BENCHMARK (paint_##member)->Arg (1280)->Arg (2560)->Unit (benchmark::kMicrosecond)

CG_PAINT_CHILD (scopeView);
CG_PAINT_CHILD (wowChorusView);
CG_PAINT_CHILD (saturationView);
CG_PAINT_CHILD (lowPassView);
CG_PAINT_CHILD (highPassView);
CG_PAINT_CHILD (phaserView);
CG_PAINT_CHILD (stereoView);
CG_PAINT_CHILD (vuMeter);
CG_PAINT_CHILD (freezeButton);
CG_PAINT_CHILD (grindKnob);
CG_PAINT_CHILD (speedSlider);
}   // namespace

BENCHMARK (tickAndRepaint)
    ->ArgsProduct ({ { 1280, 2560 }, { 0, 1, 2, 3, 4, 5, 6 } })
    ->ArgNames ({ "width", "page" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (tickAndRepaintModulated)
    ->ArgsProduct ({ { 1280, 2560 }, { 0, 4 } })
    ->ArgNames ({ "width", "page" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (tickOnly)->Arg (1280)->Arg (2560)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeWindow)->Arg (1280)->Arg (2560)->Unit (benchmark::kMillisecond);
