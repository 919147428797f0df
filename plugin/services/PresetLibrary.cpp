#include "PresetLibrary.h"

#include "EditorSettings.h"
#include "Launcher.h"
#include "SafeXml.h"
#include "UserFolders.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <time.h>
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

bool lexists (const juce::File& file)
{
    struct stat info;
    return file.getFullPathName().isNotEmpty() && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// The longest file name and path Linux file systems take, in bytes.
constexpr int maxNameBytes = NAME_MAX;
constexpr int maxPathBytes = PATH_MAX - 1;

juce::String cannotSave (const juce::String& reason) { return "Could not save the patch file: " + reason + "."; }

// What tells whether a folder's list of entries may have changed: adding, removing
// or renaming an entry moves its modification time, a change of its permissions its
// status-change time, and a folder put in its place has another identity.
struct FolderStamp
{
    juce::String path;   // canonical
    bool known = false;
    dev_t device {};
    ino_t inode {};
    timespec modified {}, changed {};

    bool operator== (const FolderStamp& other) const
    {
        const auto same = [] (const timespec& a, const timespec& b)
        { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };

        return path == other.path && known == other.known && device == other.device && inode == other.inode
               && same (modified, other.modified) && same (changed, other.changed);
    }
};

FolderStamp stampFolder (const juce::String& canonical)
{
    FolderStamp stamp;
    stamp.path = canonical;
    struct stat info;

    if (::stat (canonical.toRawUTF8(), &info) == 0)
    {
        stamp.known = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.modified = info.st_mtim;
        stamp.changed = info.st_ctim;
    }

    return stamp;
}

// A folder modified this close to its listing may change again within the same tick
// of the file system's clock, unseen; such a walk is not trusted a second time.
constexpr time_t settleSeconds = 2;

PresetListing walkTree (const juce::File& root, PresetWalkLimits limits, std::vector<FolderStamp>* stamps)
{
    PresetListing listing;
    const auto rootCanonical = canonicalPath (root);

    if (! rootCanonical)
        return listing;

    struct Queued
    {
        juce::File folder;
        juce::String canonical;
    };

    // Folders are told apart by their canonical path: a link to a folder already
    // walked ("..", ".", or a second way to the same place) is skipped, so the walk
    // neither repeats presets nor runs round a loop.
    std::set<juce::String> visited;
    std::deque<Queued> inside, outside;

    const auto enqueue = [&] (const juce::File& folder)
    {
        auto canonical = canonicalPath (folder);

        if (! canonical || ! visited.insert (*canonical).second)
            return;

        auto& queue = *canonical == *rootCanonical || isStrictlyInside (*canonical, *rootCanonical) ? inside : outside;
        queue.push_back ({ folder, std::move (*canonical) });
    };

    enqueue (root);
    std::vector<juce::File> found;
    int entries = 0;

    while (! listing.cut && ! (inside.empty() && outside.empty()))
    {
        auto& queue = inside.empty() ? outside : inside;
        const auto next = std::move (queue.front());
        queue.pop_front();

        // Before the listing: a change made while it runs shows as a change later.
        if (stamps != nullptr)
            stamps->push_back (stampFolder (next.canonical));

        // Sub-folders in name order, so that which of two ways into one folder is
        // kept does not depend on the order the system lists them in.
        juce::Array<juce::File> subFolders;

        for (const auto& entry :
             juce::RangedDirectoryIterator (next.folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (entries == limits.maxEntries)
            {
                listing.cut = true;
                break;
            }

            ++entries;
            const auto file = entry.getFile();

            if (entry.isDirectory())
                subFolders.add (file);
            else if (isPresetFileName (file.getFileName()))
                found.push_back (file);
        }

        subFolders.sort();

        for (const auto& sub : subFolders)
            enqueue (sub);
    }

    std::vector<std::pair<juce::String, juce::File>> keyed;
    keyed.reserve (found.size());

    for (auto& file : found)
        keyed.emplace_back (file.getRelativePathFrom (root), std::move (file));

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    listing.files.reserve (keyed.size());

    for (auto& item : keyed)
        listing.files.push_back (std::move (item.second));

    return listing;
}
}

struct PresetLibrary::Walk
{
    juce::File root;
    PresetListing listing;
    std::vector<juce::String> names;   // the preset name of each file
    std::vector<FolderStamp> folders;   // every folder listed, the root first
    bool settled = false;

    // True while no folder of the walk can have changed since.
    bool stillHolds() const
    {
        if (! settled || folders.empty() || canonicalPath (root) != folders.front().path)
            return false;

        return std::all_of (folders.begin(), folders.end(),
                            [] (const FolderStamp& f) { return stampFolder (f.path) == f; });
    }
};

PresetLibrary::PresetLibrary (CGAP& p, const EditorSettings& s) : processor (p), settings (s) {}

PresetLibrary::WalkLimits& PresetLibrary::walkLimits()
{
    static WalkLimits limits;
    return limits;
}

juce::File PresetLibrary::patchDir() { return UserFolders::presetFolder(); }

juce::String PresetLibrary::displayName (const juce::File& file) { return file.getFileNameWithoutExtension(); }

PresetListing PresetLibrary::listPatchFiles (const juce::File& root, WalkLimits limits)
{
    return walkTree (root, limits, nullptr);
}

juce::String PresetLibrary::listingCutNote() const
{
    if (! (scanCut || stepCut))
        return {};

    return "The patch library is too large: only " + juce::String (walkLimits().maxEntries)
           + " of its files and folders are listed";
}

std::shared_ptr<const PresetLibrary::Walk> PresetLibrary::walkAfresh (const juce::File& root)
{
    auto walk = std::make_shared<Walk>();
    walk->root = root;

    timespec start {};
    ::clock_gettime (CLOCK_REALTIME, &start);
    walk->listing = walkTree (root, walkLimits(), &walk->folders);
    walk->settled = ! walk->folders.empty()
                    && std::all_of (walk->folders.begin(), walk->folders.end(),
                                    [&start] (const FolderStamp& f)
                                    { return f.known && f.modified.tv_sec + settleSeconds < start.tv_sec; });

    walk->names.reserve (walk->listing.files.size());

    for (const auto& file : walk->listing.files)
        walk->names.push_back (displayName (file));

    ++walks;
    lastWalk = walk;
    return walk;
}

std::shared_ptr<const PresetLibrary::Walk> PresetLibrary::currentWalk (const juce::File& root)
{
    if (lastWalk != nullptr && lastWalk->root == root && lastWalk->stillHolds())
        return lastWalk;

    return walkAfresh (root);
}

void PresetLibrary::scanPatchFiles()
{
    patchFiles.clear();

    const auto root = patchDir();
    root.createDirectory();

    const auto walk = walkAfresh (root);
    patchFiles = walk->listing.files;
    scanCut = walk->listing.cut;
}

void PresetLibrary::navigatePatch (int direction)
{
    auto root = patchDir();

    if (settings.navScope && currentPatchFolder.isDirectory())
        root = currentPatchFolder;

    const auto walk = currentWalk (root);
    const auto& list = walk->listing.files;
    stepCut = walk->listing.cut;

    if (list.empty())
        return;

    const int n = static_cast<int> (list.size());
    int from = -1;

    // After a refused entry, and while nothing else has been shown since, the next
    // step goes on from that entry rather than from the name it left in place.
    if (refusedStep && refusedStep->root == root && refusedStep->patchName == processor.patchName)
        if (const auto at = std::find (list.begin(), list.end(), refusedStep->file); at != list.end())
            from = static_cast<int> (at - list.begin());

    if (from < 0)
        if (const auto at = std::find (walk->names.begin(), walk->names.end(), processor.patchName);
            at != walk->names.end())
            from = static_cast<int> (at - walk->names.begin());

    int index;

    if (from >= 0)
        index = ((from + direction) % n + n) % n;
    else
        index = direction > 0 ? 0 : n - 1;

    const auto file = list[static_cast<size_t> (index)];

    if (! loadPatchFile (file))
        refusedStep = RefusedStep { root, file, processor.patchName };
}

bool PresetLibrary::loadPatchFile (const juce::File& file)
{
    auto xml = SafeXml::readFile (file);

    const auto refuse = [this, &file]
    {
        if (onLoadFailed)
            onLoadFailed (file);

        return false;
    };

    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, "PARAMETERS"))
        return refuse();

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
        return refuse();

    processor.patchName = displayName (file);
    currentPatchFolder = file.getParentDirectory();
    currentPatchFile = file;
    refusedStep.reset();
    call (onPatchLoaded);
    return true;
}

juce::String PresetLibrary::loadFailedMessage (const juce::File& file)
{
    return "Could not load the patch file \"" + file.getFileName() + "\".";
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
        // The whole name: what follows a dot in it is not an extension to replace.
        const auto proposal = folder.getChildFile (nameFieldText + fileExtension);

        if (proposal.getParentDirectory() == folder && saveRefusal (proposal).isEmpty())
            return proposal;
    }

    return folder.getChildFile (juce::String (untitledFileName) + fileExtension);
}

juce::File PresetLibrary::saveTargetFor (const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.isDirectory() || isPresetFileName (chosen.getFileName()))
        return chosen;

    return chosen.getSiblingFile (chosen.getFileName() + fileExtension);
}

juce::String PresetLibrary::saveRefusal (const juce::File& target)
{
    const auto name = target.getFileName();

    // A name that is only the extension would show as the extension itself.
    if (target == juce::File() || name.isEmpty() || name.equalsIgnoreCase (fileExtension))
        return cannotSave ("it has no name");

    if (name.getNumBytesAsUTF8() > static_cast<size_t> (maxNameBytes)
        || target.getFullPathName().getNumBytesAsUTF8() > static_cast<size_t> (maxPathBytes))
        return cannotSave ("the name is too long");

    if (target.isDirectory())
        return cannotSave ("a folder has that name");

    return {};
}

bool PresetLibrary::replacesAnotherPreset (const juce::File& target) const
{
    const bool onScreen = target == currentPatchFile && displayName (target) == processor.patchName;
    return ! onScreen && lexists (target);
}

juce::String PresetLibrary::replaceQuestionTitle() { return "Replace patch?"; }

juce::String PresetLibrary::replaceQuestionMessage (const juce::File& target)
{
    return "Replace \"" + target.getFileName() + "\"?";
}

std::unique_ptr<juce::XmlElement> PresetLibrary::copyStateForSave() const
{
    return processor.parameters.copyState().createXml();
}

juce::String PresetLibrary::saveFailedMessage (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT: return cannotSave ("the disk is full");
        case EROFS: return cannotSave ("the disk is read-only");
        case EACCES:
        case EPERM: return cannotSave ("no permission to write there");
        case ENAMETOOLONG: return cannotSave ("the name is too long");
        case ENOENT:
        case ENOTDIR: return cannotSave ("its folder does not exist");
        case EISDIR: return cannotSave ("a folder has that name");
        default: return "Could not save the patch file.";
    }
}

bool PresetLibrary::savePatchFile (const juce::XmlElement& state, const juce::File& target,
                                   juce::String* failureMessage)
{
    const auto fail = [failureMessage] (const juce::String& message)
    {
        if (failureMessage != nullptr)
            *failureMessage = message;

        return false;
    };

    if (const auto refusal = saveRefusal (target); refusal.isNotEmpty())
        return fail (refusal);

    if (int error = 0; ! SafeXml::writeFile (state, target, &error))
        return fail (saveFailedMessage (error));

    processor.patchName = displayName (target);
    currentPatchFolder = target.getParentDirectory();
    currentPatchFile = target;
    refusedStep.reset();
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

juce::String PresetLibrary::deleteFailedMessage (const juce::File& entry)
{
    return entryExists (entry) ? "Could not delete \"" + entry.getFileName() + "\"."
                               : "\"" + entry.getFileName() + "\" does not exist.";
}

bool PresetLibrary::entryExists (const juce::File& entry) { return lexists (entry); }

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

    struct stat info;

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
    currentPatchFile = juce::File();
    refusedStep.reset();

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
