// The editor's preset controls: name field, previous and next, init, the dice, and the
// save and load dialogs with delete and reveal. The file work is the preset library's;
// what is here puts its results on screen.
#include "PluginEditor.h"

#include "kit/QWUI.h"

namespace
{
void useDialogFace (bool dialogFace)
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (dialogFace ? getDialogTypeface()
                                                                                       : getTypeface());
}

// Where the editor places "Delete" and "View" in a dialog's content.
constexpr int dialogButtonWidth = 80;
constexpr int dialogButtonHeight = 26;
constexpr int dialogButtonBottomGap = 34;

const juce::Identifier plainTooltip ("plainTooltip");

// A library too large to list whole is said where it is used: on the name field and
// after the own tooltips of the buttons that step through it or draw from it, once
// those tooltips are in place.
void showListingCut (CGAPE& editor, const juce::String& cutNote)
{
    editor.patchNameEditor.setTooltip (cutNote);

    for (juce::Button* button :
         { static_cast<juce::Button*> (&editor.prevPatchButton), static_cast<juce::Button*> (&editor.nextPatchButton),
           static_cast<juce::Button*> (&editor.diceButton) })
    {
        auto& properties = button->getProperties();

        if (! properties.contains (plainTooltip))
            continue;

        const auto plain = properties[plainTooltip].toString();
        button->setTooltip (cutNote.isEmpty() ? plain : plain + " (" + cutNote + ")");
    }
}

juce::TextButton* findTextButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}
}   // namespace

//==============================================================================
void CGAPE::FileDialogHandle::close()
{
    if (dialog == nullptr && browser == nullptr && filter == nullptr)
        return;

    const bool wasOpen = dialog != nullptr;
    dialog.reset();
    browser.reset();
    filter.reset();

    if (wasOpen)
        useDialogFace (false);
}

//==============================================================================
juce::File CGAPE::patchDir() { return PresetLibrary::patchDir(); }

juce::String CGAPE::displayName (const juce::File& file) { return PresetLibrary::displayName (file); }

void CGAPE::usePresetLibrary (const std::function<void (PresetLibrary&)>& operation)
{
    presetLibrary.patchFiles = patchFiles;
    presetLibrary.currentPatchFolder = currentPatchFolder;
    operation (presetLibrary);
    patchFiles = presetLibrary.patchFiles;
    currentPatchFolder = presetLibrary.currentPatchFolder;
    showListingCut (*this, presetLibrary.listingCutNote());
}

void CGAPE::scanPatchFiles()
{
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
    patchNameEditor.onTextChange = [this] { processorRef.patchName = patchNameEditor.getText(); };
    prevPatchButton.onClick = [this] { navigatePatch (-1); };
    nextPatchButton.onClick = [this] { navigatePatch (+1); };
    saveButton.onClick = [this] { openSaveDialog(); };
    loadButton.onClick = [this] { openLoadDialog(); };
    initButton.onClick = [this] { initParameters(); };
    diceButton.onClick = [this]
    { usePresetLibrary ([this] (PresetLibrary& library) { library.diceClicked (rightClickPending); }); };
    deleteButton.onClick = [this] { askToDeleteSelectedEntry(); };
    viewButton.onClick = [this] { revealDialogFolder(); };

    for (juce::Button* button :
         { static_cast<juce::Button*> (&prevPatchButton), static_cast<juce::Button*> (&nextPatchButton),
           static_cast<juce::Button*> (&diceButton) })
        button->getProperties().set (plainTooltip, button->getTooltip());

    showListingCut (*this, presetLibrary.listingCutNote());

    const auto showName = [this] { patchNameEditor.setText (processorRef.patchName, false); };
    const auto refreshUnboundControls = [this]
    {
        updateRoutingButton();
        updateBitcrushAlgoButton();
        updateDelayButtonStates();
        updateSaturationPlot (-1.0f);
        updateWaveFoldPlot (-1.0f, -1.0f);
    };

    presetLibrary.onPatchLoaded = [this, showName]
    {
        showName();
        updateRoutingButton();
        updateDelayButtonStates();
        updateBitcrushAlgoButton();
    };
    presetLibrary.onPatchSaved = showName;
    presetLibrary.onMutated = refreshUnboundControls;
    presetLibrary.onInitialised = [this, showName, refreshUnboundControls]
    {
        refreshUnboundControls();
        showName();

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
        for (auto [button, view] : editRows)
        {
            if (view != nullptr)
            {
                view->phaseEditMode = false;
                view->shapeEditMode = false;
                view->repaint();
            }
            button->setToggleState (false, juce::dontSendNotification);
            button->setButtonText ({});
        }
        tremoloView.phaseEditMode = false;
        tremoloView.repaint();
        tremoloEditButton.setToggleState (false, juce::dontSendNotification);
        tremoloEditButton.setButtonText ({});

        grindLfoButton.setToggleState (false, juce::dontSendNotification);
        grindLfoEditButton.setToggleState (false, juce::dontSendNotification);
        grindLfoEditButton.setButtonText ({});

        // The two bars back on their own parameters, as the Grind LFO view leaves them.
        applyGrindLfoView (false, 0);
    };
}

//==============================================================================
void CGAPE::openSaveDialog()
{
    saveDialog.close();
    useDialogFace (true);

    // The file holds the state of the moment the dialog opened.
    std::shared_ptr<juce::XmlElement> state = presetLibrary.copyStateForSave();
    const auto proposal = PresetLibrary::proposedSaveFile (patchNameEditor.getText());

    saveDialog.filter = std::make_unique<juce::WildcardFileFilter> ("*.cndr", juce::String(), juce::String());
    saveDialog.browser = std::make_unique<juce::FileBrowserComponent> (juce::FileBrowserComponent::saveMode
                                                                           | juce::FileBrowserComponent::canSelectFiles,
                                                                       proposal, saveDialog.filter.get(), nullptr);
    saveDialog.dialog = std::make_unique<juce::FileChooserDialogBox> ("Save Patch", juce::String(), *saveDialog.browser,
                                                                      false, QWPalette::bg, nullptr);
    auto& dialog = *saveDialog.dialog;
    dialog.setLookAndFeel (fileDialogLaf.get());
    dialog.centreWithDefaultSize (nullptr);

    if (auto* content = dialog.getContentComponent())
    {
        viewButton.setTooltip ("Reveal patch folder in file manager");
        content->addAndMakeVisible (viewButton);
        viewButton.setBounds (100, content->getHeight() - dialogButtonBottomGap, dialogButtonWidth, dialogButtonHeight);

        if (auto* newFolder = findTextButton (*content, "New Folder"))
            viewButton.setBounds (newFolder->getRight() + 6, newFolder->getY(), dialogButtonWidth,
                                  newFolder->getHeight());
    }

    juce::Component::SafePointer<CGAPE> safeThis (this);
    juce::Component::SafePointer<juce::Component> thisDialog (&dialog);
    // The slot owns the dialog; JUCE's own deletion on dismissal would come second and
    // find it gone, so it is not asked for.
    dialog.enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [safeThis, thisDialog, state] (int result)
                                {
                                    auto* editor = safeThis.getComponent();

                                    // Nothing to do once the editor, or this dialog, has gone.
                                    if (editor == nullptr || thisDialog == nullptr
                                        || editor->saveDialog.dialog.get() != thisDialog.getComponent())
                                        return;

                                    useDialogFace (false);

                                    if (result != 0 && editor->saveDialog.browser != nullptr)
                                    {
                                        const auto target = editor->saveDialog.browser->getSelectedFile (0);
                                        bool saved = false;
                                        editor->usePresetLibrary ([&] (PresetLibrary& library)
                                                                  { saved = library.savePatchFile (*state, target); });

                                        if (! saved)
                                            juce::AlertWindow::showMessageBoxAsync (
                                                juce::MessageBoxIconType::WarningIcon, "Save Failed",
                                                "Could not save the patch file.");
                                    }

                                    editor->saveDialog.close();
                                }),
                            false);
}

void CGAPE::openLoadDialog()
{
    loadDialog.close();
    useDialogFace (true);

    const auto folder = PresetLibrary::prepareLoadFolder();

    loadDialog.filter = std::make_unique<juce::WildcardFileFilter> ("*.cndr", juce::String(), juce::String());
    loadDialog.browser = std::make_unique<juce::FileBrowserComponent> (juce::FileBrowserComponent::openMode
                                                                           | juce::FileBrowserComponent::canSelectFiles,
                                                                       folder, loadDialog.filter.get(), nullptr);
    loadDialog.dialog = std::make_unique<juce::FileChooserDialogBox> ("Load Patch", juce::String(), *loadDialog.browser,
                                                                      false, QWPalette::bg, nullptr);
    auto& dialog = *loadDialog.dialog;
    dialog.setLookAndFeel (fileDialogLaf.get());
    dialog.centreWithDefaultSize (nullptr);

    if (auto* content = dialog.getContentComponent())
    {
        const int y = content->getHeight() - dialogButtonBottomGap;
        deleteButton.setTooltip ("Delete the selected patch file");
        content->addAndMakeVisible (deleteButton);
        deleteButton.setBounds (10, y, dialogButtonWidth, dialogButtonHeight);
        viewButton.setTooltip ("Reveal patch folder in file manager");
        content->addAndMakeVisible (viewButton);
        viewButton.setBounds (100, y, dialogButtonWidth, dialogButtonHeight);
    }

    juce::Component::SafePointer<CGAPE> safeThis (this);
    juce::Component::SafePointer<juce::Component> thisDialog (&dialog);
    dialog.enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [safeThis, thisDialog] (int result)
                                {
                                    auto* editor = safeThis.getComponent();

                                    if (editor == nullptr || thisDialog == nullptr
                                        || editor->loadDialog.dialog.get() != thisDialog.getComponent())
                                        return;

                                    useDialogFace (false);

                                    if (result != 0 && editor->loadDialog.browser != nullptr)
                                        if (const auto file = editor->loadDialog.browser->getSelectedFile (0);
                                            file != juce::File())
                                            editor->loadPatchFile (file);

                                    // Files may have been deleted in the dialog.
                                    editor->scanPatchFiles();
                                    editor->loadDialog.close();
                                }),
                            false);
}

void CGAPE::askToDeleteSelectedEntry()
{
    if (loadDialog.browser == nullptr)
        return;

    const auto entry = loadDialog.browser->getSelectedFile (0);

    if (entry == juce::File())
        return;

    deleteQuestion = std::make_unique<juce::AlertWindow> (PresetLibrary::deleteQuestionTitle (entry),
                                                          PresetLibrary::deleteQuestionMessage (entry),
                                                          juce::MessageBoxIconType::NoIcon, nullptr);
    deleteQuestion->setLookAndFeel (fileDialogLaf.get());
    deleteQuestion->addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    deleteQuestion->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<CGAPE> safeThis (this);
    juce::Component::SafePointer<juce::Component> thisQuestion (deleteQuestion.get());
    deleteQuestion->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeThis, thisQuestion, entry] (int result)
            {
                auto* editor = safeThis.getComponent();

                if (editor == nullptr || thisQuestion == nullptr
                    || editor->deleteQuestion.get() != thisQuestion.getComponent())
                    return;

                editor->deleteQuestion.reset();

                if (result != 1)
                    return;

                auto outcome = PresetLibrary::DeleteResult::failed;
                editor->usePresetLibrary ([&] (PresetLibrary& library) { outcome = library.deletePatchEntry (entry); });

                if (outcome == PresetLibrary::DeleteResult::refused)
                    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Delete Refused",
                                                            PresetLibrary::deleteRefusedMessage);

                if (editor->loadDialog.browser != nullptr)
                    editor->loadDialog.browser->refresh();
            }),
        false);
}

void CGAPE::revealDialogFolder()
{
    auto* browser = saveDialog.browser != nullptr ? saveDialog.browser.get() : loadDialog.browser.get();

    if (browser != nullptr)
        PresetLibrary::revealFolder (browser->getRoot());
}
