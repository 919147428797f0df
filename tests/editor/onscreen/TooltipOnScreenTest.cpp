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
        const auto p = c.getScreenBounds().getCentre();
        juce::ChildProcess xdotool;
        ASSERT_TRUE (
            xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (p.x), juce::String (p.y) }));
        ASSERT_TRUE (xdotool.waitForProcessToFinish (30000));
        ASSERT_EQ (xdotool.getExitCode(), 0u);
        ASSERT_TRUE (gui::pumpUntil (
            [&] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &c; }));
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
