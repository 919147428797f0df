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
// Renames within the folder without replacing anything at the new name; errno is set
// on failure.
bool renameWithoutReplacing (int folder, const char* from, const char* to)
{
    if (::renameat2 (folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;

    // File systems without the flag: look first.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    struct stat info
    {};

    if (::fstatat (folder, to, &info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        errno = EEXIST;
        return false;
    }

    return ::renameat (folder, from, folder, to) == 0;
}

// Whether JUCE's parser would go into the text as XML: it skips what it counts as
// whitespace (the C library's idea, which a locale may widen, so every character beyond
// ASCII is taken as such here) and reads on only from a '<'.
bool juceWouldParse (const juce::String& text)
{
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const auto character = *c;

        if (character == '<')
            return true;

        if (character < 128 && ! juce::CharacterFunctions::isWhitespace (static_cast<char> (character)))
            return false;
    }

    return false;
}

// JUCE's properties file parses the text of its values with its recursive parser: the
// audio setup when the program starts, and every value each time it saves. A value held
// as a child element was checked with the file; a value held as text is checked here
// with the same reader and limits, and removed when refused. Returns what was removed,
// for the user.
juce::StringArray removeUnsafeValues (juce::XmlElement& root)
{
    juce::StringArray removed;

    if (! SafeXml::hasTagNameIgnoringCase (root, "PROPERTIES"))
        return removed;

    for (auto* value = root.getFirstChildElement(); value != nullptr;)
    {
        auto* next = value->getNextElement();
        const auto name = value->getStringAttribute ("name");
        const auto text = value->getStringAttribute ("val");

        if (SafeXml::hasTagNameIgnoringCase (*value, "VALUE") && name.isNotEmpty()
            && value->getFirstChildElement() == nullptr && juceWouldParse (text))
        {
            auto refusal = SafeXml::Refusal::none;
            (void) SafeXml::parseUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8(), SafeXml::maxDepth, &refusal);

            if (refusal != SafeXml::Refusal::none)
            {
                removed.addIfNotAlreadyThere ("\"" + name + "\" " + SafeXml::describe (refusal));
                root.removeChildElement (value, true);
            }
        }

        value = next;
    }

    return removed;
}

// Moves the file to "<name>.bad-<time>" (never over an earlier one). Returns the new
// name, or nothing with why set to the reason. A link to a file stays: the file it leads
// to is moved, in its own folder, so that what is written back goes where the link
// leads. A link to anything else, or one not followed, is moved itself, as a file is:
// JUCE must not find what was refused under the name.
juce::String moveAside (const juce::File& settingsFile, juce::Time now, juce::String& why)
{
    const auto path = settingsFile.getFullPathName();
    const auto suffix = ".bad-" + now.formatted ("%Y%m%d-%H%M%S");
    SafeXml::Destination destination;
    int folder = AT_FDCWD;
    juce::String from = path, folderPath;

    if (struct stat info {}; ::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode)
                             && SafeXml::resolve (path.toStdString(), destination) == 0 && destination.exists()
                             && S_ISREG (destination.info().st_mode))
    {
        folder = destination.folder();
        from = destination.name();
        folderPath = destination.folderPath();
    }

    const auto stem = from + suffix;

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto aside = attempt == 1 ? stem : stem + "-" + juce::String (attempt);

        if (renameWithoutReplacing (folder, from.toRawUTF8(), aside.toRawUTF8()))
            return folderPath + aside;

        if (errno != EEXIST)
        {
            why = juce::String (std::strerror (errno));
            return {};
        }
    }

    why = "too many earlier ones beside it";
    return {};
}
}

juce::String setAsideIfUnsafe (const juce::File& settingsFile, juce::Time now)
{
    auto refusal = SafeXml::Refusal::none;
    const auto xml = SafeXml::readFile (settingsFile, &refusal);

    switch (refusal)
    {
        case SafeXml::Refusal::none: break;
        case SafeXml::Refusal::missing:
        case SafeXml::Refusal::unreadable: return {};
        case SafeXml::Refusal::notRegularFile:
        case SafeXml::Refusal::tooLarge:
        case SafeXml::Refusal::documentType:
        case SafeXml::Refusal::tooDeep:
        case SafeXml::Refusal::malformed: break;
    }

    const auto path = settingsFile.getFullPathName();
    juce::String why;

    if (xml != nullptr)
    {
        // Only the values that cannot be read safely go; the rest of the settings stay.
        const auto removed = removeUnsafeValues (*xml);

        if (removed.isEmpty())
            return {};

        const auto problem = "The settings file " + path + " holds " + (removed.size() == 1 ? "a value" : "values")
                             + " that cannot be read safely (" + removed.joinIntoString ("; ") + ")";
        const auto aside = moveAside (settingsFile, now, why);

        if (aside.isEmpty())
            return problem + " and could not be moved aside: " + why + ".";

        if (int error = 0; ! SafeXml::writeFile (*xml, settingsFile, &error))
            return problem + "; it was moved to " + aside + ", but the rest could not be written back ("
                   + juce::String (std::strerror (error)) + "): the program starts with its default settings.";

        return problem + "; it was moved to " + aside + " and written back without "
               + (removed.size() == 1 ? "it" : "them") + ": the program starts with the rest of its settings.";
    }

    const auto problem = "The settings file " + path + " " + SafeXml::describe (refusal);
    const auto aside = moveAside (settingsFile, now, why);

    if (aside.isEmpty())
        return problem + " and could not be moved aside: " + why + ".";

    return problem + "; it was moved to " + aside + " and the program starts with its default settings.";
}

juce::String save (juce::PropertiesFile& settings)
{
    const auto settingsFile = settings.getFile();
    // Every value as text: JUCE reads a value back the same from its text as from the
    // element its own save makes of a value that is XML.
    const auto xml = settings.createXml ("PROPERTIES");
    int error = 0;

    settingsFile.getParentDirectory().createDirectory();

    if (! SafeXml::writeFile (*xml, settingsFile, &error))
        return "The settings file " + settingsFile.getFullPathName() + " could not be written ("
               + juce::String (std::strerror (error)) + "): the sound and the settings of this session are not saved.";

    settings.setNeedsToBeSaved (false);
    return {};
}
}
