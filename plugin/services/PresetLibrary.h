#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class CGAP;
struct EditorSettings;

// The preset walk follows links and has no depth limit: each folder is walked once,
// whatever the paths leading to it, which also ends link loops. The library's own
// folders (those inside the root) are read to their end, so that every preset in them
// is listed however many other files lie beside it; folders that links lead to
// elsewhere come after them. So that a link to a whole disk cannot run on for minutes,
// the walk looks at no more entries than the guard, far beyond any real library, in
// folders outside the library; a walk that stops early says so.
struct PresetWalkLimits
{
    int maxEntries = 250000;   // the guard: entries looked at, files and folders, before the outside is left
    int maxLibraryEntries = 4000000;   // the ceiling inside the library itself
    // A walk of more entries than this is not made on the message thread: it goes on
    // a worker and its result is used when ready.
    int quickEntries = 4000;
};

// The presets below one folder, in preset order.
struct PresetListing
{
    std::vector<juce::File> files;
    bool cut = false;   // the walk stopped at its entry limit: files holds only part of the tree
    bool cutInLibrary = false;   // ... and it stopped inside the library itself, at its ceiling
};

// The preset ("patch") library and the whole-preset actions of the editor's top
// bar, apart from its windows: the walk over the preset folder, previous and next,
// loading, the file-level side of saving and deleting, init, mutation and the dice.
// The editor owns one, forwards its buttons to it one-to-one and does the screen
// work in the callbacks below. Message thread only; walks too long for it run on a
// worker of the library's own, which touches nothing of the library but hands back
// each walk through the message thread.
//
// A preset is the processor's parameter tree as an XML file "<name>.cndr"; its name
// is the file name without the extension and is not stored inside.
class PresetLibrary
{
public:
    static constexpr const char* fileExtension = ".cndr";
    static constexpr const char* untitledPatchName = "UNTITLED PATCH";
    static constexpr const char* untitledFileName = "Untitled";
    static constexpr const char* userFolderName = "user";

    // The parameters mutation never moves (the module order "slot*" is kept too).
    static constexpr std::array<const char*, 7> protectedParams { "output", "autogain",     "limiter", "oversample",
                                                                  "bypass", "bypass_grind", "freeze" };

    // Shown when a delete is asked for anything but an entry inside the preset folder.
    static constexpr const char* deleteRefusedMessage = "Only entries inside the patch folder can be deleted.";

    using WalkLimits = PresetWalkLimits;

    // settings.navScope limits previous and next to the current preset's folder.
    PresetLibrary (CGAP& processor, const EditorSettings& settings);
    // Never waits for a walk in progress: it is stopped and left to end alone.
    ~PresetLibrary();

    // The preset folder; touches nothing on disk.
    static juce::File patchDir();

    // A preset's name: its file name without the last extension.
    static juce::String displayName (const juce::File& file);


    // Creates the preset folder if needed and refills patchFiles from it: at once for a
    // library that is quick to walk, otherwise when the walk made on a worker is ready
    // (until then patchFiles keeps what it held).
    void scanPatchFiles();

    // -1 previous, +1 next, with wrap-around, counted from the preset on screen: the
    // file this library loaded or saved last while its name is still the processor's
    // patchName, else the first preset of that name, else the place where that file
    // stands or stood (its name was edited, or it was deleted) while the state it gave
    // is still the processor's; or from the entry the previous step could not load
    // while that name is unchanged, so one unreadable file never stops the stepping.
    // The disk is walked again only when a folder of the library has changed since the
    // last walk (or changed too recently to tell); folders that links lead to outside it
    // are not watched, the next scan sees them. A walk too long for the message thread
    // runs on a worker: the step is taken at once on the last walk of the same folder
    // when there is one, otherwise when the walk is ready,
    // unless what is on screen has changed as a whole meanwhile (a load, init, save,
    // mutation, the dice, a state restored by the host): the waiting step is dropped.
    void navigatePatch (int direction);

    // Replaces the processor's parameters with the file's (parameters the file does
    // not name keep their values), resets the signal state and takes the file's name
    // and folder. A file that is missing, refused, unreadable or not a preset changes
    // nothing at all; false then, after onLoadFailed.
    bool loadPatchFile (const juce::File& file);

    static constexpr const char* loadFailedTitle = "Load Failed";
    static juce::String loadFailedMessage (const juce::File& file);
    // Said when a step or the dice found every preset of the library gone from the disk.
    static constexpr const char* noneLeftMessage =
        "None of the patch files could be found: they were moved or removed.";

    // The dice button's click: a pending right press mutates (and is consumed);
    // otherwise a random preset of the library as it is now is loaded (walked as for
    // a step, and kept in patchFiles), nothing when it is empty. A step or a draw that
    // lands on a preset gone from the disk since the library was walked (a walk kept
    // while a longer one runs on the worker may be out of date) moves on to the next
    // (or draws again) without a word; only when none is left is onNoneLeft called.
    void diceClicked (bool& rightClickPending);

    //==========================================================================
    // Saving. The proposal is the preset folder's child named by the whole name in
    // the name field followed by ".cndr" (a dot in the name is part of it); a name
    // that is not one plain file name (empty, a separator, "." or "..", a leading
    // '~', a folder's name) gives "Untitled.cndr". A plain name the save would
    // refuse (too long, blank, hidden) is proposed as it is, so that saving says why.
    static juce::File proposedSaveFile (const juce::String& nameFieldText);

    // The file a name chosen in the save dialog is written to: ".cndr" is added
    // unless the name already ends in it (in any case), so that the library lists
    // what was saved. An existing folder is returned as it is, to be refused.
    static juce::File saveTargetFor (const juce::File& chosen);

    static constexpr const char* saveFailedTitle = "Save Failed";

    // Why the target cannot be saved under its name, as the message to show; empty
    // when it can be tried. Judged before anything is written. A new file whose name,
    // or the name of a folder of the library it would lie in, begins with a dot is
    // refused: the file dialogs do not show such files. A link is judged by what it
    // leads to, which is what a save replaces (the link is kept).
    static juce::String saveRefusal (const juce::File& target);

    // What a write that failed with the system's error number says.
    static juce::String saveFailedMessage (int error);

    // Why a name typed in the save dialog's file box cannot be saved in the folder the
    // dialog shows, as the message to show; empty when it is one plain file name. The
    // file browser takes a name with a "/" or a ".." part as a path, and one beginning
    // with '~' as a home folder, any of which leads out of that folder (out of the
    // library among others); the dialog's folder list is the way to another folder.
    static juce::String typedNameRefusal (const juce::String& typedName);

    // True when writing target would replace a preset other than the one on screen
    // (the file loaded or saved last, while the processor still has its name and the
    // state that load or save left: a state restored by the host or the standalone's
    // own loader replaces it without the library's knowledge).
    bool replacesAnotherPreset (const juce::File& target) const;

    static juce::String replaceQuestionTitle();
    static juce::String replaceQuestionMessage (const juce::File& target);

    // The processor's parameter tree as it is now, for writing later. A step still
    // waiting for its walk is dropped: it would change the screen under the save.
    std::unique_ptr<juce::XmlElement> copyStateForSave();

    // Writes the state to the file the user chose (its name as given, no extension
    // added, an existing file replaced whole or not at all), then takes its name and
    // folder and rescans. False, and nothing changed, when the name is refused or the
    // write fails; failureMessage, when given, then says why, for the editor to show.
    bool savePatchFile (const juce::XmlElement& state, const juce::File& target,
                        juce::String* failureMessage = nullptr);

    //==========================================================================
    // Deleting from the load dialog.
    enum class DeleteResult { deleted, refused, failed };

    static juce::String deleteQuestionTitle (const juce::File& entry);
    // For a folder, also how many presets it holds (as the library lists them).
    static juce::String deleteQuestionMessage (const juce::File& entry);

    static constexpr const char* deleteFailedTitle = "Delete Failed";
    static constexpr const char* deleteRefusedTitle = "Delete Refused";

    // Why the entry cannot be deleted, naming it; empty for an entry strictly inside
    // the preset folder.
    static juce::String deleteRefusal (const juce::File& entry);
    // Said when the entry is gone before the question, or could not be removed.
    static juce::String deleteFailedMessage (const juce::File& entry);

    // Whether the entry is there at all (a link counts, wherever it leads).
    static bool entryExists (const juce::File& entry);

    // Removes a file or a folder with everything in it, only when it lies strictly
    // inside the preset folder (judged on canonical paths, so no link or ".." can
    // lead out of it). A link is removed itself; nothing it points to is touched.
    // An entry that is not there fails, wherever it was named. Rescans the library
    // after anything was deleted.
    DeleteResult deletePatchEntry (const juce::File& entry);

    // The load dialog's start: creates the "user" folder (and the preset folder)
    // and returns the preset folder.
    static juce::File prepareLoadFolder();

    // Shows a folder in the desktop's file manager (never through a shell).
    static bool revealFolder (const juce::File& folder);

    //==========================================================================
    // Every parameter to its default, signal state reset, name "UNTITLED PATCH",
    // no current folder, the Grind LFO view and edit parameters off.
    void initParameters();

    // Moves every parameter but the protected ones and the module order by a random
    // amount of at most a quarter of its range (stepped parameters then snap).
    void mutateParameters();

    //==========================================================================
    // The library as the last scan found it (read by the dice) and the folder of
    // the preset loaded or saved last (empty after init).
    std::vector<juce::File> patchFiles;
    juce::File currentPatchFolder;

    // Empty while the dice and the stepping see the whole library; otherwise the
    // words the top bar shows: the last scan or step stopped at the walk's entry limit.
    juce::String listingCutNote() const;

    // Screen work left to the editor, called after the processor has changed.
    // processor.patchName then holds the name to show in the name field (set it
    // without a change message).
    std::function<void()> onPatchLoaded;   // name field, routing caption, delay taps, algorithm toggles
    std::function<void()> onPatchSaved;   // name field
    std::function<void (const juce::File&)> onLoadFailed;   // says so, naming the file
    std::function<void()> onNoneLeft;   // says noneLeftMessage
    // After a walk made on the worker has been put to use: patchFiles, the folder of a
    // preset a waiting step loaded, and listingCutNote() may have changed.
    std::function<void()> onListingChanged;
    std::function<void()> onMutated;   // routing caption, algorithm toggles, delay taps, the two curve views
    std::function<void()> onInitialised;   // as after mutation, plus the name field, the wave-fold mode caption,
        // every LFO edit mode off, the Grind LFO buttons off and the two bar
        // sliders back on "wow_speed" and "gate"

private:
    struct Walk;
    struct Worker;
    // The tests' view of the walks: the walk alone, its limits lowered, and whether
    // and how often the disk was walked. Defined only by the tests.
    friend struct PresetLibraryProbe;

    // Every "*.cndr" file below root that can be read (extension in any case, hidden
    // files included, links followed; a FIFO, a device, a dangling or looping link is
    // none), in preset order: by path relative to root, compared
    // code point by code point. Folders inside root are walked before those that
    // links lead to elsewhere, so a link to a large tree cannot crowd out the
    // library itself.
    static PresetListing listPatchFiles (const juce::File& root, WalkLimits limits);

    // The limits every library of the process walks with.
    static WalkLimits& walkLimits();

    // A walk runs on the worker, or a step waits for one.
    bool walkPending() const { return ! walksInFlight.empty() || pendingStep.has_value(); }

    // The last walks (of any root, and of the preset folder), kept for stepping while
    // nothing below their root changes.
    std::shared_ptr<const Walk> knownWalk (const juce::File& root) const;
    void keep (const std::shared_ptr<const Walk>& walk);

    // The known walk of root while it still holds (when it may be reused), or one made
    // afresh within the quick budget; nothing when that needs a longer walk.
    std::shared_ptr<const Walk> walkHere (const juce::File& root, const std::shared_ptr<const Walk>& known,
                                          bool mayReuse);
    // A scan's walk is made even while another of the same root runs.
    void walkOnWorker (const juce::File& root, std::shared_ptr<const Walk> known, unsigned scan = 0);
    void walkArrived (std::shared_ptr<const Walk> walk, unsigned scan);
    // Takes the walk of the preset folder as the answer to the scan numbered scan.
    void answerScan (const Walk& walk, unsigned scan);
    // What a press found: a preset taken (loaded, or refused and said), or every entry
    // of its walk gone from the disk.
    enum class PressOutcome { taken, noneLeft };
    PressOutcome stepOn (const Walk& walk, const juce::File& root, int direction);
    PressOutcome drawFrom (const Walk& walk);
    // The press waits for a walk made afresh; stale is the walk that had nothing left.
    void waitForFreshWalk (const juce::File& root, int direction, bool draw, std::shared_ptr<const Walk> stale);

    // A load that says nothing: gone is a file no longer there (or no longer a file).
    enum class LoadOutcome { loaded, gone, refused };
    LoadOutcome tryLoad (const juce::File& file);
    // A press waiting for a walk of root, or taken now on a walk at hand.
    void pressOn (const juce::File& root, int direction, bool draw);
    bool stillShown() const;

    // The entry a step could not load, and the name shown when it tried.
    struct RefusedStep
    {
        juce::File root, file;
        juce::String patchName;
    };

    // The file this library loaded or saved last, the name that gave it, and the
    // processor's state then (replaced as a whole when the host restores a state).
    struct ShownPreset
    {
        juce::File file;
        juce::String patchName;
        juce::ValueTree state;
    };

    // Presses waiting for the walk of their root, summed (a dice press draws instead),
    // and the processor's state when they were made.
    struct PendingStep
    {
        juce::File root;
        int direction = 0;
        bool draw = false;
        juce::ValueTree state;
        std::shared_ptr<const Walk> stale;   // a walk with nothing left on the disk, if that is why it waits
    };

    CGAP& processor;
    const EditorSettings& settings;

    std::shared_ptr<const Walk> lastWalk, libraryWalk;   // any root; the preset folder
    std::optional<RefusedStep> refusedStep;
    std::optional<ShownPreset> shownPreset;
    std::optional<PendingStep> pendingStep;
    std::vector<juce::File> walksInFlight;   // roots handed to the worker, not yet back
    bool scanCut = false, stepCut = false, scanCutInLibrary = false, stepCutInLibrary = false;
    unsigned scansAsked = 0, scanAnswered = 0;   // scans numbered in the order asked
    int walks = 0;   // times the disk was walked, on either thread (a worker's walk once back)

    std::shared_ptr<Worker> worker;
    std::thread workerThread;

    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};
