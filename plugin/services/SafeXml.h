#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// The one way the editor reads and writes XML files (its settings file and presets).
// Such files may come from anywhere, so the reader refuses what could hang, exhaust
// or crash the host instead of trusting JUCE's file parser:
// - anything but a regular file (a FIFO would block the message thread, a device
//   would never end), checked before and after opening;
// - more than maxFileBytes;
// - a DTD or entity declaration (JUCE's file parser resolves external entities
//   against local files, and one naming /dev/zero exhausts memory);
// - elements nested deeper than maxDepth (JUCE's parser recurses per level and
//   overflows the stack long before the size cap).
// The text is parsed from memory, so nothing it names is ever opened.
namespace SafeXml
{
inline constexpr std::size_t maxFileBytes = 1024 * 1024;
inline constexpr int maxDepth = 256;

// Null when the file is refused, unreadable or not well-formed.
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

// The same checks as readFile for text already in memory (its size is the caller's to
// limit); a reader that knows its documents to be shallower may lower the depth.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int depthLimit = maxDepth);

// Writes the element as a document in JUCE's default text format to a
// temporary file beside the target, flushes it to disk and renames it over the
// target. Unlike XmlElement::writeTo (File), a short write (a full disk, a file
// size limit) is a failure: the target then stays as it was and the temporary
// file is removed. True when the target was replaced; otherwise error, when
// given, receives the system's error number of the step that failed.
// The temporary file's name is short and fixed in length, so any target name the
// file system accepts can be written; it never ends in the target's extension.
bool writeFile (const juce::XmlElement& element, const juce::File& target, int* error = nullptr);

// Tag comparison that ignores letter case without JUCE's debug assertion
// (XmlElement::hasTagName asserts when only the case differs).
bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tagName);
}
