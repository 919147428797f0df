#include "ServiceTestSupport.h"
#include "services/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <ostream>
#include <random>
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

// JUCE's properties file also parses the text of its values as XML: the audio setup at
// every start, every value at every save. Such a value is checked with the same reader
// and limits as the file; one that is refused is taken out, the file as it was is set
// aside, and the rest of the settings stay.
struct ValueCase
{
    const char* name;
    std::string key;
    std::string val;   // as written in the file, escapes and all
    const char* reason;   // nullptr: the value stays
};

void PrintTo (const ValueCase& c, std::ostream* os) { *os << c.name; }

std::string settingsWith (const std::string& key, const std::string& val)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"keep\" val=\"1\"/>\n"
           "  <VALUE name=\""
           + key + "\" val=\"" + val
           + "\"/>\n  <VALUE name=\"audio\"><DEVICESETUP deviceType=\"ALSA\"/></VALUE>\n"
             "  <VALUE name=\"filterState\" val=\"AAA=\"/>\n</PROPERTIES>\n";
}

// Reads the file as the standalone program does, asks for every value as XML and saves
// it again (which parses every value): this crashes where a value is left that JUCE's
// parser cannot take. Returns the values as JUCE holds them.
juce::StringPairArray readAndSaveAsJuceDoes (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile properties (file, options);
    const auto values = properties.getAllProperties();
    for (const auto& key : values.getAllKeys())
        (void) properties.getXmlValue (key);
    properties.setNeedsToBeSaved (true);
    EXPECT_TRUE (properties.save());
    return values;
}

class StandaloneSettingsValue : public ::testing::TestWithParam<ValueCase>
{};

TEST_P (StandaloneSettingsValue, TakesOutOnlyWhatTheReaderRefusesAndKeepsTheRest)
{
    TempFolder temp;
    const auto file = temp.child ("Cindergate.settings");
    const auto original = settingsWith (GetParam().key, GetParam().val);
    writeText (file, original);

    const auto message = StandaloneSettings::setAsideIfUnsafe (file, when);
    const auto aside = juce::File (file.getFullPathName() + suffix);

    if (GetParam().reason != nullptr)
    {
        EXPECT_TRUE (message.contains (file.getFullPathName() + " holds a value that cannot be read safely (\""
                                       + GetParam().key + "\" " + GetParam().reason + ")"))
            << message;
        EXPECT_TRUE (message.contains ("moved to " + aside.getFullPathName() + " and written back without it"))
            << message;
        ASSERT_TRUE (aside.existsAsFile());
        EXPECT_EQ (aside.loadFileAsString().toStdString(), original);
    }
    else
    {
        EXPECT_EQ (message, "");
        EXPECT_FALSE (aside.exists());
        EXPECT_EQ (file.loadFileAsString().toStdString(), original);
    }

    const auto values = readAndSaveAsJuceDoes (file);
    EXPECT_EQ (values["keep"], "1");
    EXPECT_EQ (values["filterState"], "AAA=");
    EXPECT_TRUE (values["audio"].contains ("DEVICESETUP"));
    if (! GetParam().key.empty())
        EXPECT_EQ (values.containsKey (GetParam().key), GetParam().reason == nullptr);
}

const ValueCase valueCases[] = {
    { "nestedBehindEscapes", "audioSetup", repeated ("&lt;b>", 60000), "is nested too deeply" },
    { "nestedAsDecimalReferences", "audioSetup", repeated ("&#60;b>", 300) + repeated ("&#60;/b>", 300),
      "is nested too deeply" },
    { "nestedAsHexReferences", "audioSetup", repeated ("&#x3C;b>", 300) + repeated ("&#x3c;/b>", 300),
      "is nested too deeply" },
    { "nestedAfterWhitespace", "audioSetup", "&#10;&#9; " + repeated ("&lt;b>", 300), "is nested too deeply" },
    // A space beyond ASCII may be blank to JUCE (the locale decides); the reader refuses text before the root.
    { "nestedAfterWideSpace", "audioSetup", "&#x3000;" + repeated ("&lt;b>", 300), "is not well-formed XML" },
    { "nestedAfterAComment", "audioSetup", "&lt;!-- &quot; --&gt;" + repeated ("&lt;b>", 300), "is nested too deeply" },
    { "nestedAfterAHeader", "audioSetup", "&lt;?xml version=&quot;1.0&quot;?>" + repeated ("&lt;b>", 300),
      "is nested too deeply" },
    { "nestedOneTooDeep", "audioSetup", repeated ("&lt;b>", 257) + repeated ("&lt;/b>", 257), "is nested too deeply" },
    { "nestedInAnyValue", "lastStateFile", repeated ("&lt;b>", 60000), "is nested too deeply" },
    { "selfNamingEntity", "audioSetup", "&lt;!DOCTYPE a [&lt;!ENTITY x &quot;&amp;x;&quot;>]>&lt;a>&amp;x;&lt;/a>",
      "declares a document type or entities" },
    { "unclosed", "audioSetup", "&lt;DEVICESETUP>", "is not well-formed XML" },
    { "nestedAsDeepAsAllowed", "audioSetup", repeated ("&lt;b>", 256) + repeated ("&lt;/b>", 256), nullptr },
    { "jucesOwnAudioSetup", "audioSetup",
      "&lt;DEVICESETUP deviceType=&quot;ALSA&quot; audioOutputDeviceName=&quot;&quot;/>", nullptr },
    // The inner text is an attribute's: nothing parses it.
    { "xmlInsideTheValuesXml", "audioSetup",
      "&lt;DEVICESETUP note=&quot;" + repeated ("&amp;lt;b&amp;gt;", 30000) + "&quot;/>", nullptr },
    // JUCE's parser reads no further than the first character that is neither blank nor '<'.
    { "notStartingWithATag", "audioSetup", "x" + repeated ("&lt;b>", 60000), nullptr },
    { "pathWithTags", "lastStateFile", "/music/a&lt;b>&lt;c>.state", nullptr },
    { "escapedTwice", "audioSetup", repeated ("&amp;lt;b>", 60000), nullptr },
    // JUCE ignores a value without a name.
    { "nameless", "", repeated ("&lt;b>", 60000), nullptr },
};

INSTANTIATE_TEST_SUITE_P (Values, StandaloneSettingsValue, ::testing::ValuesIn (valueCases),
                          [] (const auto& row) { return std::string (row.param.name); });

// A value held as content, text or CDATA, reaches JUCE's parser escaped: it stays.
TEST (StandaloneSettings, ValuesHeldAsContentStay)
{
    TempFolder temp;
    const auto file = temp.child ("Cindergate.settings");
    const auto original = "<PROPERTIES><VALUE name=\"cdata\"><![CDATA[" + repeated ("<b>", 60000)
                          + "]]></VALUE><VALUE name=\"text\">" + repeated ("&lt;b>", 60000) + "</VALUE></PROPERTIES>";
    writeText (file, original);

    EXPECT_EQ (StandaloneSettings::setAsideIfUnsafe (file, when), "");
    EXPECT_EQ (file.loadFileAsString().toStdString(), original);
    const auto values = readAndSaveAsJuceDoes (file);
    EXPECT_TRUE (values["cdata"].startsWith ("&lt;b&gt;&lt;b&gt;"));
    EXPECT_TRUE (values["text"].startsWith ("&lt;b&gt;&lt;b&gt;"));
}

// Every refused value is named, each once.
TEST (StandaloneSettings, EveryRefusedValueIsTakenOut)
{
    TempFolder temp;
    const auto file = temp.child ("Cindergate.settings");
    writeText (file, "<PROPERTIES><VALUE name=\"a\" val=\"" + repeated ("&lt;b>", 300)
                         + "\"/><VALUE name=\"keep\" val=\"2\"/><VALUE name=\"b\" val=\"&lt;b>\"/>"
                           "<VALUE name=\"a\" val=\""
                         + repeated ("&lt;b>", 400) + "\"/></PROPERTIES>");

    const auto message = StandaloneSettings::setAsideIfUnsafe (file, when);
    EXPECT_TRUE (message.contains ("holds values that cannot be read safely (\"a\" is nested too deeply; \"b\" is "
                                   "not well-formed XML)"))
        << message;
    EXPECT_TRUE (message.contains ("written back without them")) << message;
    const auto values = readAndSaveAsJuceDoes (file);
    EXPECT_EQ (values.getAllKeys(), juce::StringArray ("keep"));
    EXPECT_EQ (values["keep"], "2");
}

// A settings file linked in from elsewhere (a synced folder): setting it aside renamed
// the link and wrote a plain file in its place, and the file it led to kept what was
// refused, never to be written again. The link stays; what it leads to is set aside
// beside itself, and what is written back goes through the link.
TEST (StandaloneSettings, ALinkedFileIsSetAsideWhereItLeadsAndStaysALink)
{
    const struct
    {
        const char* name;
        std::string content;
        bool writtenBack;   // otherwise the program starts with its defaults
    } cases[] = {
        { "unsafeValue", settingsWith ("audioSetup", repeated ("&lt;b>", 300)), true },
        { "notWellFormed", "<PROPERTIES>" + repeated ("<b>", 300), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder temp;
        const auto file = temp.child ("config/Cindergate.settings");
        const auto synced = temp.child ("synced/Cindergate.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (synced.getParentDirectory().createDirectory());
        writeText (synced, c.content);
        const juce::String text ("../synced/Cindergate.settings");
        ASSERT_EQ (::symlink (text.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        const auto message = StandaloneSettings::setAsideIfUnsafe (file, when);
        const auto aside = juce::File (synced.getFullPathName() + suffix);

        EXPECT_TRUE (servicetest::isLink (file));
        EXPECT_EQ (servicetest::linkTextOf (file), text);
        ASSERT_TRUE (aside.existsAsFile()) << message;
        EXPECT_EQ (aside.loadFileAsString().toStdString(), c.content);
        EXPECT_TRUE (
            message.contains ("moved to ")
            && message.endsWith (
                aside.getFileName()
                + (c.writtenBack ? " and written back without it: the program starts with the rest of its settings."
                                 : " and the program starts with its default settings.")))
            << message;
        EXPECT_FALSE (juce::File (file.getFullPathName() + suffix).exists());

        if (c.writtenBack)
        {
            const auto values = readAndSaveAsJuceDoes (synced);
            EXPECT_EQ (values["keep"], "1");
            EXPECT_FALSE (values.containsKey ("audioSetup"));
        }
        else
        {
            EXPECT_FALSE (synced.exists());
        }
    }
}

// Generated values: prefixes JUCE's parser skips or stops at, nesting around the limit
// and far past it, closed or not, written with every escape. A value is taken out
// exactly when JUCE's parser could go into it and the reader refuses it; whatever stays,
// JUCE reads and saves.
TEST (StandaloneSettings, GeneratedValuesAreTakenOutByTheRule)
{
    std::mt19937 random (53);
    // Prefixes, and whether each is blank to JUCE's parser (taking anything beyond ASCII
    // as blank, as a locale may), begins a tag, or may stand before the root element.
    struct Prefix
    {
        const char* text;
        bool blank, tag, beforeRoot;
    };
    const Prefix prefixes[] = {
        { "", true, false, true },
        { " ", true, false, true },
        { "&#10;", true, false, true },
        { "&#9;&#13;", true, false, true },
        { "&#xA0;", true, false, false },
        { "&lt;!-- c --&gt;", false, true, true },
        { "&lt;?pi x?>", false, true, true },
        { "x", false, false, false },
        { "1", false, false, false },
        { "&amp;", false, false, false },
    };
    const char* const opens[] = { "&lt;b>", "&#60;b>", "&#x3c;b>", "&lt;b a=&quot;&amp;lt;&quot;>" };
    const int depths[] = { 0, 1, 2, 5, 255, 256, 257, 258, 1000, 20000 };

    for (int k = 0; k < 400; ++k)
    {
        SCOPED_TRACE (k);
        TempFolder temp;
        const auto file = temp.child ("Cindergate.settings");

        const auto& prefix = prefixes[random() % std::size (prefixes)];
        const int depth = depths[random() % std::size (depths)];
        const bool closed = random() % 2 == 0;
        const bool header = random() % 4 == 0;
        std::string val = header ? "&lt;?xml version=&quot;1.0&quot;?>" : "";
        val += prefix.text;
        for (int level = 0; level < depth; ++level)
            val += opens[random() % std::size (opens)];
        if (closed)
            for (int level = 0; level < depth; ++level)
                val += "&lt;/b>";

        const bool juceParses = header || prefix.tag || (prefix.blank && depth > 0);
        const bool readerTakes = prefix.beforeRoot && depth >= 1 && depth <= 256 && closed;
        const bool refused = juceParses && ! readerTakes;
        writeText (file, settingsWith ("value", val));

        const auto message = StandaloneSettings::setAsideIfUnsafe (file, when);
        ASSERT_EQ (message.isNotEmpty(), refused) << val.substr (0, 200) << "\n" << message;
        const auto values = readAndSaveAsJuceDoes (file);
        ASSERT_EQ (values.containsKey ("value"), ! refused);
        ASSERT_EQ (values["keep"], "1");
    }
}
}
