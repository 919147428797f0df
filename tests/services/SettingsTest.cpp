/*
 * Tests EditorSettings loading and saving, and the folders UserFolders derives, each inside a
 * TempFolder with XDG_CONFIG_HOME (and for roots HOME) redirected by ScopedEnv, so no real user
 * file is read or written. Load cases form a table: each puts something at settingsFilePath (or
 * nothing), loads, compares all thirteen values with the defaults altered by one lambda, and
 * checks that loading created nothing. Save tests check the written header, line endings,
 * attribute order and round trip, then make writes fail through a locked folder or a tiny
 * file-size limit and check the old file survives alone. Root cases check that only an absolute
 * XDG_CONFIG_HOME is followed, else HOME/.config.
 */
#include "ServiceTestSupport.h"
#include "services/EditorSettings.h"
#include "services/UserFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <ostream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using servicetest::ScopedEnv;
using servicetest::TempFolder;
using servicetest::UnwritableFolder;

// Lets gtest show every field when an EXPECT_EQ between two EditorSettings fails, rather than a
// byte dump.
void PrintTo (const EditorSettings& s, std::ostream* os)
{
    *os << "{navScope " << s.navScope << ", themeMode " << s.themeMode << ", bg " << s.bgEnabled << ", can "
        << s.canEnabled << ", canAnim " << s.canAnimEnabled << ", bgAnim " << s.bgAnimEnabled << ", warned "
        << s.shownBgAnimWarning << ", blur " << s.blurEnabled << ", splash " << s.splashEnabled << ", startupCheck "
        << s.checkUpdatesOnStartup << ", tooltips " << s.tooltipsEnabled << ", size " << s.savedWidth << "x"
        << s.savedHeight << "}";
}

namespace
{
// Starts from a default-constructed EditorSettings, so a case names only the fields its file
// changes; onlyThemeMode, for example, expects the defaults with themeMode 2.
EditorSettings defaultsWith (const std::function<void (EditorSettings&)>& change)
{
    EditorSettings s;
    change (s);
    return s;
}

// Expectation for files that must be ignored whole: every value stays at its default.
const auto unchanged = [] (EditorSettings&) {};

std::string element (const std::string& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuernworksSettings " + attributes + "/>\n";
}

struct LoadCase
{
    const char* name;
    // Puts whatever the case needs at the given path (or nothing).
    std::function<void (const juce::File& path, const TempFolder&)> prepare;
    EditorSettings expected;
};

// gtest prints the case name in parameter messages instead of the lambda and settings bytes.
void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.name; }

void writeText (const juce::File& path, const std::string& text)
{
    // The parent is made first because under a fresh XDG_CONFIG_HOME the config and Quernworks
    // folders do not exist yet.
    path.getParentDirectory().createDirectory();
    path.replaceWithData (text.data(), text.size());
}

auto text (std::string content)
{
    // Content is captured by value, since the lambda lives in a static table long after the
    // argument is gone.
    return [content] (const juce::File& path, const TempFolder&) { writeText (path, content); };
}

// notXml and otherRoot keep the defaults even where their attributes look valid: a file is taken
// only with the QuernworksSettings root, in any letter case per lowerCaseRoot.
const LoadCase loadCases[] = {
    { "missingFile", [] (auto&, auto&) {}, defaultsWith (unchanged) },
    { "notXml", text ("windowWidth=1000"), defaultsWith (unchanged) },
    { "otherRoot", text ("<OtherSettings themeMode=\"2\" windowWidth=\"1000\"/>"), defaultsWith (unchanged) },
    { "everyValueGiven",
      text (element ("navScope=\"1\" themeMode=\"1\" bgEnabled=\"0\" canEnabled=\"0\" canAnimEnabled=\"0\" "
                     "bgAnimEnabled=\"1\" shownBgAnimWarning=\"1\" blurEnabled=\"0\" splashEnabled=\"0\" "
                     "checkUpdatesOnStartup=\"0\" tooltipsEnabled=\"0\" windowWidth=\"1600\" windowHeight=\"1200\"")),
      defaultsWith (
          [] (auto& s)
          {
              s.navScope = true;
              s.themeMode = 1;
              s.bgEnabled = false;
              s.canEnabled = false;
              s.canAnimEnabled = false;
              s.bgAnimEnabled = true;
              s.shownBgAnimWarning = true;
              s.blurEnabled = false;
              s.splashEnabled = false;
              s.checkUpdatesOnStartup = false;
              s.tooltipsEnabled = false;
              s.savedWidth = 1600;
              s.savedHeight = 1200;
          }) },
    { "lowerCaseRoot", text ("<quernworkssettings themeMode=\"1\" navScope=\"1\"/>"),
      defaultsWith (
          [] (auto& s)
          {
              s.themeMode = 1;
              s.navScope = true;
          }) },
    { "onlyThemeMode", text (element ("themeMode=\"2\"")), defaultsWith ([] (auto& s) { s.themeMode = 2; }) },
    { "switchWords",
      text (element ("bgAnimEnabled=\"true\" shownBgAnimWarning=\"yes\" navScope=\"  Y\" blurEnabled=\"2\" "
                     "splashEnabled=\"false\" tooltipsEnabled=\"\"")),
      defaultsWith (
          [] (auto& s)
          {
              // Per this case, "true", "yes" and "  Y" read as on, while "2", "false" and an empty
              // value read as off.
              s.bgAnimEnabled = true;
              s.shownBgAnimWarning = true;
              s.navScope = true;
              s.blurEnabled = false;
              s.splashEnabled = false;
              s.tooltipsEnabled = false;
          }) },
    { "widthOfLetters", text (element ("windowWidth=\"wide\" windowHeight=\"600px\"")),
      defaultsWith (
          [] (auto& s)
          {
              // "wide" gives 0 and "600px" gives 600: leading digits are read and text without any
              // gives 0.
              s.savedWidth = 0;
              s.savedHeight = 600;
          }) },
    { "squareWindowKeptAsRead", text (element ("windowWidth=\"1000\" windowHeight=\"1000\"")),
      defaultsWith (
          [] (auto& s)
          {
              // Equal sides are kept as read, not adjusted.
              s.savedWidth = 1000;
              s.savedHeight = 1000;
          }) },
    { "unknownThemeKept", text (element ("themeMode=\"7\"")), defaultsWith ([] (auto& s) { s.themeMode = 7; }) },
    { "entityNamingLocalFile",
      [] (const juce::File& path, const TempFolder& temp)
      {
          // The canary holds 2, a valid themeMode, so resolving the entity would show as themeMode
          // 2; the expected defaults mean the whole file is refused, windowWidth included.
          const auto canary = temp.child ("canary");
          writeText (canary, "2");
          writeText (path, "<?xml version=\"1.0\"?>\n<!DOCTYPE QuernworksSettings [<!ENTITY e SYSTEM \""
                               + canary.getFullPathName().toStdString()
                               + "\">]>\n"
                                 "<QuernworksSettings themeMode=\"&e;\" windowWidth=\"1000\"/>");
      },
      defaultsWith (unchanged) },
    { "overSizeCap", text (element ("themeMode=\"2\"") + std::string (1024 * 1024, ' ')), defaultsWith (unchanged) },
    // A quote in a comment inside the start tag, then nesting a recursive parser
    // overflows its stack on.
    { "nestingBehindACommentInTheStartTag",
      text ("<QuernworksSettings themeMode=\"2\" <!-- \" -->>"
            + juce::String::repeatedString ("<b>", 60000).toStdString()),
      defaultsWith (unchanged) },
    { "manyUnknownAttributes",
      [] (const juce::File& path, const TempFolder&)
      {
          // 80000 distinct names, z100000 to z179999, all of one width; themeMode at the end must
          // still be read past them.
          std::string attributes;
          for (int i = 0; i < 80000; ++i)
          {
              attributes += 'z';
              attributes += std::to_string (100000 + i);
              attributes += "=\"\" ";
          }
          writeText (path, element (attributes + "themeMode=\"2\""));
      },
      defaultsWith ([] (auto& s) { s.themeMode = 2; }) },
    { "fifoAtPath",
      [] (const juce::File& path, const TempFolder&)
      {
          // mkfifo does not make parent folders. Opening a FIFO for reading blocks until a writer
          // appears, so a load that opened it without checking would hang this case.
          path.getParentDirectory().createDirectory();
          ::mkfifo (path.getFullPathName().toRawUTF8(), 0600);
      },
      defaultsWith (unchanged) },
};

class SettingsLoad : public ::testing::TestWithParam<LoadCase>
{};

TEST_P (SettingsLoad, GivesTheThirteenValues)
{
    TempFolder temp;
    // The config folder does not exist yet; prepare creates what a case needs.
    ScopedEnv configHome ("XDG_CONFIG_HOME", temp.child ("config").getFullPathName().toStdString());

    const auto path = EditorSettings::settingsFilePath();
    GetParam().prepare (path, temp);

    // Taken after prepare, so missingFile must still have no file afterwards and the other cases
    // must keep theirs.
    const bool existed = path.exists();

    EditorSettings loaded;
    loaded.loadSettings();
    EXPECT_EQ (loaded, GetParam().expected);

    // Reading never writes: no file appears until the first change is saved.
    EXPECT_EQ (path.exists(), existed);
}

INSTANTIATE_TEST_SUITE_P (Files, SettingsLoad, ::testing::ValuesIn (loadCases),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (SettingsSave, WritesTheDocumentThatLoadsBack)
{
    TempFolder temp;
    // Two folder levels under the temporary folder are missing, so saving must create the whole
    // chain.
    ScopedEnv configHome ("XDG_CONFIG_HOME", temp.child ("fresh/config").getFullPathName().toStdString());

    EditorSettings saved;
    saved.navScope = true;
    saved.themeMode = 7;
    saved.canAnimEnabled = false;
    saved.checkUpdatesOnStartup = false;
    saved.savedWidth = 640;
    saved.savedHeight = 480;

    // The folders above the file do not exist yet.
    ASSERT_TRUE (saved.saveSettings());

    const auto path = temp.child ("fresh/config/Quernworks/Cindergate.qwset");
    ASSERT_EQ (EditorSettings::settingsFilePath(), path);
    ASSERT_TRUE (path.existsAsFile());
    // A single entry shows no temporary or backup file is left beside the settings file.
    EXPECT_EQ (path.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto written = path.loadFileAsString();
    EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (written.endsWith ("/>\r\n"));
    // With every CRLF pair removed no CR or LF remains, so no line ends with a bare one.
    EXPECT_FALSE (written.replace ("\r\n", "").containsAnyOf ("\r\n"));

    const char* order[] = {
        "navScope",        "themeMode",          "bgEnabled",   "canEnabled",    "canAnimEnabled",
        "bgAnimEnabled",   "shownBgAnimWarning", "blurEnabled", "splashEnabled", "checkUpdatesOnStartup",
        "tooltipsEnabled", "windowWidth",        "windowHeight"
    };
    // indexOf gives -1 for a missing attribute, which then fails EXPECT_GT; starting at -1 lets
    // the first name pass wherever it is found.
    int previous = -1;

    for (auto* name : order)
    {
        // The leading space and =" match a whole attribute name, not a longer name ending the same
        // way or text inside a value.
        const int at = written.indexOf (juce::String (" ") + name + "=\"");
        EXPECT_GT (at, previous) << name;
        previous = at;
    }

    EXPECT_TRUE (written.contains ("themeMode=\"7\""));
    EXPECT_TRUE (written.contains ("navScope=\"1\""));
    // bgEnabled was never set, so untouched defaults are written out too.
    EXPECT_TRUE (written.contains ("bgEnabled=\"1\""));
    EXPECT_TRUE (written.contains ("canAnimEnabled=\"0\""));

    EditorSettings loaded;
    loaded.loadSettings();
    EXPECT_EQ (loaded, saved);
}

// Makes every write past a few bytes fail, as on a full disk.
class FileSizeLimit
{
public:
    // The soft limit drops to 8 bytes while the hard limit stays, so the destructor can raise it
    // back without privilege. SIGXFSZ is ignored so an oversized write fails with EFBIG instead of
    // ending the test process.
    FileSizeLimit()
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tiny { 8, previous.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &tiny);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

enum class WriteFailure { unwritableFolder, fileSizeLimit };

void PrintTo (WriteFailure w, std::ostream* os)
{
    *os << (w == WriteFailure::unwritableFolder ? "unwritableFolder" : "fileSizeLimit");
}

class SettingsSaveFailure : public ::testing::TestWithParam<WriteFailure>
{};

TEST_P (SettingsSaveFailure, LeavesTheOldFileWhole)
{
    TempFolder temp;
    // The temporary folder itself is the config root here, so the settings folder lies inside it.
    ScopedEnv configHome ("XDG_CONFIG_HOME", temp.get().getFullPathName().toStdString());
    const auto path = EditorSettings::settingsFilePath();

    EditorSettings old;
    old.themeMode = 2;
    // This first save makes the old file that the failing save must leave untouched.
    ASSERT_TRUE (old.saveSettings());
    const auto oldText = path.loadFileAsString();

    EditorSettings changed;
    changed.themeMode = 1;
    changed.savedWidth = 2560;
    bool saved = true;

    if (GetParam() == WriteFailure::unwritableFolder)
    {
        // Lives only inside this block, so the folder is writable again before the later checks
        // and the save at the end.
        UnwritableFolder locked (path.getParentDirectory());

        // The lock may not hold, for example where neither the mode nor the immutable flag stops
        // this process.
        if (! locked.holds())
            GTEST_SKIP() << "this file system lets the folder be written anyway";

        saved = changed.saveSettings();
    }
    else
    {
        FileSizeLimit limit;
        saved = changed.saveSettings();
    }

    EXPECT_FALSE (saved);
    EXPECT_EQ (path.loadFileAsString(), oldText);
    // One entry: the failed write left no partial or temporary file beside the old one.
    EXPECT_EQ (path.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // The values in memory stay as set, and the next save goes through.
    EXPECT_EQ (changed.themeMode, 1);
    // The lock or limit went out of scope with its block, so this save must now succeed.
    ASSERT_TRUE (changed.saveSettings());
    EditorSettings loaded;
    loaded.loadSettings();
    EXPECT_EQ (loaded, changed);
}

INSTANTIATE_TEST_SUITE_P (Causes, SettingsSaveFailure,
                          ::testing::Values (WriteFailure::unwritableFolder, WriteFailure::fileSizeLimit),
                          [] (const auto& row) {
                              return std::string (row.param == WriteFailure::unwritableFolder ? "unwritableFolder"
                                                                                              : "fileSizeLimit");
                          });

TEST (SettingsSave, FolderThatCannotBeMadeIsQuiet)
{
    TempFolder temp;
    const auto blocker = temp.child ("plain-file");
    // A plain file where a folder must go makes folder creation fail; saving must report false and
    // leave that file in place.
    blocker.replaceWithText ("not a folder");
    ScopedEnv configHome ("XDG_CONFIG_HOME", blocker.getChildFile ("config").getFullPathName().toStdString());

    EXPECT_FALSE (EditorSettings().saveSettings());
    EXPECT_TRUE (blocker.existsAsFile());
}

struct RootCase
{
    const char* name;
    std::optional<std::string> configHome;   // relative to nothing: used as given
    // True when the variable is expected to be used as the root as given.
    bool followsVariable;
};

void PrintTo (const RootCase& c, std::ostream* os) { *os << c.name; }

class ConfigRoot : public ::testing::TestWithParam<RootCase>
{};

TEST_P (ConfigRoot, FollowsAnAbsoluteVariableElseHome)
{
    TempFolder temp;
    // HOME is redirected too, so the fallback root lands inside the temporary folder.
    ScopedEnv home ("HOME", temp.child ("home").getFullPathName().toStdString());
    ScopedEnv configHome ("XDG_CONFIG_HOME", GetParam().configHome);

    // configHome is dereferenced only when followsVariable is set, and the one such row gives a
    // value.
    const auto expectedRoot =
        GetParam().followsVariable ? juce::File (juce::String (*GetParam().configHome)) : temp.child ("home/.config");
    EXPECT_EQ (UserFolders::configRoot(), expectedRoot);
    EXPECT_EQ (UserFolders::presetFolder(), expectedRoot.getChildFile ("Quernworks/Cindergate"));
    EXPECT_EQ (EditorSettings::settingsFilePath(), expectedRoot.getChildFile ("Quernworks/Cindergate.qwset"));
}

// Only an absolute value is followed: empty, relative and tilde values all fall back to
// HOME/.config, the tilde not being expanded.
const RootCase rootCases[] = {
    { "absoluteVariable", "/var/tmp/cg-config", true },
    { "unset", std::nullopt, false },
    { "empty", "", false },
    { "relative", "config", false },
    { "tilde", "~/config", false },
};

INSTANTIATE_TEST_SUITE_P (Variables, ConfigRoot, ::testing::ValuesIn (rootCases),
                          [] (const auto& row) { return std::string (row.param.name); });
}
