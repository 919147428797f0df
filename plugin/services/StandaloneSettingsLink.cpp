/*
 * Carries what JUCE saved over a linked settings file back to where the link led. The constructor
 * records the link's text only when the name is a link. restore, called directly or by the
 * destructor, reads the plain file JUCE left, rebuilds the link under a temporary name, writes the
 * settings through it, and then renames it over the plain file.
 */
#include "StandaloneSettingsLink.h"

#include "SafeXml.h"

#include <cerrno>
#include <utility>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace StandaloneSettings
{
LinkKeeper::LinkKeeper (const juce::File& settingsFile) : file (settingsFile)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info
    {};

    // An empty path, a missing entry or anything but a link leaves linkText empty, so restore does
    // nothing.
    if (path.empty() || ::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return;

    if (std::string text; SafeXml::readLink (path, text) == 0)
        linkText = std::move (text);
}

LinkKeeper::~LinkKeeper()
{
    if (const auto message = restore(); message.isNotEmpty())
        std::cerr << message << std::endl;
}

juce::String LinkKeeper::restore()
{
    if (done || linkText.empty())
        return {};

    // This is set before any check, so a later call returns empty even after a failure, and the
    // destructor never repeats the work.
    done = true;
    const auto path = file.getFullPathName().toStdString();
    struct stat info
    {};

    // Still the link (nothing was saved), or gone: nothing to carry over.
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    const auto fail = [this] (const juce::String& why)
    {
        return "The settings file " + file.getFullPathName() + " was a link to " + juce::String (linkText)
               + "; the program's settings could not be written there (" + why + ") and stay in a file of that name.";
    };

    auto refusal = SafeXml::Refusal::none;
    const auto xml = SafeXml::readFile (file, &refusal);

    if (xml == nullptr)
        return fail ("the file written " + juce::String (SafeXml::describe (refusal)));

    // The link is made again under a temporary name beside the file and written through;
    // only then is it renamed over the file, so a failure leaves the file as it is.
    const auto folder = path.substr (0, path.rfind ('/') + 1);
    juce::File spare;

    // The loop stops at the first link created; EEXIST only means the name is taken.
    for (int attempt = 0; attempt < 100 && spare == juce::File(); ++attempt)
    {
        const auto candidate = SafeXml::temporaryName (folder, ".link");

        if (::symlink (linkText.c_str(), candidate.c_str()) == 0)
            spare = juce::File (candidate);
        else if (errno != EEXIST)
            return fail (std::strerror (errno));
    }

    if (spare == juce::File())
        return fail ("no free temporary name");

    int error = 0;

    // writeFile follows the spare link, so the settings reach the file the link names.
    if (! SafeXml::writeFile (*xml, spare, &error))
    {
        ::unlink (spare.getFullPathName().toRawUTF8());
        return fail (std::strerror (error));
    }

    if (::rename (spare.getFullPathName().toRawUTF8(), path.c_str()) != 0)
    {
        // errno is saved because unlink may overwrite it.
        const int renameError = errno;
        ::unlink (spare.getFullPathName().toRawUTF8());
        return fail (std::strerror (renameError));
    }

    return {};
}
}
