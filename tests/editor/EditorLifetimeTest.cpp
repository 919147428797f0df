// Opening and closing the editor while its own posted work is still queued. The same
// test runs headless (in the GUI test program) and, in the on-screen program under a
// virtual display, with the editor in a real desktop window.

#include "GuiHarness.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

#include <cstdlib>

namespace
{
class EditorLifetime : public gui::GuiTest
{
protected:
    void SetUp() override
    {
        gui::GuiTest::SetUp();
        EditorSettings s;
        s.checkUpdatesOnStartup = false;   // nothing answers here
        s.saveSettingsTo (EditorSettings::settingsFilePath());
    }

    void TearDown() override
    {
        EditorSettings::settingsFilePath().deleteFile();
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }

    // With a display the editor lives in a window of its own, as the standalone shows it.
    static void show (CGAPE& editor)
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (gui::pumpUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
    }

    void setParameter (const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    CGAP processor;
};
}   // namespace

TEST_F (EditorLifetime, ClosesTwiceWithItsPostedCallsStillQueued)
{
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = std::make_unique<CGAPE> (processor);
        show (*editor);

        // Each of these leaves a call posted to the editor: the listener refreshes, the
        // slider and button updates of the attachments, a replaced state and the snapped size.
        setParameter ("link", round == 0 ? 1.0f : 0.0f);
        setParameter ("grind_algo", round == 0 ? 3.0f / 7.0f : 0.0f);
        setParameter ("delay_time_l", round == 0 ? 0.7f : 0.2f);
        setParameter ("delay_time_r", round == 0 ? 0.3f : 0.6f);
        setParameter ("grind_lfo_enable", round == 0 ? 1.0f : 0.0f);
        setParameter ("grind", round == 0 ? 0.9f : 0.1f);
        if (round == 1)
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
        editor->setSize (1283, 700);

        editor.reset();
    }

    // The queued calls find no editor and do nothing.
    EXPECT_GT (gui::pumpPending(), 0);

    // A third editor opens on the state the closed ones left.
    CGAPE editor (processor);
    show (editor);
    gui::pumpPending();
    EXPECT_EQ (editor.getWidth(), 1280);
    EXPECT_EQ (editor.getHeight(), 960);
}
