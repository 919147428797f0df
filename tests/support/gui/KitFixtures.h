#pragma once

#include "GuiHarness.h"
#include "kit/QWUI.h"

namespace kit
{
// Widgets size themselves from the process-wide view units: every test starts on the
// editor's default 1280 x 960 and leaves it so for the next.
class EditorSizeTest : public gui::GuiTest
{
protected:
    void SetUp() override
    {
        gui::GuiTest::SetUp();
        QWUI::setDimensions (1280, 960);
    }
    void TearDown() override
    {
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }
};
}   // namespace kit
