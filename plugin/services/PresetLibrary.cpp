#include "PresetLibrary.h"

#include "AbandonedWorkers.h"
#include "EditorSettings.h"
#include "Launcher.h"
#include "SafeXml.h"
#include "UserFolders.h"

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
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

// What the worker sees of how a walk is to stop: the entry guards, the most entries it
// may look at before it gives up (the message thread's quick budget), and a request to
// stop from outside.
struct WalkBounds
{
    PresetWalkLimits limits;
    long long budget = LLONG_MAX;
    const std::atomic<bool>* stop = nullptr;
};

struct WalkResult
{
    PresetListing listing;
    std::vector<FolderStamp> stamps;   // every folder of the library listed, the root first
    long long entries = 0;   // entries looked at
    bool complete = true;   // false: the budget ran out or a stop was asked for
};

bool containsOnlyDots (const char* name)
{
    for (; *name != 0; ++name)
        if (*name != '.')
            return false;

    return true;
}

WalkResult walkTree (const juce::File& root, const WalkBounds& bounds, bool stampFolders)
{
    WalkResult result;
    auto& listing = result.listing;
    const auto rootCanonical = canonicalPath (root);

    if (! rootCanonical)
        return result;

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

    const auto enqueue = [&] (const juce::File& folder, juce::String canonical)
    {
        if (! visited.insert (canonical).second)
            return;

        auto& queue = canonical == *rootCanonical || isStrictlyInside (canonical, *rootCanonical) ? inside : outside;
        queue.push_back ({ folder, std::move (canonical) });
    };

    enqueue (root, *rootCanonical);
    std::vector<juce::File> found;
    auto& entries = result.entries;
    const auto& limits = bounds.limits;

    while (! listing.cut && ! (inside.empty() && outside.empty()))
    {
        // The library first, whole; what links lead to elsewhere only within the guard.
        const bool inLibrary = ! inside.empty();
        const long long limit = inLibrary ? std::max (limits.maxEntries, limits.maxLibraryEntries) : limits.maxEntries;
        auto& queue = inLibrary ? inside : outside;
        const auto next = std::move (queue.front());
        queue.pop_front();

        // Before the listing: a change made while it runs shows as a change later.
        // Folders outside the library are not watched: some, such as those of the
        // system's process table, change all the time.
        if (stampFolders && inLibrary)
            result.stamps.push_back (stampFolder (next.canonical));

        std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (next.folder.getFullPathName().toRawUTF8()), ::closedir);

        if (dir == nullptr)
            continue;

        // Sub-folders in name order, so that which of two ways into one folder is
        // kept does not depend on the order the system lists them in.
        std::vector<std::pair<juce::String, juce::String>> subFolders;   // name, canonical path

        while (const auto* entry = ::readdir (dir.get()))
        {
            if (containsOnlyDots (entry->d_name))
                continue;

            if ((bounds.stop != nullptr && bounds.stop->load (std::memory_order_relaxed)) || entries >= bounds.budget)
            {
                result.complete = false;
                return result;
            }

            if (entries >= limit)
            {
                listing.cut = true;
                listing.cutInLibrary = inLibrary;
                break;
            }

            ++entries;
            const auto name = juce::String::fromUTF8 (entry->d_name);

            // Only links and entries of unknown kind need a look at what they are: a look at
            // the entry they lead to, which opens nothing (a FIFO opened to be read would
            // hold the walk until something wrote to it).
            bool isFolder = entry->d_type == DT_DIR;
            bool isFile = entry->d_type == DT_REG;
            const bool plainFolder = isFolder;

            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            {
                struct stat info;
                const bool known = ::fstatat (::dirfd (dir.get()), entry->d_name, &info, 0) == 0;
                isFolder = known && S_ISDIR (info.st_mode);
                isFile = known && S_ISREG (info.st_mode);
            }

            if (isFolder)
            {
                // A real sub-folder's canonical path is its parent's and its name; a link
                // must be resolved.
                auto canonical = plainFolder ? (next.canonical == "/" ? "/" + name : next.canonical + "/" + name)
                                             : canonicalPath (next.folder.getChildFile (name)).value_or ("");

                if (canonical.isNotEmpty())
                    subFolders.emplace_back (name, std::move (canonical));
            }
            // Only a file that can be read is a preset: a FIFO, a device, a socket, a link
            // that leads nowhere or round in a loop, and a file without read permission
            // could never load, and each step onto one would only say so.
            else if (isFile && isPresetFileName (name)
                     && ::faccessat (::dirfd (dir.get()), entry->d_name, R_OK, 0) == 0)
            {
                found.push_back (next.folder.getChildFile (name));
            }
        }

        std::sort (subFolders.begin(), subFolders.end(),
                   [] (const auto& a, const auto& b) { return a.first < b.first; });

        for (auto& [name, canonical] : subFolders)
            enqueue (next.folder.getChildFile (name), std::move (canonical));
    }

    std::vector<std::pair<juce::String, juce::File>> keyed;
    keyed.reserve (found.size());

    for (auto& file : found)
        keyed.emplace_back (file.getRelativePathFrom (root), std::move (file));

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    listing.files.reserve (keyed.size());

    for (auto& item : keyed)
        listing.files.push_back (std::move (item.second));

    return result;
}
}   // namespace

struct PresetLibrary::Walk
{
    juce::File root;
    PresetListing listing;
    std::vector<juce::String> names;   // the preset name of each file
    std::vector<FolderStamp> folders;   // every folder of the library listed, the root first
    long long entries = 0;   // entries looked at
    bool settled = false;

    // The walk of root within bounds; nothing when it could not be finished.
    static std::shared_ptr<const Walk> make (const juce::File& root, const WalkBounds& bounds)
    {
        auto walk = std::make_shared<Walk>();
        walk->root = root;

        timespec start {};
        ::clock_gettime (CLOCK_REALTIME, &start);
        auto result = walkTree (root, bounds, true);

        if (! result.complete)
            return {};

        walk->listing = std::move (result.listing);
        walk->folders = std::move (result.stamps);
        walk->entries = result.entries;
        walk->settled = ! walk->folders.empty()
                        && std::all_of (walk->folders.begin(), walk->folders.end(),
                                        [&start] (const FolderStamp& f)
                                        { return f.known && f.modified.tv_sec + settleSeconds < start.tv_sec; });

        walk->names.reserve (walk->listing.files.size());

        for (const auto& file : walk->listing.files)
            walk->names.push_back (displayName (file));

        return walk;
    }

    // True while no folder of the library can have changed since.
    bool stillHolds() const
    {
        if (! settled || folders.empty() || canonicalPath (root) != folders.front().path)
            return false;

        return std::all_of (folders.begin(), folders.end(),
                            [] (const FolderStamp& f) { return stampFolder (f.path) == f; });
    }
};

// The worker that makes the walks too long for the message thread, one at a time. It
// touches nothing of the library: it gets a root and hands back a walk, posted to the
// message thread only while the library lives (checked under the lock, which the
// library's destructor takes too), so nothing is posted once the editor has gone.
struct PresetLibrary::Worker
{
    struct Job
    {
        juce::File root;
        std::shared_ptr<const Walk> known;   // used again if it still holds
        PresetWalkLimits limits;
        unsigned scan = 0;   // the scan this walk answers; 0 for none
    };

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool quit = false, busy = false;
    std::atomic<bool> stop { false }, ended { false };
    PresetLibrary* owner = nullptr;   // message thread only

    static void run (std::shared_ptr<Worker> shared)
    {
        auto& w = *shared;
        const WorkerEnded ended { w.ended };
        std::unique_lock<std::mutex> l (w.lock);

        for (;;)
        {
            w.wake.wait (l, [&w] { return w.quit || ! w.jobs.empty(); });

            if (w.quit)
                return;

            auto job = std::move (w.jobs.front());
            w.jobs.pop_front();
            w.busy = true;
            l.unlock();

            bool walked = false;
            auto walk = job.known != nullptr && job.known->stillHolds() ? job.known : std::shared_ptr<const Walk>();

            if (walk == nullptr)
            {
                walked = true;
                walk = Walk::make (job.root, { job.limits, LLONG_MAX, &w.stop });
            }

            l.lock();
            w.busy = false;

            if (w.quit)
                return;

            juce::MessageManager::callAsync (
                [weak = std::weak_ptr<Worker> (shared), walk, walked, scan = job.scan]
                {
                    if (auto alive = weak.lock(); alive != nullptr && alive->owner != nullptr)
                    {
                        if (walked)
                            ++alive->owner->walks;

                        alive->owner->walkArrived (walk, scan);
                    }
                });
        }
    }
};

PresetLibrary::PresetLibrary (CGAP& p, const EditorSettings& s) : processor (p), settings (s) {}

PresetLibrary::~PresetLibrary()
{
    if (worker == nullptr)
        return;

    bool walking = false;
    {
        const std::lock_guard<std::mutex> l (worker->lock);
        worker->quit = true;
        worker->stop = true;
        walking = worker->busy;
    }
    worker->wake.notify_all();
    worker->owner = nullptr;

    // A folder being read cannot be left half way; the window does not wait for it.
    if (walking)
        abandonedWorkers().adopt (std::move (workerThread), [w = worker] { return w->ended.load(); });
    else
        workerThread.join();
}

PresetLibrary::WalkLimits& PresetLibrary::walkLimits()
{
    static WalkLimits limits;
    return limits;
}

juce::File PresetLibrary::patchDir() { return UserFolders::presetFolder(); }

juce::String PresetLibrary::displayName (const juce::File& file) { return file.getFileNameWithoutExtension(); }

PresetListing PresetLibrary::listPatchFiles (const juce::File& root, WalkLimits limits)
{
    return walkTree (root, { limits }, false).listing;
}

juce::String PresetLibrary::listingCutNote() const
{
    const auto& limits = walkLimits();

    // The library's own ceiling lies far beyond the guard for linked folders: a walk cut
    // there has met more entries in the library itself than anything linked could add.
    if (scanCutInLibrary || stepCutInLibrary)
        return "The patch library is too large to search whole: only its first "
               + juce::String (std::max (limits.maxEntries, limits.maxLibraryEntries))
               + " files and folders are searched";

    if (! (scanCut || stepCut))
        return {};

    return "The patch library is too large to search whole: folders linked into it are searched only up to "
           + juce::String (limits.maxEntries) + " files and folders";
}

std::shared_ptr<const PresetLibrary::Walk> PresetLibrary::knownWalk (const juce::File& root) const
{
    for (const auto& walk : { lastWalk, libraryWalk })
        if (walk != nullptr && walk->root == root)
            return walk;

    return {};
}

void PresetLibrary::keep (const std::shared_ptr<const Walk>& walk)
{
    lastWalk = walk;

    if (walk->root == patchDir())
        libraryWalk = walk;
}

std::shared_ptr<const PresetLibrary::Walk>
PresetLibrary::walkHere (const juce::File& root, const std::shared_ptr<const Walk>& known, bool mayReuse)
{
    const auto& limits = walkLimits();

    if (known != nullptr)
    {
        // Checking a walk costs a look at each of its folders of the library.
        if (mayReuse && (long long) known->folders.size() <= limits.quickEntries && known->stillHolds())
            return known;

        // A walk too long for this thread last time is left to the worker at once.
        if (known->entries > limits.quickEntries)
            return {};
    }

    auto walk = Walk::make (root, { limits, limits.quickEntries, nullptr });

    if (walk != nullptr)
    {
        ++walks;
        keep (walk);
    }

    return walk;
}

void PresetLibrary::walkOnWorker (const juce::File& root, std::shared_ptr<const Walk> known, unsigned scan)
{
    if (scan == 0 && std::find (walksInFlight.begin(), walksInFlight.end(), root) != walksInFlight.end())
        return;

    if (worker == nullptr)
    {
        worker = std::make_shared<Worker>();
        worker->owner = this;
        workerThread = std::thread (Worker::run, worker);
    }

    walksInFlight.push_back (root);
    {
        const std::lock_guard<std::mutex> l (worker->lock);
        worker->jobs.push_back ({ root, std::move (known), walkLimits(), scan });
    }
    worker->wake.notify_all();
}

void PresetLibrary::walkArrived (std::shared_ptr<const Walk> walk, unsigned scan)
{
    if (const auto at = std::find (walksInFlight.begin(), walksInFlight.end(), walk->root); at != walksInFlight.end())
        walksInFlight.erase (at);

    keep (walk);

    // A scan's answer, unless a later scan has been answered already.
    if (scan > scanAnswered)
        answerScan (*walk, scan);

    if (pendingStep && pendingStep->root == walk->root)
    {
        const auto step = *pendingStep;
        pendingStep.reset();

        // A state put in place meanwhile by anything but this library (the host restoring
        // a project) is not stepped away from either.
        if (step.state == processor.parameters.state)
        {
            // The worker found the walk that had nothing left still holding: only a walk
            // made afresh can tell that nothing is left.
            if (walk == step.stale)
                waitForFreshWalk (step.root, step.direction, step.draw, nullptr);
            else if ((step.draw ? drawFrom (*walk) : stepOn (*walk, step.root, step.direction))
                     == PressOutcome::noneLeft)
                call (onNoneLeft);
        }
    }

    call (onListingChanged);
}

void PresetLibrary::answerScan (const Walk& walk, unsigned scan)
{
    scanAnswered = scan;
    patchFiles = walk.listing.files;
    scanCut = walk.listing.cut;
    scanCutInLibrary = walk.listing.cutInLibrary;
}

void PresetLibrary::scanPatchFiles()
{
    const auto root = patchDir();
    root.createDirectory();

    // Folders that links lead to outside the library are not watched for changes: a
    // scan always walks again, so that it sees them as they are now.
    const auto scan = ++scansAsked;

    if (const auto walk = walkHere (root, knownWalk (root), false))
    {
        answerScan (*walk, scan);
        return;
    }

    // Even while another walk of the folder runs: it may have begun before the change
    // this scan is for.
    walkOnWorker (root, nullptr, scan);
}

void PresetLibrary::navigatePatch (int direction)
{
    auto root = patchDir();

    if (settings.navScope && currentPatchFolder.isDirectory())
        root = currentPatchFolder;

    pressOn (root, direction, false);
}

void PresetLibrary::pressOn (const juce::File& root, int direction, bool draw)
{
    // Steps while the first walk of this folder runs add up (and dice presses make one
    // draw); a press of the other kind, or for another folder, replaces them.
    if (pendingStep)
    {
        if (pendingStep->root == root && pendingStep->draw == draw && pendingStep->state == processor.parameters.state)
        {
            pendingStep->direction += direction;
            return;
        }

        pendingStep.reset();
    }

    const auto take = [this, &root, direction, draw] (const Walk& walk)
    { return draw ? drawFrom (walk) : stepOn (walk, root, direction); };

    const auto known = knownWalk (root);
    const bool walking = std::find (walksInFlight.begin(), walksInFlight.end(), root) != walksInFlight.end();

    if (! walking)
    {
        if (const auto walk = walkHere (root, known, true))
        {
            // The dice's walk is the library as it is now: what a scan would find.
            if (draw)
                answerScan (*walk, ++scansAsked);

            if (take (*walk) == PressOutcome::noneLeft)
            {
                // A walk kept from before may be out of date in folders links lead to,
                // which are not watched: a fresh one is waited for before saying so.
                if (walk == known)
                    waitForFreshWalk (root, direction, draw, walk);
                else
                    call (onNoneLeft);
            }

            return;
        }

        walkOnWorker (root, known);
    }

    // The fresh walk serves the presses after it; this one is taken on what is known,
    // unless nothing of that is left on the disk: then it waits for the fresh walk.
    if (known == nullptr)
        pendingStep = PendingStep { root, direction, draw, processor.parameters.state, nullptr };
    else if (take (*known) == PressOutcome::noneLeft)
        pendingStep = PendingStep { root, direction, draw, processor.parameters.state, known };
}

void PresetLibrary::waitForFreshWalk (const juce::File& root, int direction, bool draw,
                                      std::shared_ptr<const Walk> stale)
{
    pendingStep = PendingStep { root, direction, draw, processor.parameters.state, std::move (stale) };

    if (std::find (walksInFlight.begin(), walksInFlight.end(), root) == walksInFlight.end())
        walkOnWorker (root, nullptr);
}

bool PresetLibrary::stillShown() const { return shownPreset && shownPreset->state == processor.parameters.state; }

PresetLibrary::PressOutcome PresetLibrary::stepOn (const Walk& walk, const juce::File& root, int direction)
{
    const auto& list = walk.listing.files;
    stepCut = walk.listing.cut;
    stepCutInLibrary = walk.listing.cutInLibrary;

    if (list.empty() || direction == 0)
        return PressOutcome::taken;

    const int n = static_cast<int> (list.size());
    int from = -1;
    // Without a preset to count from: the place before the entry at this index, so that
    // next takes that entry and previous the one before it.
    int before = 0;

    const auto positionOf = [&list] (const juce::File& file)
    {
        const auto at = std::find (list.begin(), list.end(), file);
        return at == list.end() ? -1 : static_cast<int> (at - list.begin());
    };

    // After a refused entry, and while nothing else has been shown since, the next
    // step goes on from that entry rather than from the name it left in place.
    if (refusedStep && refusedStep->root == root && refusedStep->patchName == processor.patchName)
        from = positionOf (refusedStep->file);

    // The preset on screen by its file, while its name is still the one shown: two
    // presets of one name in different folders are then both reached.
    if (from < 0 && shownPreset && shownPreset->patchName == processor.patchName)
        from = positionOf (shownPreset->file);

    if (from < 0)
        if (const auto at = std::find (walk.names.begin(), walk.names.end(), processor.patchName);
            at != walk.names.end())
            from = static_cast<int> (at - walk.names.begin());

    // The preset on screen was renamed in the field, or its file deleted, and nothing
    // else has been put in its place: count from where it stands, or stood.
    if (from < 0 && stillShown() && shownPreset->file.isAChildOf (root))
    {
        from = positionOf (shownPreset->file);

        if (from < 0)
        {
            const auto place = shownPreset->file.getRelativePathFrom (root);
            before = static_cast<int> (std::partition_point (list.begin(), list.end(),
                                                             [&root, &place] (const juce::File& file)
                                                             { return file.getRelativePathFrom (root) < place; })
                                       - list.begin());
        }
    }

    int index;

    if (from >= 0)
        index = ((from + direction) % n + n) % n;
    else
        index = ((before + (direction > 0 ? direction - 1 : direction)) % n + n) % n;

    // An entry gone from the disk since the walk (removed, renamed, a link now leading
    // nowhere, a folder in its place) is passed over without a word, in the step's own
    // direction; one that is there but does not load is said, and the next step goes on
    // past it.
    const int onward = direction > 0 ? 1 : -1;

    for (int tried = 0; tried < n; ++tried, index = ((index + onward) % n + n) % n)
    {
        const auto& file = list[static_cast<size_t> (index)];

        switch (tryLoad (file))
        {
            case LoadOutcome::loaded: return PressOutcome::taken;
            case LoadOutcome::gone: continue;
            case LoadOutcome::refused:
                refusedStep = RefusedStep { root, file, processor.patchName };

                if (onLoadFailed)
                    onLoadFailed (file);

                return PressOutcome::taken;
        }
    }

    return PressOutcome::noneLeft;
}

bool PresetLibrary::loadPatchFile (const juce::File& file)
{
    if (tryLoad (file) == LoadOutcome::loaded)
        return true;

    if (onLoadFailed)
        onLoadFailed (file);

    return false;
}

PresetLibrary::LoadOutcome PresetLibrary::tryLoad (const juce::File& file)
{
    auto refusal = SafeXml::Refusal::none;
    auto xml = CGAP::ownStateParts (SafeXml::readFile (file, &refusal));

    if (refusal == SafeXml::Refusal::missing || refusal == SafeXml::Refusal::notRegularFile)
        return LoadOutcome::gone;

    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, "PARAMETERS"))
        return LoadOutcome::refused;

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
        return LoadOutcome::refused;

    processor.patchName = displayName (file);
    currentPatchFolder = file.getParentDirectory();
    refusedStep.reset();
    pendingStep.reset();
    shownPreset = ShownPreset { file, processor.patchName, processor.parameters.state };
    call (onPatchLoaded);
    return LoadOutcome::loaded;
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

    // Always the preset folder's library, whatever folder previous and next keep to.
    pressOn (patchDir(), 0, true);
}

PresetLibrary::PressOutcome PresetLibrary::drawFrom (const Walk& walk)
{
    const auto& files = walk.listing.files;

    // An entry gone from the disk since the walk is drawn again from those left, without
    // a word; one that is there but does not load is said.
    std::vector<size_t> left (files.size());
    std::iota (left.begin(), left.end(), size_t { 0 });

    while (! left.empty())
    {
        const auto at = static_cast<size_t> (juce::Random::getSystemRandom().nextInt (static_cast<int> (left.size())));
        const auto& file = files[left[at]];

        switch (tryLoad (file))
        {
            case LoadOutcome::loaded: return PressOutcome::taken;
            case LoadOutcome::refused:
                if (onLoadFailed)
                    onLoadFailed (file);

                return PressOutcome::taken;
            case LoadOutcome::gone:
                left[at] = left.back();
                left.pop_back();
                break;
        }
    }

    return files.empty() ? PressOutcome::taken : PressOutcome::noneLeft;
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
        // The whole name: what follows a dot in it is not an extension to replace. A
        // name the save refuses stays, so that saving can say what is wrong with it; but
        // a folder would open the dialog inside it.
        const auto proposal = folder.getChildFile (nameFieldText + fileExtension);

        if (proposal.getParentDirectory() == folder && ! proposal.isDirectory())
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

    const auto stem = isPresetFileName (name) ? name.dropLastCharacters ((int) std::strlen (fileExtension)) : name;

    // It would show as a blank name, and look like none.
    if (stem.trim().isEmpty())
        return cannotSave ("the name is blank");

    if (name.getNumBytesAsUTF8() > static_cast<size_t> (maxNameBytes)
        || target.getFullPathName().getNumBytesAsUTF8() > static_cast<size_t> (maxPathBytes))
        return cannotSave ("the name is too long");

    if (target.isDirectory())
        return cannotSave ("a folder has that name");

    // Through a link: what it leads to is what would be replaced.
    if (lexists (target))
    {
        SafeXml::Destination destination;

        if (const int error = SafeXml::resolve (target.getFullPathName().toStdString(), destination);
            error == ELOOP || error == SafeXml::tooManyLinks)
            return saveFailedMessage (error);

        if (destination.exists() && ! S_ISREG (destination.info().st_mode))
            return saveFailedMessage (SafeXml::notAFile);
    }

    // The file dialogs hide names that begin with a dot, while previous and next reach
    // them: a new preset must be one both can find. One that is there already (put
    // there by hand) may still be saved over.
    if (! lexists (target))
    {
        if (name.startsWithChar ('.'))
            return cannotSave ("a name beginning with a dot would be hidden");

        // The same for a folder of the library it would lie in (the save dialog can make
        // one). The folders above the library are the user's own, hidden or not.
        if (const auto folder = patchDir(); target.isAChildOf (folder))
            for (auto parent = target.getParentDirectory(); parent != folder; parent = parent.getParentDirectory())
                if (parent.getFileName().startsWithChar ('.'))
                    return cannotSave ("the folder \"" + parent.getFileName() + "\" is hidden");
    }

    return {};
}

bool PresetLibrary::replacesAnotherPreset (const juce::File& target) const
{
    const bool onScreen = stillShown() && shownPreset->file == target && shownPreset->patchName == processor.patchName;
    return ! onScreen && lexists (target);
}

juce::String PresetLibrary::replaceQuestionTitle() { return "Replace patch?"; }

juce::String PresetLibrary::replaceQuestionMessage (const juce::File& target)
{
    return "Replace \"" + target.getFileName() + "\"?";
}

std::unique_ptr<juce::XmlElement> PresetLibrary::copyStateForSave()
{
    pendingStep.reset();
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
        case ELOOP: return cannotSave ("its links lead round in a loop");
        case SafeXml::tooManyLinks: return cannotSave ("its chain of links is too long");
        case SafeXml::notAFile: return cannotSave ("it is not a file");
        default: return "Could not save the patch file.";
    }
}

juce::String PresetLibrary::typedNameRefusal (const juce::String& typedName)
{
    if (typedName.containsChar ('/'))
        return cannotSave ("a name cannot contain \"/\"");

    if (typedName == "..")
        return cannotSave ("\"..\" is the folder above, not a name");

    if (typedName.startsWithChar ('~'))
        return cannotSave ("a name cannot begin with \"~\"");

    return {};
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
    refusedStep.reset();
    pendingStep.reset();
    shownPreset = ShownPreset { target, processor.patchName, processor.parameters.state };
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
    const auto question = "Delete \"" + entry.getFileName() + "\"?";

    if (! entry.isDirectory())
        return question;

    // Counted as the library lists them: what the delete takes from it.
    const auto listing = listPatchFiles (entry, walkLimits());
    const auto count = static_cast<int> (listing.files.size());
    const auto amount = count == 0   ? juce::String ("no patches")
                        : count == 1 ? juce::String ("1 patch")
                                     : juce::String (count) + " patches";
    return question + " It holds " + (listing.cut ? "more than " : "") + amount + ".";
}

juce::String PresetLibrary::deleteFailedMessage (const juce::File& entry)
{
    return entryExists (entry) ? "Could not delete \"" + entry.getFileName() + "\"."
                               : "\"" + entry.getFileName() + "\" does not exist.";
}

bool PresetLibrary::entryExists (const juce::File& entry) { return lexists (entry); }

namespace
{
// Where the entry lies when that is strictly inside the preset folder. The entry's folder
// is resolved, the entry itself is not: a link is judged, and removed, where it lies.
std::optional<juce::File> deletableEntry (const juce::File& entry)
{
    const auto name = entry.getFileName();

    if (name.isEmpty() || name == "." || name == "..")
        return {};

    const auto root = canonicalPath (PresetLibrary::patchDir());
    const auto parent = canonicalPath (entry.getParentDirectory());

    if (! root || ! parent)
        return {};

    const auto resolved = juce::File (*parent).getChildFile (name);

    if (! isStrictlyInside (resolved.getFullPathName(), *root))
        return {};

    return resolved;
}
}   // namespace

juce::String PresetLibrary::deleteRefusal (const juce::File& entry)
{
    if (deletableEntry (entry))
        return {};

    const auto name = entry.getFileName().isNotEmpty() ? entry.getFileName() : entry.getFullPathName();
    return "\"" + name + "\" cannot be deleted. " + deleteRefusedMessage;
}

PresetLibrary::DeleteResult PresetLibrary::deletePatchEntry (const juce::File& entry)
{
    // Gone already, its folder with it perhaps: that is what to say, not where it lay.
    if (! lexists (entry))
        return DeleteResult::failed;

    const auto inside = deletableEntry (entry);

    if (! inside)
        return DeleteResult::refused;

    const auto& resolved = *inside;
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
    refusedStep.reset();
    pendingStep.reset();
    shownPreset.reset();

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

    pendingStep.reset();
    call (onMutated);
}
