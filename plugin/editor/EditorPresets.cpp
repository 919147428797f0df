// The editor's side of the preset library: the operations the rest of the editor calls,
// run with the editor's list and folder kept in step, and what their results redo on
// screen. The bar's controls and dialogs are the preset bar's own.
#include "PluginEditor.h"

juce::File CGAPE::patchDir() { return PresetLibrary::patchDir(); }

juce::String CGAPE::displayName (const juce::File& file) { return PresetLibrary::displayName (file); }

// Copies the editor's list and folder into the library before the operation and reads them back
// after it, so both hold the same listing. Then it shows the library's note on a cut listing,
// whichever operation ran.
void CGAPE::usePresetLibrary (const std::function<void (PresetLibrary&)>& operation)
{
    presetLibrary.patchFiles = patchFiles;
    presetLibrary.currentPatchFolder = currentPatchFolder;
    operation (presetLibrary);
    patchFiles = presetLibrary.patchFiles;
    currentPatchFolder = presetLibrary.currentPatchFolder;
    presetBar.showListingCut (presetLibrary.listingCutNote());
}

void CGAPE::scanPatchFiles()
{
    // Each library operation below goes through usePresetLibrary, so the list and folder are in
    // step both before and after it.
    usePresetLibrary ([] (PresetLibrary& library) { library.scanPatchFiles(); });
}

void CGAPE::navigatePatch (int direction)
{
    usePresetLibrary ([direction] (PresetLibrary& library) { library.navigatePatch (direction); });
}

void CGAPE::loadPatchFile (const juce::File& file)
{
    usePresetLibrary ([&file] (PresetLibrary& library) { library.loadPatchFile (file); });
}

void CGAPE::initParameters()
{
    usePresetLibrary ([] (PresetLibrary& library) { library.initParameters(); });
}

void CGAPE::mutateParameters()
{
    usePresetLibrary ([] (PresetLibrary& library) { library.mutateParameters(); });
}

//==============================================================================
void CGAPE::setUpPresetControls()
{
    const auto showName = [this] { presetBar.showPatchName(); };
    // These controls have no attachment, so changing a parameter does not redraw them; each
    // library result that changes parameters must call these itself.
    const auto refreshUnboundControls = [this]
    {
        updateRoutingButton();
        updateBitcrushAlgoButton();
        updateDelayButtonStates();
        updateSaturationPlot (-1.0f);
        updateWaveFoldPlot (-1.0f, -1.0f);
    };

    // A loaded patch redraws the name, routing, delay and bitcrush buttons, but not the two plots
    // that refreshUnboundControls also redraws.
    presetLibrary.onPatchLoaded = [this, showName]
    {
        showName();
        updateRoutingButton();
        updateDelayButtonStates();
        updateBitcrushAlgoButton();
    };
    presetLibrary.onPatchSaved = showName;
    presetLibrary.onLoadFailed = [this] (const juce::File& file) { presetBar.showLoadFailure (file); };
    presetLibrary.onNoneLeft = [this] { presetBar.showNoneLeft(); };
    // A walk finished on the library's worker: its results are the editor's too.
    presetLibrary.onListingChanged = [this]
    {
        // The worker's walk did not pass through usePresetLibrary, so the copy back into the
        // editor happens here.
        patchFiles = presetLibrary.patchFiles;
        currentPatchFolder = presetLibrary.currentPatchFolder;
        presetBar.showListingCut (presetLibrary.listingCutNote());
    };
    presetLibrary.onMutated = refreshUnboundControls;
    presetLibrary.onInitialised = [this, showName, refreshUnboundControls]
    {
        refreshUnboundControls();
        showName();

        // Any wf_mode value above 0.5 shows "2"; anything else, including 0, shows "1".
        wfModeButton.setButtonText (rawParam ("wf_mode"_p) > 0.5f ? "2" : "1");

        // Every LFO leaves its edit mode; the split LFO shares the high-pass view.
        const std::pair<juce::TextButton*, LfoOverlayComponent*> editRows[] = {
            { &lpfLfoEditButton, &lowPassView },   { &hpfLfoEditButton, &highPassView },
            { &splitLfoEditButton, nullptr },      { &satLfoEditButton, &saturationView },
            { &wfLfoEditButton, &waveFoldView },   { &wowLfoEditButton, &wowChorusView },
            { &phaserLfoEditButton, &phaserView }, { &noiseLfoEditButton, &stereoView },
            { &reverbLfoEditButton, &reverbView }, { &flangerLfoEditButton, &flangerView },
            { &combLfoEditButton, &combView },
        };
        // The split LFO's row has no view, so only its button is reset; its view is cleared
        // through the high-pass row.
        for (auto [button, view] : editRows)
        {
            if (view != nullptr)
            {
                view->phaseEditMode = false;
                view->shapeEditMode = false;
                view->repaint();
            }
            // dontSendNotification keeps the buttons' own click handlers from running while their
            // state is reset.
            button->setToggleState (false, juce::dontSendNotification);
            button->setButtonText ({});
        }
        // The tremolo view is outside the table because only its phase edit mode is cleared here.
        tremoloView.phaseEditMode = false;
        tremoloView.repaint();
        tremoloEditButton.setToggleState (false, juce::dontSendNotification);
        tremoloEditButton.setButtonText ({});

        // The Grind LFO's toggle and edit buttons are cleared before applyGrindLfoView, so the
        // buttons and the bars end up showing the same state.
        grindLfoButton.setToggleState (false, juce::dontSendNotification);
        grindLfoEditButton.setToggleState (false, juce::dontSendNotification);
        grindLfoEditButton.setButtonText ({});

        // The two bars back on their own parameters, as the Grind LFO view leaves them.
        applyGrindLfoView (false, 0);
    };
}

//==============================================================================
void CGAPE::openSaveDialog() { presetBar.openSaveDialog(); }

// These dialog entry points only pass the call on; the dialogs and their state belong to the
// preset bar.
void CGAPE::openLoadDialog() { presetBar.openLoadDialog(); }

void CGAPE::askToDeleteSelectedEntry() { presetBar.askToDeleteSelectedEntry(); }

void CGAPE::revealDialogFolder() { presetBar.revealDialogFolder(); }
