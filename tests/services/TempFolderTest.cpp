/*
 * Checks that a TempFolder, when it goes out of scope, removes its whole tree and nothing outside
 * it. The test builds 100 random trees of 20 entries each, mixing hidden entries, FIFOs, sockets,
 * unreadable files, folders that are read-only or closed, and links to a second, outside
 * TempFolder. After each scope ends, lstat must find no root. At the end the outside file and
 * folder must be untouched.
 */
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using servicetest::TempFolder;

namespace
{
// lstat, not stat, so a link is seen as itself. A dangling link left behind still counts as
// existing.
bool entryExists (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

void makeLink (const juce::File& target, const juce::File& link)
{
    // The link's text is the target's absolute path, so a removal that followed it would reach the
    // outside folder.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}
}   // namespace

// The tests' temporary folders go with everything in them, whatever the tests left there
// (every kind of entry the preset and settings tests make, in generated trees), and
// nothing a link inside points to goes with them.
TEST (TempFolder, RemovesEverythingItHoldsAndNothingItLinksTo)
{
    TempFolder outside;
    const auto outsideFile = outside.child ("kept.cndr");
    const auto outsideFolder = outside.child ("kept");
    ASSERT_TRUE (outsideFile.replaceWithText ("<PARAMETERS/>"));
    ASSERT_TRUE (outsideFolder.getChildFile ("inner.cndr").create().wasOk());

    // kinds is the count of the kinds before it and is used only as the modulus when choosing one.
    enum Kind {
        file,
        hiddenFile,
        folder,
        hiddenFolder,
        fifo,
        socket,
        linkToFile,
        linkToFolder,
        danglingLink,
        unreadableFile,
        readOnlyFolder,
        closedFolder,
        kinds
    };

    // A fixed seed makes every tree the same on every run, so a failing tree number can be
    // reproduced.
    std::mt19937 random (57);
    int entries = 0;

    for (int tree = 0; tree < 100; ++tree)
    {
        juce::File root;
        {
            TempFolder temp;
            root = temp.get();
            ASSERT_TRUE (root.isDirectory());
            std::vector<juce::File> folders { root };
            // Folders that lose their permissions once the tree is made.
            std::vector<std::pair<juce::File, mode_t>> modes;

            for (int i = 0; i < 20; ++i, ++entries)
            {
                const auto kind = (int) (random() % kinds);
                // The parent is any folder made so far in this tree, so depth grows at random; the
                // root is always a candidate.
                const auto parent = folders[random() % folders.size()];
                // The index i makes each name unique within the tree, whichever parent it lands
                // in.
                const auto entry = parent.getChildFile ((kind == hiddenFile || kind == hiddenFolder ? "." : "")
                                                        + juce::String (i) + ".cndr");
                const auto path = entry.getFullPathName();

                switch (kind)
                {
                    case file:
                    case hiddenFile: ASSERT_TRUE (entry.replaceWithText ("x")); break;
                    case folder:
                    case hiddenFolder:
                    case readOnlyFolder:
                    case closedFolder:
                        ASSERT_TRUE (entry.createDirectory().wasOk());
                        // Every folder holds a file, so removal must empty it first and never
                        // meets only empty folders.
                        ASSERT_TRUE (entry.getChildFile ("inner").replaceWithText ("x"));
                        folders.push_back (entry);

                        if (kind == readOnlyFolder || kind == closedFolder)
                            modes.emplace_back (entry, kind == readOnlyFolder ? 0555 : 0);
                        break;
                    case fifo: ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0); break;
                    case socket: ASSERT_EQ (servicetest::makeSocket (entry), 0) << path; break;
                    case linkToFile: makeLink (outsideFile, entry); break;
                    case linkToFolder: makeLink (outsideFolder, entry); break;
                    // The sibling named "missing" is never created, so the link leads nowhere.
                    case danglingLink: makeLink (entry.getSiblingFile ("missing"), entry); break;
                    case unreadableFile:
                        ASSERT_TRUE (entry.replaceWithText ("x"));
                        ASSERT_EQ (::chmod (path.toRawUTF8(), 0), 0);
                        break;
                    default: FAIL();
                }
            }

            // Innermost first, so that every folder could still be entered to be made.
            for (auto m = modes.rbegin(); m != modes.rend(); ++m)
                ASSERT_EQ (::chmod (m->first.getFullPathName().toRawUTF8(), m->second), 0);
        }

        // The TempFolder's scope has just ended, so its destruction alone must have removed the
        // root.
        ASSERT_FALSE (entryExists (root)) << "tree " << tree;
    }

    // 100 trees times 20 entries each.
    EXPECT_EQ (entries, 2000);
    // Links in every tree pointed here; unchanged content shows that no removal went through them.
    EXPECT_EQ (outsideFile.loadFileAsString(), "<PARAMETERS/>");
    EXPECT_TRUE (outsideFolder.getChildFile ("inner.cndr").existsAsFile());
}
