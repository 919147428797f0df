#pragma once

// What every on-screen editor test stands on: it skips itself without a display, and
// leaves no settings file and the default view units behind.

#include "GuiHarness.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

#include <cstdlib>

class OnScreenTest : public gui::GuiTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";
        gui::GuiTest::SetUp();
    }

    void TearDown() override
    {
        EditorSettings::settingsFilePath().deleteFile();
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }

    // Settings of an editor that opens straight onto its controls, with tooltips as asked.
    static void writeSettings (bool tooltips)
    {
        EditorSettings s;
        s.tooltipsEnabled = tooltips;
        s.splashEnabled = false;
        s.checkUpdatesOnStartup = false;
        s.saveSettingsTo (EditorSettings::settingsFilePath());
    }

    CGAP processor;
};
