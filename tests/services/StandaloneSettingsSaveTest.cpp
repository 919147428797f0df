#include "ServiceTestSupport.h"
#include "services/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <cerrno>
#include <cstring>
#include <memory>

using servicetest::TempFolder;
using servicetest::UnwritableFolder;

namespace
{
juce::PropertiesFile::Options optionsIn (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Cindergate";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    // Nothing but the calls under test writes (JUCE's own save, at a change or when the
    // object goes, does nothing).
    options.millisecondsBeforeSaving = -1;
    options.doNotSave = true;
    return options;
}
}   // namespace

// What the quit writes, JUCE reads back exactly, whatever the value holds: text that is
// XML (the audio setup), text that looks like XML and is not, and characters the file's
// own syntax uses.
TEST (StandaloneSettingsSave, JuceReadsBackEveryValueAsItWas)
{
    const TempFolder folder;
    juce::StringPairArray values;
    values.set ("audioSetup",
                R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="null"><CHANNELS a="1"/></DEVICESETUP>)");
    values.set ("filterState", "1234.VMjLgPj2AE.aBc+");
    values.set ("lastStateFile", "/home/a b/\"quoted\" & <angled>.cndr");
    values.set ("notXml", "<not closed");
    values.set ("lines", "one\ntwo\r\nthree\tfour  ");
    values.set ("unicode", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f \xe2\x99\xaa")));
    values.set ("empty", "");

    juce::PropertiesFile written (optionsIn (folder.get()));

    for (const auto& key : values.getAllKeys())
        written.setValue (key, values[key]);

    ASSERT_TRUE (written.needsToBeSaved());
    EXPECT_EQ (StandaloneSettings::save (written), juce::String());
    EXPECT_FALSE (written.needsToBeSaved());

    const juce::PropertiesFile read (optionsIn (folder.get()));
    ASSERT_TRUE (read.isValidFile());

    for (const auto& key : values.getAllKeys())
    {
        EXPECT_TRUE (read.containsKey (key)) << key;
        EXPECT_EQ (read.getValue (key), values[key]) << key;
    }
}

// A write that fails says so, naming the file and the system's reason, leaves what was
// there, and leaves the settings to be saved.
TEST (StandaloneSettingsSave, AFailedWriteNamesTheFileAndTheReason)
{
    const TempFolder folder;
    const auto settingsFile = optionsIn (folder.get()).getDefaultFile();

    struct Case
    {
        const char* name;
        bool folderInTheWay;
    };

    for (const auto& c :
         { Case { "a folder has the file's name", true }, Case { "the folder cannot be written", false } })
    {
        SCOPED_TRACE (c.name);
        juce::PropertiesFile settings (optionsIn (folder.get()));
        settings.setValue ("filterState", "new");
        std::unique_ptr<UnwritableFolder> locked;
        int expected = EISDIR;

        if (c.folderInTheWay)
        {
            ASSERT_TRUE (settingsFile.createDirectory().wasOk());
        }
        else
        {
            ASSERT_TRUE (settingsFile.replaceWithText ("<PROPERTIES/>"));
            locked = std::make_unique<UnwritableFolder> (folder.get());

            if (! locked->holds())
                GTEST_SKIP() << "this file system lets the folder be written anyway";

            // Root is stopped only by the immutable flag, which says EPERM.
            expected = ::geteuid() == 0 ? EPERM : EACCES;
        }

        const auto failure = StandaloneSettings::save (settings);
        EXPECT_TRUE (failure.contains (settingsFile.getFullPathName())) << failure;
        EXPECT_TRUE (failure.contains (std::strerror (expected))) << failure;
        EXPECT_TRUE (settings.needsToBeSaved());

        if (c.folderInTheWay)
            EXPECT_TRUE (settingsFile.isDirectory());
        else
            EXPECT_EQ (settingsFile.loadFileAsString(), "<PROPERTIES/>");

        locked.reset();
        settingsFile.deleteRecursively();
    }
}
