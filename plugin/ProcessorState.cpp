#include "PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier patchNameId ("patchName");
const juce::Identifier idId ("id");
const juce::Identifier valueId ("value");
const juce::Identifier paramType ("PARAM");

// The state is two levels deep; preset files hold the same tree. A text nested far
// deeper is no state of ours, and the XML parser recurses once per level, so very
// deep nesting would exhaust the stack of the host's thread.
constexpr int maxNesting = 16;

bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
        if (p >= end || *p != *prefix)
            return false;
    return true;
}

const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
{
    const auto len = std::strlen (terminator);
    for (; p < end; ++p)
        if (startsWith (p, end, terminator))
            return p + len;
    return end;
}

// Counts element nesting on the raw bytes (markup is ASCII in UTF-8), skipping
// comments, CDATA, declarations and quoted attribute values.
bool nestedDeeperThan (const char* p, const char* end, int limit) noexcept
{
    int depth = 0;
    while (p < end)
    {
        if (*p++ != '<')
            continue;

        if (startsWith (p, end, "!--"))
            p = skipPast (p, end, "-->");
        else if (startsWith (p, end, "![CDATA["))
            p = skipPast (p, end, "]]>");
        else if (p < end && (*p == '?' || *p == '!'))
            p = skipPast (p, end, ">");
        else if (p < end && *p == '/')
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p, end, ">");
        }
        else
        {
            if (++depth > limit)
                return true;

            char last = 0;
            while (p < end && *p != '>')
            {
                if (*p == '"' || *p == '\'')
                {
                    const char quote = *p++;
                    while (p < end && *p != quote)
                        ++p;
                }
                if (p < end)
                    last = *p++;
            }
            if (last == '/')
                --depth;
            ++p;
        }
    }
    return false;
}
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
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (nestedDeeperThan (bytes, bytes + sizeInBytes, maxNesting))
        return;

    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (bytes, sizeInBytes));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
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
