#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CGAP;
struct EditorSettings;

// The preset walk follows links and has no depth limit: each folder is walked once,
// whatever the paths leading to it, which also ends link loops. So that a link to a
// whole disk cannot hold the window for minutes, it looks at no more entries than
// this, far beyond any real library; a walk that stops there says so.
struct PresetWalkLimits
{
    int maxEntries = 250000;   // directory entries looked at, files and folders
};

// The presets below one folder, in preset order.
struct PresetListing
{
    std::vector<juce::File> files;
    bool cut = false;   // the walk stopped at its entry limit: files holds only part of the tree
};

// The preset ("patch") library and the whole-preset actions of the editor's top
// bar, apart from its windows: the walk over the preset folder, previous and next,
// loading, the file-level side of saving and deleting, init, mutation and the dice.
// The editor owns one, forwards its buttons to it one-to-one and does the screen
// work in the callbacks below. Message thread only.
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

    // The preset folder; touches nothing on disk.
    static juce::File patchDir();

    // A preset's name: its file name without the last extension.
    static juce::String displayName (const juce::File& file);

    // Every "*.cndr" file below root (extension in any case, hidden files included,
    // folder links followed), in preset order: by path relative to root, compared
    // code point by code point. Folders inside root are walked before those that
    // links lead to elsewhere, so a link to a large tree cannot crowd out the
    // library itself.
    static PresetListing listPatchFiles (const juce::File& root, WalkLimits limits = walkLimits());

    // The limits every library of the process walks with (tests lower them).
    static WalkLimits& walkLimits();


    // Creates the preset folder if needed and refills patchFiles from it.
    void scanPatchFiles();

    // -1 previous, +1 next, with wrap-around, counted from the first preset whose
    // name is the processor's patchName, or from the entry the previous step could
    // not load while that name is unchanged, so one unreadable file never stops the
    // stepping. The disk is walked again only when a folder of the last walk has
    // changed since (or changed too recently to tell).
    void navigatePatch (int direction);

    // Replaces the processor's parameters with the file's (parameters the file does
    // not name keep their values), resets the signal state and takes the file's name
    // and folder. A file that is refused, unreadable or not a preset changes
    // nothing at all; false then.
    bool loadPatchFile (const juce::File& file);

    // The dice button's click: a pending right press mutates (and is consumed);
    // otherwise a random preset of patchFiles is loaded, nothing when it is empty.
    void diceClicked (bool& rightClickPending);

    //==========================================================================
    // Saving. The proposal is the preset folder's child named by the name field,
    // with the extension ".cndr" in place of whatever follows its last dot; a name
    // that is not one plain file name (empty, a separator, "." or "..", a leading
    // '~', too long) gives "Untitled.cndr".
    static juce::File proposedSaveFile (const juce::String& nameFieldText);

    // The processor's parameter tree as it is now, for writing later.
    std::unique_ptr<juce::XmlElement> copyStateForSave() const;

    // Writes the state to the file the user chose (its name as given, no extension
    // added, an existing file replaced whole or not at all), then takes its name and
    // folder and rescans. False, and nothing changed, when the file is empty or the
    // write fails: the editor then reports the failure.
    bool savePatchFile (const juce::XmlElement& state, const juce::File& target);

    //==========================================================================
    // Deleting from the load dialog.
    enum class DeleteResult { deleted, refused, failed };

    static juce::String deleteQuestionTitle (const juce::File& entry);
    static juce::String deleteQuestionMessage (const juce::File& entry);

    // Removes a file or a folder with everything in it, only when it lies strictly
    // inside the preset folder (judged on canonical paths, so no link or ".." can
    // lead out of it). A link is removed itself; nothing it points to is touched.
    // Rescans the library after anything was deleted.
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

    // How many times the disk has been walked.
    int walksTaken() const { return walks; }

    // Screen work left to the editor, called after the processor has changed.
    // processor.patchName then holds the name to show in the name field (set it
    // without a change message).
    std::function<void()> onPatchLoaded;   // name field, routing caption, delay taps, algorithm toggles
    std::function<void()> onPatchSaved;   // name field
    std::function<void()> onMutated;   // routing caption, algorithm toggles, delay taps, the two curve views
    std::function<void()> onInitialised;   // as after mutation, plus the name field, the wave-fold mode caption,
        // every LFO edit mode off, the Grind LFO buttons off and the two bar
        // sliders back on "wow_speed" and "gate"

private:
    struct Walk;

    // The last walk, kept for stepping while nothing below its root changes.
    std::shared_ptr<const Walk> currentWalk (const juce::File& root);
    std::shared_ptr<const Walk> walkAfresh (const juce::File& root);

    // The entry a step could not load, and the name shown when it tried.
    struct RefusedStep
    {
        juce::File root, file;
        juce::String patchName;
    };

    CGAP& processor;
    const EditorSettings& settings;

    std::shared_ptr<const Walk> lastWalk;
    std::optional<RefusedStep> refusedStep;
    bool scanCut = false, stepCut = false;
    int walks = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};
