#pragma once

#include <juce_core/juce_core.h>

// Decides whether an address that arrived from outside (the update server's answer)
// may be handed to the desktop's browser.
namespace WebAddress
{
inline constexpr int maxBytes = 2048;

// True for an "https" address (scheme in any letter case) whose authority parses: a
// non-empty host name or a bracketed IPv6 address, with well-formed user information
// and port when present; at most maxBytes of UTF-8, holding no white space and no
// control character.
bool isSafe (const juce::String& address);

// The address itself when it is safe, otherwise the empty string.
juce::String safeOrEmpty (const juce::String& address);
}
