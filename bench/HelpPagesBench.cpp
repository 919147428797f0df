#include "PluginEditor.h"
#include "ThrowAwayHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}   // namespace juce

// The help pages as the user meets them, in a 1280 x 960 editor at default settings
// (splash closed, no update check): what the message thread spends from the "?" click
// until page 1 is on the screen, and what the three pages leave in memory.
namespace
{
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
}

double residentMb()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Collects the areas the editor asks to have repainted, as a window would.
struct Marked : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return dirty = true, false; }
    bool invalidate (const juce::Rectangle<int>&) override { return dirty = true, false; }
    void releaseResources() override {}
    bool dirty = false;
};

struct HelpWindow
{
    HelpWindow()
    {
        useThrowAwayHome();
        CGAPE::updateServerBase() = {};
        // A page decoded by an earlier editor must not be found in JUCE's image cache.
        juce::ImageCache::releaseUnusedImages();

        editor = std::make_unique<CGAPE> (processor);
        editor->stopTimer();
        editor->splashOverlay.setVisible (false);
        // One refresh, as a window gets at once: it shows only the pages' own views, so no
        // animation of a page that is not shown asks for paints while the help is timed.
        editor->timerCallback();
        editor->setSize (1280, 960);
        host.setSize (1280, 960);
        host.setVisible (true);
        host.addAndMakeVisible (*editor);
        marked = new Marked();
        host.setCachedComponentImage (marked);
        image = juce::Image (juce::Image::ARGB, 1280, 960, true, juce::SoftwareImageType());
        paint();
    }

    ~HelpWindow() { host.setCachedComponentImage (nullptr); }

    void paint()
    {
        marked->dirty = false;
        juce::Graphics g (image);
        host.paintEntireComponent (g, false);
    }

    // Messages for the given time, as the idle message loop would handle them.
    static void idle (int ms)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < until)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Whether most of a grid of points differs from the picture before the click.
    bool pageShown (const juce::Image& before) const
    {
        int differing = 0;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                differing += image.getPixelAt (i * 256, j * 192) != before.getPixelAt (i * 256, j * 192) ? 1 : 0;
        return differing >= 12;
    }

    // Clicks "?" and runs the message loop, painting whatever the editor marks, until the
    // page is on the picture. Returns the message thread's CPU time in milliseconds.
    double clickHelpUntilShown (double& wallMs)
    {
        const auto before = image.createCopy();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        double cpu = 0.0;
        auto start = threadCpuMs();
        editor->helpButton.onClick();
        for (;;)
        {
            if (marked->dirty)
            {
                paint();
                if (pageShown (before))
                    break;
            }
            cpu += threadCpuMs() - start;
            // Waiting is not the message thread's work: nothing is counted while it sleeps.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            start = threadCpuMs();
        }
        cpu += threadCpuMs() - start;
        wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;
        return cpu;
    }

    // A click on the page shown, as the user pages on.
    void clickPage()
    {
        auto& o = editor->helpOverlay;
        const auto now = juce::Time::getCurrentTime();
        o.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &o, &o, now, {}, now, 1, false));
    }

    CGAP processor;
    std::unique_ptr<CGAPE> editor;
    juce::Component host;
    Marked* marked = nullptr;
    juce::Image image;
};

// waitMs: how long the open editor stands idle before "?" is clicked (0: at once).
void helpFirstPage (benchmark::State& state)
{
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state)
    {
        HelpWindow w;
        HelpWindow::idle ((int) state.range (0));
        double wallMs = 0.0;
        const auto ms = w.clickHelpUntilShown (wallMs);
        state.SetIterationTime (ms * 1e-3);
        cpu += ms;
        wall += wallMs;
    }
    state.counters["thread_ms"] = cpu / (double) state.iterations();
    state.counters["wall_ms"] = wall / (double) state.iterations();
}

// Resident memory the three pages add: before "?" (the editor open and idle for 3 s) and
// after each of the three pages has been shown.
void helpMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        HelpWindow w;
        HelpWindow::idle (3000);
        const auto before = residentMb();
        double wallMs = 0.0;
        w.clickHelpUntilShown (wallMs);
        // Clicks until the last page is the one shown; a click that comes before its page
        // is ready is tried again.
        while (w.editor->helpPage != 3)
        {
            w.clickPage();
            if (w.marked->dirty)
                w.paint();
            HelpWindow::idle (200);
        }
        HelpWindow::idle (3000);
        w.paint();
        state.counters["editor_MB"] = before;
        state.counters["added_MB"] = residentMb() - before;
    }
}
}   // namespace

BENCHMARK (helpFirstPage)
    ->Arg (0)
    ->Arg (3000)
    ->ArgName ("idleBeforeMs")
    ->UseManualTime()
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (helpMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
