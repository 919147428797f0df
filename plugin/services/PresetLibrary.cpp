#include "PresetLibrary.h"

#include "EditorSettings.h"
#include "Launcher.h"
#include "SafeXml.h"
#include "UserFolders.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace
{
const juce::Identifier patchNameProperty ("patchName");

// The path with every link and "." or ".." resolved; nothing for a path that does
// not exist.
std::optional<juce::String> canonicalPath (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    char resolved[PATH_MAX];

    if (::realpath (path.toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::String::fromUTF8 (resolved);
}

bool isStrictlyInside (const juce::String& path, const juce::String& folder)
{
    const auto prefix = folder.endsWithChar ('/') ? folder : folder + "/";
    return path.length() > prefix.length() && path.startsWith (prefix);
}

bool isPresetFileName (const juce::String& name) { return name.endsWithIgnoreCase (PresetLibrary::fileExtension); }

void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
}

PresetLibrary::PresetLibrary (CGAP& p, const EditorSettings& s) : processor (p), settings (s) {}

juce::File PresetLibrary::patchDir() { return UserFolders::presetFolder(); }

juce::String PresetLibrary::displayName (const juce::File& file) { return file.getFileNameWithoutExtension(); }

std::vector<juce::File> PresetLibrary::listPatchFiles (const juce::File& root, WalkLimits limits)
{
    std::vector<juce::File> found;
    std::set<juce::String> visited;
    std::deque<std::pair<juce::File, int>> queue;

    // Folders are told apart by their canonical path: a link to a folder already
    // walked ("..", ".", or a second way to the same place) is skipped, so the walk
    // neither repeats presets nor runs round a loop.
    const auto enqueue = [&] (const juce::File& folder, int depth)
    {
        if (depth > limits.maxDepth)
            return;

        if (const auto canonical = canonicalPath (folder); canonical && visited.insert (*canonical).second)
            queue.emplace_back (folder, depth);
    };

    enqueue (root, 0);
    int entries = 0;

    while (! queue.empty() && entries < limits.maxEntries)
    {
        const auto [folder, depth] = queue.front();
        queue.pop_front();

        // Sub-folders in name order, so that which of two ways into one folder is
        // kept does not depend on the order the system lists them in.
        juce::Array<juce::File> subFolders;

        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (++entries > limits.maxEntries)
                break;

            const auto file = entry.getFile();

            if (entry.isDirectory())
                subFolders.add (file);
            else if (isPresetFileName (file.getFileName()))
                found.push_back (file);
        }

        subFolders.sort();

        for (const auto& sub : subFolders)
            enqueue (sub, depth + 1);
    }

    std::vector<std::pair<juce::String, juce::File>> keyed;
    keyed.reserve (found.size());

    for (auto& file : found)
        keyed.emplace_back (file.getRelativePathFrom (root), std::move (file));

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<juce::File> sorted;
    sorted.reserve (keyed.size());

    for (auto& item : keyed)
        sorted.push_back (std::move (item.second));

    return sorted;
}

void PresetLibrary::scanPatchFiles()
{
    patchFiles.clear();

    const auto root = patchDir();
    root.createDirectory();
    patchFiles = listPatchFiles (root);
}

void PresetLibrary::navigatePatch (int direction)
{
    auto root = patchDir();

    if (settings.navScope && currentPatchFolder.isDirectory())
        root = currentPatchFolder;

    const auto list = listPatchFiles (root);

    if (list.empty())
        return;

    const int n = static_cast<int> (list.size());
    const auto current = std::find_if (list.begin(), list.end(),
                                       [this] (const juce::File& f) { return displayName (f) == processor.patchName; });

    int index;

    if (current != list.end())
        index = ((static_cast<int> (current - list.begin()) + direction) % n + n) % n;
    else
        index = direction > 0 ? 0 : n - 1;

    loadPatchFile (list[static_cast<size_t> (index)]);
}

bool PresetLibrary::loadPatchFile (const juce::File& file)
{
    auto xml = SafeXml::readFile (file);

    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, "PARAMETERS"))
        return false;

    // The name comes from the file name, never from the file.
    xml->removeAttribute (patchNameProperty);

    // The processor's own restore does the replacement: it keeps the values of
    // parameters the file does not name and resets the signal state. It says
    // nothing when it refuses a text, but it installs a new tree whenever it
    // accepts one.
    const auto text = xml->toString();
    const auto stateBefore = processor.parameters.state;
    processor.setStateInformation (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()));

    if (processor.parameters.state == stateBefore)
        return false;

    processor.patchName = displayName (file);
    currentPatchFolder = file.getParentDirectory();
    call (onPatchLoaded);
    return true;
}

void PresetLibrary::diceClicked (bool& rightClickPending)
{
    if (rightClickPending)
    {
        rightClickPending = false;
        mutateParameters();
        return;
    }

    if (patchFiles.empty())
        return;

    const int index = juce::Random::getSystemRandom().nextInt (static_cast<int> (patchFiles.size()));
    loadPatchFile (patchFiles[static_cast<size_t> (index)]);
}

//==============================================================================
juce::File PresetLibrary::proposedSaveFile (const juce::String& nameFieldText)
{
    // The field can hold any text, a host project's among them: only a single
    // plain name may pick the file, so that the proposal stays in the preset folder.
    const auto isPlainName = [] (const juce::String& name)
    {
        return name.isNotEmpty() && ! name.containsChar ('/') && name != "." && name != ".."
               && ! name.startsWithChar ('~');
    };

    const auto folder = patchDir();

    if (isPlainName (nameFieldText))
    {
        const auto proposal = folder.getChildFile (nameFieldText).withFileExtension (fileExtension);

        // NAME_MAX bytes per name on Linux file systems.
        if (proposal.getParentDirectory() == folder && proposal.getFileName().getNumBytesAsUTF8() <= 255)
            return proposal;
    }

    return folder.getChildFile (untitledFileName).withFileExtension (fileExtension);
}

std::unique_ptr<juce::XmlElement> PresetLibrary::copyStateForSave() const
{
    return processor.parameters.copyState().createXml();
}

bool PresetLibrary::savePatchFile (const juce::XmlElement& state, const juce::File& target)
{
    if (target == juce::File() || ! SafeXml::writeFile (state, target))
        return false;

    processor.patchName = displayName (target);
    currentPatchFolder = target.getParentDirectory();
    scanPatchFiles();
    call (onPatchSaved);
    return true;
}

//==============================================================================
juce::String PresetLibrary::deleteQuestionTitle (const juce::File& entry)
{
    return entry.isDirectory() ? "Delete directory?" : "Delete patch?";
}

juce::String PresetLibrary::deleteQuestionMessage (const juce::File& entry)
{
    return "Delete \"" + entry.getFileName() + "\"?";
}

PresetLibrary::DeleteResult PresetLibrary::deletePatchEntry (const juce::File& entry)
{
    const auto name = entry.getFileName();

    if (name.isEmpty() || name == "." || name == "..")
        return DeleteResult::refused;

    // The entry's folder is resolved, the entry itself is not: a link is judged,
    // and removed, where it lies.
    const auto root = canonicalPath (patchDir());
    const auto parent = canonicalPath (entry.getParentDirectory());

    if (! root || ! parent)
        return DeleteResult::refused;

    const auto resolved = juce::File (*parent).getChildFile (name);

    if (! isStrictlyInside (resolved.getFullPathName(), *root))
        return DeleteResult::refused;

    struct stat info
    {};

    if (::lstat (resolved.getFullPathName().toRawUTF8(), &info) != 0)
        return DeleteResult::failed;

    // Links inside a folder are removed, never descended into.
    const bool removed = resolved.deleteRecursively (false);
    scanPatchFiles();
    return removed ? DeleteResult::deleted : DeleteResult::failed;
}

juce::File PresetLibrary::prepareLoadFolder()
{
    const auto folder = patchDir();
    folder.getChildFile (userFolderName).createDirectory();
    return folder;
}

bool PresetLibrary::revealFolder (const juce::File& folder)
{
    return folder != juce::File() && Launcher::openFolder (folder);
}

//==============================================================================
void PresetLibrary::initParameters()
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    processor.resetDSP();
    processor.patchName = untitledPatchName;
    currentPatchFolder = juce::File();

    for (const auto* id : { "grind_lfo_enable", "grind_lfo_edit" })
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (0.0f);

    call (onInitialised);
}

void PresetLibrary::mutateParameters()
{
    auto& random = juce::Random::getSystemRandom();

    for (auto* parameter : processor.getParameters())
    {
        if (const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();

            if (id.startsWith ("slot")
                || std::any_of (protectedParams.begin(), protectedParams.end(),
                                [&id] (const char* p) { return id == p; }))
                continue;
        }

        const float value = parameter->getValue();
        const float r = random.nextFloat();
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value + (r - 0.5f) * 0.5f));
    }

    call (onMutated);
}
