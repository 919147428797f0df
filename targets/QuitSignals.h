#pragma once

#include <juce_events/juce_events.h>

// A logout or a shutdown ends the program with SIGTERM or SIGHUP, a terminal with SIGINT.
// Left to their defaults the first two end the program on the spot, and JUCE's own SIGINT
// handler quits without saving the plug-in's state: whatever was dialled in since the last
// close is lost. Each of the three takes the way a quit the system asks for takes (the
// plug-in's state is saved, then the application quits and writes its settings).
namespace QuitSignals
{
// Catches the three signals from now on and returns the function JUCE's application base
// should create the application with: it takes SIGINT back from the handler JUCE installs
// with its message manager, lets the message thread hear the signals, and then creates the
// application with `createApplication`. Call once, before JUCE starts.
juce::JUCEApplicationBase::CreateInstanceFunction
quitOnSignals (juce::JUCEApplicationBase::CreateInstanceFunction createApplication);
}
