// Files kept elsewhere and linked in where the program saves: a save goes to the file the
// link leads to, and the link stays.
#include "ServiceTestSupport.h"
#include "services/EditorSettings.h"
#include "services/SafeXml.h"
#include "services/StandaloneSettings.h"
#include "services/StandaloneSettingsLink.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <cerrno>
#include <climits>
#include <iterator>
#include <random>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using servicetest::isLink;
using servicetest::linkTextOf;
using servicetest::ScopedEnv;
using servicetest::TempFolder;
using servicetest::UnwritableFolder;

namespace
{
void makeLink (const juce::String& text, const juce::File& link)
{
    link.getParentDirectory().createDirectory();
    ASSERT_EQ (::symlink (text.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

// The editor settings file linked in from elsewhere: resizing the window replaced the link
// with a plain file, and the linked file kept the old size.
TEST (LinkedFiles, TheEditorSettingsAreSavedThroughALinkWhichStays)
{
    TempFolder temp;
    ScopedEnv home ("HOME", temp.child ("home").getFullPathName().toStdString());
    ScopedEnv configHome ("XDG_CONFIG_HOME", temp.child ("config").getFullPathName().toStdString());
    const auto path = EditorSettings::settingsFilePath();
    const auto shared = temp.child ("synced/Cindergate.qwset");

    EditorSettings old;
    ASSERT_TRUE (old.saveSettingsTo (shared));
    makeLink ("../../synced/Cindergate.qwset", path);

    EditorSettings resized;
    resized.savedWidth = 1000;
    resized.savedHeight = 750;
    ASSERT_TRUE (resized.saveSettings());

    EXPECT_TRUE (isLink (path));
    EXPECT_EQ (linkTextOf (path), "../../synced/Cindergate.qwset");
    EditorSettings read;
    read.loadSettingsFrom (shared);
    EXPECT_EQ (read, resized);
    EXPECT_EQ (namesIn (path.getParentDirectory()), juce::StringArray ({ "Cindergate.qwset" }));
    EXPECT_EQ (namesIn (shared.getParentDirectory()), juce::StringArray ({ "Cindergate.qwset" }));

    // Where the file the link leads to cannot be written, nothing changes.
    {
        UnwritableFolder locked (shared.getParentDirectory());

        if (! locked.holds())
            GTEST_SKIP() << "this file system lets the folder be written anyway";

        EditorSettings other;
        other.themeMode = 2;
        EXPECT_FALSE (other.saveSettings());
    }

    EXPECT_TRUE (isLink (path));
    read.loadSettingsFrom (shared);
    EXPECT_EQ (read, resized);
    EXPECT_EQ (namesIn (shared.getParentDirectory()), juce::StringArray ({ "Cindergate.qwset" }));
}

// Chains of links up to the system's own limit are followed; a longer one, or one that
// goes round, is an error and writes nothing. The longer one was called a loop.
TEST (LinkedFiles, AChainOfLinksIsFollowedToItsEndUpToTheSystemsLimit)
{
    TempFolder temp;
    const juce::XmlElement element ("Parameters");

    for (const int length : { 1, SafeXml::maxLinksFollowed, SafeXml::maxLinksFollowed + 1 })
    {
        SCOPED_TRACE (length);
        const auto folder = temp.child ("chain" + juce::String (length));
        folder.createDirectory();

        for (int i = 0; i < length; ++i)
            makeLink ("l" + juce::String (i + 1), folder.getChildFile ("l" + juce::String (i)));

        int error = 0;
        const bool written = SafeXml::writeFile (element, folder.getChildFile ("l0"), &error);
        EXPECT_EQ (written, length <= SafeXml::maxLinksFollowed);
        EXPECT_EQ (folder.getChildFile ("l" + juce::String (length)).existsAsFile(), written);
        EXPECT_EQ (error, written ? 0 : SafeXml::tooManyLinks);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), length + (written ? 1 : 0));
    }
}

// The save's own walk through a name lands where the system's does, for trees of links
// made at random (relative and absolute, chains, "..", dangling, loops) in a folder no
// other user may write in: the entry found is the one the system opens, an entry still
// to be made is the one the system would create, and a refusal is the system's.
TEST (LinkedFiles, ResolvingLandsWhereTheSystemDoesInGeneratedTreesOfLinks)
{
    const char* const names[] = { "a", "b", "c", "f", "l1", "l2", "l3", "new" };
    int compared = 0;

    for (unsigned seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE (seed);
        TempFolder temp;
        const std::string root = temp.get().getFullPathName().toStdString();
        std::mt19937 random (seed);
        const auto pick = [&random] (auto& list) -> decltype (auto)
        { return list[std::uniform_int_distribution<std::size_t> (0, std::size (list) - 1) (random)]; };

        for (const char* folder : { "/a", "/a/b", "/c", "/c/b" })
            ASSERT_EQ (::mkdir ((root + folder).c_str(), 0700), 0);
        for (const char* file : { "/a/f", "/c/b/f" })
            ASSERT_TRUE (juce::File (root + file).replaceWithText ("x"));

        const std::string targets[] = { "a",       "../a",      "b",         "../c/b",      "f",
                                        "l1",      "l2",        "l3",        "..",          ".",
                                        "nowhere", "nowhere/f", root + "/c", root + "/a/f", root + "/l2" };
        for (const char* folder : { "", "/a", "/c", "/c/b" })
            for (const char* link : { "/l1", "/l2", "/l3" })
                if (random() % 3 != 0)
                    ASSERT_EQ (::symlink (pick (targets).c_str(), (root + folder + link).c_str()), 0);

        for (int n = 0; n < 60; ++n)
        {
            std::string path = root;
            const auto length = 1 + random() % 4;
            for (unsigned i = 0; i < length; ++i)
                path += std::string ("/") + (i + 1 < length && random() % 6 == 0 ? ".." : pick (names));
            SCOPED_TRACE (path);

            SafeXml::Destination destination;
            const int resolved = SafeXml::resolve (path, destination);
            struct stat kernel
            {};

            const int looked = ::stat (path.c_str(), &kernel) == 0 ? 0 : errno;

            if (looked == 0 && S_ISDIR (kernel.st_mode))
                continue;   // a folder is never a name to write

            ++compared;

            if (looked == 0)
            {
                ASSERT_EQ (resolved, 0);
                ASSERT_TRUE (destination.exists());
                EXPECT_EQ (destination.info().st_ino, kernel.st_ino);
                EXPECT_EQ (destination.info().st_dev, kernel.st_dev);
            }
            else if (looked == ELOOP)
            {
                EXPECT_TRUE (resolved == ELOOP || resolved == SafeXml::tooManyLinks) << resolved;
            }
            else if (looked == ENOENT)
            {
                // What the system makes under the name is what the walk named.
                const int made = ::open (path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (made < 0)
                {
                    const int refused = errno;
                    EXPECT_EQ (resolved, refused);
                    continue;
                }
                struct stat created
                {};
                ::fstat (made, &created);
                ::close (made);
                ASSERT_EQ (resolved, 0);
                EXPECT_FALSE (destination.exists());
                struct stat named
                {};
                EXPECT_EQ (::fstatat (destination.folder(), destination.name().c_str(), &named, AT_SYMLINK_NOFOLLOW),
                           0);
                EXPECT_EQ (named.st_ino, created.st_ino);
                // The file made goes, and a dangling link that led to it stays.
                ::unlinkat (destination.folder(), destination.name().c_str(), 0);
            }
            else
            {
                EXPECT_EQ (resolved, looked);
            }
        }
    }

    EXPECT_GT (compared, 1000);
}

// A sticky folder others may write in (such as /tmp) holds links of anyone's. Where a
// file the user saves was a link through a name there, another user could make that
// name a link to any file of the user's, and the save replaced that file. Such a link
// is followed only where the system follows it with its protection of shared folders
// on: when it is the user's own or the shared folder owner's, or the folder not sticky.
TEST (LinkedFiles, ASaveFollowsALinkInASharedFolderOnlyWhenItsOwnerIsTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link takes root to make";

    const uid_t self = ::geteuid(), other = 4242;
    const struct
    {
        const char* name;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t linkOwner;
        const char* through;   // the user's link's text, through the shared folder
        bool followed;
    } cases[] = {
        { "anotherUsersLink", self, 01777, other, "../shared/settings", false },
        { "anotherUsersLinkToAFolderOnTheWay", self, 01777, other, "../shared/folder/kept.settings", false },
        { "theFolderOwnersLink", other, 01777, other, "../shared/settings", true },
        { "theUsersOwnLink", other, 01777, self, "../shared/settings", true },
        { "aFolderNotSticky", self, 0777, other, "../shared/settings", true },
    };

    TempFolder temp;
    const juce::XmlElement element ("PROPERTIES");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = temp.child (juce::String (c.name) + "/home");
        const auto shared = temp.child (juce::String (c.name) + "/shared");
        const auto kept = home.getChildFile ("kept.settings");   // another file of the user's
        ASSERT_TRUE (shared.createDirectory());
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (kept.replaceWithText ("kept"));
        const bool viaFolder = juce::String (c.through).contains ("/folder/");
        const auto planted = shared.getChildFile (viaFolder ? "folder" : "settings");
        makeLink (viaFolder ? home.getFullPathName() : kept.getFullPathName(), planted);
        ASSERT_EQ (::lchown (planted.getFullPathName().toRawUTF8(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ (::chown (shared.getFullPathName().toRawUTF8(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), c.folderMode), 0);
        const auto file = home.getChildFile ("Cindergate.settings");
        makeLink (c.through, file);

        int error = 0;
        EXPECT_EQ (SafeXml::writeFile (element, file, &error), c.followed);
        EXPECT_EQ (error, c.followed ? 0 : EACCES);
        EXPECT_EQ (kept.loadFileAsString().contains ("<PROPERTIES"), c.followed);
        EXPECT_TRUE (isLink (file));
        EXPECT_TRUE (isLink (planted));
        EXPECT_EQ (namesIn (home), juce::StringArray ({ "Cindergate.settings", "kept.settings" }));
    }
}

// JUCE's standalone program writes its settings file as JUCE writes every file, which
// replaces a link with a plain file; the keeper puts what was written through the link
// when the program has ended, and the link back.
TEST (LinkedFiles, TheStandalonesSettingsGoThroughALinkOnceTheProgramEnds)
{
    TempFolder temp;
    ScopedEnv home ("HOME", temp.child ("home").getFullPathName().toStdString());
    const auto file = StandaloneSettings::file ("Cindergate");
    const auto shared = temp.child ("synced/Cindergate.settings");
    shared.getParentDirectory().createDirectory();
    shared.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"old\" "
                            "val=\"1\"/>\n</PROPERTIES>\n");
    const auto text = "../../synced/Cindergate.settings";
    makeLink (text, file);

    // As the standalone program saves (its options, a changed value, then the save at the end).
    const auto saveAsJuceDoes = [] (const juce::String& key, const juce::String& value)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Cindergate";
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        juce::PropertiesFile properties (options);
        properties.setValue (key, value);
        return properties.saveIfNeeded();
    };

    {
        StandaloneSettings::LinkKeeper keeper (file);
        ASSERT_TRUE (saveAsJuceDoes ("new", "2"));
        EXPECT_FALSE (isLink (file));   // what JUCE does
        EXPECT_EQ (keeper.restore(), "");
    }

    EXPECT_TRUE (isLink (file));
    EXPECT_EQ (linkTextOf (file), text);
    EXPECT_TRUE (shared.loadFileAsString().contains ("name=\"new\" val=\"2\""));
    EXPECT_TRUE (shared.loadFileAsString().contains ("name=\"old\" val=\"1\""));
    EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ({ "Cindergate.settings" }));

    // Nothing saved, or no link to begin with: the keeper touches nothing.
    {
        StandaloneSettings::LinkKeeper keeper (file);
        EXPECT_EQ (keeper.restore(), "");
        EXPECT_TRUE (isLink (file));
    }

    // The file the link leads to cannot be written: JUCE's file stays, so no setting is
    // lost, and the keeper says why.
    {
        StandaloneSettings::LinkKeeper keeper (file);
        ASSERT_TRUE (saveAsJuceDoes ("third", "3"));
        UnwritableFolder locked (shared.getParentDirectory());

        if (! locked.holds())
            GTEST_SKIP() << "this file system lets the folder be written anyway";

        const auto said = keeper.restore();
        EXPECT_TRUE (said.contains ("could not be written")) << said;
        EXPECT_TRUE (said.contains (file.getFullPathName())) << said;
    }

    EXPECT_FALSE (isLink (file));
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"third\" val=\"3\""));
    EXPECT_FALSE (shared.loadFileAsString().contains ("third"));
    EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ({ "Cindergate.settings" }));

    {
        StandaloneSettings::LinkKeeper keeper (file);
        EXPECT_EQ (keeper.restore(), "");
        EXPECT_FALSE (isLink (file));
    }
}
}
