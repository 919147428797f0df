// The bytes a VST3 host keeps for the plug-in are the plug-in's state text followed by a
// tail of the wrapper's own: eight zero bytes, a tree holding the host's bypass, the
// tree's size as eight little-endian bytes and the text "JUCEPrivateData". The wrapper
// reads that tail before the plug-in sees anything, so every hostile tail is sent through
// the built bundle here. The rule for any block:
// - a size field that does not fit the block behind the eight zero bytes makes it a block
//   without a tail: the plug-in gets every byte and the host's bypass is left alone;
// - a size of zero leaves the bypass alone and hands the plug-in the bytes before the tail;
// - any other tree is read only when it is exactly what the wrapper writes (one "Bypass"
//   property, no children); anything else switches the bypass off, as an unreadable
//   tree always did.
// A case that crashes or hangs the host ends its own test process (each case below is a
// test of its own, and CTest holds them to a time limit).

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace
{
constexpr const char* magic = "JUCEPrivateData";
constexpr std::size_t magicSize = 15;
constexpr std::size_t trailerSize = magicSize + 8;

juce::String stateText (const juce::String& patchName)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters patchName=\"" + patchName
           + "\"><PARAM id=\"grind\" value=\"0.5\"/></Parameters>\r\n";
}

// The tree the wrapper writes behind the state.
juce::MemoryBlock wrapperTree (bool bypassed)
{
    juce::ValueTree tree (magic);
    tree.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// A tree nested `depth` levels below a root that says Bypass is on, written byte by byte
// (JUCE's own writer recurses per level).
juce::MemoryBlock nestedTree (int depth)
{
    juce::MemoryOutputStream out;
    out.writeString (magic);
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    out.writeCompressedInt (1);
    out.writeByte (2);   // true
    for (int level = 0; level < depth; ++level)
    {
        out.writeCompressedInt (1);   // one child,
        out.writeString ("a");   // named a,
        out.writeCompressedInt (0);   // with no properties
    }
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock block (const juce::String& text, const juce::MemoryBlock& tree, std::uint64_t sizeField)
{
    juce::MemoryOutputStream out;
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeInt64 (0);
    out.write (tree.getData(), tree.getSize());
    out.writeInt64 (static_cast<juce::int64> (sizeField));
    out.write (magic, magicSize);
    return out.getMemoryBlock();
}

// The host keeps the plug-in's bytes as base64 under "IComponent" in its own XML.
juce::MemoryBlock componentBytes (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock chunk;
    if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
        chunk.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return chunk;
}

void setComponentBytes (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// The wrapper's bypass follows the plug-in's 163 parameters.
juce::AudioProcessorParameter& bypass (juce::AudioPluginInstance& plugin) { return *plugin.getParameters()[163]; }

bool bypassed (juce::AudioPluginInstance& plugin) { return bypass (plugin).getValue() >= 0.5f; }

juce::String patchName (juce::AudioPluginInstance& plugin)
{
    const auto bytes = componentBytes (plugin);
    const auto xml = juce::parseXML (bytes.toString());
    return xml != nullptr ? xml->getStringAttribute ("patchName") : juce::String();
}

// A fresh instance with the bypass on and a known name, set through a normal state.
std::unique_ptr<juce::AudioPluginInstance> bypassedInstance()
{
    auto plugin = loadBuiltPlugin();
    if (plugin != nullptr)
        setComponentBytes (*plugin, block (stateText ("Before"), wrapperTree (true), wrapperTree (true).getSize()));
    return plugin;
}

struct TailCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::String&)> make;   // the block for this state text
    std::optional<bool> bypassAfter;   // none: left as it was (on)
    bool stateLoads;
};

void PrintTo (const TailCase& c, std::ostream* os) { *os << c.name; }

std::function<juce::MemoryBlock (const juce::String&)> sized (std::uint64_t sizeField)
{
    return [sizeField] (const juce::String& text) { return block (text, wrapperTree (false), sizeField); };
}

// A size field that points `offset` bytes from the tree's real size.
std::function<juce::MemoryBlock (const juce::String&)> sizedOff (int offset)
{
    return [offset] (const juce::String& text)
    { return block (text, wrapperTree (false), (std::uint64_t) ((int) wrapperTree (false).getSize() + offset)); };
}

// A size field reaching back to `bytesBefore` bytes from the block's start.
std::function<juce::MemoryBlock (const juce::String&)> reachingTo (std::size_t bytesBefore)
{
    return [bytesBefore] (const juce::String& text)
    {
        auto b = block (text, wrapperTree (false), 0);
        const std::uint64_t size = b.getSize() - trailerSize - bytesBefore;
        return block (text, wrapperTree (false), size);
    };
}

std::function<juce::MemoryBlock (const juce::String&)> withTree (std::function<juce::MemoryBlock()> tree)
{
    return [tree] (const juce::String& text)
    {
        const auto t = tree();
        return block (text, t, t.getSize());
    };
}

class HostStateTail : public ::testing::TestWithParam<TailCase>
{};

TEST_P (HostStateTail, NeitherCrashesNorHangsAndSetsTheBypassByTheRule)
{
    auto plugin = bypassedInstance();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (bypassed (*plugin));
    ASSERT_EQ (patchName (*plugin), "Before");

    setComponentBytes (*plugin, GetParam().make (stateText ("After")));

    EXPECT_EQ (bypassed (*plugin), GetParam().bypassAfter.value_or (true));
    EXPECT_EQ (patchName (*plugin), GetParam().stateLoads ? "After" : "Before");
}

const std::uint64_t twoTo (int n) { return std::uint64_t { 1 } << n; }

const TailCase tailCases[] = {
    // What the wrapper writes, and nothing behind the state at all.
    { "bypassOn", withTree ([] { return wrapperTree (true); }), true, true },
    { "bypassOff", withTree ([] { return wrapperTree (false); }), false, true },
    { "sizeZero", sized (0), std::nullopt, true },
    // Size fields from 2^22 up: each once crashed the host.
    { "size2pow22", sized (twoTo (22)), std::nullopt, true },
    { "size2pow22plus1", sized (twoTo (22) + 1), std::nullopt, true },
    { "size2pow31minus1", sized (twoTo (31) - 1), std::nullopt, true },
    { "size2pow31", sized (twoTo (31)), std::nullopt, true },
    { "size2pow32minus1", sized (twoTo (32) - 1), std::nullopt, true },
    { "size2pow32", sized (twoTo (32)), std::nullopt, true },
    { "size2pow63", sized (twoTo (63)), std::nullopt, true },
    { "sizeAllOnes", sized (~std::uint64_t { 0 }), std::nullopt, true },
    // Sizes inside the block that are not the tree's: the bytes read are not the tree.
    { "sizeOneShort", sizedOff (-1), false, true },
    { "sizeOneLong", sizedOff (1), false, true },
    { "sizeIntoTheState", sizedOff (40), false, false },
    // A tail reaching to the block's first byte, or into the eight zero bytes before it:
    // there is no room for those bytes, so it is no tail.
    { "sizeToTheBlockStart", reachingTo (0), std::nullopt, true },
    { "sizeOneIntoTheZeroField", reachingTo (7), std::nullopt, true },
    // The nearest size that fits leaves the plug-in nothing.
    { "sizeLeavingOnlyTheZeroField", reachingTo (8), false, false },
    // Blocks holding nothing but the wrapper's bytes, with and without the zero field.
    { "onlyTheTrailer",
      [] (const juce::String&)
      {
          juce::MemoryOutputStream out;
          out.writeInt64 (0);
          out.write (magic, magicSize);
          return out.getMemoryBlock();
      },
      std::nullopt, false },
    { "onlyTheZeroFieldAndTrailer", [] (const juce::String&) { return block ({}, {}, 0); }, std::nullopt, false },
    // Trees other than the wrapper's: nested (once seconds to a crash), a property count
    // that once never ended, a child, a second property, an array value.
    { "nested10000", withTree ([] { return nestedTree (10000); }), false, true },
    { "nested30000", withTree ([] { return nestedTree (30000); }), false, true },
    { "nested50000", withTree ([] { return nestedTree (50000); }), false, true },
    { "oneChild", withTree ([] { return nestedTree (1); }), false, true },
    { "hugePropertyCount",
      withTree (
          []
          {
              juce::MemoryOutputStream out;
              out.writeString (magic);
              out.writeCompressedInt (0x7fffffff);
              return out.getMemoryBlock();
          }),
      false, true },
    { "hugeChildCount",
      withTree (
          []
          {
              juce::MemoryOutputStream out;
              out.writeString (magic);
              out.writeCompressedInt (0);
              out.writeCompressedInt (0x7fffffff);
              return out.getMemoryBlock();
          }),
      false, true },
    { "secondProperty",
      withTree (
          []
          {
              juce::ValueTree tree (magic);
              tree.setProperty ("Bypass", true, nullptr);
              tree.setProperty ("Other", 1, nullptr);
              juce::MemoryOutputStream out;
              tree.writeToStream (out);
              return out.getMemoryBlock();
          }),
      false, true },
    { "hugeArrayValue",
      withTree (
          []
          {
              juce::MemoryOutputStream out;
              out.writeString (magic);
              out.writeCompressedInt (1);
              out.writeString ("Bypass");
              out.writeCompressedInt (6);
              out.writeByte (7);   // an array,
              out.writeCompressedInt (0x7fffffff);   // this long
              out.writeCompressedInt (0);
              return out.getMemoryBlock();
          }),
      false, true },
};

INSTANTIATE_TEST_SUITE_P (Tails, HostStateTail, ::testing::ValuesIn (tailCases),
                          [] (const auto& row) { return std::string (row.param.name); });

// The host's bypass, set as a host sets it, is saved with the state and comes back in a
// fresh instance, on and off.
TEST (Vst3Host, BypassRoundTripsThroughTheHostState)
{
    for (const bool on : { true, false, true })
    {
        SCOPED_TRACE (on);
        auto first = loadBuiltPlugin();
        ASSERT_NE (first, nullptr);
        bypass (*first).setValueNotifyingHost (on ? 1.0f : 0.0f);
        juce::MemoryBlock hostState;
        first->getStateInformation (hostState);

        const auto chunk = componentBytes (*first);
        ASSERT_GT (chunk.getSize(), trailerSize);
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) chunk.getData() + chunk.getSize() - magicSize, magicSize),
                   magic);

        auto second = loadBuiltPlugin();
        ASSERT_NE (second, nullptr);
        bypass (*second).setValueNotifyingHost (on ? 0.0f : 1.0f);
        second->setStateInformation (hostState.getData(), (int) hostState.getSize());
        EXPECT_EQ (bypassed (*second), on);
    }
}

// Thousands of generated tails against the rule above, worked out here from the block
// alone: which bytes the size field picks, and whether they are the wrapper's tree.
TEST (Vst3Host, GeneratedTailsFollowTheRule)
{
    auto plugin = bypassedInstance();
    ASSERT_NE (plugin, nullptr);

    std::mt19937_64 random (53);
    const auto asWritten = [] (const juce::MemoryBlock& bytes) -> std::optional<bool>
    {
        for (const bool on : { false, true })
            if (bytes == wrapperTree (on))
                return on;
        return std::nullopt;
    };

    bool on = bypassed (*plugin);
    juce::String name = "Before";

    for (int k = 0; k < 1500; ++k)
    {
        SCOPED_TRACE (k);
        const auto text = stateText ("Case" + juce::String (k));

        // A tree: the wrapper's, one with bytes changed, cut, or lengthened, or noise.
        auto tree = wrapperTree (random() % 2 == 0);
        switch (random() % 5)
        {
            case 0: break;
            case 1:
                for (int n = 1 + (int) (random() % 3); --n >= 0;)
                    static_cast<char*> (tree.getData())[random() % tree.getSize()] = (char) random();
                break;
            case 2: tree.setSize (random() % tree.getSize()); break;
            case 3: tree.append ("\0\1\2", 1 + random() % 3); break;
            default:
                tree.setSize (random() % 64);
                for (size_t i = 0; i < tree.getSize(); ++i)
                    static_cast<char*> (tree.getData())[i] = (char) random();
        }

        // Its size field: true, near, inside the block, or anywhere.
        const auto total = text.getNumBytesAsUTF8() + 8 + tree.getSize() + trailerSize;
        std::uint64_t size = tree.getSize();
        switch (random() % 5)
        {
            case 0: break;
            case 1: size += (std::uint64_t) (int) (random() % 17) - 8; break;
            case 2: size = random() % (total + 16); break;
            case 3: size = (std::uint64_t) 1 << (random() % 64); break;
            default: size = random();
        }

        const auto bytes = block (text, tree, size);
        setComponentBytes (*plugin, bytes);

        std::size_t toPlugin = total;
        if (size <= total - trailerSize - 8)
        {
            toPlugin = total - trailerSize - (std::size_t) size - 8;
            if (size > 0)
            {
                juce::MemoryBlock read ((const char*) bytes.getData() + total - trailerSize - size, (size_t) size);
                on = asWritten (read).value_or (false);
            }
        }
        // The text ends in a line end, which the plug-in can do without.
        if (toPlugin + 2 >= text.getNumBytesAsUTF8())
            name = "Case" + juce::String (k);

        ASSERT_EQ (bypassed (*plugin), on) << "size " << size << " tree " << tree.toBase64Encoding();
        ASSERT_EQ (patchName (*plugin), name) << "size " << size;
    }
}
}
