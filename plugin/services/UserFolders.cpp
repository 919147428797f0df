/*
 * Finds the per-user configuration folder from $XDG_CONFIG_HOME, falling back to ~/.config, and
 * nests the maker's folder and the preset folder inside it; each call reads the environment again.
 */
#include "UserFolders.h"

#include "ProductInfo.h"

#include <cstdlib>

namespace UserFolders
{
juce::File configRoot()
{
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (configHome);

        // "~/..." or a relative value is not absolute; the variable is then ignored.
        if (path.startsWithChar ('/'))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File makerFolder() { return configRoot().getChildFile (ProductInfo::makerFolderName); }

juce::File presetFolder() { return makerFolder().getChildFile (ProductInfo::productName); }
}
