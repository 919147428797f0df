#include "WebAddress.h"

namespace WebAddress
{
namespace
{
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
}

bool isSafe (const juce::String& address)
{
    if (address.getNumBytesAsUTF8() > static_cast<size_t> (maxBytes))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (isSpaceOrControl (*p))
            return false;

    const juce::String scheme ("https://");

    if (! address.startsWithIgnoreCase (scheme))
        return false;

    // The authority ends at the first '/', '?' or '#'; its host follows any user
    // information and precedes any port.
    const auto rest = address.substring (scheme.length());
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);
    auto host = authority.fromLastOccurrenceOf ("@", false, false);

    if (! host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf (":", false, false);

    return host.isNotEmpty();
}

juce::String safeOrEmpty (const juce::String& address) { return isSafe (address) ? address : juce::String(); }
}
