/*
 * Checks how the editor takes up parameter changes and state replacements made outside it. A
 * change on the message thread posts a refresh that runs when the queue is pumped; a change on any
 * other thread posts nothing and is picked up by timerCallback. Most tests stop the timer after
 * opening and call timerCallback by hand, so each path can be seen alone. Each fixture owns a CGAP
 * processor and opens a CGAPE on it; teardown closes the editor, deletes the settings file and
 * puts QWUI back to 1280 by 960.
 */
#include "GuiHarness.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

#include <thread>

// Parameter changes and state replacements from outside the editor reach the controls
// that no attachment drives: posted when they come on the message thread, taken up by the
// next tick when they come from any other thread.
namespace
{
class EditorListeners : public gui::GuiTest
{
protected:
    void TearDown() override
    {
        editor.reset();
        EditorSettings::settingsFilePath().deleteFile();
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }

    void open()
    {
        editor = std::make_unique<CGAPE> (processor);
        // Runs the work the constructor posted, so each test starts with no refresh of its own
        // still queued.
        gui::pumpPending();
    }

    void setNormalised (const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    // Changes the parameters on a thread of its own, the way automation does.
    void onOtherThread (const std::function<void()>& change)
    {
        std::thread t (change);
        // Joining makes every change finish before the test goes on, while still having been made
        // off the message thread.
        t.join();
    }

    // First lit button of eight, or -1; unlike the delay test's helper it does not catch two lit
    // at once.
    int litTap (const juce::TextButton* row) const
    {
        for (int i = 0; i < 8; ++i)
            if (row[i].getToggleState())
                return i;
        return -1;
    }

    int litAlgorithm() const { return litTap (editor->algoButtons); }

    CGAP processor;
    std::unique_ptr<CGAPE> editor;
};
}   // namespace

TEST_F (EditorListeners, ChangesOnTheMessageThreadArePostedAndShowTheLatestValue)
{
    open();
    // With the timer stopped, only the posted refreshes can change the controls.
    editor->stopTimer();
    EXPECT_EQ (editor->linkButton.getButtonText(), "LNK");

    // Two link changes before one pump: only the latest shows. 2/3 normalised is link 2 of 0 to 3,
    // so the caption reads LNK2.
    setNormalised ("link", 1.0f / 3.0f);
    setNormalised ("link", 2.0f / 3.0f);
    setNormalised ("grind_algo", 5.0f / 7.0f);
    setNormalised ("delay_time_l", 4.0f / 7.0f);
    EXPECT_EQ (editor->linkButton.getButtonText(), "LNK") << "nothing runs before the message loop";

    gui::pumpPending();
    EXPECT_EQ (editor->linkButton.getButtonText(), "LNK2");
    EXPECT_TRUE (editor->linkButton.getToggleState());
    EXPECT_EQ (litAlgorithm(), 5);
    EXPECT_EQ (litTap (editor->delayTapLButtons), 4);

    // Between two taps the nearer one lights.
    setNormalised ("delay_time_l", 2.4f / 7.0f);
    gui::pumpPending();
    EXPECT_EQ (litTap (editor->delayTapLButtons), 2);

    setNormalised ("link", 0.0f);
    gui::pumpPending();
    EXPECT_EQ (editor->linkButton.getButtonText(), "LNK");
    EXPECT_FALSE (editor->linkButton.getToggleState());
}

TEST_F (EditorListeners, ChangesOnAnotherThreadPostNothingAndShowOnTheNextTick)
{
    open();
    editor->stopTimer();
    std::vector<std::pair<bool, int>> grindViews;
    // Records each call to the Grind LFO view, to count how many refreshes run and with which
    // arguments.
    editor->applyGrindLfoView = [&] (bool enabled, int editMode) { grindViews.emplace_back (enabled, editMode); };

    onOtherThread (
        [&]
        {
            setNormalised ("link", 1.0f);
            setNormalised ("grind_algo", 1.0f);
            setNormalised ("delay_time_r", 1.0f);
            // 0.5 normalised is edit mode 1, as the expected pair true, 1 shows.
            setNormalised ("grind_lfo_edit", 0.5f);
            setNormalised ("grind_lfo_enable", 1.0f);
        });
    gui::pumpPending();   // the attachments' own updates, and nothing of ours
    EXPECT_EQ (editor->linkButton.getButtonText(), "LNK");
    EXPECT_EQ (litAlgorithm(), 0);
    EXPECT_TRUE (grindViews.empty());

    // One tick applies all five changes: link 1.0 is state 3, algorithm 1.0 is 7, delay_time_r 1.0
    // is tap 7.
    editor->timerCallback();
    EXPECT_EQ (editor->linkButton.getButtonText(), "LNK3");
    EXPECT_EQ (litAlgorithm(), 7);
    EXPECT_EQ (litTap (editor->delayTapRButtons), 7);
    ASSERT_EQ (grindViews.size(), 1u);
    EXPECT_EQ (grindViews[0], std::make_pair (true, 1));

    // Each refresh runs once for any number of changes before the tick.
    editor->timerCallback();
    EXPECT_EQ (grindViews.size(), 1u);
}

TEST_F (EditorListeners, AGrindEditModeChangedFromOutsideRebindsTheSpeedBar)
{
    // The Grind LFO view shows the rate on the speed bar; a preset, a restore or the host
    // then switches its edit mode while the view stays on.
    setNormalised ("grind_lfo_enable", 1.0f);
    open();
    editor->stopTimer();
    ASSERT_EQ (editor->speedLabel.getText(), "grind rate");

    struct Case
    {
        bool otherThread;
        float normalisedEdit;
        const char *label, *boundTo;
        float barValue;
    };
    // Edit mode 1 shows SHAPE, 0.5 shows PHASE and 0 shows the rate again. Each case pumps and
    // then ticks, so the rebinding must come from the posted refresh on the message thread and
    // from the tick otherwise.
    for (auto c : { Case { false, 1.0f, "SHAPE", "grind_lfo_shape", 3.0f },
                    Case { true, 0.5f, "PHASE", "grind_lfo_phase", 0.25f },
                    Case { false, 0.0f, "grind rate", "grind_lfo_rate", 5.0f } })
    {
        SCOPED_TRACE (c.label);
        if (c.otherThread)
            onOtherThread ([&] { setNormalised ("grind_lfo_edit", c.normalisedEdit); });
        else
            setNormalised ("grind_lfo_edit", c.normalisedEdit);
        gui::pumpPending();
        editor->timerCallback();

        EXPECT_EQ (editor->speedLabel.getText(), juce::String (c.label));
        // Moving the bar must write straight to the parameter it is now bound to, which shows the
        // binding changed and not only the label.
        editor->speedSlider.setValue (c.barValue, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.boundTo)->load(), c.barValue);
    }
}

TEST_F (EditorListeners, AutomationFromAnotherThreadReachesTheControlsWhileTheEditorRuns)
{
    open();
    std::atomic<bool> done { false };
    std::thread automation (
        [&]
        {
            // i cycles link through 0 to 3 and the algorithm through 0 to 7 while the message loop
            // keeps running.
            for (int i = 0; i <= 300; ++i)
            {
                setNormalised ("link", (float) (i % 4) / 3.0f);
                setNormalised ("grind_algo", (float) (i % 8) / 7.0f);
            }
            done = true;
        });
    ASSERT_TRUE (gui::pumpUntil ([&] { return done.load(); }));
    automation.join();
    // 300 % 4 = 0, 300 % 8 = 4: the last values, once the timer has run.
    EXPECT_TRUE (gui::pumpUntil ([&] { return editor->linkButton.getButtonText() == "LNK" && litAlgorithm() == 4; }));

    // A single change after the burst must still reach the controls.
    onOtherThread ([&] { setNormalised ("link", 1.0f / 3.0f); });
    EXPECT_TRUE (gui::pumpUntil ([&] { return editor->linkButton.getButtonText() == "LNK1"; }));
}

TEST_F (EditorListeners, AStateRestoredOnAnotherThreadRefreshesNameAlgorithmTapsAndCurves)
{
    open();
    editor->stopTimer();
    const auto plainSaturation = editor->saturationView.curves.at (0);
    const auto plainFold = editor->waveFoldView.curves.at (0);

    juce::MemoryBlock saved;
    {
        // A second processor produces a saved state with its own name and values that differ from
        // the open one.
        CGAP other;
        other.patchName = "NIGHT SHIFT";
        for (auto [id, value] : { std::pair { "grind_algo", 3.0f / 7.0f }, std::pair { "delay_time_l", 6.0f / 7.0f },
                                  std::pair { "sat_drive", 0.8f }, std::pair { "wf_fold", 0.6f } })
            other.parameters.getParameter (id)->setValueNotifyingHost (value);
        other.getStateInformation (saved);
    }
    // A caption that only a refresh can put back to route.
    editor->routeButton.setButtonText ("A");

    onOtherThread ([&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); });
    gui::pumpPending();
    editor->timerCallback();

    EXPECT_EQ (editor->patchNameEditor.getText(), "NIGHT SHIFT");
    EXPECT_EQ (processor.patchName, "NIGHT SHIFT");
    EXPECT_EQ (editor->routeButton.getButtonText(), "route");
    EXPECT_EQ (litAlgorithm(), 3);
    EXPECT_EQ (litTap (editor->delayTapLButtons), 6);
    EXPECT_NE (editor->saturationView.curves.at (0), plainSaturation);
    EXPECT_NE (editor->waveFoldView.curves.at (0), plainFold);
}

TEST_F (EditorListeners, AStateReplacedOnTheMessageThreadIsPosted)
{
    open();
    editor->stopTimer();
    // patchName is set directly and the same tree put back, so only a refresh that reads patchName
    // from the processor changes the field.
    processor.patchName = "LOADED";
    auto tree = processor.parameters.copyState();
    processor.parameters.replaceState (tree);
    EXPECT_NE (editor->patchNameEditor.getText(), "LOADED");
    gui::pumpPending();
    EXPECT_EQ (editor->patchNameEditor.getText(), "LOADED");
    EXPECT_EQ (processor.patchName, "LOADED") << "setting the field wrote nothing back";
}

TEST_F (EditorListeners, APostedRefreshAfterTheEditorClosedDoesNothing)
{
    open();
    setNormalised ("link", 1.0f);
    setNormalised ("grind_algo", 0.0f);
    processor.parameters.replaceState (processor.parameters.copyState());
    // The refreshes posted above are still queued when the editor closes; pumping must run at
    // least one of them without touching the closed editor.
    editor.reset();
    EXPECT_GE (gui::pumpPending(), 1);

    // And a change from another thread reaches no listener of the closed editor.
    onOtherThread ([&] { setNormalised ("link", 0.0f); });
    gui::pumpPending();
}

TEST_F (EditorListeners, FocusRefreshesTapsAlgorithmAndRoutingCaption)
{
    open();
    editor->stopTimer();
    // Values that changed without telling anyone.
    processor.parameters.getRawParameterValue ("grind_algo")->store (2.0f);
    editor->routeButton.setButtonText ("A");
    editor->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (litAlgorithm(), 2);
    EXPECT_EQ (editor->routeButton.getButtonText(), "route");
}
