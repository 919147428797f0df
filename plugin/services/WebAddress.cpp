/*
 * Decides whether an address from outside may be handed on by screening its length and characters,
 * then its scheme, then parsing its authority (user information, a host name or a bracketed IPv6
 * literal, and a port); the path, query and fragment get only the white-space and control
 * screening.
 */
#include "WebAddress.h"

#include <arpa/inet.h>

namespace WebAddress
{
namespace
{
// Covers all code points up to the space, DEL through the no-break space, the listed Unicode
// spaces and separators, and U+2000 through U+200B.
bool isSpaceOrControl (juce::juce_wchar c)
{
    if (c <= 0x20 || (c >= 0x7f && c <= 0xa0))
        return true;

    switch (c)
    {
        case 0x1680:
        case 0x180e:
        case 0x2028:
        case 0x2029:
        case 0x202f:
        case 0x205f:
        case 0x3000:
        case 0xfeff: return true;
        default: return c >= 0x2000 && c <= 0x200b;
    }
}

bool isHexDigit (juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; }

// Letters, digits, "-._~", "!$&'()*+,;=", a '%' with two hex digits, any character
// beyond ASCII (an international name) and the extra characters given.
bool consistsOf (const juce::String& part, const char* extra)
{
    for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // A '%' at the end fails: the terminator is no hex digit, and the check stops before
        // reading further.
        if (c == '%')
        {
            if (! isHexDigit (p[1]) || ! isHexDigit (p[2]))
                return false;
            p += 2;
        }
        else if (c < 0x80 && ! juce::CharacterFunctions::isLetterOrDigit (c)
                 && juce::CharPointer_ASCII ("-._~!$&'()*+,;=").indexOf (c) < 0
                 && (extra == nullptr || juce::CharPointer_ASCII (extra).indexOf (c) < 0))
            return false;
    }

    return true;
}

bool isIPv6 (const juce::String& text)
{
    in6_addr parsed {};
    return ::inet_pton (AF_INET6, text.toRawUTF8(), &parsed) == 1;
}
}

bool isSafe (const juce::String& address)
{
    // Counts UTF-8 bytes, so each character of an international name uses several of the
    // allowance.
    if (address.getNumBytesAsUTF8() > static_cast<size_t> (maxBytes))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (isSpaceOrControl (*p))
            return false;

    const juce::String scheme ("https://");

    if (! address.startsWithIgnoreCase (scheme))
        return false;

    // The authority ends at the first '/', '?' or '#': [user information '@'] host [':' port].
    const auto rest = address.substring (scheme.length());
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);
    const auto at = authority.lastIndexOfChar ('@');

    if (at >= 0 && ! consistsOf (authority.substring (0, at), ":"))
        return false;

    // With no '@', at is -1 and the whole authority is host and port.
    const auto hostAndPort = authority.substring (at + 1);
    juce::String port;

    if (hostAndPort.startsWithChar ('['))
    {
        const auto close = hostAndPort.indexOfChar (']');

        if (close < 0 || ! isIPv6 (hostAndPort.substring (1, close)))
            return false;

        const auto after = hostAndPort.substring (close + 1);

        if (after.isNotEmpty() && ! after.startsWithChar (':'))
            return false;

        // An empty tail gives an empty port, so "[::1]" with no port passes.
        port = after.substring (1);
    }
    else
    {
        const auto host = hostAndPort.upToFirstOccurrenceOf (":", false, false);

        if (host.isEmpty() || ! consistsOf (host, {}))
            return false;

        port = hostAndPort.fromFirstOccurrenceOf (":", false, false);
    }

    return port.isEmpty() || (port.length() <= 5 && port.containsOnly ("0123456789") && port.getIntValue() <= 65535);
}

juce::String safeOrEmpty (const juce::String& address) { return isSafe (address) ? address : juce::String(); }
}
