#include "PluginProcessor.h"
#include "services/SafeXml.h"

#include <cmath>

namespace
{
const juce::Identifier patchNameId ("patchName");
const juce::Identifier idId ("id");
const juce::Identifier valueId ("value");
const juce::Identifier paramType ("PARAM");

// A real state is about 20 KB and two levels deep (preset files hold the same tree).
// A text far larger or deeper is no state of ours: it is refused before it is decoded
// or parsed, as parsing a huge one takes seconds and gigabytes, and the XML parser
// recurses once per level of nesting.
constexpr int maxStateBytes = (int) SafeXml::maxFileBytes;
constexpr int maxNesting = 16;
}

void CGAP::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (patchNameId, patchName.get(), nullptr);

    if (auto xml = state.createXml())
    {
        // Not appending: the block holds exactly the text once the stream closes.
        juce::MemoryOutputStream out (destData, false);
        xml->writeTo (out, juce::XmlElement::TextFormat());
    }
}

void CGAP::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;

    // The host's text is read like a file of unknown origin: no document type, so no
    // entity beyond XML's own five (JUCE's parser expands declared entities without
    // limit, and one that names itself recurses until the stack overflows).
    const auto xml =
        SafeXml::parseText (juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes), maxNesting);
    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, parameters.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    std::array<bool, cgparams::count> named {};
    for (auto child : tree)
    {
        const int index = cgparams::indexOf (child[idId].toString().toRawUTF8());
        if (index < 0)
            continue;
        named[(size_t) index] = true;

        // "nan" reads as a NaN that the range clamp lets through; treat it as the
        // number it is not, like any other text that is no number.
        if (const auto* value = child.getPropertyPointer (valueId); value != nullptr && std::isnan ((float) *value))
            child.setProperty (valueId, 0.0f, nullptr);
    }

    // Parameters the text leaves out keep their current values: the tree replacement
    // would set them to their defaults, so name them here with what they hold now.
    // Appended in id order, as the replacement itself would append them.
    juce::StringArray missing;
    for (size_t i = 0; i < cgparams::table.size(); ++i)
        if (! named[i])
            missing.add (cgparams::table[i].id);
    missing.sort (false);
    for (const auto& id : missing)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idId, id, nullptr);
        child.setProperty (valueId, raw (cgparams::indexOf (id.toRawUTF8())), nullptr);
        tree.appendChild (child, nullptr);
    }

    if (tree.hasProperty (patchNameId))
        patchName = tree[patchNameId].toString();

    parameters.replaceState (tree);
    resetDSP();
}
