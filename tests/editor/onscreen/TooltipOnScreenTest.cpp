// Tooltips as a user meets them: the pointer rests on a control of a focused window.

#include "OnScreenTest.h"

namespace
{
class TooltipOnScreen : public OnScreenTest
{
protected:
    static void showFocused (CGAPE& editor)
    {
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (gui::pumpUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
        editor.getPeer()->grabFocus();
    }

    // The real pointer, moved by the X server: the way JUCE learns what lies under it.
    static void movePointerTo (juce::Component& c)
    {
        movePointer (c.getScreenBounds().getCentre());
        ASSERT_TRUE (gui::pumpUntil ([&] { return underPointer() == &c; }));
    }

    // Onto the bare screen, beside the editor.
    static void movePointerAwayFrom (juce::Component& c)
    {
        movePointer (c.getScreenBounds().getBottomRight() + juce::Point<int> (40, 40));
        ASSERT_TRUE (gui::pumpUntil ([&] { return underPointer() == nullptr; }));
    }

    static void movePointer (juce::Point<int> p)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE (
            xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (p.x), juce::String (p.y) }));
        ASSERT_TRUE (xdotool.waitForProcessToFinish (30000));
        ASSERT_EQ (xdotool.getExitCode(), 0u);
    }

    static juce::Component* underPointer()
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    }

    static bool polls (CGAPE& editor)
    {
        return cgeditor::TooltipPolling::pollsOf (editor.tooltipWindow).isTimerRunning();
    }

    static bool showsATip (juce::TooltipWindow& w) { return w.isVisible() && ! w.getBounds().isEmpty(); }
};
}   // namespace

TEST_F (TooltipOnScreen, ShowsTheTipOfTheControlUnderThePointer)
{
    writeSettings (true);
    CGAPE editor (processor);
    showFocused (editor);
    ASSERT_FALSE (editor.saveButton.getTooltip().isEmpty());

    movePointerTo (editor.saveButton);
    ASSERT_TRUE (gui::pumpUntil ([&] { return showsATip (editor.tooltipWindow); }));
    // The tip hangs by the pointer, inside the editor.
    EXPECT_TRUE (editor.getLocalBounds().contains (editor.tooltipWindow.getBounds()));
    EXPECT_LT (editor.tooltipWindow.getBounds().getCentre().getDistanceFrom (editor.saveButton.getBounds().getCentre()),
               200);
}

TEST_F (TooltipOnScreen, SwitchedOffShowsNoTip)
{
    writeSettings (false);
    CGAPE editor (processor);

    // A plain tooltip window with a longer delay: once it shows, the editor's own one has
    // had more than enough time to show a tip if it were going to.
    juce::TooltipWindow reference (&editor, 1500);
    showFocused (editor);

    movePointerTo (editor.saveButton);
    ASSERT_TRUE (gui::pumpUntil ([&] { return showsATip (reference); }));
    EXPECT_FALSE (showsATip (editor.tooltipWindow));
}

// Away from the editor the window stops asking where the pointer is; back over a control,
// tips show as before.
TEST_F (TooltipOnScreen, PollsOnlyWhileThePointerIsOverTheEditor)
{
    writeSettings (true);
    CGAPE editor (processor);
    showFocused (editor);

    movePointerTo (editor.saveButton);
    ASSERT_TRUE (gui::pumpUntil ([&] { return showsATip (editor.tooltipWindow); }));
    EXPECT_TRUE (polls (editor));

    // The tip goes first, then the polling.
    movePointerAwayFrom (editor);
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! polls (editor); }));
    EXPECT_FALSE (editor.tooltipWindow.isVisible());
    EXPECT_FALSE (editor.tooltipPolling.isPolling());

    movePointerTo (editor.loadButton);
    EXPECT_TRUE (polls (editor));
    ASSERT_TRUE (gui::pumpUntil ([&] { return showsATip (editor.tooltipWindow); }));
    EXPECT_LT (editor.tooltipWindow.getBounds().getCentre().getDistanceFrom (editor.loadButton.getBounds().getCentre()),
               200);
}
