#pragma once

// A whole editor opened quietly (no splash, no update check) with its tick stopped: the
// tick re-derives view flags from the parameters, and these tests look at what the
// clicks themselves did. Reads and writes parameters in their own units.

#include "GuiHarness.h"
#include "PluginEditor.h"

#include <memory>

namespace gui
{
class StoppedEditor : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        EditorSettings quiet;
        quiet.splashEnabled = false;
        quiet.checkUpdatesOnStartup = false;
        quiet.saveSettingsTo (EditorSettings::settingsFilePath());
        editor = std::make_unique<CGAPE> (processor);
        editor->stopTimer();
    }

    void TearDown() override
    {
        editor.reset();
        pumpPending();
        EditorSettings::settingsFilePath().deleteFile();
        GuiTest::TearDown();
    }

    float raw (const juce::String& id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    static void click (juce::Button& b)
    {
        b.triggerClick();
        pumpPending();
    }

    CGAP processor;
    std::unique_ptr<CGAPE> editor;
};
}   // namespace gui
