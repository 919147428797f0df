#include "ProcessorFixture.h"
#include "services/SafeXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
std::string stateOf (CGAP& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toString().toStdString();
}

void restore (CGAP& p, const std::string& text) { p.setStateInformation (text.data(), (int) text.size()); }

std::vector<float> rawValues (const CGAP& p)
{
    std::vector<float> v;
    for (int i = 0; i < cgparams::count; ++i)
        v.push_back (p.raw (i));
    return v;
}

std::string wrapParams (const std::string& children, const std::string& rootAttributes = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters" + rootAttributes + ">" + children
           + "</Parameters>\r\n";
}

// A processor with some parameters away from their defaults and a known name.
void setNonDefaults (CGAP& p)
{
    testutil::setParam (p, "grind", 0.25f);
    testutil::setParam (p, "hp_cut", 300.0f);
    testutil::setParam (p, "slot0", 7.0f);
    testutil::setParam (p, "oversample", 1.0f);
    testutil::setParam (p, "wow_speed", 0.9f);
    p.patchName = "Dusty Keys";
}

// A state that sets grind to 1 and names the preset "Big", padded by a comment to
// exactly `bytes` bytes.
std::string stateOfSize (size_t bytes)
{
    const std::string head = "<Parameters patchName=\"Big\"><PARAM id=\"grind\" value=\"1\"/><!-- ";
    const std::string tail = " --></Parameters>";
    return head + std::string (bytes - head.size() - tail.size(), 'x') + tail;
}

// Ids of the PARAM children in the order a text holds them.
std::vector<std::string> childIds (const std::string& text)
{
    std::vector<std::string> ids;
    auto xml = juce::parseXML (juce::String (text));
    for (auto* e : xml->getChildIterator())
        ids.push_back (e->getStringAttribute ("id").toStdString());
    return ids;
}
}

TEST (State, FreshStateIsTheDefaultTreeAsText)
{
    CGAP p;
    juce::MemoryBlock block;
    block.fillWith ('x');
    block.setSize (20000, true);   // earlier content must not survive
    p.getStateInformation (block);
    const std::string text = block.toString().toStdString();
    ASSERT_EQ (block.getSize(), text.size()) << "the block holds the text and nothing after it";

    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters patchName=\"UNTITLED PATCH\">\r\n";
    const std::string tail = "</Parameters>\r\n";
    ASSERT_EQ (text.substr (0, head.size()), head);
    ASSERT_EQ (text.substr (text.size() - tail.size()), tail);

    std::vector<const cgparams::Spec*> sorted;
    for (const auto& s : cgparams::table)
        sorted.push_back (&s);
    std::sort (sorted.begin(), sorted.end(),
               [] (auto* a, auto* b) { return std::string (a->id) < std::string (b->id); });

    // Rebuild the text line by line: ids sorted by character code, each value the default.
    std::string rebuilt = head;
    size_t pos = head.size();
    for (const auto* s : sorted)
    {
        const std::string prefix = std::string ("  <PARAM id=\"") + s->id + "\" value=\"";
        ASSERT_EQ (text.compare (pos, prefix.size(), prefix), 0) << "expected " << s->id << " at " << pos;
        const auto valueEnd = text.find ('"', pos + prefix.size());
        const std::string value = text.substr (pos + prefix.size(), valueEnd - pos - prefix.size());
        EXPECT_EQ (juce::String (value).getFloatValue(), s->defaultValue) << s->id;
        const std::string line = prefix + value + "\"/>\r\n";
        rebuilt += line;
        pos += line.size();
    }
    rebuilt += tail;
    EXPECT_EQ (text, rebuilt);

    // Numbers as a double is written, whole numbers with one decimal.
    EXPECT_NE (text.find ("  <PARAM id=\"hp_res\" value=\"0.699999988079071\"/>\r\n"), std::string::npos);
    EXPECT_NE (text.find ("  <PARAM id=\"lp_cut\" value=\"20000.0\"/>\r\n"), std::string::npos);
    EXPECT_NE (text.find ("  <PARAM id=\"anti_alias\" value=\"1.0\"/>\r\n"), std::string::npos);
}

TEST (State, RoundTripChangesNothingButResetsTheDsp)
{
    CGAP p;
    setNonDefaults (p);
    p.patchName = "Night & <Day> \"x\"";
    const auto before = rawValues (p);
    const auto text = stateOf (p);
    EXPECT_NE (text.find ("patchName=\"Night &amp; &lt;Day&gt; &quot;x&quot;\""), std::string::npos);

    ASSERT_FALSE (p.resetRequested.load());
    restore (p, text);
    EXPECT_EQ (rawValues (p), before);
    EXPECT_EQ (p.patchName, "Night & <Day> \"x\"");
    EXPECT_TRUE (p.resetRequested.load()) << "a restore resets the DSP state";
    EXPECT_EQ (stateOf (p), text);

    // Into a fresh instance: same values, same name.
    CGAP q;
    restore (q, text);
    EXPECT_EQ (rawValues (q), before);
    EXPECT_EQ (q.patchName, "Night & <Day> \"x\"");
}

TEST (State, ValuesAreSnappedClampedAndNeverNaN)
{
    struct Case
    {
        const char* id;
        const char* value;
        float expected;
    };
    const Case cases[] = {
        { "hp_cut", "5000", 1200.0f }, { "hp_cut", "-3", 20.0f },  { "hp_cut", "0", 20.0f },
        { "slot3", "2.6", 3.0f },      { "grind", "abc", 0.0f },   { "output", "inf", 2.0f },
        { "mix", "nan", 0.0f },   // NaN would silence the output
        { "output", "NaN", 0.0f },     { "hp_cut", "nan", 20.0f }, { "lp_cut", "1234.5", 1234.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + c.value);
        CGAP p;
        restore (p, wrapParams (std::string ("<PARAM id=\"") + c.id + "\" value=\"" + c.value + "\"/>"));
        EXPECT_FLOAT_EQ (p.raw (cgparams::indexOf (c.id)), c.expected);
    }

    // A child without a value sets its parameter to the default.
    CGAP p;
    testutil::setParam (p, "grind", 0.5f);
    restore (p, wrapParams ("<PARAM id=\"grind\"/>"));
    EXPECT_EQ (p.raw ("grind"_p), 0.0f);
}

TEST (State, PartialTextKeepsUnnamedParametersAndDropsForeignContent)
{
    CGAP p;
    setNonDefaults (p);
    auto expected = rawValues (p);

    restore (p, wrapParams ("<PARAM id=\"grind\" value=\"0.75\" note=\"x\"><sub/></PARAM>"
                            "<EXTRA id=\"nothing\" note=\"drop me\"/>text<![CDATA[more]]>",
                            " owner=\"someone\""));
    expected[(size_t) "grind"_p] = 0.75f;
    EXPECT_EQ (rawValues (p), expected) << "parameters the text does not name keep their current values";
    EXPECT_EQ (p.patchName, "Dusty Keys") << "no patchName in the text keeps the name";

    // Only what the writer itself puts there comes back: nothing of the rest.
    const auto text = stateOf (p);
    const auto ids = childIds (text);
    ASSERT_EQ (ids.size(), 163u);
    EXPECT_EQ (ids[0], "grind");
    EXPECT_EQ (ids[1], "anti_alias");
    EXPECT_EQ (ids.back(), "wow_speed");
    EXPECT_NE (text.find ("<Parameters patchName=\"Dusty Keys\">"), std::string::npos);
    EXPECT_NE (text.find ("<PARAM id=\"grind\" value=\"0.75\"/>"), std::string::npos);
    for (const auto* junk : { "owner", "note", "nothing", "EXTRA", "sub", "text", "more" })
        EXPECT_EQ (text.find (junk), std::string::npos) << junk;
    auto xml = juce::parseXML (juce::String (text));
    auto* hp = xml->getChildByAttribute ("id", "hp_cut");
    ASSERT_NE (hp, nullptr);
    EXPECT_EQ ((float) hp->getDoubleAttribute ("value"), p.raw ("hp_cut"_p))
        << "appended children carry the current value";
}

// A parameter named twice takes the value of its last child, as the parameter tree
// reads it; that child alone is kept.
TEST (State, ADuplicateChildGivesItsLastValueAndIsKeptOnce)
{
    CGAP p;
    restore (p, wrapParams ("<PARAM id=\"grind\" value=\"0.25\"/><PARAM id=\"noise\" value=\"0.5\"/>"
                            "<OTHER id=\"grind\" value=\"0.75\"/>"));
    EXPECT_EQ (p.raw ("grind"_p), 0.75f);
    const auto ids = childIds (stateOf (p));
    ASSERT_EQ (ids.size(), 163u);
    EXPECT_EQ (ids[0], "noise");
    EXPECT_EQ (ids[1], "grind");
}

// Whatever was loaded, the text written back is small, quick to write and loads again:
// junk by the hundred thousand, a value text of a megabyte, a name of half a megabyte.
TEST (State, WhatIsWrittenAlwaysLoadsBack)
{
    std::string children = "<PARAM id=\"grind\" value=\"0.75\"/>";
    for (int i = 0; i < 200000; ++i)
        children += "<P/>";

    std::string attributes;
    for (int i = 0; i < 90000; ++i)
        attributes += " z" + std::to_string (100000 + i) + "=\"\"";

    const std::pair<const char*, std::string> inputs[] = {
        { "200,000 unknown children", wrapParams (children) },
        { "90,000 unknown attributes",
          wrapParams ("<PARAM id=\"grind\" value=\"0.75\"/>", attributes + " patchName=\"Junk\"") },
        { "90,000 unknown attributes on a parameter",
          wrapParams ("<PARAM" + attributes + " id=\"grind\" value=\"0.75\"/>") },
        { "a value of a megabyte",
          wrapParams ("<PARAM id=\"grind\" value=\"0.75" + std::string (1000000, '0') + "\"/>") },
        { "a name of half a megabyte",
          wrapParams ("<PARAM id=\"grind\" value=\"0.75\"/>",
                      " patchName=\"" + juce::String::repeatedString ("&amp;", 100000).toStdString() + "\"") },
    };

    for (const auto& [what, text] : inputs)
    {
        SCOPED_TRACE (what);
        ASSERT_LE (text.size(), SafeXml::maxFileBytes);
        CGAP p;
        restore (p, text);
        ASSERT_EQ (p.raw ("grind"_p), 0.75f) << "the text was refused";

        const auto written = stateOf (p);
        EXPECT_LT (written.size(), 64u * 1024u);
        EXPECT_EQ (childIds (written).size(), 163u);
        EXPECT_EQ (written.find ("z1"), std::string::npos);

        CGAP q;
        restore (q, written);
        EXPECT_EQ (q.raw ("grind"_p), 0.75f);
        EXPECT_EQ (stateOf (q), written);
    }

    // A name typed into the field is not bounded there: the written one is.
    CGAP p;
    testutil::setParam (p, "grind", 0.75f);
    p.patchName = juce::String::repeatedString ("\"", 400000);
    const auto written = stateOf (p);
    EXPECT_LT (written.size(), 64u * 1024u);
    CGAP q;
    restore (q, written);
    EXPECT_EQ (q.raw ("grind"_p), 0.75f);
    EXPECT_EQ (q.patchName.get(), juce::String::repeatedString ("\"", 1024));
}

TEST (State, RootTagIgnoresCaseAndTheHeaderIsOptional)
{
    CGAP p;
    const std::string text = "<PARAMETERS patchName=\"Loud\"><PARAM id=\"noise\" value=\"0.5\"/></PARAMETERS>";
    restore (p, text);
    EXPECT_EQ (p.patchName, "Loud");
    EXPECT_EQ (p.raw ("noise"_p), 0.5f);
    EXPECT_NE (stateOf (p).find ("\r\n<PARAMETERS patchName=\"Loud\">\r\n"), std::string::npos);
}

TEST (State, UnusableInputChangesNothingAndDoesNotReset)
{
    CGAP p;
    setNonDefaults (p);
    const auto values = rawValues (p);
    const auto good = stateOf (p);

    std::mt19937 rng (7);
    std::string noise (4096, '\0');
    for (auto& c : noise)
        c = (char) (rng() & 0xff);

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string deepState = "<Parameters patchName=\"deep\">";
    for (int i = 0; i < 40; ++i)
        deepState += "<PARAM id=\"grind\" value=\"1\">";
    for (int i = 0; i < 40; ++i)
        deepState += "</PARAM>";
    deepState += "</Parameters>";

    const std::pair<const char*, std::string> inputs[] = {
        { "random bytes", noise },
        { "empty", "" },
        { "cut in an element", good.substr (0, good.size() / 2) },
        { "cut in the root tag", good.substr (0, 60) },
        { "another root tag", "<Settings patchName=\"x\"><PARAM id=\"grind\" value=\"1\"/></Settings>" },
        { "not xml", "patchName=Other" },
        { "deep nesting", deep },
        { "our root, nested too deep", deepState },
        // An entity that names itself: JUCE's parser expands it until the stack overflows.
        { "a self-naming entity", "<!DOCTYPE Parameters [<!ENTITY a \"&&a;\">]><Parameters patchName=\"&a;\">"
                                  "<PARAM id=\"grind\" value=\"1\"/></Parameters>" },
        { "a declared entity", "<!DOCTYPE Parameters [<!ENTITY n \"Other\">]><Parameters patchName=\"&n;\">"
                               "<PARAM id=\"grind\" value=\"1\"/></Parameters>" },
        { "one byte over the size limit", stateOfSize (SafeXml::maxFileBytes + 1) },
        // A comment or processing instruction inside the root's start tag, with a quote in
        // it, and then nesting deep enough to overflow a recursive parser's stack.
        { "nesting behind a comment in the start tag",
          "<Parameters <!-- \" -->>" + juce::String::repeatedString ("<b>", 60000).toStdString() },
        { "nesting behind a processing instruction in the start tag",
          "<Parameters <? \" ?>>" + juce::String::repeatedString ("<b>", 60000).toStdString() },
    };
    for (const auto& [what, text] : inputs)
    {
        SCOPED_TRACE (what);
        restore (p, text);
        EXPECT_EQ (rawValues (p), values);
        EXPECT_EQ (p.patchName, "Dusty Keys");
        EXPECT_FALSE (p.resetRequested.load());
    }
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.data(), -1);
    EXPECT_FALSE (p.resetRequested.load());
    EXPECT_EQ (stateOf (p), good);
}

// The size limit is far above any real state (about 20 KB): a text just within it loads.
TEST (State, TextAtTheSizeLimitLoads)
{
    CGAP p;
    const auto text = stateOfSize (SafeXml::maxFileBytes);
    ASSERT_EQ (text.size(), SafeXml::maxFileBytes);
    restore (p, text);
    EXPECT_EQ (p.raw ("grind"_p), 1.0f);
    EXPECT_EQ (p.patchName, "Big");
}

TEST (State, AcceptedTextWithoutParametersStillTakesTheNameAndResets)
{
    CGAP p;
    setNonDefaults (p);
    const auto values = rawValues (p);
    restore (p, "<Parameters patchName=\"Empty\"><!-- nothing --><PARAM id=\"unknown\" value=\"3\"/></Parameters>");
    EXPECT_EQ (rawValues (p), values);
    EXPECT_EQ (p.patchName, "Empty");
    EXPECT_TRUE (p.resetRequested.load());
}

// A parameter's child loads whatever the number of its other attributes, whatever their
// names: one named in another script among them changes nothing.
TEST (State, AParameterLoadsWhateverItsAttributeCount)
{
    for (int extra = 0; extra <= 70; ++extra)
    {
        SCOPED_TRACE (extra);
        std::string attributes;

        for (int i = 0; i < extra; ++i)
            attributes += (i == extra / 2 ? " \xc3\xa9t\xc3\xa9"
                           : i % 3 == 0   ? " a"
                           : i % 3 == 1   ? " B\xc3\xa9"
                                          : " c")
                          + std::to_string (i) + "=\"x\"";

        CGAP p;
        restore (p, wrapParams ("<PARAM" + attributes + " id=\"grind\" value=\"0.75\"/>"));
        EXPECT_EQ (p.raw ("grind"_p), 0.75f) << "the state was refused";
        EXPECT_EQ (stateOf (p).find ("\xc3\xa9t\xc3\xa9"), std::string::npos);
    }
}

namespace
{
// The number a saved value's text holds, read strictly: the whole text, finite.
bool readsAsFiniteNumber (const juce::String& text, double& number)
{
    const auto s = text.toStdString();
    if (s.empty() || std::isspace ((unsigned char) s.front()))
        return false;
    char* end = nullptr;
    number = std::strtod (s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite (number);
}

// Every parameter of the saved text holds a finite number that is its parameter's value,
// and the text loads back into a fresh processor as the same values and the same text.
void expectSavedAsOwnNumbers (CGAP& p)
{
    const auto saved = stateOf (p);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (saved.data(), (int) saved.size()));
    ASSERT_NE (xml, nullptr);
    int seen = 0;

    for (const auto* child : xml->getChildIterator())
    {
        const int index = cgparams::indexOf (child->getStringAttribute ("id").toRawUTF8());
        ASSERT_GE (index, 0);
        ++seen;
        double number = 0;
        const auto text = child->getStringAttribute ("value");
        ASSERT_TRUE (readsAsFiniteNumber (text, number))
            << cgparams::table[(size_t) index].id << " saved as \"" << text << "\"";
        EXPECT_EQ ((float) number, p.raw (index)) << cgparams::table[(size_t) index].id;
    }

    EXPECT_EQ (seen, cgparams::count);
    CGAP q;
    restore (q, saved);
    EXPECT_EQ (rawValues (q), rawValues (p));
    EXPECT_EQ (stateOf (q), saved);
}
}   // namespace

// Whatever text a value was loaded from, what is saved is the number the parameter holds:
// a text that reads as the value the parameter had already, or that is no number, is
// never written back as it came.
TEST (State, WhatIsSavedIsEachParametersOwnFiniteNumber)
{
    const char* const texts[] = {
        "abc",
        "0x10",
        "",
        "-1e309",
        "1e309",
        "nan",
        "-nan",
        "NaN",
        "inf",
        "-inf",
        "Infinity",
        "1e-45",
        "-1e-45",
        "1.4e-45",
        "-0",
        "0.5abc",
        " 0.25 ",
        "1e38",
        "-1e38",
        "3.4028235e38",
        "1,5",
        "0x1p-3",
        "+.5",
        ".",
        "-",
        "e5",
        "\xef\xbc\x91",
        "\xe2\x80\x8b"
        "1",
        "1e",
        "00000000000000000000000000000000000000000000000000000001",
        "0.1000000000000000055511151231257827021181583404541015625",
    };

    // Each text on its own for every parameter, at its default and away from it.
    for (const auto* text : texts)
        for (int index = 0; index < cgparams::count; index += 7)
        {
            const auto* id = cgparams::table[(size_t) index].id;
            SCOPED_TRACE (std::string (id) + " = \"" + text + "\"");
            CGAP p;
            restore (p, wrapParams (std::string ("<PARAM id=\"") + id + "\" value=\"" + text + "\"/>"));
            expectSavedAsOwnNumbers (p);
        }

    // Many at once: texts and numbers of any size for random parameters.
    std::mt19937 rng (53);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE (round);
        std::string children;

        for (int k = 0; k < 12; ++k)
        {
            const auto* id = cgparams::table[(size_t) (rng() % cgparams::count)].id;
            std::string value;

            switch (rng() % 4)
            {
                case 0: value = texts[rng() % std::size (texts)]; break;
                case 1: value = std::to_string ((double) (int) (rng() % 2000) - 1000.0); break;
                case 2:
                    value =
                        std::to_string ((int) (rng() % 1000) - 500) + "e" + std::to_string ((int) (rng() % 700) - 350);
                    break;
                default:
                    for (int c = (int) (rng() % 6); c > 0; --c)
                        value += "0123456789.-+eExXnaif "[rng() % 22];
            }

            children += std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
        }

        CGAP p;
        restore (p, wrapParams (children));
        expectSavedAsOwnNumbers (p);
    }
}
