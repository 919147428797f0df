#pragma once

// A whole editor opened over a settings file written just before, for tests of what the
// editor does with its own windows. By default it opens quietly: no splash and no update
// check at start-up.

#include "GuiHarness.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

#include <memory>

namespace gui
{
// Where the editors of this test program ask for updates (CGAPE::updateServerBase, as
// this program defines it): empty, no update service, unless a test names its server.
juce::String& updateServer();

// In front of every sibling but those kept on top (the tooltip window, the resize corner).
inline bool inFront (const juce::Component& c)
{
    auto* parent = c.getParentComponent();
    if (parent == nullptr)
        return false;
    for (int i = parent->getIndexOfChildComponent (&c) + 1; i < parent->getNumChildComponents(); ++i)
        if (! parent->getChildComponent (i)->isAlwaysOnTop())
            return false;
    return true;
}

class EditorWithSettings : public GuiTest
{
protected:
    static EditorSettings quiet()
    {
        EditorSettings s;
        s.splashEnabled = false;
        s.checkUpdatesOnStartup = false;
        return s;
    }

    CGAPE& open (const EditorSettings& settings = quiet())
    {
        editor.reset();
        settings.saveSettingsTo (EditorSettings::settingsFilePath());
        editor = std::make_unique<CGAPE> (processor);
        return *editor;
    }

    static EditorSettings saved()
    {
        EditorSettings s;
        s.loadSettingsFrom (EditorSettings::settingsFilePath());
        return s;
    }

    juce::Point<float> centreOf (const juce::Component& c) const
    {
        return editor->getLocalArea (c.getParentComponent(), c.getBounds()).getCentre().toFloat();
    }

    void TearDown() override
    {
        editor.reset();
        EditorSettings::settingsFilePath().deleteFile();
        updateServer() = {};
        QWUI::setDimensions (1280, 960);
        GuiTest::TearDown();
    }

    CGAP processor;
    std::unique_ptr<CGAPE> editor;
};
}   // namespace gui
