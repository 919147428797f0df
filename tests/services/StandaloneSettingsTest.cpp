#include "ServiceTestSupport.h"
#include "services/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>

using servicetest::ScopedEnv;
using servicetest::TempFolder;

namespace
{
const juce::Time when (2026, 11, 16, 2, 3, 4);   // 16 December 2026, 02:03:04 local time
const juce::String suffix = ".bad-20261216-020304";

std::string repeated (const std::string& part, int times)
{
    std::string text;

    for (int i = 0; i < times; ++i)
        text += part;

    return text;
}

// Only a regular file is read here: a FIFO or a device would block or never end.
bool isRegularFile (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::File writeText (const juce::File& file, const std::string& text)
{
    file.replaceWithData (text.data(), text.size());
    return file;
}

struct Case
{
    const char* name;
    std::function<void (const juce::File&)> make;
    bool setAside;
    const char* reason;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class StandaloneSettingsCheck : public ::testing::TestWithParam<Case>
{};

// A file JUCE's parser would crash on, or hang reading, is renamed, never deleted, and the
// message names both names and the reason; anything JUCE reads safely stays.
TEST_P (StandaloneSettingsCheck, SetsAsideOnlyWhatTheReaderRefuses)
{
    TempFolder temp;
    const auto file = temp.child ("Cindergate.settings");
    GetParam().make (file);
    const bool existed = file.exists() || file.isSymbolicLink();
    const auto before = isRegularFile (file) ? file.loadFileAsString() : juce::String();

    const auto message = StandaloneSettings::setAsideIfUnsafe (file, when);
    const auto aside = juce::File (file.getFullPathName() + suffix);

    if (GetParam().setAside)
    {
        EXPECT_FALSE (file.exists() || file.isSymbolicLink());
        ASSERT_TRUE (aside.exists());
        if (isRegularFile (aside))
        {
            EXPECT_EQ (aside.loadFileAsString(), before);
        }
        EXPECT_TRUE (message.contains (file.getFullPathName() + " " + GetParam().reason)) << message;
        EXPECT_TRUE (message.contains ("moved to " + aside.getFullPathName())) << message;
    }
    else
    {
        EXPECT_EQ (message, "");
        EXPECT_EQ (file.exists(), existed);
        EXPECT_FALSE (aside.exists());
    }
}

const Case cases[] = {
    { "missing", [] (const juce::File&) {}, false, "" },
    { "juceOwnFile",
      [] (const juce::File& f)
      {
          writeText (f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                        "    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n"
                        "  <VALUE name=\"filterState\" val=\"AAA=\"/>\n</PROPERTIES>\n");
      },
      false, "" },
    { "nestingBehindAComment",
      [] (const juce::File& f) { writeText (f, "<PROPERTIES <!-- \" -->>" + repeated ("<b>", 60000)); }, true,
      "is not well-formed XML" },
    { "nestedTooDeep", [] (const juce::File& f) { writeText (f, repeated ("<b>", 300) + repeated ("</b>", 300)); },
      true, "is nested too deeply" },
    { "selfNamingEntity",
      [] (const juce::File& f)
      { writeText (f, "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]><PROPERTIES><VALUE name=\"&a;\"/></PROPERTIES>"); },
      true, "declares a document type or entities" },
    { "tooLarge", [] (const juce::File& f) { writeText (f, "<PROPERTIES/>" + std::string (1024 * 1024, ' ')); }, true,
      "is larger than 1 MiB" },
    { "empty", [] (const juce::File& f) { (void) f.create(); }, true, "is not well-formed XML" },
    { "fifo", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, true,
      "is not a regular file" },
    { "linkToADevice", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, true,
      "is not a regular file" },
    { "folder", [] (const juce::File& f) { f.createDirectory(); }, true, "is not a regular file" },
};

INSTANTIATE_TEST_SUITE_P (Files, StandaloneSettingsCheck, ::testing::ValuesIn (cases),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (StandaloneSettings, AnEarlierFileSetAsideIsNeverReplaced)
{
    TempFolder temp;
    const auto file = temp.child ("Cindergate.settings");
    const auto first = juce::File (file.getFullPathName() + suffix);
    writeText (first, "earlier");

    for (const auto* content : { "<a>", "<b>" })
    {
        writeText (file, content);
        EXPECT_TRUE (StandaloneSettings::setAsideIfUnsafe (file, when).contains ("moved to"));
    }

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (first.loadFileAsString(), "earlier");
    EXPECT_EQ (juce::File (first.getFullPathName() + "-2").loadFileAsString(), "<a>");
    EXPECT_EQ (juce::File (first.getFullPathName() + "-3").loadFileAsString(), "<b>");
}

// The file checked is the one JUCE's standalone application opens.
TEST (StandaloneSettings, TheFileIsJucesOwn)
{
    TempFolder temp;
    ScopedEnv home { "HOME", temp.get().getFullPathName().toStdString() };
    EXPECT_EQ (StandaloneSettings::file ("Cindergate"), temp.child (".config/Cindergate.settings"));
}
}
