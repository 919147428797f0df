/*
 * Checks that the editor's refresh tick stops using the heap once its views are filled. For each
 * case, a fresh processor gets its parameter values, and an editor opens with the splash and the
 * update check turned off and its timer stopped. Three ticks warm it up, then ten ticks run under
 * an allocation counter that must read zero. The cases are the defaults, every LFO at depth, the
 * second pages with free delay and the Grind LFO, and the Grind LFO phase readout.
 */
#include "AllocationCounter.h"
#include "GuiHarness.h"
#include "PluginEditor.h"
#include "kit/QWClock.h"
#include "kit/QWUI.h"

#include <utility>
#include <vector>

// The 60 Hz refresh runs for as long as the window is open. When no parameter and no
// live value moved since the last tick, it must not touch the heap: no id put together,
// no caption or readout formatted again, no curve rebuilt.
namespace
{
struct Case
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

class EditorTickAllocation : public gui::GuiTest
{
protected:
    // Deletes the settings file each case wrote and restores the UI dimensions, so later tests
    // start from the default size.
    void TearDown() override
    {
        EditorSettings::settingsFilePath().deleteFile();
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }
};

TEST_F (EditorTickAllocation, ASteadyTickAllocatesNothing)
{
    // Every read of the clock gives the same 5000, so nothing timed by it advances between ticks.
    const QWClock::ScopedSource stillClock ([] { return 5000.0; });
    const std::vector<std::pair<const char*, float>> everyLfoMoving {
        { "noise_lfo_depth", 0.5f },  { "hpf_lfo_depth", 0.5f },    { "lpf_lfo_depth", 0.5f },
        { "comb_lfo_depth", 0.5f },   { "sat_lfo_depth", 0.5f },    { "wf_lfo_depth", 0.5f },
        { "wow_lfo_depth", 0.5f },    { "reverb_lfo_depth", 0.5f }, { "flanger_lfo_depth", 0.5f },
        { "phaser_lfo_depth", 0.5f }, { "grind_lfo_depth", 0.5f },  { "sat_lfo_mode", 2 },
        { "wow_lfo_mode", 1 },        { "tremolo_depth", 0.5f }
    };
    // Copies the moving-LFO list and adds the page, free and Grind LFO switches to it.
    auto pagesAndFree = everyLfoMoving;
    pagesAndFree.insert (pagesAndFree.end(), { { "tremolo_mode", 1 },
                                               { "wf_mode", 1 },
                                               { "split_mode", 1 },
                                               { "comb_mode", 1 },
                                               { "flanger_mode", 1 },
                                               { "phaser_wow_mode", 1 },
                                               { "delay_free", 1 },
                                               { "grind_lfo_enable", 1 },
                                               { "grind_lfo_free", 1 },
                                               { "wf_lfo_mode", 2 } });
    auto grindPhase = everyLfoMoving;
    grindPhase.insert (grindPhase.end(), { { "grind_lfo_enable", 1 }, { "grind_lfo_edit", 1 } });

    const Case cases[] = {
        { "defaults", {} },
        { "every LFO at depth", everyLfoMoving },
        { "second pages, free delay and the Grind LFO", pagesAndFree },
        { "Grind LFO phase readout", grindPhase },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CGAP processor;
        for (auto [id, value] : c.settings)
        {
            auto* p = processor.parameters.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            // Values are in the parameter's own units, converted to the normalised range before
            // going through the host path; an unknown id fails the case.
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
        // A nonzero phase offset gives the phase readout something to show in the Grind LFO case.
        processor.grindLfo.phaseOffset = 0.25f;

        EditorSettings quiet;
        quiet.splashEnabled = false;
        quiet.checkUpdatesOnStartup = false;
        // Saved before the editor is built, so it opens without the splash or the update check.
        quiet.saveSettingsTo (EditorSettings::settingsFilePath());
        CGAPE editor (processor);
        // With the timer stopped, only the hand-run callbacks below tick; pumpPending drains
        // messages queued during construction.
        editor.stopTimer();
        gui::pumpPending();

        // The first ticks fill what the views keep (curves, captions, readouts).
        for (int i = 0; i < 3; ++i)
            editor.timerCallback();

        std::size_t allocations = 0;
        {
            // The count covers only this scope and is read before the counter goes away.
            const ScopedAllocationCount count;
            for (int i = 0; i < 10; ++i)
                editor.timerCallback();
            allocations = count.count();
        }
        EXPECT_EQ (allocations, 0u);
    }
}
}   // namespace
