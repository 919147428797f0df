/*
 * Tests the SafeXml service: reading files into XML trees, parsing text and UTF-8 bytes, and
 * writing files. A table of file cases each builds a file in a temporary folder and says whether
 * readFile must give a tree with a given root tag or refuse the file. Other tests compare parsed
 * trees with juce::parseXML's, and check attribute counts and order, the depth limit and a lower
 * per-call limit, and the Refusal reasons that readFile reports. The full-disk test runs this test
 * program again in a child process, which mounts a small tmpfs in its own mount namespace and
 * answers with its exit status.
 */
#include "ServiceTestSupport.h"
#include "PluginProcessor.h"
#include "services/EditorSettings.h"
#include "services/SafeXml.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <spawn.h>
#include <string_view>
#include <vector>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using servicetest::TempFolder;

namespace
{
// Builds depth nested <a> elements, all openings first and then all closings: depth 2 gives
// "<a><a></a></a>", and depth 0 gives an empty string.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

// Joins part to itself times times; zero or a negative count gives an empty string.
std::string repeated (const std::string& part, int times)
{
    std::string text;

    for (int i = 0; i < times; ++i)
        text += part;

    return text;
}

// One row of the read table. The name also becomes the gtest test name through the instantiation's
// name generator, so each row's name must be unique and made of characters gtest accepts.
struct ReadCase
{
    const char* name;
    // Builds the file to read under the given folder and returns it. It may also return a path
    // outside that folder, such as /dev/zero.
    std::function<juce::File (const TempFolder&)> makeFile;
    const char* expectedRoot;   // nullptr: refused
};

// gtest calls this to print a parameter in failure messages, so a failing row shows its name
// rather than the struct's raw bytes.
void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }

// Always writes to the same child, "file.xml", so a second call in one folder replaces the first
// file's contents; RefusalsSayWhy relies on this to reuse one file for every case.
juce::File writeText (const TempFolder& temp, const std::string& text)
{
    auto file = temp.child ("file.xml");
    file.replaceWithData (text.data(), text.size());
    return file;
}

class SafeXmlRead : public ::testing::TestWithParam<ReadCase>
{};

TEST_P (SafeXmlRead, AcceptsOrRefuses)
{
    TempFolder temp;
    const auto file = GetParam().makeFile (temp);
    const auto xml = SafeXml::readFile (file);

    // A row with a null expectedRoot passes only if readFile returns null.
    if (GetParam().expectedRoot == nullptr)
        EXPECT_EQ (xml, nullptr);
    else
    {
        // ASSERT stops the test here, so a null tree is never dereferenced on the next line.
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), GetParam().expectedRoot);
    }
}

// In the size-cap rows, "<root/>" is 7 bytes: 7 plus maxFileBytes − 7 spaces is exactly
// maxFileBytes and must be read, while maxFileBytes − 6 spaces makes the file one byte over the
// cap and must be refused.
const ReadCase readCases[] = {
    { "plainElement", [] (auto& t) { return writeText (t, "<?xml version=\"1.0\"?>\n<root a=\"1\"><child/></root>"); },
      "root" },
    { "utf16WithByteOrderMark",
      [] (auto& t)
      {
          auto text = juce::String ("<root/>");
          juce::MemoryOutputStream out;
          // MemoryOutputStream::writeShort writes little-endian, so the file starts with the bytes
          // FF FE and each character follows as one UTF-16 code unit.
          out.writeShort ((short) 0xfeff);
          for (auto c : text)
              out.writeShort ((short) c);
          auto file = t.child ("file.xml");
          file.replaceWithData (out.getData(), out.getDataSize());
          return file;
      },
      "root" },
    { "symlinkToRegularFile",
      [] (auto& t)
      {
          const auto target = writeText (t, "<root/>");
          const auto link = t.child ("link.xml");
          // The true argument lets the link replace any file already at that path.
          target.createSymbolicLink (link, true);
          return link;
      },
      "root" },
    { "nestedWithinLimit", [] (auto& t) { return writeText (t, nested (SafeXml::maxDepth)); }, "a" },
    { "nestedBeyondLimit", [] (auto& t) { return writeText (t, nested (SafeXml::maxDepth + 1)); }, nullptr },
    // Deep enough to overflow the stack of JUCE's recursive parser.
    { "nestedToCrash", [] (auto& t) { return writeText (t, nested (120000)); }, nullptr },
    { "quotedTagEndAndComments",
      [] (auto& t) { return writeText (t, "<root a=\"x>y\"><!-- <b><b><b> --><![CDATA[<c><c>]]><d/></root>"); },
      "root" },
    { "lowerCaseDoctype", [] (auto& t) { return writeText (t, "<!doctype root><root/>"); }, nullptr },
    { "entityWithoutDoctype", [] (auto& t) { return writeText (t, "<root/><!ENTITY e 'x'>"); }, nullptr },
    { "emptyFile", [] (auto& t) { return writeText (t, ""); }, nullptr },
    { "atSizeCap", [] (auto& t) { return writeText (t, "<root/>" + std::string (SafeXml::maxFileBytes - 7, ' ')); },
      "root" },
    { "overSizeCap", [] (auto& t) { return writeText (t, "<root/>" + std::string (SafeXml::maxFileBytes - 6, ' ')); },
      nullptr },
    // Hostile texts: each is refused or read, never a crash or a hang.
    { "quoteInACommentInTheStartTag",
      [] (auto& t) { return writeText (t, "<Parameters <!-- \" -->>" + repeated ("<b>", 60000)); }, nullptr },
    { "quoteInAnInstructionInTheStartTag",
      [] (auto& t) { return writeText (t, "<Parameters <? \" ?>>" + repeated ("<b>", 60000)); }, nullptr },
    { "commentHidingNestingBeyondTheLimit",
      [] (auto& t) { return writeText (t, "<r><!-- \" -->" + nested (SafeXml::maxDepth) + "</r>"); }, nullptr },
    { "cdataHidingNesting",
      [] (auto& t) { return writeText (t, "<r><![CDATA[" + repeated ("<b>", 100000) + "]]></r>"); }, "r" },
    { "lessThanInAnAttribute", [] (auto& t) { return writeText (t, "<r a=\"x<y\"/>"); }, nullptr },
    { "internalEntity", [] (auto& t) { return writeText (t, "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"); }, nullptr },
    { "externalEntity",
      [] (auto& t) { return writeText (t, "<!DOCTYPE r [<!ENTITY e SYSTEM \"/dev/zero\">]><r>&e;</r>"); }, nullptr },
    { "externalDocumentType", [] (auto& t) { return writeText (t, "<!DOCTYPE r SYSTEM \"/dev/zero\"><r/>"); },
      nullptr },
    { "parameterEntity",
      [] (auto& t) { return writeText (t, "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r>&e;</r>"); },
      nullptr },
    { "selfNamingEntity", [] (auto& t) { return writeText (t, "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r a=\"&a;\"/>"); },
      nullptr },
    { "billionLaughs",
      [] (auto& t)
      {
          // l0 is "ha" and each following entity holds ten references to the one before it, so
          // &l9; would expand to 10^9 copies of "ha", two thousand million characters.
          std::string text = "<!DOCTYPE r [<!ENTITY l0 \"ha\">";
          for (int i = 1; i < 10; ++i)
              text += "<!ENTITY l" + std::to_string (i) + " \"" + repeated ("&l" + std::to_string (i - 1) + ";", 10)
                      + "\">";
          return writeText (t, text + "]><r>&l9;</r>");
      },
      nullptr },
    { "undeclaredEntity", [] (auto& t) { return writeText (t, "<r>&e;</r>"); }, nullptr },
    { "builtInEntities", [] (auto& t) { return writeText (t, "<r a=\"&lt;&amp;&#65;&#x42;\">&gt;</r>"); }, "r" },
    { "unterminated", [] (auto& t) { return writeText (t, "<r><a>"); }, nullptr },
    { "unterminatedComment", [] (auto& t) { return writeText (t, "<r><!-- "); }, nullptr },
    { "invalidUtf8", [] (auto& t) { return writeText (t, "<r a=\"\xc3\x28\"/>"); }, nullptr },
    { "utf8ByteOrderMark", [] (auto& t) { return writeText (t, "\xef\xbb\xbf<r/>"); }, "r" },
    { "zeroBytesAfterTheRoot", [] (auto& t) { return writeText (t, std::string ("<r/>\0\0\0junk", 12)); }, "r" },
    { "textAfterTheRoot", [] (auto& t) { return writeText (t, "<r/>junk"); }, nullptr },
    { "twoRoots", [] (auto& t) { return writeText (t, "<r/><r/>"); }, nullptr },
    { "eightyThousandAttributes",
      [] (auto& t)
      {
          // The names run from a100000 to a179999, all six digits after the a, so no two
          // attributes share a name and only the count is under test.
          std::string text = "<r";
          for (int i = 0; i < 80000; ++i)
              text += " a" + std::to_string (100000 + i) + "=\"\"";
          return writeText (t, text + "/>");
      },
      "r" },
    { "duplicateAttribute", [] (auto& t) { return writeText (t, "<r a=\"1\" a=\"2\"/>"); }, nullptr },
    { "directory", [] (auto& t) { return t.get(); }, nullptr },
    { "characterDevice", [] (auto&) { return juce::File ("/dev/zero"); }, nullptr },
    { "symlinkToDevice",
      [] (auto& t)
      {
          // The link is a regular-looking .xml path, but it resolves to a character device.
          const auto link = t.child ("zero.xml");
          juce::File ("/dev/zero").createSymbolicLink (link, true);
          return link;
      },
      nullptr },
    { "fifo",
      [] (auto& t)
      {
          const auto fifo = t.child ("fifo.xml");
          ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
          return fifo;
      },
      nullptr },
};

// Each instance is named after its row, so a row can be run alone with a gtest filter on that
// name.
INSTANTIATE_TEST_SUITE_P (Files, SafeXmlRead, ::testing::ValuesIn (readCases),
                          [] (const auto& row) { return std::string (row.param.name); });

// Documents of the kinds the program reads, and every construct of XML that needs no
// document type, give the tree JUCE's own parser gives.
TEST (SafeXmlParse, WellFormedDocumentsGiveJuceTree)
{
    // The processor lives only in this block; its state is copied into the block of memory before
    // the processor is destroyed.
    juce::MemoryBlock state;
    {
        CGAP processor;
        // The patch name holds &, <, >, a quote, a newline and a tab, which the saved state must
        // escape, so the parse of that state covers escaped attribute text.
        processor.patchName = "Night & <Day> \"x\"\n\ttab";
        processor.getStateInformation (state);
    }

    EditorSettings settings;
    settings.savedWidth = 1500;

    // The second text changes the state's tag to upper case. The last one covers a declaration
    // with an encoding, CRLF line ends, comments and processing instructions outside and inside
    // the root, character references up to one outside the BMP, CDATA, namespace prefixes and
    // mixed text.
    const juce::String texts[] = {
        state.toString(),
        state.toString().replace ("<Parameters", "<PARAMETERS").replace ("</Parameters>", "</PARAMETERS>"),
        settings.toXml()->toString(),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!-- before -->\r\n<?pi before?>\r\n"
        "<a x=\"1\" y='2' z=\"&#10;&#13;&#9;&#34;&#x1F600;\" w=\"caf\xc3\xa9\">\r\n"
        "  text one &amp; <![CDATA[ <raw> ]]> text two\r\n"
        "  <b/><!-- c --><c>in<!-- x -->side</c>   <?pi inside?>\r\n"
        "  <d:e xmlns:d=\"urn:x\" d:f=\"g\"><![CDATA[   ]]></d:e>\r\n"
        "  line\r\nbreaks\r\n"
        "</a>\r\n<!-- after -->",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substring (0, 200));
        const auto ours = SafeXml::parseText (text);
        const auto juces = juce::parseXML (text);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (juces, nullptr);
        // The text form and a structural comparison are both checked; the false argument to
        // isEquivalentTo makes the order of attributes count.
        EXPECT_EQ (ours->toString(), juces->toString());
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false));
    }
}

// Attribute lists of every length keep every name, value and their order.
TEST (SafeXmlParse, AttributeListsOfAnyLengthKeepEveryValue)
{
    // The counts give a short list, one just past 32 and a long one. Odd indices add ":x.y-z", so
    // plain and prefixed names with dots and hyphens alternate, and every value holds characters
    // that toString must escape.
    for (const int count : { 3, 33, 5000 })
    {
        SCOPED_TRACE (count);
        juce::XmlElement element ("r");

        for (int i = 0; i < count; ++i)
            element.setAttribute ("n" + juce::String (i) + (i % 2 == 0 ? "" : ":x.y-z"),
                                  juce::String (i) + " & < > \" ' ]]> \n\r\t &#65; caf\xc3\xa9");

        const auto text = element.toString();
        const auto parsed = SafeXml::parseText (text);
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getNumAttributes(), count);
        EXPECT_TRUE (parsed->isEquivalentTo (&element, false));
        // Equal text after writing again means parsing and writing round-trip every name and value
        // exactly.
        EXPECT_EQ (parsed->toString(), text);
    }
}

// An element reads the same whatever the number of its attributes: every name XML allows
// (letters of any script, a letter and its combining accent, a middle dot, names that
// differ only in case), every value, in their order, as XmlElement::setAttribute would
// build it one by one. Each count is the first attributes of one generated list, so a
// shorter element is the longer one's beginning.
TEST (SafeXmlParse, AnElementReadsTheSameWhateverItsAttributeCount)
{
    // Twelve stems; the indexing below depends on there being exactly twelve.
    const char* const stems[] = {
        "\xc3\xa9t\xc3\xa9",   // été
        "e\xcc\x81t\xc3\xa9",   // été with a combining acute accent
        "a\xc2\xb7"
        "b",   // a·b
        "\xe5\x80\xa4",   // 値
        "\xd0\xb7\xd0\xbd\xd0\xb0\xd1\x87",   // знач
        "Value",
        "value",
        "VALUE",
        "id",
        "x:y",
        "_a.b-c",
        "\xce\xb1\xcc\x88",
    };
    // Six values, written into the text as they stand, so their entity and character references
    // are decoded by the parser under test.
    const char* const values[] = { "", "0.5", "caf\xc3\xa9", "&amp;&lt;&gt;&quot;", "&#x1F600;", "  a&#9;b&#10;  " };

    // A fixed seed makes the generated list the same on every run, so a failing count can be
    // repeated.
    juce::Random random (53);
    std::vector<std::pair<std::string, std::string>> list;   // name, value as written

    for (int i = 0; i < 5000; ++i)
    {
        // The stems themselves first, then each with a number, the first several times
        // in a row so that the count reaches past 32 with them.
        const auto* stem = stems[(size_t) (i < 60 ? i % 12 : random.nextInt (12))];
        // The first 12 names are the bare stems; from i = 12 the index is appended, for example i
        // = 13 gives stems[1] followed by "13". Since no stem holds a digit, every name in the
        // list is distinct.
        list.emplace_back (i < 12 ? std::string (stem) : std::string (stem) + std::to_string (i),
                           values[(size_t) random.nextInt (6)]);
    }

    std::vector<int> counts;
    // Every count from 0 to 80, then larger counts including the three around 256.
    for (int n = 0; n <= 80; ++n)
        counts.push_back (n);
    for (const int n : { 100, 255, 256, 257, 1000, 5000 })
        counts.push_back (n);

    for (const int count : counts)
    {
        SCOPED_TRACE (count);
        std::string text = "<r";
        juce::XmlElement expected ("r");

        for (int i = 0; i < count; ++i)
        {
            const auto& [name, value] = list[(size_t) i];
            text += " " + name + "=\"" + value + "\"";
            // The expected value is what JUCE's own parser makes of the same written value, so
            // both sides decode entities the same way.
            const auto decoded = juce::parseXML ("<v x=\"" + juce::String::fromUTF8 (value.c_str()) + "\"/>");
            ASSERT_NE (decoded, nullptr);
            expected.setAttribute (juce::Identifier (juce::String::fromUTF8 (name.c_str())),
                                   decoded->getStringAttribute ("x"));
        }

        // A child after the attribute list checks that parsing carries on correctly once a long
        // start tag ends.
        text += "><c/></r>";
        expected.createNewChildElement ("c");
        const auto parsed = SafeXml::parseUtf8 (text.data(), text.size());
        ASSERT_NE (parsed, nullptr) << "refused: " << text;
        ASSERT_EQ (parsed->getNumAttributes(), count);
        EXPECT_TRUE (parsed->isEquivalentTo (&expected, false)) << "names, values or their order differ";
        EXPECT_EQ (parsed->getNumChildElements(), 1);

        // For the smaller counts, each name is also compared by index, which locates the first
        // attribute that differs.
        if (count <= 80)
            for (int i = 0; i < count; ++i)
                EXPECT_EQ (parsed->getAttributeName (i), expected.getAttributeName (i)) << i;
    }
}

// The tree at the depth limit is copied, written and freed by JUCE's own recursive code.
TEST (SafeXmlParse, ATreeAtTheDepthLimitCopiesWritesAndFrees)
{
    // A tree exactly at maxDepth is accepted; copying it, writing it and freeing it at the end of
    // scope all go through JUCE's recursive code.
    const auto xml = SafeXml::parseText (nested (SafeXml::maxDepth));
    ASSERT_NE (xml, nullptr);
    const juce::XmlElement copy (*xml);
    EXPECT_EQ (copy.toString(), xml->toString());
    // The second argument is a per-call depth limit: at 16, a maxDepth-deep text is refused and a
    // 16-deep one is accepted.
    EXPECT_EQ (SafeXml::parseText (nested (SafeXml::maxDepth), 16), nullptr) << "a reader's lower limit holds";
    EXPECT_NE (SafeXml::parseText (nested (16), 16), nullptr);
}

// Why a file is refused, as the standalone program reports it.
TEST (SafeXmlParse, RefusalsSayWhy)
{
    TempFolder temp;
    // tooLarge uses "<r/>" plus maxFileBytes spaces, four bytes over the cap.
    const std::pair<std::string, SafeXml::Refusal> cases[] = {
        { "<r/>", SafeXml::Refusal::none },
        { "<r", SafeXml::Refusal::malformed },
        { "<!DOCTYPE r><r/>", SafeXml::Refusal::documentType },
        { nested (SafeXml::maxDepth + 1), SafeXml::Refusal::tooDeep },
        { "<r/>" + std::string (SafeXml::maxFileBytes, ' '), SafeXml::Refusal::tooLarge },
    };

    for (const auto& [text, expected] : cases)
    {
        // Starting from unreadable, a case passes only if readFile writes its reason, including
        // none for a file that is read.
        auto refusal = SafeXml::Refusal::unreadable;
        (void) SafeXml::readFile (writeText (temp, text), &refusal);
        EXPECT_EQ (refusal, expected) << text.substr (0, 40);
    }

    // Starting from none means notRegularFile must be written for the folder itself; the same
    // variable then has to change to missing.
    auto refusal = SafeXml::Refusal::none;
    EXPECT_EQ (SafeXml::readFile (temp.get(), &refusal), nullptr);
    EXPECT_EQ (refusal, SafeXml::Refusal::notRegularFile);
    EXPECT_EQ (SafeXml::readFile (temp.child ("none"), &refusal), nullptr);
    EXPECT_EQ (refusal, SafeXml::Refusal::missing);
}


// A disk that fills up while the file is written: the failure carries the system's
// error, the target keeps what it held and no temporary file is left behind. The
// small disk is a file system mounted in a mount namespace of a process of its own:
// this test program started again on this test alone, which does the writes and
// answers with its exit status (the test process may run threads, so it never forks).
// Where a mount namespace cannot be made, the test skips.
TEST (SafeXmlWrite, AFullDiskFailsWithItsErrorAndLeavesTheTargetAsItWas)
{
    // The exit status by which the child says it could not mount; the parent turns it into a skip.
    constexpr int cannotMount = 77;
    constexpr const char* diskVariable = "CG_SMALL_DISK";

    // This branch runs only in the child, whose environment the parent sets below; in a normal run
    // the variable is unset.
    if (const char* given = std::getenv (diskVariable))
    {
        const std::string path (given);

        // A new mount namespace, with / made recursively private so that the 64 KB tmpfs is not
        // seen outside this process. If any of the three steps fails, the child exits with
        // cannotMount.
        if (::unshare (CLONE_NEWNS) != 0 || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit (cannotMount);

        const juce::File disk (juce::String::fromUTF8 (path.c_str()));
        const auto target = disk.getChildFile ("Full.cndr");
        juce::XmlElement old ("Parameters");
        // A small first write gives the target known contents to compare against; if that write
        // fails, the child exits with 1.
        if (! SafeXml::writeFile (old, target))
            ::_exit (1);
        const auto before = target.loadFileAsString();

        juce::XmlElement large ("Parameters");
        // 256 KB of filler is more than the 64 KB disk holds, so this write must fail with ENOSPC.
        large.setAttribute ("filler", juce::String::repeatedString ("x", 256 * 1024));
        int error = 0;
        const bool written = SafeXml::writeFile (large, target, &error);

        // Each check sets its own bit, so the exit status shows which checks failed; the largest
        // sum, 30, fits in an exit status.
        int failures = 0;
        failures |= written ? 2 : 0;
        failures |= error != ENOSPC ? 4 : 0;
        failures |= target.loadFileAsString() != before ? 8 : 0;
        // Exactly one entry, the target, means no temporary file is left on the disk.
        failures |= disk.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") != 1 ? 16 : 0;
        ::_exit (failures);
    }

    TempFolder temp;
    const auto disk = temp.child ("disk");
    ASSERT_TRUE (disk.createDirectory());

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // /proc/self/exe runs this same binary again, and the filter limits it to the current test.
    std::string program = "/proc/self/exe";
    std::string filter = std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<char*> argv { program.data(), filter.data(), nullptr };

    // The child gets the parent's environment with any existing entry for the variable dropped and
    // the disk path placed first, so the variable holds only one value.
    std::vector<std::string> environment { std::string (diskVariable) + "=" + disk.getFullPathName().toStdString() };
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string_view (*variable).substr (0, std::strlen (diskVariable) + 1) != std::string (diskVariable) + "=")
            environment.emplace_back (*variable);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    pid_t child = 0;
    // posix_spawn starts the child without forking this possibly threaded process.
    ASSERT_EQ (::posix_spawn (&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);

    int status = 0;
    pid_t waited;
    // waitpid is retried when a signal interrupts it, so the status belongs to the child.
    do
        waited = ::waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR);
    ASSERT_EQ (waited, child);
    ASSERT_TRUE (WIFEXITED (status));

    // Only the cannotMount status leads to a skip; any other nonzero status fails the next
    // expectation.
    if (WEXITSTATUS (status) == cannotMount)
        GTEST_SKIP() << "cannot mount a small file system here";

    // 1: the first write failed; 2: written; 4: another error than a full disk;
    // 8: target changed; 16: files left.
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
}
