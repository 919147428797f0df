#include "ServiceTestSupport.h"
#include "services/SafeXml.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using servicetest::TempFolder;

namespace
{
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

struct ReadCase
{
    const char* name;
    std::function<juce::File (const TempFolder&)> makeFile;
    const char* expectedRoot;   // nullptr: refused
};

void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }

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

    if (GetParam().expectedRoot == nullptr)
        EXPECT_EQ (xml, nullptr);
    else
    {
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), GetParam().expectedRoot);
    }
}

const ReadCase readCases[] = {
    { "plainElement", [] (auto& t) { return writeText (t, "<?xml version=\"1.0\"?>\n<root a=\"1\"><child/></root>"); },
      "root" },
    { "utf16WithByteOrderMark",
      [] (auto& t)
      {
          auto text = juce::String ("<root/>");
          juce::MemoryOutputStream out;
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
    { "directory", [] (auto& t) { return t.get(); }, nullptr },
    { "characterDevice", [] (auto&) { return juce::File ("/dev/zero"); }, nullptr },
    { "symlinkToDevice",
      [] (auto& t)
      {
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

INSTANTIATE_TEST_SUITE_P (Files, SafeXmlRead, ::testing::ValuesIn (readCases),
                          [] (const auto& row) { return std::string (row.param.name); });


// A disk that fills up while the file is written: the failure carries the system's
// error, the target keeps what it held and no temporary file is left behind. The
// small disk is a file system mounted in a mount namespace of a child process of its
// own, which needs the right to make one; elsewhere the test skips.
TEST (SafeXmlWrite, AFullDiskFailsWithItsErrorAndLeavesTheTargetAsItWas)
{
    TempFolder temp;
    const auto disk = temp.child ("disk");
    ASSERT_TRUE (disk.createDirectory());
    const auto path = disk.getFullPathName().toStdString();

    constexpr int cannotMount = 77;
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        if (::unshare (CLONE_NEWNS) != 0 || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit (cannotMount);

        const auto target = disk.getChildFile ("Full.cndr");
        juce::XmlElement old ("Parameters");
        if (! SafeXml::writeFile (old, target))
            ::_exit (1);
        const auto before = target.loadFileAsString();

        juce::XmlElement large ("Parameters");
        large.setAttribute ("filler", juce::String::repeatedString ("x", 256 * 1024));
        int error = 0;
        const bool written = SafeXml::writeFile (large, target, &error);

        int failures = 0;
        failures |= written ? 2 : 0;
        failures |= error != ENOSPC ? 4 : 0;
        failures |= target.loadFileAsString() != before ? 8 : 0;
        failures |= disk.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") != 1 ? 16 : 0;
        ::_exit (failures);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));

    if (WEXITSTATUS (status) == cannotMount)
        GTEST_SKIP() << "cannot mount a small file system here";

    // 2: written; 4: another error than a full disk; 8: target changed; 16: files left.
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
}
