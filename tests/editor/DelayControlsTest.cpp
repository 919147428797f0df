// The delay taps, time bars and mix knobs under each link state, forcing a copy with
// shift or the right button, leaving free mode, the link button and the algorithm row.
#include "StoppedEditor.h"

namespace
{
// Each test works on the base fixture's editor and processor; set, raw and click come from that
// base, and the helpers below add what the delay tests share.
class DelayControls : public gui::StoppedEditor
{
protected:
    // currentModifiers is a static JUCE value that several tests set to shift or the right button,
    // so it is cleared here or the next test would start with a key still held.
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        gui::StoppedEditor::TearDown();
    }

    // Puts a loop case back on a known start: both times and mixes at 0, link 0 (nothing copies),
    // tap mode rather than free. It then pumps the queued updates so the controls catch up,
    // relights the taps, and clears rightClickPending so a right click noted in one case cannot
    // make the next case's first click copy.
    void reset()
    {
        juce::ModifierKeys::currentModifiers = {};
        for (auto* id : { "delay_time_l", "delay_time_r", "delay_mix_l", "delay_mix_r", "link", "delay_free" })
            set (id, 0.0f);
        gui::pumpPending();
        editor->updateDelayButtonStates();
        editor->rightClickPending = false;
    }

    // Moves a control as the user does (JUCE brackets drags, wheel turns and typed values
    // alike): its attachment and its callback hear at once, the twin's copy arrives from
    // the message queue.
    static void drag (juce::Slider& s, double value)
    {
        {
            // ScopedDragNotification sends drag start before the change and drag end after it,
            // which is how the editor tells a user's move from a parameter following the host.
            const juce::Slider::ScopedDragNotification byTheUser (s);
            s.setValue (value, juce::sendNotificationSync);
        }
        // The twin side's copy is posted, so it only lands once the queue is pumped.
        gui::pumpPending();
    }

    // Gives the index of the one lit button of eight, -1 when none is lit and -2 when more than
    // one is, so a test expecting a single index fails if two light. Example: only taps[3] lit
    // gives 3; taps[3] and taps[5] lit gives -2.
    int litTap (const juce::TextButton* taps) const
    {
        int lit = -1;
        for (int j = 0; j < 8; ++j)
            if (taps[j].getToggleState())
                lit = lit == -1 ? j : -2;   // -2: more than one
        return lit;
    }
};
}   // namespace

TEST_F (DelayControls, LinkStateDecidesWhatFollows)
{
    struct Case
    {
        int link;
        bool times, mixes;
    };
    // link 0 copies nothing, 1 copies times and mixes, 2 only mixes, 3 only times.
    for (auto c :
         { Case { 0, false, false }, Case { 1, true, true }, Case { 2, false, true }, Case { 3, true, false } })
    {
        SCOPED_TRACE (c.link);
        reset();
        set ("link", (float) c.link);

        // Tap index and delay_time value match, so tap 3 sets 3.0.
        click (editor->delayTapLButtons[3]);
        EXPECT_FLOAT_EQ (raw ("delay_time_l"), 3.0f);
        EXPECT_FLOAT_EQ (raw ("delay_time_r"), c.times ? 3.0f : 0.0f);
        EXPECT_EQ (litTap (editor->delayTapLButtons), 3);
        // Unlinked, the right row keeps tap 0 from reset.
        EXPECT_EQ (litTap (editor->delayTapRButtons), c.times ? 3 : 0);

        click (editor->delayTapRButtons[5]);
        EXPECT_FLOAT_EQ (raw ("delay_time_r"), 5.0f);
        EXPECT_FLOAT_EQ (raw ("delay_time_l"), c.times ? 5.0f : 3.0f);
        EXPECT_EQ (litTap (editor->delayTapLButtons), c.times ? 5 : 3);

        // 2.5 lies between taps; a bar drag copies it unrounded when times are linked.
        drag (editor->delayTimeLSlider, 2.5);
        EXPECT_FLOAT_EQ (raw ("delay_time_l"), 2.5f);
        EXPECT_FLOAT_EQ (raw ("delay_time_r"), c.times ? 2.5f : 5.0f);

        drag (editor->delayMixRKnob, 0.4);
        EXPECT_FLOAT_EQ (raw ("delay_mix_r"), 0.4f);
        EXPECT_FLOAT_EQ (raw ("delay_mix_l"), c.mixes ? 0.4f : 0.0f);
        EXPECT_NEAR (editor->delayMixLKnob.getValue(), c.mixes ? 0.4 : 0.0, 1e-6);
        // The guard that stops a copy from triggering another copy must be cleared once the copy
        // is done.
        EXPECT_FALSE (editor->linkSyncGuard);
    }
}

TEST_F (DelayControls, ShiftOrTheRightButtonCopiesWhateverTheLink)
{
    // Taps: shift held, or a right click noted by the mouse handler.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    click (editor->delayTapLButtons[6]);
    EXPECT_FLOAT_EQ (raw ("delay_time_r"), 6.0f);
    EXPECT_EQ (litTap (editor->delayTapRButtons), 6);

    reset();
    // Stands for a right press the mouse handler has noted; the next tap click copies once and
    // clears it.
    editor->rightClickPending = true;
    click (editor->delayTapRButtons[2]);
    EXPECT_FLOAT_EQ (raw ("delay_time_l"), 2.0f);
    EXPECT_FALSE (editor->rightClickPending);   // consumed
    // Tap 4 leaves the left side at 2 because the flag was used up by the previous click.
    click (editor->delayTapRButtons[4]);   // the next plain click is per channel again
    EXPECT_FLOAT_EQ (raw ("delay_time_l"), 2.0f);

    // Bars and knobs: shift or the right button down while they move.
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::rightButtonModifier })
    {
        reset();
        // For bars and knobs the held modifier is read while the value moves, not a flag noted
        // earlier.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (mods);
        drag (editor->delayTimeRSlider, 4.25);
        drag (editor->delayMixLKnob, 0.7);
        EXPECT_FLOAT_EQ (raw ("delay_time_l"), 4.25f);
        EXPECT_FLOAT_EQ (raw ("delay_mix_r"), 0.7f);
    }
}

TEST_F (DelayControls, RightPressOnAMixKnobCopiesOnlyWhileMixesAreLinked)
{
    // Builds a right-button MouseEvent on the given control and hands it straight to
    // delayRightClickHandler, then pumps so any posted copy arrives.
    const auto rightPress = [this] (juce::Component& on)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {},
                                  juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &on, &on, now, {}, now, 1, false);
        editor->delayRightClickHandler.mouseDown (e);
        gui::pumpPending();
    };

    for (int link : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (link);
        reset();
        set ("link", (float) link);
        set ("delay_mix_l", 0.6f);
        gui::pumpPending();
        rightPress (editor->delayMixLKnob);
        EXPECT_TRUE (editor->rightClickPending);
        // The press always sets the flag, but copies the mix at once only for links 1 and 2, the
        // two states that link mixes.
        EXPECT_FLOAT_EQ (raw ("delay_mix_r"), link == 1 || link == 2 ? 0.6f : 0.0f);
    }
}

TEST_F (DelayControls, LinkButtonStepsThroughFourStates)
{
    struct Step
    {
        const char* caption;
        bool on;
    };
    // From link 0, four clicks go through 1, 2 and 3 and back to 0, where the caption drops its
    // number and the toggle goes off.
    for (auto s : { Step { "LNK1", true }, Step { "LNK2", true }, Step { "LNK3", true }, Step { "LNK", false } })
    {
        click (editor->linkButton);
        EXPECT_EQ (editor->linkButton.getButtonText(), s.caption);
        EXPECT_EQ (editor->linkButton.getToggleState(), s.on);
    }
    EXPECT_EQ (raw ("link"), 0.0f);
}

TEST_F (DelayControls, LeavingFreeModePutsBothChannelsOnATap)
{
    struct Case
    {
        float left, right;
        int leftTap, rightTap;
    };
    // Each time goes to its nearest tap; the cases expect a time exactly between two taps to go to
    // the even one: 6.5 to 6, 1.5 to 2, 0.5 to 0, and 4.5 and 3.5 both to 4.
    for (auto c :
         { Case { 2.4f, 6.6f, 2, 7 }, Case { 6.5f, 1.5f, 6, 2 }, Case { 0.5f, 7.0f, 0, 7 }, Case { 4.5f, 3.5f, 4, 4 } })
    {
        SCOPED_TRACE (c.left);
        reset();
        // Times are not linked under link 2, so each side snaps on its own.
        set ("link", 2.0f);   // times not linked: both snap anyway
        click (editor->delayFreeButton);
        ASSERT_EQ (raw ("delay_free"), 1.0f);
        set ("delay_time_l", c.left);
        set ("delay_time_r", c.right);
        gui::pumpPending();
        EXPECT_FLOAT_EQ (raw ("delay_time_l"), c.left);   // entering free mode moved nothing

        click (editor->delayFreeButton);
        EXPECT_EQ (raw ("delay_free"), 0.0f);
        EXPECT_FLOAT_EQ (raw ("delay_time_l"), (float) c.leftTap);
        EXPECT_FLOAT_EQ (raw ("delay_time_r"), (float) c.rightTap);
        EXPECT_EQ (litTap (editor->delayTapLButtons), c.leftTap);
        EXPECT_EQ (litTap (editor->delayTapRButtons), c.rightTap);
    }
}

TEST_F (DelayControls, TapsLightTheNearestToAFreeTime)
{
    struct Case
    {
        float time;
        int tap;
    };
    for (auto c : { Case { 2.4f, 2 }, Case { 2.6f, 3 }, Case { 6.9f, 7 }, Case { 0.49f, 0 } })
    {
        // The parameter is normalised over 0 to 7, so a time t is written as t / 7;
        // updateDelayButtonStates is called directly instead of waiting for a posted refresh.
        // Example: 2.6 lights tap 3, 0.49 lights tap 0.
        processor.parameters.getParameter ("delay_time_l")->setValueNotifyingHost (c.time / 7.0f);
        editor->updateDelayButtonStates();
        EXPECT_EQ (litTap (editor->delayTapLButtons), c.tap) << c.time;
    }
}

TEST_F (DelayControls, AlgorithmButtonsActAsOneRadioGroup)
{
    // Clicking 7 twice checks that a click on the lit button keeps it lit instead of turning it
    // off.
    for (int i : { 5, 0, 7, 7 })   // the last click lands on the lit button
    {
        SCOPED_TRACE (i);
        click (editor->algoButtons[i]);
        EXPECT_EQ (raw ("grind_algo"), (float) i);
        EXPECT_EQ (litTap (editor->algoButtons), i);
    }

    // A change from outside shows after the refresh.
    processor.parameters.getParameter ("grind_algo")->setValueNotifyingHost (3.0f / 7.0f);
    // 3/7 normalised is algorithm 3; the row only shows it after this refresh.
    editor->updateBitcrushAlgoButton();
    EXPECT_EQ (litTap (editor->algoButtons), 3);
}

TEST_F (DelayControls, LinkedControlsFollowingTheirParametersCopyNothing)
{
    set ("link", 1.0f);
    gui::pumpPending();

    // A restored session or preset keeps its two different times and mixes.
    auto state = processor.parameters.copyState();
    const std::pair<const char*, float> stored[] = {
        { "delay_time_l", 2.0f }, { "delay_time_r", 5.0f }, { "delay_mix_l", 0.25f }, { "delay_mix_r", 0.5f }
    };
    // Each parameter child of the state tree is found by its id property and given the stored
    // value before the whole tree is put back.
    for (auto child : state)
        for (auto [id, value] : stored)
            if (child.getProperty ("id").toString() == id)
                child.setProperty ("value", value, nullptr);
    // Replaced while link is 1: a follow from the state must not count as a user move, so the two
    // sides stay different.
    processor.parameters.replaceState (state);
    gui::pumpPending();
    for (auto [id, value] : stored)
        EXPECT_FLOAT_EQ (raw (id), value) << id;

    // Automation of one side leaves the other alone.
    set ("delay_time_l", 6.0f);
    set ("delay_mix_r", 0.75f);
    gui::pumpPending();
    EXPECT_FLOAT_EQ (raw ("delay_time_r"), 5.0f);
    EXPECT_FLOAT_EQ (raw ("delay_mix_l"), 0.25f);
}

TEST_F (DelayControls, MouseDragsAndTypedValuesCarryOverWhileLinked)
{
    set ("link", 1.0f);
    auto& bar = editor->delayTimeLSlider;
    bar.setVisible (true);
    const auto centre = editor->getLocalPoint (&bar, bar.getLocalBounds().getCentre()).toFloat();
    gui::Mouse mouse (*editor);
    mouse.down (centre);
    // Dragging up by a quarter of the bar's height raises the time from its 0 start; the right
    // side must then equal the left, whatever value the drag reached.
    mouse.drag (centre.translated (0.0f, -(float) bar.getHeight() / 4.0f));
    mouse.up (centre.translated (0.0f, -(float) bar.getHeight() / 4.0f));
    gui::pumpPending();
    EXPECT_GT (raw ("delay_time_l"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("delay_time_r"), raw ("delay_time_l"));

    // 40 typed into the DLY R readout.
    editor->delayMixRKnob.valueLabel->setText ("40", juce::sendNotificationSync);
    gui::pumpPending();
    EXPECT_FLOAT_EQ (raw ("delay_mix_r"), 0.4f);
    EXPECT_FLOAT_EQ (raw ("delay_mix_l"), 0.4f);
    // No control may still be marked as held once the typed value and the drag have ended.
    EXPECT_TRUE (editor->delayControlsInHand.empty());
}

TEST_F (DelayControls, AFreeTimeBarTakesClicksThroughItsReadout)
{
    // The rate readout lies over the top of the bar, its shortest times.
    set ("delay_free", 1.0f);
    for (auto* side : { &editor->delayTimeLSlider, &editor->delayTimeRSlider })
        side->setVisible (true);
    for (auto* readout : { &editor->delayTimeLLabel, &editor->delayTimeRLabel })
        readout->setVisible (true);
    gui::pumpPending();

    struct Case
    {
        juce::Label* readout;
        const char* time;
    };
    for (auto c :
         { Case { &editor->delayTimeLLabel, "delay_time_l" }, Case { &editor->delayTimeRLabel, "delay_time_r" } })
    {
        SCOPED_TRACE (c.time);
        // The click aims at the readout's centre, so the time can only rise above 5.5 if the click
        // goes through the readout to the bar beneath.
        const auto centre = editor->getLocalPoint (c.readout, c.readout->getLocalBounds().getCentre()).toFloat();
        gui::Mouse mouse (*editor);
        mouse.click (centre);
        gui::pumpPending();
        EXPECT_GT (raw (c.time), 5.5f);
    }
}
