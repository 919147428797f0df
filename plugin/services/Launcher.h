#pragma once

#include <juce_core/juce_core.h>

// The one way the editor hands an address or a folder to the desktop. JUCE's own
// launchers (URL::launchInDefaultBrowser, File::revealToUser, File::startAsProcess,
// Process::openDocument) build a /bin/sh command line from the text unescaped, so a
// "$(...)" or a backtick in an address or folder name would run as a command.
// Here "xdg-open" is found on PATH and started with the text as its single
// argument (no shell), in a session of its own, with the host's files closed; it
// is started through an intermediate process that is reaped at once, so the host
// is left with no child to wait for and no zombie.
namespace Launcher
{
// Opens a web address in the default browser; refuses (false, nothing started)
// an address that WebAddress::isSafe rejects.
bool openWebAddress (const juce::String& address);

// Opens a folder in the desktop's file manager.
bool openFolder (const juce::File& folder);
}
