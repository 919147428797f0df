#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// JUCE's standalone program keeps its own settings file (audio device, window, the
// plug-in's state) and reads it at every start with JUCE's parser, which recurses per
// level of nesting and expands declared entities, with no guard of ours in front. The
// program checks the file, and the XML inside its values, with the plug-in's own XML
// reader before JUCE opens it.
namespace StandaloneSettings
{
// The file JUCE's standalone program of that name reads and writes.
juce::File file (const juce::String& applicationName);

// When the reader refuses the file (not well-formed, nested too deep, a document type,
// too large, not a regular file), renames it to "<name>.bad-<time>" (never over an
// earlier one), so that JUCE starts with its defaults. JUCE also parses the text of the
// file's values as XML (the audio setup at every start, every value at every save): when
// the reader refuses such a value, the file is renamed the same way and written back
// without that value, so that JUCE starts with the rest of the settings. A missing or
// unreadable file is left alone: JUCE reads nothing from it either. A settings file that
// is a link to a file stays one: the file it leads to is what is renamed, in its own
// folder, and what is written back goes through the link. Returns what was done, for the user, or
// nothing when the file was left as it was.
juce::String setAsideIfUnsafe (const juce::File& settingsFile, juce::Time now = juce::Time::getCurrentTime());

// Writes the settings to their file now, as the plug-in writes its own files (through a
// link to what it leads to; a failed write leaves the file as it was), in a form JUCE
// reads back. JUCE's own save says nothing when it fails, and a quit must be able to say
// that the sound is lost. Returns nothing when written (the settings then need no save),
// otherwise what failed, for the user: the file and the reason.
juce::String save (juce::PropertiesFile& settings);
}
