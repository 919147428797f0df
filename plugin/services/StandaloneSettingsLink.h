#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace StandaloneSettings
{
// JUCE's standalone program saves its settings file as JUCE writes every file: a
// temporary file beside the name, renamed over it. Where the name is a link (a settings
// file kept elsewhere and linked in), that replaces the link with a plain file and leaves
// the file it led to as it was. A keeper made before the program runs remembers such a
// link; when it ends, after the program, what JUCE wrote goes to the file the link leads
// to, written as the plug-in writes its own files, and the link is put back. Where that
// cannot be written, JUCE's file stays where it is, so no setting is lost, and the
// keeper says why on the standard error stream.
class LinkKeeper
{
public:
    explicit LinkKeeper (const juce::File& settingsFile);
    ~LinkKeeper();

    // What the destructor does; empty when all went well or nothing was to be done,
    // otherwise what happened, for the user. Done once.
    juce::String restore();

private:
    juce::File file;
    std::string linkText;   // empty: the name was no link
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE (LinkKeeper)
};
}
