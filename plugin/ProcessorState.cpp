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
// A text far larger or deeper is no state of ours: it is refused before it is parsed.
constexpr int maxStateBytes = (int) SafeXml::maxFileBytes;
constexpr int maxNesting = 16;

// A name is a file name or what was typed into the name field; anything longer is cut,
// so that the state written back always fits under the size limit above.
constexpr int maxPatchNameLength = 1024;

// The numbers the state writes are short; a longer text is kept as the number it reads
// as, so that no value carries kilobytes into the next save.
constexpr int maxValueTextLength = 64;
}

std::unique_ptr<juce::XmlElement> CGAP::ownStateParts (std::unique_ptr<juce::XmlElement> xml)
{
    if (xml == nullptr)
        return {};

    auto own = std::make_unique<juce::XmlElement> (xml->getTagName());

    if (xml->hasAttribute (patchNameId.toString()))
        own->setAttribute (patchNameId,
                           xml->getStringAttribute (patchNameId.toString()).substring (0, maxPatchNameLength));

    // The parameter tree takes each parameter from the last child that names it, so that
    // child is the one kept, where it stands.
    std::array<const juce::XmlElement*, cgparams::count> last {};

    for (const auto* child : xml->getChildIterator())
        if (! child->isTextElement())
            if (const int index = cgparams::indexOf (child->getStringAttribute (idId.toString()).toRawUTF8());
                index >= 0)
                last[(size_t) index] = child;

    for (const auto* child : xml->getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const int index = cgparams::indexOf (child->getStringAttribute (idId.toString()).toRawUTF8());

        if (index < 0 || last[(size_t) index] != child)
            continue;

        auto* param = own->createNewChildElement (paramType.toString());
        param->setAttribute (idId, cgparams::table[(size_t) index].id);

        if (child->hasAttribute (valueId.toString()))
        {
            const auto& value = child->getStringAttribute (valueId.toString());

            if (value.length() <= maxValueTextLength)
                param->setAttribute (valueId, value);
            else
                param->setAttribute (valueId, value.getDoubleValue());
        }
    }

    return own;
}

void CGAP::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (patchNameId, patchName.get().substring (0, maxPatchNameLength), nullptr);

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

    // The host's text is read like a file of unknown origin (no document type, no
    // entity, bounded depth), and only what this writer puts there is taken from it:
    // anything else would be carried into every later save.
    const auto xml = ownStateParts (SafeXml::parseUtf8 (data, (size_t) sizeInBytes, maxNesting));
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

    // The tree keeps each value as the text it came in, and the parameter tree writes a
    // parameter's value over it only when that text reads as another number: "abc" or
    // "0x10" for a parameter at 0, or "-1e309" for one at the bottom of its range, would
    // be saved again as they were. Each value becomes the number its parameter now holds,
    // as the parameter tree itself writes it; the tree is replaced once more so that the
    // live tree is only ever changed under the parameter tree's own lock, and nothing
    // changes for the parameters.
    auto settled = tree.createCopy();

    for (auto child : settled)
        if (const int index = cgparams::indexOf (child[idId].toString().toRawUTF8()); index >= 0)
            child.setProperty (valueId, rawParams[(size_t) index]->load(), nullptr);

    parameters.replaceState (settled);
    resetDSP();
}
