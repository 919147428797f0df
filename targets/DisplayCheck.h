#pragma once

#include <string>

// JUCE's window code takes a display for granted: with none it asks for the primary
// display and goes on with a null one (a crash, in a terminal over ssh, say). The program
// opens the display itself first, as the window code would, and ends at once without one.
namespace DisplayCheck
{
// Nothing when the display DISPLAY names opens; otherwise one line saying why the program
// cannot start, for the terminal.
std::string whyNoDisplay (const char* programName);
}
