#include "ServiceTestSupport.h"
#include "services/SafeXml.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <sys/stat.h>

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

}
