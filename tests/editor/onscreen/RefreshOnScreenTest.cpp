// The refresh of an editor on a display: ticked from the display's refresh, with the
// editor's own timer and the sweep views' timers off, and handed back to the timers
// when the editor leaves the display.

#include "OnScreenTest.h"

// The views' own timers are private.
struct VisualizerTestAccess
{
    template <class View>
    static bool animating (const View& view)
    {
        return view.isTimerRunning();
    }
};

namespace
{
class RefreshOnScreen : public OnScreenTest
{};
}   // namespace

TEST_F (RefreshOnScreen, TheDisplayTicksTheEditorAndItsViewsWhileItIsOnOne)
{
    // The flanger and phaser pages, whose views move by themselves.
    for (const char* page : { "flanger_mode", "phaser_wow_mode" })
        processor.parameters.getParameter (page)->setValueNotifyingHost (1.0f);

    writeSettings (true);
    CGAPE editor (processor);
    auto& driver = editor.refreshDriver;
    EXPECT_TRUE (editor.isTimerRunning());   // no display yet: the timer ticks
    EXPECT_FALSE (driver.followsDisplay());

    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_TRUE (gui::pumpUntil ([&] { return driver.followsDisplay() && driver.displayTicks() >= 3; }));
    EXPECT_FALSE (editor.isTimerRunning());
    ASSERT_TRUE (editor.flangerView.isVisible() && editor.phaserView.isVisible());
    EXPECT_FALSE (VisualizerTestAccess::animating (editor.flangerView));
    EXPECT_FALSE (VisualizerTestAccess::animating (editor.phaserView));

    // The views still move: the editor's ticks move them now.
    const auto flangerAt = editor.flangerView.rotorPhase;
    const auto phaserAt = editor.phaserView.rotorPhase;
    EXPECT_TRUE (gui::pumpUntil (
        [&] { return editor.flangerView.rotorPhase != flangerAt && editor.phaserView.rotorPhase != phaserAt; }));

    // Off the display the timers take over again.
    editor.removeFromDesktop();
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! driver.followsDisplay(); }));
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_TRUE (VisualizerTestAccess::animating (editor.flangerView));
    EXPECT_TRUE (VisualizerTestAccess::animating (editor.phaserView));
}
