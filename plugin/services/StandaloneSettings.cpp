#include "StandaloneSettings.h"

#include "SafeXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace StandaloneSettings
{
juce::File file (const juce::String& applicationName)
{
    // The options JUCE's standalone application gives its settings file.
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

namespace
{
// Renames without replacing anything at the new name; errno is set on failure.
bool renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;

    // File systems without the flag: look first.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    struct stat info
    {};

    if (::lstat (to, &info) == 0)
    {
        errno = EEXIST;
        return false;
    }

    return ::rename (from, to) == 0;
}
}

juce::String setAsideIfUnsafe (const juce::File& settingsFile, juce::Time now)
{
    auto refusal = SafeXml::Refusal::none;
    (void) SafeXml::readFile (settingsFile, &refusal);

    switch (refusal)
    {
        case SafeXml::Refusal::none:
        case SafeXml::Refusal::missing:
        case SafeXml::Refusal::unreadable: return {};
        case SafeXml::Refusal::notRegularFile:
        case SafeXml::Refusal::tooLarge:
        case SafeXml::Refusal::documentType:
        case SafeXml::Refusal::tooDeep:
        case SafeXml::Refusal::malformed: break;
    }

    const auto path = settingsFile.getFullPathName();
    const auto problem = "The settings file " + path + " " + SafeXml::describe (refusal);
    const auto stem = path + ".bad-" + now.formatted ("%Y%m%d-%H%M%S");

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto aside = attempt == 1 ? stem : stem + "-" + juce::String (attempt);

        if (renameWithoutReplacing (path.toRawUTF8(), aside.toRawUTF8()))
            return problem + "; it was moved to " + aside + " and the program starts with its default settings.";

        if (errno != EEXIST)
            return problem + " and could not be moved aside: " + juce::String (std::strerror (errno)) + ".";
    }

    return problem + " and could not be moved aside: too many earlier ones beside it.";
}
}
