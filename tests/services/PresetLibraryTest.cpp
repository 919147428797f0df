#include "MessagePump.h"
#include "ServiceTestSupport.h"
#include "ScopedWalkLimit.h"
#include "services/EditorSettings.h"
#include "services/PresetLibrary.h"
#include "services/SafeXml.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <filesystem>
#include <fcntl.h>
#include <random>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using servicetest::ScopedEnv;
using servicetest::TempFolder;

namespace
{
juce::String presetText (const std::map<std::string, juce::String>& values, const char* rootTag = "Parameters",
                         const char* rootAttributes = "")
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<");
    text << rootTag << rootAttributes << ">\r\n";

    for (const auto& [id, value] : values)
        text << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\r\n";

    return text << "</" << rootTag << ">\r\n";
}

juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

void makeLink (const juce::String& target, const juce::File& link)
{
    link.getParentDirectory().createDirectory();
    ASSERT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

// A folder last changed an hour ago, as in a library not being edited.
void settle (const juce::File& folder)
{
    timespec times[2];
    ::clock_gettime (CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ (::utimensat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), times, 0), 0);
}

juce::StringArray relativeNames (const std::vector<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));

    return names;
}

// A processor and a library over a preset folder in a temporary configuration
// area. The configuration root is reached through a link, as with a linked
// ~/.config: canonical-path checks must see through it.
class PresetFixture : public ::testing::Test
{
protected:
    TempFolder temp;
    bool homeMade = temp.child ("home").createDirectory().wasOk() && temp.child ("config").createDirectory().wasOk()
                    && ::symlink (temp.child ("config").getFullPathName().toRawUTF8(),
                                  temp.child ("config-link").getFullPathName().toRawUTF8())
                           == 0;
    ScopedEnv home { "HOME", temp.child ("home").getFullPathName().toStdString() };
    ScopedEnv config { "XDG_CONFIG_HOME", temp.child ("config-link").getFullPathName().toStdString() };

    CGAP processor;
    EditorSettings settings;
    PresetLibrary library { processor, settings };
    juce::File root = PresetLibrary::patchDir();

    int loadedCalls = 0, savedCalls = 0, mutatedCalls = 0, initialisedCalls = 0;
    std::vector<juce::File> failedLoads;

    void SetUp() override
    {
        ASSERT_TRUE (homeMade);
        ASSERT_TRUE (root.getFullPathName().startsWith (temp.child ("config-link").getFullPathName()));
        library.onPatchLoaded = [this] { ++loadedCalls; };
        library.onPatchSaved = [this] { ++savedCalls; };
        library.onMutated = [this] { ++mutatedCalls; };
        library.onInitialised = [this] { ++initialisedCalls; };
        library.onLoadFailed = [this] (const juce::File& f) { failedLoads.push_back (f); };
        processor.resetRequested = false;
    }

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const char* id) { return *processor.parameters.getRawParameterValue (id); }

    void setPlain (const char* id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    std::vector<float> normalisedValues()
    {
        std::vector<float> values;

        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());

        return values;
    }

    // The values in the parameters' own units, as presets store them.
    std::vector<float> plainValues()
    {
        std::vector<float> values;

        for (auto* p : processor.getParameters())
            values.push_back (*processor.parameters.getRawParameterValue (
                dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()));

        return values;
    }

    // Every parameter on one of its own values well away from its default.
    void moveEveryParameter()
    {
        juce::Random random (42);

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            float v;

            do
                v = ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat()));
            while (std::abs (v - p->getDefaultValue()) < 0.2f);

            p->setValueNotifyingHost (v);
        }
    }

    // A preset whose "grind" value tells which file was loaded.
    juce::File preset (const juce::String& relativePath, float grind)
    {
        return writeFile (root.getChildFile (relativePath), presetText ({ { "grind", juce::String (grind) } }));
    }
};

//==============================================================================
TEST_F (PresetFixture, ScanListsPresetFilesInPathOrder)
{
    for (auto* name : { "B.cndr", "a.cndr", "a/c.cndr", "a b.cndr", "10.cndr", "2.cndr", "Lead.CNDR", ".hidden.cndr",
                        "Lead", "notes.txt", "x.cndr/y.cndr", ".dot/z.cndr" })
        writeFile (root.getChildFile (name), presetText ({}));

    library.scanPatchFiles();

    EXPECT_EQ (relativeNames (library.patchFiles, root),
               juce::StringArray ({ ".dot/z.cndr", ".hidden.cndr", "10.cndr", "2.cndr", "B.cndr", "Lead.CNDR",
                                    "a b.cndr", "a.cndr", "a/c.cndr", "x.cndr/y.cndr" }));

    EXPECT_EQ (PresetLibrary::displayName (root.getChildFile ("Lead.CNDR")), "Lead");
    EXPECT_EQ (PresetLibrary::displayName (root.getChildFile (".hidden.cndr")), ".hidden");
    EXPECT_EQ (PresetLibrary::displayName (root.getChildFile ("Pad 2.0.cndr")), "Pad 2.0");
}

TEST_F (PresetFixture, LinksBackUpTheTreeAddNothing)
{
    preset ("a.cndr", 0.1f);
    preset ("sub/b.cndr", 0.2f);
    makeLink ("..", root.getChildFile ("sub/up"));   // back to the preset folder
    makeLink ("..", root.getChildFile ("maker"));   // to the maker's folder, which holds the preset folder
    makeLink (".", root.getChildFile ("self1"));
    makeLink (".", root.getChildFile ("self2"));
    makeLink ("sub", root.getChildFile ("sub-again"));
    makeLink ("a.cndr", root.getChildFile ("l.cndr"));   // a link to a file is a preset like any other

    library.scanPatchFiles();

    EXPECT_EQ (relativeNames (library.patchFiles, root), juce::StringArray ({ "a.cndr", "l.cndr", "sub/b.cndr" }));
}

// Only entries that can load are presets: a regular file that can be read, once links
// are followed. Entries of every other kind, made by the hundred in a random order, are
// never listed, so neither a step nor the dice lands on one; a file that is there but
// does not parse still is, and says so when loaded. Nothing is opened to tell: a FIFO
// opened for reading would hold the walk until someone wrote to it.
TEST_F (PresetFixture, OnlyEntriesThatCanLoadAreListed)
{
    const auto outside = temp.child ("outside");
    outside.createDirectory();
    const auto outsideFifo = outside.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (outsideFifo.getFullPathName().toRawUTF8(), 0600), 0);
    writeFile (outside.getChildFile ("good"), presetText ({ { "grind", "0.5" } }));

    enum Kind {
        preset,
        malformed,
        linkToPreset,
        relativeLinkToPreset,
        unreadable,
        fifo,
        linkToFifo,
        relativeLinkToFifoThroughAFolder,
        linkToALinkToAFifo,
        danglingLink,
        linkToItself,
        linkLoop,
        linkToDevice,
        socket,
        folderNamedLikeAPreset,
        kinds
    };

    const bool superUser = ::geteuid() == 0;   // reads a file whatever its permissions
    const auto listed = [superUser] (int kind)
    {
        return kind == preset || kind == malformed || kind == linkToPreset || kind == relativeLinkToPreset
               || (kind == unreadable && superUser);
    };

    std::vector<int> order;
    for (int i = 0; i < 300; ++i)
        order.push_back (i % kinds);
    std::shuffle (order.begin(), order.end(), std::mt19937 (53));

    juce::StringArray expected;
    std::vector<juce::File> malformedFiles;

    for (int i = 0; i < (int) order.size(); ++i)
    {
        const int kind = order[(size_t) i];
        const auto name = juce::String (i).paddedLeft ('0', 3) + ".cndr";
        const auto entry = root.getChildFile (kind % 2 == 0 ? name : "sub/" + name);
        entry.getParentDirectory().createDirectory();
        const auto path = entry.getFullPathName();

        switch (kind)
        {
            case preset: writeFile (entry, presetText ({ { "grind", "0.5" } })); break;
            case malformed:
                writeFile (entry, "<Parameters><PARAM id=\"grind\"");
                malformedFiles.push_back (entry);
                break;
            case linkToPreset: makeLink (outside.getChildFile ("good").getFullPathName(), entry); break;
            case relativeLinkToPreset:
                makeLink (outside.getChildFile ("good").getRelativePathFrom (entry.getParentDirectory()), entry);
                break;
            case unreadable:
                writeFile (entry, presetText ({ { "grind", "0.5" } }));
                ASSERT_EQ (::chmod (path.toRawUTF8(), 0), 0);
                break;
            case fifo: ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0); break;
            case linkToFifo: makeLink (outsideFifo.getFullPathName(), entry); break;
            case relativeLinkToFifoThroughAFolder:
                makeLink ("../" + outsideFifo.getRelativePathFrom (entry.getParentDirectory().getParentDirectory()),
                          entry);
                break;
            case linkToALinkToAFifo:
                makeLink (outsideFifo.getFullPathName(), entry.withFileExtension ("hop"));
                makeLink (entry.withFileExtension ("hop").getFileName(), entry);
                break;
            case danglingLink: makeLink (path + ".missing", entry); break;
            case linkToItself: makeLink (entry.getFileName(), entry); break;
            case linkLoop:
                makeLink (entry.getFileName() + ".other", entry);
                makeLink (entry.getFileName(), entry.getSiblingFile (entry.getFileName() + ".other"));
                break;
            case linkToDevice: makeLink ("/dev/zero", entry); break;
            case socket: ASSERT_EQ (servicetest::makeSocket (entry), 0) << path; break;
            case folderNamedLikeAPreset: entry.createDirectory(); break;
            default: FAIL();
        }

        if (listed (kind))
            expected.add (entry.getRelativePathFrom (root));
    }

    expected.sort (false);
    EXPECT_EQ (relativeNames (PresetLibraryProbe::listPatchFiles (root).files, root).joinIntoString ("\n"),
               expected.joinIntoString ("\n"));

    // Every step and every throw of the dice lands on a preset; only the malformed files
    // say that they could not be loaded.
    bool rightClick = false;
    for (int press = 0; press < 200; ++press)
    {
        if (press % 3 == 0)
            library.diceClicked (rightClick);
        else
            library.navigatePatch (press % 3 == 1 ? +1 : -1);
    }

    for (const auto& failed : failedLoads)
        EXPECT_NE (std::find (malformedFiles.begin(), malformedFiles.end(), failed), malformedFiles.end())
            << failed.getFullPathName();
    EXPECT_GT (loadedCalls, 100);
}

// A preset that held values as text that is no number, or that reads as the value the
// parameter had already, is saved again with each parameter's own number.
TEST_F (PresetFixture, APresetIsSavedWithEachParametersOwnNumber)
{
    const std::map<std::string, juce::String> values = {
        { "grind", "abc" },   { "output", "0x10" },  { "width", "" },     { "mix", "-1e309" },
        { "noise", "1e-45" }, { "hp_cut", "1e309" }, { "lp_cut", "nan" }, { "slot3", "2.6" },
    };
    ASSERT_TRUE (library.loadPatchFile (writeFile (root.getChildFile ("x.cndr"), presetText (values))));

    const auto state = library.copyStateForSave();
    ASSERT_NE (state, nullptr);

    for (const auto& [id, text] : values)
    {
        const auto* child = state->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        const auto saved = child->getStringAttribute ("value").toStdString();
        char* end = nullptr;
        const double number = std::strtod (saved.c_str(), &end);
        EXPECT_TRUE (! saved.empty() && end == saved.c_str() + saved.size() && std::isfinite (number))
            << id << " saved as \"" << saved << "\"";
        EXPECT_EQ ((float) number, plain (id.c_str())) << id;
    }
}

TEST_F (PresetFixture, WalkHasNoDepthLimitAndItsEntryGuardSaysWhenItStops)
{
    // Deeper than any fixed depth limit would reach.
    juce::String path;
    juce::StringArray deep;

    for (int level = 0; level < 40; ++level)
    {
        deep.add (path + "p.cndr");
        preset (deep.getReference (level), 0.0f);
        path << "d/";
    }

    deep.sort (false);
    const auto all = PresetLibraryProbe::listPatchFiles (root);
    EXPECT_EQ (relativeNames (all.files, root), deep);
    EXPECT_FALSE (all.cut);

    // A link to a larger tree outside: the guard counts entries looked at, files and
    // folders, the library's own first; reaching it exactly is no cut, one entry more is.
    const auto flat = temp.child ("flat");

    for (int i = 0; i < 10; ++i)
        writeFile (flat.getChildFile (juce::String (i) + ".cndr"), presetText ({}));

    makeLink (flat.getFullPathName(), root.getChildFile ("disk"));
    const int ownEntries = 2 * 40 - 1 + 1;   // a preset and a folder at each level but the last, and the link

    const auto fromOutside = [this] (const PresetListing& listing)
    {
        return std::count_if (listing.files.begin(), listing.files.end(),
                              [this] (const juce::File& f)
                              { return f.getRelativePathFrom (root).startsWith ("disk/"); });
    };

    struct GuardCase
    {
        int maxEntries;
        long outside;
        bool cut;
    };

    for (const auto& c : { GuardCase { 5, 0, true }, GuardCase { ownEntries + 4, 4, true },
                           GuardCase { ownEntries + 9, 9, true }, GuardCase { ownEntries + 10, 10, false } })
    {
        const auto listing = PresetLibraryProbe::listPatchFiles (root, { c.maxEntries });
        EXPECT_EQ (listing.files.size() - (size_t) fromOutside (listing), 40u) << c.maxEntries;   // the library whole
        EXPECT_EQ (fromOutside (listing), c.outside) << c.maxEntries;
        EXPECT_EQ (listing.cut, c.cut) << c.maxEntries;
    }

    // The library's own folders have a ceiling of their own, far beyond the guard.
    PresetLibrary::WalkLimits ceiling;
    ceiling.maxEntries = 2;
    ceiling.maxLibraryEntries = 6;
    const auto capped = PresetLibraryProbe::listPatchFiles (flat, ceiling);
    EXPECT_EQ (capped.files.size(), 6u);
    EXPECT_TRUE (capped.cut);
}

// A folder of many other files at the top of the library, with a few broken presets in
// it, once used up the guard: the presets beside and after it were never listed, and
// stepping and the dice found nothing else.
TEST_F (PresetFixture, ALargeFolderOfOtherFilesHidesNoPreset)
{
    const servicetest::ScopedWalkLimit limit (10);
    const auto samples = root.getChildFile ("aaa");

    for (int i = 0; i < 40; ++i)
        writeFile (samples.getChildFile ("take" + juce::String (i) + ".wav"), "RIFF");

    for (int i = 0; i < 5; ++i)
        writeFile (samples.getChildFile ("broken" + juce::String (i) + ".cndr"), "<?xml");

    preset ("b/Lead.cndr", 0.2f);
    preset ("zz/Pad.cndr", 0.3f);

    library.scanPatchFiles();
    const auto listed = relativeNames (library.patchFiles, root);
    EXPECT_EQ (listed.size(), 7);
    EXPECT_TRUE (listed.contains ("b/Lead.cndr") && listed.contains ("zz/Pad.cndr")) << listed.joinIntoString (", ");
    EXPECT_EQ (library.listingCutNote(), "");

    // Stepping goes past the broken files to the presets.
    juce::StringArray shown;

    for (int press = 0; press < 2; ++press)
    {
        library.navigatePatch (-1);
        shown.add (processor.patchName);
    }

    EXPECT_EQ (shown, juce::StringArray ({ "Pad", "Lead" }));

    // The dice draws from the whole library: it reaches a preset.
    bool pending = false;

    for (int roll = 0; roll < 200 && loadedCalls == 2; ++roll)
        library.diceClicked (pending);

    EXPECT_EQ (loadedCalls, 3);
}

// The preset folder holds a link to a large folder that changes all the time (a link to
// the whole disk reaches the system's process table): every press walked it all again,
// on the message thread, and so did the opening of the editor.
TEST_F (PresetFixture, ALinkToALargeChangingFolderIsWalkedOnceAndOffTheMessageThread)
{
    const auto big = temp.child ("big");

    for (int i = 0; i < 60; ++i)
        writeFile (big.getChildFile ("entry" + juce::String (i)), "x");

    preset ("a.cndr", 0.1f);
    preset ("b.cndr", 0.2f);
    makeLink (big.getFullPathName(), root.getChildFile ("disk"));
    settle (root);   // the library itself is not being edited; "big" changed just now

    library.scanPatchFiles();
    ASSERT_TRUE (servicetest::pumpUntil ([this] { return ! PresetLibraryProbe::walkPending (library); }));
    const int walks = PresetLibraryProbe::walksTaken (library);

    for (const char* expected : { "a", "b", "a", "b" })
    {
        library.navigatePatch (+1);
        EXPECT_EQ (processor.patchName, juce::String (expected));
    }

    EXPECT_EQ (PresetLibraryProbe::walksTaken (library), walks);

    // A walk longer than the message thread may make: the scan and a first step return
    // before it is done, and take effect when it is. Presses meanwhile add up.
    const servicetest::ScopedWalkLimit quick (PresetLibrary::WalkLimits().maxEntries, 10);
    PresetLibrary fresh (processor, settings);
    int listingChanges = 0;
    fresh.onListingChanged = [&listingChanges] { ++listingChanges; };
    processor.patchName = "UNTITLED PATCH";

    fresh.navigatePatch (+1);
    fresh.navigatePatch (+1);
    EXPECT_EQ (processor.patchName, "UNTITLED PATCH");
    EXPECT_TRUE (PresetLibraryProbe::walkPending (fresh));
    ASSERT_TRUE (servicetest::pumpUntil ([&fresh] { return ! PresetLibraryProbe::walkPending (fresh); }));
    EXPECT_EQ (processor.patchName, "b");
    EXPECT_EQ (listingChanges, 1);
    EXPECT_EQ (PresetLibraryProbe::walksTaken (fresh), 1);

    fresh.scanPatchFiles();
    EXPECT_TRUE (fresh.patchFiles.empty());
    ASSERT_TRUE (servicetest::pumpUntil ([&fresh] { return ! PresetLibraryProbe::walkPending (fresh); }));
    EXPECT_EQ (relativeNames (fresh.patchFiles, root), juce::StringArray ({ "a.cndr", "b.cndr" }));

    // Steps on what is known are taken at once, with no walk.
    fresh.navigatePatch (+1);
    EXPECT_EQ (processor.patchName, "a");
    EXPECT_FALSE (PresetLibraryProbe::walkPending (fresh));
    EXPECT_EQ (PresetLibraryProbe::walksTaken (fresh), 2);
}

TEST_F (PresetFixture, ALibraryGoneWhileItsWorkerWalksHearsNothingMore)
{
    const auto big = temp.child ("big");

    for (int i = 0; i < 200; ++i)
        writeFile (big.getChildFile ("sub" + juce::String (i % 20) + "/entry" + juce::String (i)), "x");

    preset ("a.cndr", 0.1f);
    makeLink (big.getFullPathName(), root.getChildFile ("disk"));
    const servicetest::ScopedWalkLimit quick (PresetLibrary::WalkLimits().maxEntries, 10);

    for (int round = 0; round < 20; ++round)
    {
        auto gone = std::make_unique<PresetLibrary> (processor, settings);
        gone->onListingChanged = [] { ADD_FAILURE() << "a result reached a library that has gone"; };
        gone->scanPatchFiles();
        gone->navigatePatch (+1);
        ASSERT_TRUE (PresetLibraryProbe::walkPending (*gone));
        gone.reset();
    }

    // Whatever was posted before the libraries went has been delivered by the time a
    // later library's own result is.
    PresetLibrary after (processor, settings);
    after.scanPatchFiles();
    ASSERT_TRUE (servicetest::pumpUntil ([&after] { return ! PresetLibraryProbe::walkPending (after); }));
    EXPECT_EQ (after.patchFiles.size(), 1u);
}

TEST_F (PresetFixture, ALibraryCutByTheGuardSaysSoUntilItFits)
{
    const servicetest::ScopedWalkLimit limit (3);
    const auto outside = temp.child ("outside");

    for (int i = 0; i < 5; ++i)
        writeFile (outside.getChildFile (juce::String (i) + ".cndr"), presetText ({}));

    preset ("own.cndr", 0.1f);
    makeLink (outside.getFullPathName(), root.getChildFile ("linked"));

    library.scanPatchFiles();
    EXPECT_EQ (library.patchFiles.size(), 2u);   // its own preset and the one entry of the outside within the guard
    EXPECT_TRUE (library.listingCutNote().contains ("3")) << library.listingCutNote();

    for (int i = 0; i < 4; ++i)
        outside.getChildFile (juce::String (i) + ".cndr").deleteFile();

    library.scanPatchFiles();
    EXPECT_EQ (library.patchFiles.size(), 2u);
    EXPECT_EQ (library.listingCutNote(), "");

    // A step that walks a cut tree says so too.
    settings.navScope = true;
    library.loadPatchFile (preset ("many/a.cndr", 0.5f));
    makeLink (temp.child ("more").getFullPathName(), root.getChildFile ("many/more"));
    for (auto* name : { "b.cndr", "c.cndr", "d.cndr" })
        writeFile (temp.child ("more").getChildFile (name), presetText ({}));
    library.navigatePatch (+1);
    EXPECT_NE (library.listingCutNote(), "");
}

TEST_F (PresetFixture, FirstScanCreatesTheFoldersAndAnEmptyLibraryNavigatesNowhere)
{
    ASSERT_FALSE (root.exists());

    library.scanPatchFiles();

    EXPECT_TRUE (root.isDirectory());
    EXPECT_TRUE (library.patchFiles.empty());

    const auto before = normalisedValues();
    library.navigatePatch (+1);
    library.navigatePatch (-1);
    bool pending = false;
    library.diceClicked (pending);

    EXPECT_EQ (normalisedValues(), before);
    EXPECT_EQ (loadedCalls, 0);
    EXPECT_FALSE (processor.resetRequested);

    EXPECT_EQ (PresetLibrary::prepareLoadFolder(), root);
    EXPECT_TRUE (root.getChildFile ("user").isDirectory());
}

TEST_F (PresetFixture, PreviousAndNextMoveOnFromThePresetShownAndWrap)
{
    preset ("a/X.cndr", 0.1f);
    preset ("b/X.cndr", 0.2f);
    preset ("c.cndr", 0.3f);
    preset ("d/e.cndr", 0.4f);
    preset ("d/f/g.cndr", 0.5f);

    struct Step
    {
        int direction;
        float grind;
        const char* name;
    };

    // From "UNTITLED PATCH", which no file has: next loads the first, previous the last.
    // Two presets of one name are told apart by the file loaded: stepping on from b/X
    // reaches c, not a/X's successor again.
    for (const auto& step : { Step { +1, 0.1f, "X" },   // not found: first
                              Step { +1, 0.2f, "X" },   // after a/X
                              Step { +1, 0.3f, "c" },   // after b/X
                              Step { -1, 0.2f, "X" }, Step { -1, 0.1f, "X" },
                              Step { -1, 0.5f, "g" },   // from the first entry back to the last
                              Step { +1, 0.1f, "X" },   // from the last on to the first
                              Step { -1, 0.5f, "g" }, Step { -1, 0.4f, "e" }, Step { -1, 0.3f, "c" } })
    {
        processor.resetRequested = false;
        library.navigatePatch (step.direction);
        EXPECT_NEAR (plain ("grind"), step.grind, 1e-6f);
        EXPECT_EQ (processor.patchName, juce::String (step.name));
        EXPECT_TRUE (processor.resetRequested);
    }

    // A name that did not come with a file loaded here (typed, or restored by the host)
    // is found by name: the first preset of that name.
    processor.patchName = "X";
    library.navigatePatch (+1);
    EXPECT_NEAR (plain ("grind"), 0.2f, 1e-6f);

    // Saved here: the saved file is the one on screen.
    const auto state = library.copyStateForSave();
    ASSERT_TRUE (library.savePatchFile (*state, root.getChildFile ("d/X.cndr")));
    library.navigatePatch (+1);
    EXPECT_EQ (processor.patchName, "e");

    // The name of the preset on screen edited: the step counts from where its file stands.
    processor.patchName = "typed by hand";
    library.navigatePatch (-1);
    EXPECT_EQ (processor.patchName, "X");
    EXPECT_EQ (library.currentPatchFolder, root.getChildFile ("d"));
    library.navigatePatch (+1);
    EXPECT_EQ (processor.patchName, "e");

    // Limited to the current folder and below, ordered relative to it.
    settings.navScope = true;
    library.loadPatchFile (root.getChildFile ("d/e.cndr"));
    library.navigatePatch (+1);
    EXPECT_NEAR (plain ("grind"), 0.5f, 1e-6f);
    EXPECT_EQ (library.currentPatchFolder, root.getChildFile ("d/f"));
    library.navigatePatch (+1);
    EXPECT_NEAR (plain ("grind"), 0.5f, 1e-6f);   // d/f holds only g

    // The current folder is gone: the whole library again.
    ASSERT_TRUE (root.getChildFile ("d").deleteRecursively());
    library.navigatePatch (+1);
    EXPECT_NEAR (plain ("grind"), 0.1f, 1e-6f);

    // A folder outside the library, loaded from the dialog, is walked as the scope.
    const auto outside = temp.child ("elsewhere");
    writeFile (outside.getChildFile ("o1.cndr"), presetText ({ { "grind", "0.7" } }));
    writeFile (outside.getChildFile ("o2.cndr"), presetText ({ { "grind", "0.8" } }));
    library.loadPatchFile (outside.getChildFile ("o1.cndr"));
    library.navigatePatch (+1);
    EXPECT_NEAR (plain ("grind"), 0.8f, 1e-6f);
}

TEST_F (PresetFixture, ARefusedEntryNeverStopsTheStepping)
{
    preset ("a.cndr", 0.1f);
    writeFile (root.getChildFile ("b.cndr"), "<?xml version=\"1.0\"?>\r\n<Parameters>\r\n  <PARAM id=\"grind\" val");
    ASSERT_EQ (::mkfifo (root.getChildFile ("c.cndr").getFullPathName().toRawUTF8(), 0600), 0);
    writeFile (root.getChildFile ("d.cndr"), presetText ({ { "grind", "0.9" } }, "Settings"));
    preset ("e.cndr", 0.5f);

    ASSERT_TRUE (library.loadPatchFile (root.getChildFile ("a.cndr")));
    const auto folder = library.currentPatchFolder;

    struct Step
    {
        int direction;
        float grind;
        const char* name;
        bool loads;
    };

    // Each refused entry changes nothing; the next press goes on past it. The FIFO c
    // could never load: it is not listed, and no press lands on it.
    for (const auto& step : { Step { +1, 0.1f, "a", false },   // b: cut short
                              Step { +1, 0.1f, "a", false },   // d: another root
                              Step { +1, 0.5f, "e", true }, Step { -1, 0.5f, "e", false },   // d
                              Step { -1, 0.5f, "e", false },   // b
                              Step { -1, 0.1f, "a", true } })
    {
        const int loadedBefore = loadedCalls;
        processor.resetRequested = false;
        library.navigatePatch (step.direction);
        EXPECT_NEAR (plain ("grind"), step.grind, 1e-6f);
        EXPECT_EQ (processor.patchName, juce::String (step.name));
        EXPECT_EQ (processor.resetRequested.load(), step.loads);
        EXPECT_EQ (loadedCalls, loadedBefore + (step.loads ? 1 : 0));
        EXPECT_EQ (library.currentPatchFolder, folder);
    }

    // A refusal is remembered only while the name it left is shown: with another name
    // typed, the step counts from the preset on screen again, and b is tried again.
    library.navigatePatch (+1);   // b, refused
    processor.patchName = "typed by hand";
    const int failedBefore = (int) failedLoads.size();
    library.navigatePatch (+1);
    ASSERT_EQ ((int) failedLoads.size(), failedBefore + 1);
    EXPECT_EQ (failedLoads.back(), root.getChildFile ("b.cndr"));
}

TEST_F (PresetFixture, StepsWalkTheDiskAgainOnlyWhenAFolderChanged)
{
    preset ("a.cndr", 0.1f);
    preset ("b.cndr", 0.2f);
    preset ("sub/c.cndr", 0.3f);

    settle (root);
    settle (root.getChildFile ("sub"));

    library.scanPatchFiles();
    ASSERT_EQ (PresetLibraryProbe::walksTaken (library), 1);

    for (const char* expected : { "a", "b", "c", "a", "b" })
    {
        library.navigatePatch (+1);
        EXPECT_EQ (processor.patchName, juce::String (expected));
    }

    EXPECT_EQ (PresetLibraryProbe::walksTaken (library), 1);

    // A preset added by another program is found at the next press; a folder that has
    // just changed is walked again at every press, since a second change within the
    // same tick of the file system's clock would leave no trace.
    preset ("sub/d.cndr", 0.4f);
    library.navigatePatch (+1);   // c
    library.navigatePatch (+1);
    EXPECT_EQ (processor.patchName, "d");
    preset ("sub/e.cndr", 0.5f);
    library.navigatePatch (+1);
    EXPECT_EQ (processor.patchName, "e");
    ASSERT_TRUE (root.getChildFile ("a.cndr").deleteFile());
    library.navigatePatch (+1);
    EXPECT_EQ (processor.patchName, "b");

    // Settled again: the walk is kept.
    settle (root);
    settle (root.getChildFile ("sub"));
    library.navigatePatch (+1);
    const int walks = PresetLibraryProbe::walksTaken (library);
    library.navigatePatch (+1);
    library.navigatePatch (-1);
    EXPECT_EQ (PresetLibraryProbe::walksTaken (library), walks);
}

//==============================================================================
struct LoadCase
{
    const char* name;
    std::function<juce::File (const juce::File& root, const TempFolder&)> makeFile;
    bool accepted;
};

void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.name; }

auto fileWith (juce::String text)
{
    return [text] (const juce::File& root, const TempFolder&)
    { return writeFile (root.getChildFile ("x.cndr"), text); };
}

std::string nestedParameters (int depth)
{
    std::string inner;

    for (int i = 0; i < depth; ++i)
        inner = "<n>" + inner + "</n>";

    return "<Parameters><PARAM id=\"grind\" value=\"0.75\"/>" + inner + "</Parameters>";
}

const LoadCase loadCases[] = {
    { "onlyGrind", fileWith (presetText ({ { "grind", "0.75" } }, "Parameters", " patchName=\"Elsewhere\"")), true },
    { "lowerCaseRoot", fileWith (presetText ({ { "grind", "0.75" } }, "parameters")), true },
    { "otherRoot", fileWith (presetText ({ { "grind", "0.75" } }, "Settings")), false },
    { "truncated", fileWith (presetText ({ { "grind", "0.75" } }).dropLastCharacters (20)), false },
    { "empty", fileWith (""), false },
    { "missing", [] (const juce::File& root, const TempFolder&) { return root.getChildFile ("none.cndr"); }, false },
    { "entityNamingCanary",
      [] (const juce::File& root, const TempFolder& temp)
      {
          const auto canary = writeFile (temp.child ("canary"), "0.75");
          return writeFile (root.getChildFile ("x.cndr"),
                            "<?xml version=\"1.0\"?>\n<!DOCTYPE Parameters [<!ENTITY v SYSTEM \""
                                + canary.getFullPathName()
                                + "\">]>\n<Parameters><PARAM id=\"grind\" value=\"&v;\"/></Parameters>\n");
      },
      false },
    { "fifo",
      [] (const juce::File& root, const TempFolder&)
      {
          root.createDirectory();
          const auto fifo = root.getChildFile ("x.cndr");
          ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
          return fifo;
      },
      false },
    { "tenMegabytes",
      fileWith (presetText ({ { "grind", "0.75" } }) + juce::String::repeatedString (" ", 10 * 1024 * 1024)), false },
    // Well-formed and small, but nested deeper than any state: only the parameters are
    // taken from a preset, so the nesting beside them goes.
    { "nestedDeep", fileWith (nestedParameters (40)), true },
    // A quote hidden in a comment or a processing instruction inside the root's start
    // tag, then nesting deep enough to overflow a recursive parser's stack.
    { "nestingBehindACommentInTheStartTag",
      fileWith ("<Parameters <!-- \" -->>" + juce::String::repeatedString ("<b>", 60000)), false },
    { "nestingBehindAnInstructionInTheStartTag",
      fileWith ("<PARAMETERS <? \" ?>>" + juce::String::repeatedString ("<b>", 60000)), false },
    // Junk beside the one real parameter: it loads, and none of it is kept.
    { "ninetyThousandUnknownAttributes",
      [] (const juce::File& root, const TempFolder&)
      {
          std::string attributes;
          for (int i = 0; i < 90000; ++i)
              attributes += " z" + std::to_string (100000 + i) + "=\"\"";
          return writeFile (root.getChildFile ("x.cndr"),
                            presetText ({ { "grind", "0.75" } }, "Parameters", attributes.c_str()));
      },
      true },
    { "twoHundredThousandUnknownChildren",
      fileWith (presetText ({ { "grind", "0.75" } })
                    .replace ("</Parameters>", juce::String::repeatedString ("<P/>", 200000) + "</Parameters>")),
      true },
    { "folder",
      [] (const juce::File& root, const TempFolder&)
      {
          root.getChildFile ("x.cndr").createDirectory();
          return root.getChildFile ("x.cndr");
      },
      false },
};

class PresetLoad : public PresetFixture, public ::testing::WithParamInterface<LoadCase>
{};

TEST_P (PresetLoad, ReplacesOrChangesNothing)
{
    const auto& c = GetParam();
    const auto file = c.makeFile (root, temp);

    // Away from the defaults, so that a reset to defaults would show.
    moveEveryParameter();
    setPlain ("grind", 0.25f);
    processor.patchName = "Before";
    library.currentPatchFolder = temp.child ("previous");
    processor.resetRequested = false;
    auto before = plainValues();

    EXPECT_EQ (library.loadPatchFile (file), c.accepted);

    if (c.accepted)
    {
        EXPECT_NEAR (plain ("grind"), 0.75f, 1e-6f);
        before[(size_t) param ("grind").getParameterIndex()] = plain ("grind");
        EXPECT_EQ (plainValues(), before);   // every parameter the file does not name kept
        EXPECT_EQ (processor.patchName, "x");
        EXPECT_EQ (library.currentPatchFolder, root);
        EXPECT_TRUE (processor.resetRequested);
        EXPECT_EQ (loadedCalls, 1);
        EXPECT_TRUE (failedLoads.empty());
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        EXPECT_LT (state.getSize(), 64u * 1024u) << "nothing but the parameters and the name is kept";
    }
    else
    {
        EXPECT_EQ (plainValues(), before);
        EXPECT_EQ (processor.patchName, "Before");
        EXPECT_EQ (library.currentPatchFolder, temp.child ("previous"));
        EXPECT_FALSE (processor.resetRequested);
        EXPECT_EQ (loadedCalls, 0);
        // Said once, naming the file.
        EXPECT_EQ (failedLoads, std::vector<juce::File> { file });
        EXPECT_EQ (PresetLibrary::loadFailedMessage (file),
                   "Could not load the patch file \"" + file.getFileName() + "\".");
    }
}

INSTANTIATE_TEST_SUITE_P (Files, PresetLoad, ::testing::ValuesIn (loadCases),
                          [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
TEST_F (PresetFixture, SaveProposalIsOneFileNameInThePresetFolder)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "", "Untitled.cndr" },
        { "Warm Pad", "Warm Pad.cndr" },
        // The whole name: a dot in it does not start an extension.
        { "Pad 2.0", "Pad 2.0.cndr" },
        { "Bass 1.5", "Bass 1.5.cndr" },
        { ".hidden", ".hidden.cndr" },
        { "X.cndr", "X.cndr.cndr" },
        { "UNTITLED PATCH", "UNTITLED PATCH.cndr" },
        { "../../x", "Untitled.cndr" },
        { "sub/x", "Untitled.cndr" },
        { "/etc/passwd", "Untitled.cndr" },
        { "~", "Untitled.cndr" },
        { "~root", "Untitled.cndr" },
        { "..", "Untitled.cndr" },
        { ".", "Untitled.cndr" },
        { juce::String::repeatedString ("n", 250), juce::String::repeatedString ("n", 250) + ".cndr" },
        // Names the save refuses are proposed as they are: saving then says why.
        { juce::String::repeatedString ("n", 251), juce::String::repeatedString ("n", 251) + ".cndr" },
        { juce::String::repeatedString ("n", 300), juce::String::repeatedString ("n", 300) + ".cndr" },
        { "   ", "   .cndr" },
    };

    for (const auto& [field, expected] : cases)
        EXPECT_EQ (PresetLibrary::proposedSaveFile (field), root.getChildFile (expected)) << field;
}

TEST_F (PresetFixture, SavedPresetLoadsBackEveryValue)
{
    moveEveryParameter();
    const auto expected = plainValues();
    const auto state = library.copyStateForSave();

    // Changes after the dialog opened are not in the file.
    setPlain ("grind", 0.0f);

    const auto target = root.getChildFile ("sub/My Pad.cndr");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (library.savePatchFile (*state, target));

    EXPECT_EQ (processor.patchName, "My Pad");
    EXPECT_EQ (library.currentPatchFolder, target.getParentDirectory());
    EXPECT_EQ (library.patchFiles, std::vector<juce::File> { target });
    EXPECT_EQ (savedCalls, 1);
    EXPECT_TRUE (target.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    library.initParameters();
    ASSERT_TRUE (library.loadPatchFile (target));

    const auto loaded = plainValues();
    ASSERT_EQ (loaded.size(), expected.size());

    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_FLOAT_EQ (loaded[i], expected[i]) << processor.getParameters()[(int) i]->getName (64);

    EXPECT_EQ (processor.patchName, "My Pad");
}

// A name chosen in the save dialog: the file gets the extension the library lists, and
// a name no file can have is refused, saying why, before anything is written.
TEST_F (PresetFixture, ChosenNamesAreSavedAsListedPresetsOrRefusedWithTheReason)
{
    root.createDirectory();
    root.getChildFile ("Folder.cndr").createDirectory();
    preset (".Kept.cndr", 0.3f);
    root.getChildFile (".private").createDirectory();
    root.getChildFile ("sub/.deeper").createDirectory();
    const auto longest = juce::String::repeatedString ("n", 250);
    const auto wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 126);   // 252 bytes

    struct Case
    {
        juce::String chosen, file, refusal;
    };
    const Case cases[] = {
        { "My new sound", "My new sound.cndr", {} },
        { "Bass 1.5", "Bass 1.5.cndr", {} },
        { "Lead.CNDR", "Lead.CNDR", {} },
        // The file dialogs would not show it, though previous and next reach it; one
        // that is there already may be saved over.
        { ".hidden", ".hidden.cndr", "a name beginning with a dot would be hidden" },
        { ".Kept", ".Kept.cndr", {} },
        { "...", "....cndr", "a name beginning with a dot would be hidden" },
        // A hidden folder of the library hides what is saved in it just as well.
        { ".private/x", ".private/x.cndr", "the folder \".private\" is hidden" },
        { "sub/.deeper/x", "sub/.deeper/x.cndr", "the folder \".deeper\" is hidden" },
        { "sub/x", "sub/x.cndr", {} },
        { "   ", "   .cndr", "the name is blank" },
        { " \t ", " \t .cndr", "the name is blank" },
        { "   .cndr", "   .cndr", "the name is blank" },
        { " Pad ", " Pad .cndr", {} },
        // The temporary file written first must not push such a name past the limit.
        { longest, longest + ".cndr", {} },
        { longest + "n", longest + "n.cndr", "the name is too long" },
        { wide, wide + ".cndr", "the name is too long" },
        { ".cndr", ".cndr", "it has no name" },
        { "Folder.cndr", "Folder.cndr", "a folder has that name" },
        { "Folder", "Folder.cndr", "a folder has that name" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        const auto target = PresetLibrary::saveTargetFor (root.getChildFile (c.chosen));
        EXPECT_EQ (target, root.getChildFile (c.file));
        EXPECT_EQ (PresetLibrary::saveRefusal (target).isEmpty(), c.refusal.isEmpty());

        const auto entriesBefore = root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
        juce::String failure;
        const bool saved = library.savePatchFile (*library.copyStateForSave(), target, &failure);
        EXPECT_EQ (saved, c.refusal.isEmpty());

        if (saved)
        {
            EXPECT_EQ (processor.patchName, PresetLibrary::displayName (target));
            EXPECT_NE (std::find (library.patchFiles.begin(), library.patchFiles.end(), target),
                       library.patchFiles.end());
            EXPECT_TRUE (library.loadPatchFile (target));
        }
        else
        {
            EXPECT_EQ (failure, "Could not save the patch file: " + c.refusal + ".");
            EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), entriesBefore);
        }
    }

    EXPECT_EQ (PresetLibrary::displayName (root.getChildFile ("Bass 1.5.cndr")), "Bass 1.5");
    EXPECT_EQ (PresetLibrary::saveTargetFor (juce::File()), juce::File());
}

TEST_F (PresetFixture, FailedSaveChangesNothingAndSaysWhy)
{
    library.scanPatchFiles();
    processor.patchName = "Kept";
    const auto state = library.copyStateForSave();

    const std::pair<juce::File, const char*> cases[] = {
        { juce::File(), "Could not save the patch file: it has no name." },
        { root.getChildFile ("missing folder/x.cndr"), "Could not save the patch file: its folder does not exist." },
    };

    for (const auto& [target, message] : cases)
    {
        juce::String failure;
        EXPECT_FALSE (library.savePatchFile (*state, target, &failure));
        EXPECT_EQ (failure, message);
    }

    EXPECT_EQ (processor.patchName, "Kept");
    EXPECT_EQ (library.currentPatchFolder, juce::File());
    EXPECT_EQ (savedCalls, 0);

    EXPECT_EQ (PresetLibrary::saveFailedMessage (ENOSPC), "Could not save the patch file: the disk is full.");
    EXPECT_EQ (PresetLibrary::saveFailedMessage (EDQUOT), "Could not save the patch file: the disk is full.");
    EXPECT_EQ (PresetLibrary::saveFailedMessage (EIO), "Could not save the patch file.");
}

// Saving over the preset on screen is how a change is kept; any other existing preset
// is only replaced after a question.
TEST_F (PresetFixture, OnlyAnotherPresetThanTheOneOnScreenIsWorthAQuestion)
{
    const auto shown = preset ("Shown.cndr", 0.2f);
    const auto other = preset ("sub/Other.cndr", 0.3f);
    const auto fresh = root.getChildFile ("Fresh.cndr");
    ::symlink ("nowhere", root.getChildFile ("Dangling.cndr").getFullPathName().toRawUTF8());
    ASSERT_TRUE (library.loadPatchFile (shown));

    EXPECT_FALSE (library.replacesAnotherPreset (shown));
    EXPECT_TRUE (library.replacesAnotherPreset (other));
    EXPECT_FALSE (library.replacesAnotherPreset (fresh));
    EXPECT_TRUE (library.replacesAnotherPreset (root.getChildFile ("Dangling.cndr")));

    // Once saved, the new file is the one on screen.
    ASSERT_TRUE (library.savePatchFile (*library.copyStateForSave(), fresh));
    EXPECT_FALSE (library.replacesAnotherPreset (fresh));
    EXPECT_TRUE (library.replacesAnotherPreset (shown));

    // A state put in place by the host or the standalone's own loader (a preset file among
    // them, which names no preset) keeps the name, but not the preset, on screen.
    const auto restore = [this] (const juce::String& text)
    { processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()); };
    restore (other.loadFileAsString());
    EXPECT_EQ (processor.patchName, "Fresh");
    EXPECT_NEAR (plain ("grind"), 0.3f, 1e-6f);
    EXPECT_TRUE (library.replacesAnotherPreset (fresh));
    ASSERT_TRUE (library.savePatchFile (*library.copyStateForSave(), fresh));
    EXPECT_FALSE (library.replacesAnotherPreset (fresh));
    restore (presetText ({ { "grind", "0.4" } }, "Parameters", " patchName=\"Fresh\""));
    EXPECT_TRUE (library.replacesAnotherPreset (fresh));
    ASSERT_TRUE (library.loadPatchFile (fresh));
    EXPECT_FALSE (library.replacesAnotherPreset (fresh));

    // A name typed in the field, a restored state or init leave no preset on screen.
    processor.patchName = "Typed";
    EXPECT_TRUE (library.replacesAnotherPreset (fresh));
    ASSERT_TRUE (library.loadPatchFile (shown));
    library.initParameters();
    processor.patchName = "Shown";
    EXPECT_TRUE (library.replacesAnotherPreset (shown));

    EXPECT_EQ (PresetLibrary::replaceQuestionTitle(), "Replace patch?");
    EXPECT_EQ (PresetLibrary::replaceQuestionMessage (other), "Replace \"Other.cndr\"?");
}

//==============================================================================
struct DeleteCase
{
    const char* name;
    // Builds the tree; returns the entry to delete.
    std::function<juce::File (const juce::File& root, const TempFolder&)> make;
    PresetLibrary::DeleteResult expected;
    std::vector<const char*> gone;   // below temp after the delete
    std::vector<const char*> kept;
};

void PrintTo (const DeleteCase& c, std::ostream* os) { *os << c.name; }

// The preset folder as the fixture's link makes it appear, and the real one.
constexpr const char* linkedRoot = "config-link/Quernworks/Cindergate";
constexpr const char* realRoot = "config/Quernworks/Cindergate";

juce::File outsideFolder (const TempFolder& temp)
{
    writeFile (temp.child ("outside/o.cndr"), presetText ({}));
    return temp.child ("outside");
}

using Result = PresetLibrary::DeleteResult;

const DeleteCase deleteCases[] = {
    { "fileInside",
      [] (auto& root, auto&) { return writeFile (root.getChildFile ("a.cndr"), presetText ({})); },
      Result::deleted,
      { "config/Quernworks/Cindergate/a.cndr" },
      { realRoot } },
    { "folderInside",
      [] (auto& root, auto&)
      {
          writeFile (root.getChildFile ("d/x.cndr"), presetText ({}));
          writeFile (root.getChildFile ("d/e/y.cndr"), presetText ({}));
          return root.getChildFile ("d");
      },
      Result::deleted,
      { "config/Quernworks/Cindergate/d" },
      { realRoot } },
    { "theRoot", [] (auto& root, auto&) { return root; }, Result::refused, {}, { realRoot } },
    { "theRootThroughDots",
      [] (auto& root, auto&)
      {
          root.getChildFile ("sub").createDirectory();
          return juce::File (root.getFullPathName() + "/sub/..");
      },
      Result::refused,
      {},
      { "config/Quernworks/Cindergate/sub" } },
    { "outside",
      [] (auto&, auto& temp) { return outsideFolder (temp).getChildFile ("o.cndr"); },
      Result::refused,
      {},
      { "outside/o.cndr" } },
    { "home", [] (auto&, auto&) { return juce::File ("~"); }, Result::refused, {}, { "home" } },
    { "outsideThroughALink",
      [] (auto& root, auto& temp)
      {
          makeLink (outsideFolder (temp).getFullPathName(), root.getChildFile ("out"));
          return root.getChildFile ("out/o.cndr");
      },
      Result::refused,
      {},
      { "outside/o.cndr" } },
    { "linkToAFolder",
      [] (auto& root, auto& temp)
      {
          makeLink (outsideFolder (temp).getFullPathName(), root.getChildFile ("out"));
          return root.getChildFile ("out");
      },
      Result::deleted,
      { "config/Quernworks/Cindergate/out" },
      { "outside/o.cndr" } },
    { "linkToTheRoot",
      [] (auto& root, auto&)
      {
          writeFile (root.getChildFile ("a.cndr"), presetText ({}));
          makeLink (".", root.getChildFile ("self"));
          return root.getChildFile ("self");
      },
      Result::deleted,
      { "config/Quernworks/Cindergate/self" },
      { "config/Quernworks/Cindergate/a.cndr" } },
    { "folderHoldingALink",
      [] (auto& root, auto& temp)
      {
          makeLink (outsideFolder (temp).getFullPathName(), root.getChildFile ("d/out"));
          writeFile (root.getChildFile ("d/x.cndr"), presetText ({}));
          return root.getChildFile ("d");
      },
      Result::deleted,
      { "config/Quernworks/Cindergate/d" },
      { "outside/o.cndr" } },
    { "missingEntry",
      [] (auto& root, auto&)
      {
          root.createDirectory();
          return root.getChildFile ("none.cndr");
      },
      Result::failed,
      {},
      { realRoot } },
};

class PresetDelete : public PresetFixture, public ::testing::WithParamInterface<DeleteCase>
{};

TEST_P (PresetDelete, RemovesOnlyEntriesInsideThePresetFolder)
{
    ASSERT_EQ (root, temp.child (linkedRoot));

    const auto& c = GetParam();
    const auto entry = c.make (root, temp);
    library.scanPatchFiles();

    EXPECT_EQ (library.deletePatchEntry (entry), c.expected);

    for (auto* path : c.gone)
    {
        struct stat info
        {};
        EXPECT_NE (::lstat (temp.child (path).getFullPathName().toRawUTF8(), &info), 0) << path;
    }

    for (auto* path : c.kept)
        EXPECT_TRUE (temp.child (path).exists()) << path;

    // The library no longer lists anything that went.
    for (const auto& f : library.patchFiles)
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Entries, PresetDelete, ::testing::ValuesIn (deleteCases),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (PresetDeleteQuestion, NamesTheEntryAndItsKind)
{
    TempFolder temp;
    const auto file = writeFile (temp.child ("Warm Pad.cndr"), "x");

    EXPECT_EQ (PresetLibrary::deleteQuestionTitle (file), "Delete patch?");
    EXPECT_EQ (PresetLibrary::deleteQuestionTitle (temp.get()), "Delete directory?");
    EXPECT_EQ (PresetLibrary::deleteQuestionMessage (file), "Delete \"Warm Pad.cndr\"?");

    // What a Delete that cannot act says.
    EXPECT_EQ (PresetLibrary::deleteFailedMessage (file), "Could not delete \"Warm Pad.cndr\".");
    EXPECT_EQ (PresetLibrary::deleteFailedMessage (temp.child ("Gone.cndr")), "\"Gone.cndr\" does not exist.");
    makeLink ("nowhere", temp.child ("Dangling.cndr"));
    EXPECT_TRUE (PresetLibrary::entryExists (temp.child ("Dangling.cndr")));
}

//==============================================================================
TEST_F (PresetFixture, InitReturnsEverythingToDefaults)
{
    ASSERT_TRUE (library.loadPatchFile (preset ("sub/p.cndr", 0.5f)));
    moveEveryParameter();
    processor.resetRequested = false;

    library.initParameters();

    for (auto* p : processor.getParameters())
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6f) << p->getName (64);

    for (int slot = 0; slot < 15; ++slot)
        EXPECT_EQ (plain (("slot" + std::to_string (slot)).c_str()), (float) CGAP::defaultChainOrder[(size_t) slot]);

    EXPECT_EQ (plain ("grind_lfo_enable"), 0.0f);
    EXPECT_EQ (plain ("grind_lfo_edit"), 0.0f);
    EXPECT_EQ (processor.patchName, "UNTITLED PATCH");
    EXPECT_EQ (library.currentPatchFolder, juce::File());
    EXPECT_TRUE (processor.resetRequested);
    EXPECT_EQ (initialisedCalls, 1);
}

TEST_F (PresetFixture, MutationMovesLittleAndNeverTheProtectedOnes)
{
    // The protected parameters and the module order away from their defaults.
    setPlain ("output", 1.5f);
    setPlain ("bypass_grind", 1.0f);
    setPlain ("freeze", 1.0f);
    setPlain ("oversample", 1.0f);

    for (int slot = 0; slot < 15; ++slot)
        setPlain (("slot" + std::to_string (slot)).c_str(), (float) (14 - slot));

    const auto isFixed = [] (const juce::String& id)
    {
        return id.startsWith ("slot")
               || std::find (PresetLibrary::protectedParams.begin(), PresetLibrary::protectedParams.end(), id)
                      != PresetLibrary::protectedParams.end();
    };

    const auto& parameters = processor.getParameters();
    const auto initial = normalisedValues();
    std::vector<bool> moved (initial.size(), false);
    int fixedCount = 0;

    for (auto* p : parameters)
        fixedCount += isFixed (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()) ? 1 : 0;

    ASSERT_EQ (fixedCount, 22);
    processor.patchName = "Kept";

    for (int round = 0; round < 1000; ++round)
    {
        const auto before = normalisedValues();
        library.mutateParameters();
        const auto after = normalisedValues();

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
            const auto& range = p->getNormalisableRange();

            if (isFixed (p->getParameterID()))
            {
                ASSERT_EQ (after[(size_t) i], initial[(size_t) i]) << p->getParameterID();
                continue;
            }

            // A quarter of the range, plus half a step where the value snaps to steps.
            const float halfStep = range.interval > 0 ? 0.5f * range.interval / (range.end - range.start) : 0.0f;
            ASSERT_LE (std::abs (after[(size_t) i] - before[(size_t) i]), 0.25f + halfStep + 1e-6f)
                << p->getParameterID() << " in round " << round;
            moved[(size_t) i] = moved[(size_t) i] || after[(size_t) i] != before[(size_t) i];
        }
    }

    // Every parameter moves at some time, except those whose steps lie half their
    // range apart: a quarter's move always snaps back to where they are.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        const auto& range = p->getNormalisableRange();

        if (! isFixed (p->getParameterID()) && range.interval / (range.end - range.start) < 0.5f)
        {
            EXPECT_TRUE (moved[(size_t) i]) << p->getParameterID();
        }
    }
    EXPECT_EQ (mutatedCalls, 1000);
    EXPECT_EQ (processor.patchName, "Kept");
    EXPECT_FALSE (processor.resetRequested);
}

TEST_F (PresetFixture, DiceMutatesOnAPendingRightPressElseLoadsFromTheLibrary)
{
    preset ("only.cndr", 0.6f);
    library.scanPatchFiles();
    setPlain ("grind", 0.1f);

    bool rightClickPending = true;
    library.diceClicked (rightClickPending);
    EXPECT_FALSE (rightClickPending);
    EXPECT_EQ (mutatedCalls, 1);
    EXPECT_EQ (loadedCalls, 0);
    EXPECT_FALSE (processor.resetRequested);

    for (int i = 1; i <= 3; ++i)
    {
        setPlain ("grind", 0.1f);
        processor.resetRequested = false;
        library.diceClicked (rightClickPending);
        EXPECT_NEAR (plain ("grind"), 0.6f, 1e-6f);
        EXPECT_EQ (processor.patchName, "only");
        EXPECT_TRUE (processor.resetRequested);
        EXPECT_EQ (loadedCalls, i);
    }

    EXPECT_EQ (mutatedCalls, 1);
}

// The dice draw from the library as it is on disk now, as previous and next do: a preset
// added by another program is drawn, one removed is never tried.
TEST_F (PresetFixture, DiceDrawFromTheLibraryAsItIsNow)
{
    preset ("old.cndr", 0.1f);
    library.scanPatchFiles();
    ASSERT_TRUE (root.getChildFile ("old.cndr").deleteFile());
    preset ("new.cndr", 0.7f);

    bool rightClickPending = false;

    for (int i = 0; i < 8; ++i)
    {
        library.diceClicked (rightClickPending);
        EXPECT_EQ (processor.patchName, "new");
    }

    EXPECT_TRUE (failedLoads.empty());
    EXPECT_EQ (library.patchFiles, std::vector<juce::File> { root.getChildFile ("new.cndr") });
}

// A press of ">" waiting for a long walk was taken when the walk came, over whatever the
// user had put on screen meanwhile: a saved sound was replaced by the stepped preset.
TEST_F (PresetFixture, AStepWaitingForItsWalkIsDroppedWhenTheScreenChangesMeanwhile)
{
    preset ("a.cndr", 0.1f);
    preset ("b.cndr", 0.2f);
    const auto c = preset ("c.cndr", 0.3f);
    const servicetest::ScopedWalkLimit slow (PresetLibrary::WalkLimits().maxEntries, 1);

    const auto restoreState = [this]
    {
        CGAP other;
        other.patchName = "From the host";
        juce::MemoryBlock block;
        other.getStateInformation (block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    };

    const std::pair<const char*, std::function<void (PresetLibrary&)>> changes[] = {
        { "save",
          [this] (PresetLibrary& l) { l.savePatchFile (*l.copyStateForSave(), root.getChildFile ("s.cndr")); } },
        { "save dialog opened", [] (PresetLibrary& l) { l.copyStateForSave(); } },
        { "mutate", [] (PresetLibrary& l) { l.mutateParameters(); } },
        { "init", [] (PresetLibrary& l) { l.initParameters(); } },
        { "load", [&c] (PresetLibrary& l) { l.loadPatchFile (c); } },
        { "host restores a state", [&restoreState] (PresetLibrary&) { restoreState(); } },
    };

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        processor.patchName = "UNTITLED PATCH";
        PresetLibrary waiting (processor, settings);
        waiting.navigatePatch (+1);
        ASSERT_TRUE (PresetLibraryProbe::walkPending (waiting));

        change (waiting);
        const juce::String nameAfter = processor.patchName;
        const auto valuesAfter = normalisedValues();

        ASSERT_TRUE (servicetest::pumpUntil ([&waiting] { return ! PresetLibraryProbe::walkPending (waiting); }));
        EXPECT_EQ (processor.patchName, nameAfter);
        EXPECT_EQ (normalisedValues(), valuesAfter);

        // The walk serves the next press as usual.
        waiting.navigatePatch (+1);
        EXPECT_NE (processor.patchName, nameAfter);
    }
}

// With the preset on screen deleted, or its name edited, the steps went back to the first
// and the last preset; they go on from where it stood.
TEST_F (PresetFixture, StepsGoOnFromWhereADeletedOrRenamedPresetStood)
{
    for (const auto* name : { "a", "b", "c", "d", "e" })
        preset (juce::String (name) + ".cndr", 0.1f);

    struct Case
    {
        const char* what;
        int direction;
        const char* expected;
    };

    for (const auto& c : { Case { "deleted", +1, "d" }, Case { "deleted", -1, "b" }, Case { "renamed", +1, "d" },
                           Case { "renamed", -1, "b" } })
    {
        SCOPED_TRACE (juce::String (c.what) + " " + juce::String (c.direction));
        const auto shown = preset ("c.cndr", 0.1f);
        ASSERT_TRUE (library.loadPatchFile (shown));

        if (juce::String (c.what) == "deleted")
            ASSERT_EQ (library.deletePatchEntry (shown), PresetLibrary::DeleteResult::deleted);
        else
            processor.patchName = "c renamed";

        library.navigatePatch (c.direction);
        EXPECT_EQ (processor.patchName, juce::String (c.expected));
    }

    // The last one deleted: next wraps round to the first, previous takes the one before.
    for (const auto& [direction, expected] : { std::pair { +1, "a" }, std::pair { -1, "d" } })
    {
        const auto last = preset ("e.cndr", 0.1f);
        ASSERT_TRUE (library.loadPatchFile (last));
        ASSERT_TRUE (last.deleteFile());
        library.navigatePatch (direction);
        EXPECT_EQ (processor.patchName, juce::String (expected));
    }
}

// The walk cut at the library's own ceiling: the note must not blame linked folders.
TEST_F (PresetFixture, ACutAtTheLibrarysOwnCeilingSaysSo)
{
    auto& limits = PresetLibraryProbe::walkLimits();
    const auto saved = limits;
    limits.maxEntries = 3;
    limits.maxLibraryEntries = 3;

    for (int i = 0; i < 5; ++i)
        preset (juce::String (i) + ".cndr", 0.1f);

    library.scanPatchFiles();
    const auto note = library.listingCutNote();
    limits = saved;

    EXPECT_EQ (library.patchFiles.size(), 3u);
    EXPECT_FALSE (note.contains ("linked")) << note;
    EXPECT_TRUE (note.contains ("3")) << note;
}

TEST_F (PresetFixture, ADeleteThatWouldBeRefusedNamesTheEntry)
{
    const auto kept = preset ("sub/a.cndr", 0.1f);

    EXPECT_EQ (PresetLibrary::deleteRefusal (kept), "");
    EXPECT_EQ (PresetLibrary::deleteRefusal (root.getChildFile ("sub")), "");
    EXPECT_EQ (PresetLibrary::deleteRefusal (root),
               "\"Cindergate\" cannot be deleted. Only entries inside the patch folder can be deleted.");
    EXPECT_TRUE (PresetLibrary::deleteRefusal (temp.child ("home")).startsWith ("\"home\""));
}

//==============================================================================
// Links, names and entries gone from the disk.

using servicetest::isLink;
using servicetest::linkTextOf;

// Every entry below the folder, links not followed: a file by its text, a link by what it
// says, a folder, a FIFO and anything else by its kind.
std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> entries;
    const auto base = std::filesystem::path (folder.getFullPathName().toStdString());

    for (const auto& entry : std::filesystem::recursive_directory_iterator (base))
    {
        const auto relative = entry.path().lexically_relative (base).string();
        const juce::File file (entry.path().string());
        const auto kind = entry.symlink_status().type();

        if (kind == std::filesystem::file_type::symlink)
            entries[relative] = "link " + linkTextOf (file).toStdString();
        else if (kind == std::filesystem::file_type::regular)
            entries[relative] = file.loadFileAsString().toStdString();
        else
            entries[relative] = kind == std::filesystem::file_type::directory ? "folder" : "other";
    }

    return entries;
}

// The "grind" value a preset file holds (read through links); NaN when none.
float grindIn (const juce::File& file)
{
    if (const auto xml = juce::parseXML (file))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "grind")
                return (float) param->getDoubleAttribute ("value");

    return std::nanf ("");
}

// A shared preset linked into the library was replaced by a plain file when saved under
// its own name, and the file it led to kept the old sound.
TEST_F (PresetFixture, ASaveGoesThroughALinkToWhatItLeadsToAndKeepsTheLink)
{
    const auto shared = temp.child ("shared");
    writeFile (shared.getChildFile ("shared.cndr"), presetText ({ { "grind", "0.1" } }));
    writeFile (shared.getChildFile ("second.cndr"), presetText ({ { "grind", "0.1" } }));
    shared.getChildFile ("folder").createDirectory();
    ASSERT_EQ (::mkfifo (shared.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    makeLink (shared.getFullPathName(), root.getChildFile ("sub/linked"));

    // With the one in the library, a chain of one link more than the system follows.
    for (int i = 1; i < SafeXml::maxLinksFollowed; ++i)
        makeLink ("c" + juce::String (i + 1), shared.getChildFile ("c" + juce::String (i)));

    makeLink ("end.cndr", shared.getChildFile ("c" + juce::String (SafeXml::maxLinksFollowed)));

    struct Case
    {
        const char* name;   // in the library
        juce::String linkText;
        const char* written;   // below the temporary folder; none: refused
        const char* refusal;
    };
    const Case cases[] = {
        { "Lnk.cndr", "../../../shared/shared.cndr", "shared/shared.cndr", nullptr },
        { "Absolute.cndr", shared.getChildFile ("second.cndr").getFullPathName(), "shared/second.cndr", nullptr },
        { "Chain.cndr", "Lnk.cndr", "shared/shared.cndr", nullptr },
        // ".." after a linked folder is that folder's parent on the disk, not "sub".
        { "sub/Up.cndr", "linked/../up.cndr", "up.cndr", nullptr },
        // A link to nothing yet: the file it names is made.
        { "Dangling.cndr", "../../../shared/new.cndr", "shared/new.cndr", nullptr },
        { "ToFolder.cndr", "../../../shared/folder", nullptr, "a folder has that name" },
        { "ToPipe.cndr", "../../../shared/pipe", nullptr, "it is not a file" },
        { "Loop.cndr", "Loop2.cndr", nullptr, "its links lead round in a loop" },
        { "Loop2.cndr", "Loop.cndr", nullptr, "its links lead round in a loop" },
        { "Long.cndr", "../../../shared/c1", nullptr, "its chain of links is too long" },
        { "NoFolder.cndr", "../../../shared/missing/x.cndr", nullptr, "its folder does not exist" },
    };

    for (const auto& c : cases)
        makeLink (c.linkText, root.getChildFile (c.name));

    float grind = 0.2f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = root.getChildFile (c.name);
        grind += 0.05f;
        setPlain ("grind", grind);
        const auto before = snapshot (temp.get());
        const juce::String shownBefore = processor.patchName;

        juce::String failure;
        const bool saved = library.savePatchFile (*library.copyStateForSave(), name, &failure);
        auto expected = before;

        EXPECT_EQ (saved, c.refusal == nullptr) << failure;
        EXPECT_TRUE (isLink (name));
        EXPECT_EQ (linkTextOf (name), c.linkText);

        if (c.refusal != nullptr)
        {
            EXPECT_EQ (failure, juce::String ("Could not save the patch file: ") + c.refusal + ".");
            EXPECT_EQ (processor.patchName, shownBefore);
        }
        else
        {
            const auto written = temp.child (c.written);
            EXPECT_NEAR (grindIn (written), grind, 1e-6f);
            expected[c.written] = written.loadFileAsString().toStdString();
            EXPECT_EQ (processor.patchName, PresetLibrary::displayName (name));
        }

        // Nothing else was written, and no temporary file was left.
        EXPECT_EQ (snapshot (temp.get()), expected);
    }

    // Stepped to, changed and saved under its own name: no question, and through the link.
    ASSERT_TRUE (library.loadPatchFile (root.getChildFile ("Lnk.cndr")));
    setPlain ("grind", 0.9f);
    EXPECT_FALSE (library.replacesAnotherPreset (root.getChildFile ("Lnk.cndr")));
    ASSERT_TRUE (library.savePatchFile (*library.copyStateForSave(), root.getChildFile ("Lnk.cndr")));
    EXPECT_TRUE (isLink (root.getChildFile ("Lnk.cndr")));
    EXPECT_NEAR (grindIn (shared.getChildFile ("shared.cndr")), 0.9f, 1e-6f);
}

// The save dialog's browser takes a typed name as a path: "../Outside" was written beside
// the library, where the library never lists it.
TEST (PresetNames, ATypedNameIsOneFileNameInTheFolderOnView)
{
    const std::pair<juce::String, const char*> cases[] = {
        { "Warm Pad", nullptr },
        { "Pad 2.0", nullptr },
        { "..x", nullptr },
        { "x..", nullptr },
        { "a\\b", nullptr },
        { "x~", nullptr },
        // Refused later, each with its own reason.
        { "", nullptr },
        { ".hidden", nullptr },
        { "...", nullptr },
        { "../Outside", "a name cannot contain \"/\"" },
        { "sub/x", "a name cannot contain \"/\"" },
        { "/etc/x", "a name cannot contain \"/\"" },
        { "a/../b", "a name cannot contain \"/\"" },
        { "x/", "a name cannot contain \"/\"" },
        { "..", "\"..\" is the folder above, not a name" },
        { "~", "a name cannot begin with \"~\"" },
        { "~root", "a name cannot begin with \"~\"" },
    };

    for (const auto& [typed, reason] : cases)
        EXPECT_EQ (PresetLibrary::typedNameRefusal (typed),
                   reason == nullptr ? juce::String() : "Could not save the patch file: " + juce::String (reason) + ".")
            << typed;
}

TEST_F (PresetFixture, AFolderDeleteQuestionSaysHowManyPresetsGoWithIt)
{
    root.getChildFile ("empty").createDirectory();
    preset ("one/a.cndr", 0.1f);
    writeFile (root.getChildFile ("one/notes.txt"), "not a preset");
    preset ("three/a.cndr", 0.1f);
    preset ("three/deeper/b.cndr", 0.1f);
    makeLink ("../one/a.cndr", root.getChildFile ("three/linked.cndr"));
    const auto file = preset ("file.cndr", 0.1f);

    EXPECT_EQ (PresetLibrary::deleteQuestionMessage (root.getChildFile ("empty")),
               "Delete \"empty\"? It holds no patches.");
    EXPECT_EQ (PresetLibrary::deleteQuestionMessage (root.getChildFile ("one")), "Delete \"one\"? It holds 1 patch.");
    EXPECT_EQ (PresetLibrary::deleteQuestionMessage (root.getChildFile ("three")),
               "Delete \"three\"? It holds 3 patches.");
    EXPECT_EQ (PresetLibrary::deleteQuestionMessage (file), "Delete \"file.cndr\"?");
}

// A library too large to walk on the message thread is stepped through on the last walk
// while a new one runs: presets removed or renamed since were stepped onto, and each
// brought "Load Failed" up.
TEST_F (PresetFixture, StepsAndTheDiceMoveOnPastPresetsGoneFromTheDisk)
{
    for (const auto* name : { "a", "b", "c", "d", "e", "f" })
        preset (juce::String (name) + ".cndr", 0.1f);

    preset ("sub/g.cndr", 0.1f);
    const servicetest::ScopedWalkLimit slow (PresetLibrary::WalkLimits().maxEntries, 1);
    int noneLeft = 0;
    library.onNoneLeft = [&noneLeft] { ++noneLeft; };
    const auto idle = [this]
    { return servicetest::pumpUntil ([this] { return ! PresetLibraryProbe::walkPending (library); }); };

    library.scanPatchFiles();
    ASSERT_TRUE (idle());
    ASSERT_EQ (library.patchFiles.size(), 7u);
    ASSERT_TRUE (library.loadPatchFile (root.getChildFile ("b.cndr")));

    // Gone in every way the walk would no longer list: removed, renamed away, a link
    // to nothing or a folder in its place.
    ASSERT_TRUE (root.getChildFile ("c.cndr").deleteFile());
    ASSERT_EQ (::rename (root.getChildFile ("d.cndr").getFullPathName().toRawUTF8(),
                         root.getChildFile ("d.txt").getFullPathName().toRawUTF8()),
               0);
    ASSERT_TRUE (root.getChildFile ("e.cndr").deleteFile());
    makeLink ("nowhere.cndr", root.getChildFile ("e.cndr"));
    ASSERT_TRUE (root.getChildFile ("f.cndr").deleteFile());
    ASSERT_TRUE (root.getChildFile ("f.cndr").createDirectory());

    library.navigatePatch (+1);   // on the last walk, at once
    EXPECT_EQ (processor.patchName, "g");
    library.navigatePatch (-1);
    EXPECT_EQ (processor.patchName, "b");
    library.navigatePatch (-1);
    EXPECT_EQ (processor.patchName, "a");
    library.navigatePatch (-1);   // round past the end
    EXPECT_EQ (processor.patchName, "g");

    // The dice draw again until a preset loads.
    ASSERT_TRUE (idle());
    ASSERT_TRUE (root.getChildFile ("a.cndr").deleteFile());
    ASSERT_TRUE (root.getChildFile ("b.cndr").deleteFile());
    bool rightClickPending = false;

    for (int i = 0; i < 40; ++i)
    {
        processor.patchName = "elsewhere";
        library.diceClicked (rightClickPending);
        ASSERT_TRUE (idle());
        EXPECT_EQ (processor.patchName, "g");
    }

    // Nothing the last walk knew is left, but the disk has a new preset: the press waits
    // for the fresh walk and takes it.
    ASSERT_TRUE (root.getChildFile ("sub").deleteRecursively());
    preset ("new.cndr", 0.4f);
    processor.patchName = "elsewhere";
    library.navigatePatch (+1);
    ASSERT_TRUE (idle());
    EXPECT_EQ (processor.patchName, "new");

    EXPECT_TRUE (failedLoads.empty()) << failedLoads.front().getFullPathName();
    EXPECT_EQ (noneLeft, 0);

    // One that is there but does not load is still said.
    writeFile (root.getChildFile ("z.cndr"), "not a preset");
    library.scanPatchFiles();
    ASSERT_TRUE (idle());
    library.navigatePatch (+1);
    ASSERT_EQ (failedLoads.size(), 1u);
    EXPECT_EQ (failedLoads.front(), root.getChildFile ("z.cndr"));
}

// Random changes to the library on disk (presets removed, renamed, replaced by folders,
// links to files, to folders and to nothing added) between random steps, dice throws,
// scans and saves, with walks made now on the message thread and now on the worker:
// no press ever says that an entry that vanished could not be loaded, every save goes to
// the one file its name stands for, and no link is ever replaced.
TEST_F (PresetFixture, RandomChangesOnDiskBetweenStepsDiceAndSaves)
{
    const servicetest::ScopedWalkLimit restoreLimits (PresetLibrary::WalkLimits().maxEntries);
    auto& limits = PresetLibraryProbe::walkLimits();
    const unsigned seed = 58u;
    std::mt19937 random (seed);
    SCOPED_TRACE ("seed " + std::to_string (seed));

    const auto pick = [&random] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };
    const auto chance = [&random] (int percent)
    { return std::uniform_int_distribution<int> (0, 99) (random) < percent; };

    // An anchor that nothing removes, so the library is never empty and a press always
    // has something to land on.
    preset ("anchor.cndr", 0.5f);
    const std::vector<juce::File> folders { root, root.getChildFile ("A"), root.getChildFile ("A/C"),
                                            root.getChildFile ("B") };
    const std::vector<juce::File> outside { temp.child ("out1"), temp.child ("out2") };
    int counter = 0;
    const auto freshName = [&counter] { return "p" + juce::String (counter++) + ".cndr"; };

    for (const auto& f : folders)
        for (int i = 0; i < 3; ++i)
            writeFile (f.getChildFile (freshName()), presetText ({ { "grind", "0.3" } }));

    for (const auto& f : outside)
        for (int i = 0; i < 3; ++i)
            writeFile (f.getChildFile (freshName()), presetText ({ { "grind", "0.3" } }));

    std::map<juce::String, juce::String> links;   // path: the text it must keep
    int noneLeft = 0;
    library.onNoneLeft = [&noneLeft] { ++noneLeft; };

    // Every entry named like a preset below the folders, the anchor and its folder aside.
    const auto presetEntries = [&]
    {
        std::vector<juce::File> found;

        for (const auto& base : { temp.child ("config"), temp.child ("out1"), temp.child ("out2") })
            for (const auto& entry : std::filesystem::recursive_directory_iterator (
                     base.getFullPathName().toStdString(), std::filesystem::directory_options::skip_permission_denied))
                if (const juce::File f (entry.path().string());
                    f.getFileName().endsWith (".cndr") && f.getFileName() != "anchor.cndr")
                    found.push_back (f);

        return found;
    };

    // The entry as the library sees it: the preset folder is reached through a link.
    const auto asLibrarySees = [this] (const juce::File& f)
    {
        const auto real = temp.child (realRoot);
        return f.isAChildOf (real) ? root.getChildFile (f.getRelativePathFrom (real)) : f;
    };

    const auto forget = [&links] (const juce::File& f)
    {
        for (auto it = links.begin(); it != links.end();)
            it = juce::File (it->first) == f || juce::File (it->first).isAChildOf (f) ? links.erase (it)
                                                                                      : std::next (it);
    };

    const auto changeTheDisk = [&]
    {
        const auto folder = folders[pick (folders.size())];
        auto entries = presetEntries();

        switch (pick (8))
        {
            case 0:   // removed
                if (! entries.empty())
                {
                    const auto f = asLibrarySees (entries[pick (entries.size())]);
                    forget (f);
                    std::filesystem::remove_all (f.getFullPathName().toStdString());
                }
                break;
            case 1:   // renamed, within its folder or into another
                if (! entries.empty())
                {
                    const auto f = asLibrarySees (entries[pick (entries.size())]);
                    const auto to = (chance (50) ? f.getParentDirectory() : folder).getChildFile (freshName());

                    if (::rename (f.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0
                        && links.count (f.getFullPathName()) > 0)
                    {
                        links[to.getFullPathName()] = links[f.getFullPathName()];
                        links.erase (f.getFullPathName());
                    }
                }
                break;
            case 2:   // a link to a file, absolute or relative
                if (! entries.empty())
                {
                    const auto target = asLibrarySees (entries[pick (entries.size())]);
                    const auto text = chance (50) ? target.getFullPathName() : target.getRelativePathFrom (folder);
                    const auto link = folder.getChildFile (freshName());
                    makeLink (text, link);
                    links[link.getFullPathName()] = text;
                }
                break;
            case 3:   // a link to a folder
            {
                const auto target = chance (50) ? outside[pick (outside.size())] : folders[pick (folders.size())];
                const auto link = folder.getChildFile ("dir" + juce::String (counter++));
                makeLink (target.getFullPathName(), link);
                links[link.getFullPathName()] = target.getFullPathName();
                break;
            }
            case 4:   // a link to nothing
            {
                const auto link = folder.getChildFile (freshName());
                const juce::String text (chance (50) ? freshName() : "nowhere/" + freshName());
                makeLink (text, link);
                links[link.getFullPathName()] = text;
                break;
            }
            case 5:   // a file replaced by a folder of the same name
                if (! entries.empty())
                {
                    const auto f = asLibrarySees (entries[pick (entries.size())]);
                    forget (f);
                    std::filesystem::remove_all (f.getFullPathName().toStdString());
                    f.createDirectory();

                    if (chance (50))
                        writeFile (f.getChildFile (freshName()), presetText ({ { "grind", "0.3" } }));
                }
                break;
            case 6:   // every preset of one folder removed at once
                for (const auto& f : entries)
                    if (asLibrarySees (f).getParentDirectory() == folder)
                    {
                        forget (asLibrarySees (f));
                        std::filesystem::remove_all (f.getFullPathName().toStdString());
                    }
                break;
            default:   // a new preset, in the library or in a folder linked into it
                writeFile ((chance (70) ? folder : outside[pick (outside.size())]).getChildFile (freshName()),
                           presetText ({ { "grind", "0.3" } }));
                break;
        }
    };

    const auto linksKept = [&links]
    {
        for (const auto& [path, text] : links)
            if (! isLink (juce::File (path)) || linkTextOf (juce::File (path)) != text)
                return ::testing::AssertionFailure() << path << " is no longer the link to " << text;

        return ::testing::AssertionSuccess();
    };

    int steps = 0, throws = 0, saves = 0, savedThroughLinks = 0, refusedSaves = 0;
    float grind = 0.0f;
    bool rightClickPending = false;

    for (int round = 0; round < 320; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        // Walks now quick enough for the message thread, now left to the worker.
        limits.quickEntries = chance (70) ? 1 : PresetLibrary::WalkLimits().quickEntries;

        for (int n = 1 + (int) pick (4); n > 0; --n)
            changeTheDisk();

        for (int n = 1 + (int) pick (4); n > 0; --n)
        {
            const auto what = pick (10);

            if (what < 4)
            {
                ++steps;
                library.navigatePatch (chance (50) ? +1 : -1);
            }
            else if (what < 6)
            {
                ++throws;
                library.diceClicked (rightClickPending);
            }
            else if (what < 7)
            {
                library.scanPatchFiles();
            }
            else
            {
                // Under the name of the preset on screen, of a link (to a file, to nothing,
                // now and then to a folder), or a new one.
                std::vector<juce::File> linkNames;

                for (const auto& [path, text] : links)
                    if (path.endsWith (".cndr") || chance (10))
                        linkNames.emplace_back (path);

                juce::File target;
                const auto named = linkNames.empty() || chance (50) ? juce::File() : linkNames[pick (linkNames.size())];

                if (named != juce::File())
                    target = named;
                else if (library.currentPatchFolder != juce::File() && chance (70))
                    target = library.currentPatchFolder.getChildFile (juce::String (processor.patchName) + ".cndr");
                else
                    target = folders[pick (folders.size())].getChildFile (freshName());

                grind = std::fmod (grind + 0.013f, 1.0f);
                setPlain ("grind", grind);
                const auto before = snapshot (temp.get());
                const bool throughLink = isLink (target);
                juce::String failure;

                if (library.savePatchFile (*library.copyStateForSave(), target, &failure))
                {
                    ++saves;
                    savedThroughLinks += throughLink ? 1 : 0;
                    // Exactly one file changed or appeared, and it is the one the name reads.
                    const auto after = snapshot (temp.get());
                    int changed = 0;

                    for (const auto& [path, content] : after)
                        if (auto at = before.find (path); at == before.end() || at->second != content)
                            ++changed;

                    EXPECT_EQ (changed, 1) << target.getFullPathName();

                    for (const auto& [path, content] : before)
                        EXPECT_EQ (after.count (path), 1u) << path;

                    EXPECT_NEAR (grindIn (target), grind, 1e-6f) << target.getFullPathName();
                    EXPECT_EQ (isLink (target), throughLink);
                }
                else
                {
                    ++refusedSaves;
                    EXPECT_EQ (snapshot (temp.get()), before) << target.getFullPathName() << ": " << failure;
                }
            }

            // Sometimes the worker's walks arrive in between, sometimes only what has already
            // arrived is delivered, sometimes nothing.
            if (chance (30))
                ASSERT_TRUE (servicetest::pumpUntil ([this] { return ! PresetLibraryProbe::walkPending (library); }));
            else if (chance (30))
                messages::pumpPending();

            ASSERT_TRUE (linksKept());
            ASSERT_TRUE (failedLoads.empty()) << failedLoads.front().getFullPathName();
            ASSERT_EQ (noneLeft, 0);
        }
    }

    ASSERT_TRUE (servicetest::pumpUntil ([this] { return ! PresetLibraryProbe::walkPending (library); }));
    EXPECT_TRUE (failedLoads.empty());
    EXPECT_EQ (noneLeft, 0);
    EXPECT_TRUE (linksKept());

    RecordProperty ("steps", steps);
    RecordProperty ("throws", throws);
    RecordProperty ("saves", saves);
    RecordProperty ("savedThroughLinks", savedThroughLinks);
    RecordProperty ("refusedSaves", refusedSaves);

    // The rounds reached every kind of press and save.
    EXPECT_GT (steps, 200);
    EXPECT_GT (throws, 100);
    EXPECT_GT (saves, 50);
    EXPECT_GT (savedThroughLinks, 15);
    EXPECT_GT (refusedSaves, 0);
}
}
