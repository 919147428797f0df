/*
 * Round-trips the plug-in's saved state through JUCE's VST3 hosting. Two helpers unwrap and rewrap
 * the component chunk, which the host keeps base64-encoded inside its own binary XML, and the
 * tests drive state through them. The first test sets a preset, reads it back, moves the host's
 * whole state into a second fresh instance, and compares every parameter, both in the chunk and
 * through getParameters. The second feeds malformed and padded documents and checks that the
 * earlier state survives, that junk is not written back, and that what is written reloads.
 */
#include "HostSupport.h"

#include <gtest/gtest.h>

namespace
{
// The host keeps the plug-in's state as base64 under "IComponent" in its own XML.
juce::String componentText (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // A block that is not JUCE's binary XML gives null here. That case, or a missing IComponent
    // child, returns an empty string, so the callers' parseXML fails their assertions instead of
    // dereferencing null.
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return chunk.toString();
}

void setComponentText (juce::AudioPluginInstance& plugin, const juce::String& text)
{
    juce::XmlElement head ("VST3PluginState");
    // getNumBytesAsUTF8 leaves out the terminator, so no trailing zero byte lands in the chunk.
    juce::MemoryBlock chunk (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The root holds only this child: the text's bytes, base64-encoded, wrapped with
    // copyXmlToBinary. This mirrors how componentText unpacks them.
    head.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
}

TEST (Vst3Host, StateRestoresIntoAFreshInstance)
{
    auto first = loadBuiltPlugin();
    ASSERT_NE (first, nullptr);

    const juce::String name = "Night & <Day> \"2\"";
    // The ampersand is replaced first, so the entities added by the later replaces are not escaped
    // a second time.
    setComponentText (*first,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters patchName=\""
                          + juce::String (name)
                                .replace ("&", "&amp;")
                                .replace ("<", "&lt;")
                                .replace (">", "&gt;")
                                .replace ("\"", "&quot;")
                          + "\"><PARAM id=\"grind\" value=\"0.4\"/><PARAM id=\"hp_cut\" value=\"640\"/>"
                            "<PARAM id=\"slot0\" value=\"9\"/><PARAM id=\"oversample\" value=\"1\"/></Parameters>");

    const auto saved = componentText (*first);
    // The plug-in writes its chunk with this exact declaration, a CRLF and a blank line before the
    // root.
    ASSERT_TRUE (saved.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters"));
    const auto savedXml = juce::parseXML (saved);
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("patchName"), name);
    EXPECT_EQ (savedXml->getChildByAttribute ("id", "slot0")->getDoubleAttribute ("value"), 9.0);

    juce::MemoryBlock hostState;
    // The whole host state is carried over, not just the chunk, so this tests the host's own save
    // and load path.
    first->getStateInformation (hostState);

    auto second = loadBuiltPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto restored = juce::parseXML (componentText (*second));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("patchName"), name);
    int compared = 0;
    // Each PARAM in the saved chunk must exist in the restored one with an equal value. Streaming
    // the id labels any failure.
    for (auto* param : savedXml->getChildIterator())
    {
        const auto id = param->getStringAttribute ("id");
        auto* other = restored->getChildByAttribute ("id", id);
        ASSERT_NE (other, nullptr) << id;
        EXPECT_EQ (other->getDoubleAttribute ("value"), param->getDoubleAttribute ("value")) << id;
        ++compared;
    }
    // Only four parameters were set, yet the saved chunk holds 163, so the plug-in writes every
    // parameter back.
    EXPECT_EQ (compared, 163);

    // The host's view of the parameters agrees as well.
    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    // The host list has one more entry, the wrapper's bypass, so only the plug-in's own 163 are
    // compared.
    for (int i = 0; i < 163; ++i)
        EXPECT_EQ (a[i]->getValue(), b[i]->getValue()) << a[i]->getName (64);
    // Index 0 is grind. A non-zero value rules out the two instances agreeing only because both
    // stayed at zero.
    EXPECT_NE (b[0]->getValue(), 0.0f) << "grind came through";
}

// A host state is text from anywhere. Nesting deep enough to overflow a recursive
// parser's stack changes nothing; junk beside the parameters loads, is not written back,
// and what is written back loads again.
TEST (Vst3Host, HostileStatesNeitherCrashNorSpread)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    // A known good state to compare against after each malformed load.
    setComponentText (*plugin, "<Parameters patchName=\"Kept\"><PARAM id=\"grind\" value=\"0.25\"/></Parameters>");
    const auto before = componentText (*plugin);

    // Each string hides a lone double quote inside a comment or a processing instruction in the
    // start tag. The 60000 unclosed <b> elements after it leave the document unterminated.
    for (const auto* hiding : { "<!-- \" -->", "<? \" ?>" })
    {
        setComponentText (*plugin,
                          "<Parameters " + juce::String (hiding) + ">" + juce::String::repeatedString ("<b>", 60000));
        // An unchanged chunk shows the malformed text was dropped whole, with nothing
        // half-applied.
        EXPECT_EQ (componentText (*plugin), before) << hiding;
    }

    juce::String junk = "<Parameters patchName=\"Junk\"><PARAM id=\"grind\" value=\"0.75\"/>";
    // 200000 empty elements add 800000 bytes of junk beside the one real parameter.
    junk << juce::String::repeatedString ("<P/>", 200000) << "</Parameters>";
    setComponentText (*plugin, junk);
    const auto written = componentText (*plugin);
    // What is written back stays under 64 KiB, far below the input, because the junk elements are
    // not kept.
    EXPECT_LT (written.getNumBytesAsUTF8(), 64u * 1024u);
    EXPECT_FALSE (written.contains ("<P/>"));

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    auto fresh = loadBuiltPlugin();
    ASSERT_NE (fresh, nullptr);
    // The trimmed state must load again: its name and grind value 0.75 come through into a fresh
    // instance.
    fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto restored = juce::parseXML (componentText (*fresh));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("patchName"), "Junk");
    EXPECT_EQ (restored->getChildByAttribute ("id", "grind")->getDoubleAttribute ("value"), 0.75);
}
