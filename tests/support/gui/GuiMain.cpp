#include "EditorWithSettings.h"
#include "GuiHarness.h"
#include "PluginEditor.h"

#include <cstdlib>
#include <string>

// No editor asks a real server for updates; the tests that want a check name their own.
juce::String& gui::updateServer()
{
    static juce::String base;
    return base;
}

juce::String CGAPE::updateServerBase() { return gui::updateServer(); }

int main (int argc, char** argv)
{
    return gui::runTests (argc, argv, "cg-gui-home",
                          []
                          {
                              // Drawing goes to images only; no test may depend on the desk it runs on. Tests of
                              // windows of their own run under a private virtual display, which CG_GUI_DISPLAY=1 keeps.
                              if (const char* keep = getenv ("CG_GUI_DISPLAY");
                                  keep == nullptr || std::string (keep) != "1")
                                  unsetenv ("DISPLAY");
                          });
}
