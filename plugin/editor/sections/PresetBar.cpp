#include "editor/sections/PresetBar.h"

#include "PluginEditor.h"
#include "editor/sections/SectionSupport.h"
#include "kit/QWUI.h"

#include "BinaryData.h"

namespace cgeditor
{
namespace
{
using namespace layout;

void useDialogFace (bool dialogFace)
{
    useDefaultTypeface (dialogFace ? getDialogTypeface() : getTypeface());

    // A text keeps the face it was drawn in until it is painted again: a button that
    // repainted while a dialog was open went on showing the dialog face after it closed.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            window->repaint();
}

// Where the editor places "Delete" and "View" in a dialog's content.
constexpr int dialogButtonWidth = 80;
constexpr int dialogButtonHeight = 26;
constexpr int dialogButtonBottomGap = 34;

const juce::Identifier plainTooltip ("plainTooltip");

juce::TextButton* findTextButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

// The text of the browser's file box, as typed: the browser's own file for it has
// already gone where a path in the text leads.
juce::String fileBoxText (juce::FileBrowserComponent& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box->getText();

    return {};
}

void warn (const juce::String& title, const juce::String& message)
{
    // An editor drawn without a screen (off-screen, or in tests) has nowhere to show a
    // window, and JUCE would end the process trying to.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

// What the browser should name once entry is gone: the row highlighted now, or, when
// that row is the entry itself, the file that takes its place (the next file in the
// list, else the one before). The list is read by highlighting its rows, so its order
// is the browser's own; folders are passed over, as the file box never names them.
juce::File entryToShowAfterDeleting (juce::FileBrowserComponent& browser, const juce::File& entry)
{
    const auto highlighted = browser.getHighlightedFile();

    if (highlighted != entry)
        return highlighted;

    auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());

    if (list == nullptr || list->getModel() == nullptr)
        return {};

    const int row = list->getSelectedRow (0), rows = list->getModel()->getNumRows();
    const auto fileAt = [&] (int r)
    {
        list->selectRow (r);
        const auto file = browser.getHighlightedFile();
        return file.isDirectory() ? juce::File() : file;
    };

    for (int r = row + 1; r < rows; ++r)
        if (const auto file = fileAt (r); file != juce::File())
            return file;

    for (int r = row - 1; r >= 0; --r)
        if (const auto file = fileAt (r); file != juce::File())
            return file;

    return {};
}
}   // namespace

//==============================================================================
void FileDialogHandle::close()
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
PresetBar::PresetBar (CGAPE& e) : randomizeRightClickHandler (e), editor (e) {}

void PresetBar::setUpDialogLook()
{
    using namespace QWPalette;
    fileDialogLaf = std::make_unique<FileDialogLookAndFeel>();
    {
        auto& l = *fileDialogLaf;
        l.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, accent1);
        l.setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
        l.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, text);
        l.setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, bgLighter);
        l.setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, text);
        l.setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, accent1);
        l.setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, bgLighter);
        l.setColour (juce::FileBrowserComponent::filenameBoxTextColourId, text);
        l.setColour (juce::FileChooserDialogBox::titleTextColourId, text);
        l.setColour (juce::ListBox::backgroundColourId, bg);
        l.setColour (juce::ListBox::outlineColourId, bgLight);
        l.setColour (juce::ListBox::textColourId, text);
        l.setColour (juce::TextButton::buttonColourId, bgLight);
        l.setColour (juce::TextButton::buttonOnColourId, bgLight);
        l.setColour (juce::TextButton::textColourOffId, text);
        l.setColour (juce::TextButton::textColourOnId, text);
        l.setColour (juce::TextEditor::outlineColourId, accent2);
        l.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
        l.setColour (juce::TextEditor::highlightColourId, accent1);
        l.setColour (juce::ComboBox::outlineColourId, accent2);
        l.setColour (juce::ComboBox::focusedOutlineColourId, accent1);
        l.setColour (juce::ComboBox::buttonColourId, bgLight);
        l.setColour (juce::ScrollBar::thumbColourId, accent2);
        l.setColour (juce::ScrollBar::trackColourId, bgLighter);
        l.setColour (juce::ScrollBar::backgroundColourId, bg);
        l.setColour (juce::PopupMenu::backgroundColourId, bg);
        l.setColour (juce::PopupMenu::textColourId, text);
        l.setColour (juce::PopupMenu::highlightedBackgroundColourId, accent1);
        l.setColour (juce::PopupMenu::highlightedTextColourId, text);
        l.setColour (juce::AlertWindow::backgroundColourId, bg);
        l.setColour (juce::AlertWindow::textColourId, text);
        l.setColour (juce::AlertWindow::outlineColourId, accent2);
        l.setColour (juce::DocumentWindow::textColourId, text);
    }
}

void PresetBar::addButtons()
{
    for (juce::Component* b : { (juce::Component*) &saveButton, (juce::Component*) &loadButton,
                                (juce::Component*) &initButton, (juce::Component*) &diceButton })
        editor.addAndMakeVisible (b);

    using namespace QWPalette;
    CGAPE::setUpTopButton (saveButton, "Save current patch");
    CGAPE::setUpTopButton (loadButton, "Load a patch");
    CGAPE::setUpTopButton (initButton, "Initialize default values");
    diceButton.setColour (juce::TextButton::buttonColourId, bgLight);
    diceButton.setTooltip ("Random patch (right-click: mutate)");
    diceButton.iconImage =
        QWUI::recoloured (juce::ImageCache::getFromMemory (BinaryData::dice_png, BinaryData::dice_pngSize), text);
    diceButton.addMouseListener (&randomizeRightClickHandler, false);
    diceButton.repaint();

    saveButton.onClick = [this] { openSaveDialog(); };
    loadButton.onClick = [this] { openLoadDialog(); };
    initButton.onClick = [this] { editor.initParameters(); };
    diceButton.onClick = [this]
    { editor.usePresetLibrary ([this] (PresetLibrary& library) { library.diceClicked (editor.rightClickPending); }); };
    deleteButton.onClick = [this] { askToDeleteSelectedEntry(); };
    viewButton.onClick = [this] { revealDialogFolder(); };
}

void PresetBar::addNameField()
{
    using namespace QWPalette;
    patchNameEditor.setTextToShowWhenEmpty ("Patch Name", text);
    showPatchName();
    patchNameEditor.setColour (juce::TextEditor::backgroundColourId, bgLight);
    patchNameEditor.setColour (juce::TextEditor::textColourId, text);
    patchNameEditor.setColour (juce::TextEditor::highlightColourId, accent1);
    patchNameEditor.setColour (juce::TextEditor::outlineColourId, bgLighter);
    patchNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
    patchNameEditor.setFont (juce::Font (16.0f));
    patchNameEditor.setJustification (juce::Justification::centred);
    editor.addAndMakeVisible (patchNameEditor);
    CGAPE::setUpTopButton (prevPatchButton, "Previous patch");
    CGAPE::setUpTopButton (nextPatchButton, "Next patch");
    editor.addAndMakeVisible (prevPatchButton);
    editor.addAndMakeVisible (nextPatchButton);

    patchNameEditor.onTextChange = [this] { editor.processorRef.patchName = patchNameEditor.getText(); };
    prevPatchButton.onClick = [this] { editor.navigatePatch (-1); };
    nextPatchButton.onClick = [this] { editor.navigatePatch (+1); };

    for (juce::Button* button :
         { static_cast<juce::Button*> (&prevPatchButton), static_cast<juce::Button*> (&nextPatchButton),
           static_cast<juce::Button*> (&diceButton) })
        button->getProperties().set (plainTooltip, button->getTooltip());
    showListingCut (editor.presetLibrary.listingCutNote());
}

void PresetBar::showPatchName()
{
    patchNameEditor.setText (editor.processorRef.patchName, false);

    // A name longer than the field shows its beginning, as a name is read; the caret
    // left at the end would scroll the start out of sight. Typing is never disturbed.
    if (! patchNameEditor.hasKeyboardFocus (false))
        patchNameEditor.moveCaretToTop (false);
}

void PresetBar::showListingCut (const juce::String& cutNote)
{
    patchNameEditor.setTooltip (cutNote);

    for (juce::Button* button :
         { static_cast<juce::Button*> (&prevPatchButton), static_cast<juce::Button*> (&nextPatchButton),
           static_cast<juce::Button*> (&diceButton) })
    {
        auto& properties = button->getProperties();

        if (! properties.contains (plainTooltip))
            continue;

        const auto plain = properties[plainTooltip].toString();
        button->setTooltip (cutNote.isEmpty() ? plain : plain + " (" + cutNote + ")");
    }
}

void PresetBar::layOut()
{
    place (prevPatchButton, vw (4.95f), vh (1.7f), vw (2.5f), vh (3.8f));
    place (patchNameEditor, vw (7.45f), vh (1.7f), vw (13.05f), vh (3.8f));
    place (nextPatchButton, vw (20.5f), vh (1.7f), vw (2.5f), vh (3.8f));
    patchNameEditor.applyFontToAllText (juce::Font (vh (1.67f)), true);

    // Over the view column.
    const float initX = vw (28.0f) + 0.5f * vw (0.6f);
    const float b = vw (10.0f) * 0.6666667f - vw (0.6f);
    place (initButton, initX, vh (1.7f), b, vh (3.8f));
    const int ix = initButton.getX(), bw = initButton.getWidth();
    place (saveButton, (float) (ix + bw) + vw (0.6f), vh (1.7f), b, vh (3.8f));
    place (loadButton, 2.0f * ((float) bw + vw (0.6f)) + (float) ix, vh (1.7f), b, vh (3.8f));
    place (diceButton, vw (28.0f) - vw (3.5f), vh (1.7f), vh (3.8f), vh (3.8f));
}

//==============================================================================
void PresetBar::openSaveDialog()
{
    saveDialog.close();
    useDialogFace (true);

    // The file holds the state of the moment the dialog opened.
    std::shared_ptr<juce::XmlElement> state = editor.presetLibrary.copyStateForSave();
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

    juce::Component::SafePointer<CGAPE> safeThis (&editor);
    juce::Component::SafePointer<juce::Component> thisDialog (&dialog);
    // The slot owns the dialog; JUCE's own deletion on dismissal would come second and
    // find it gone, so it is not asked for.
    dialog.enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeThis, thisDialog, state] (int result)
            {
                auto* owner = safeThis.getComponent();

                // Nothing to do once the editor, or this dialog, has gone.
                if (owner == nullptr || thisDialog == nullptr
                    || owner->presetBar.saveDialog.dialog.get() != thisDialog.getComponent())
                    return;

                useDialogFace (false);

                juce::File chosen;
                juce::String typed;

                if (auto* browser = owner->presetBar.saveDialog.browser.get(); result != 0 && browser != nullptr)
                {
                    chosen = browser->getSelectedFile (0);
                    typed = fileBoxText (*browser);
                }

                owner->presetBar.saveDialog.close();

                if (result == 0)
                    return;

                if (const auto refusal = PresetLibrary::typedNameRefusal (typed); refusal.isNotEmpty())
                    warn (PresetLibrary::saveFailedTitle, refusal);
                else
                    owner->presetBar.saveChosenFile (chosen, state);
            }),
        false);
}

void PresetBar::saveChosenFile (const juce::File& chosen, std::shared_ptr<juce::XmlElement> state)
{
    const auto target = PresetLibrary::saveTargetFor (chosen);

    if (const auto refusal = PresetLibrary::saveRefusal (target); refusal.isNotEmpty())
        warn (PresetLibrary::saveFailedTitle, refusal);
    else if (editor.presetLibrary.replacesAnotherPreset (target))
        askToReplace (target, std::move (state));
    else
        writePreset (target, *state);
}

void PresetBar::writePreset (const juce::File& target, const juce::XmlElement& state)
{
    juce::String failure;
    bool saved = false;
    editor.usePresetLibrary ([&] (PresetLibrary& library) { saved = library.savePatchFile (state, target, &failure); });

    if (! saved)
        warn (PresetLibrary::saveFailedTitle, failure);
}

// The save dialog has no overwrite warning of its own: saving over the preset on screen
// is the usual way to keep a change, and only another preset is worth a question.
void PresetBar::askToReplace (const juce::File& target, std::shared_ptr<juce::XmlElement> state)
{
    ask (&PresetBar::replaceQuestion, PresetLibrary::replaceQuestionTitle(),
         PresetLibrary::replaceQuestionMessage (target), "Replace", false,
         [target, state] (CGAPE& owner) { owner.presetBar.writePreset (target, *state); });
}

// The answer comes later: only the question still held in its slot, over an editor still
// open, may act on it.
void PresetBar::ask (std::unique_ptr<juce::AlertWindow> PresetBar::*slot, const juce::String& title,
                     const juce::String& message, const juce::String& confirm, bool cancelIsDefault,
                     std::function<void (CGAPE&)> onConfirm)
{
    auto& question = this->*slot;
    question = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, nullptr);
    question->setLookAndFeel (fileDialogLaf.get());
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
    question->addButton (confirm, 1, cancelIsDefault ? juce::KeyPress() : returnKey);
    question->addButton ("Cancel", 0, escapeKey, cancelIsDefault ? returnKey : juce::KeyPress());

    // A key goes to the button with the keyboard focus before any shortcut, and the
    // question gives the focus to the first button in its order, which is the left one
    // unless told otherwise: that must be Cancel, whenever the window gets the focus.
    if (cancelIsDefault)
        for (auto* child : question->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                const bool cancel = button->getButtonText() == "Cancel";
                button->setExplicitFocusOrder (cancel ? 1 : 2);

                if (cancel)
                    button->addShortcut (juce::KeyPress (juce::KeyPress::spaceKey));
            }

    juce::Component::SafePointer<CGAPE> safeThis (&editor);
    juce::Component::SafePointer<juce::Component> thisQuestion (question.get());
    question->enterModalState (true,
                               juce::ModalCallbackFunction::create (
                                   [safeThis, thisQuestion, slot, onConfirm = std::move (onConfirm)] (int result)
                                   {
                                       auto* owner = safeThis.getComponent();

                                       if (owner == nullptr || thisQuestion == nullptr
                                           || (owner->presetBar.*slot).get() != thisQuestion.getComponent())
                                           return;

                                       (owner->presetBar.*slot).reset();

                                       if (result == 1)
                                           onConfirm (*owner);
                                   }),
                               false);
}

void PresetBar::showLoadFailure (const juce::File& file)
{
    warn (PresetLibrary::loadFailedTitle, PresetLibrary::loadFailedMessage (file));
}

void PresetBar::showNoneLeft() { warn (PresetLibrary::loadFailedTitle, PresetLibrary::noneLeftMessage); }

void PresetBar::openLoadDialog()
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

    juce::Component::SafePointer<CGAPE> safeThis (&editor);
    juce::Component::SafePointer<juce::Component> thisDialog (&dialog);
    dialog.enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [safeThis, thisDialog] (int result)
                                {
                                    auto* owner = safeThis.getComponent();

                                    if (owner == nullptr || thisDialog == nullptr
                                        || owner->presetBar.loadDialog.dialog.get() != thisDialog.getComponent())
                                        return;

                                    useDialogFace (false);

                                    if (result != 0 && owner->presetBar.loadDialog.browser != nullptr)
                                        if (const auto file = owner->presetBar.loadDialog.browser->getSelectedFile (0);
                                            file != juce::File())
                                            owner->loadPatchFile (file);

                                    // Files may have been deleted in the dialog.
                                    owner->scanPatchFiles();
                                    owner->presetBar.loadDialog.close();
                                }),
                            false);
}

void PresetBar::askToDeleteSelectedEntry()
{
    if (loadDialog.browser == nullptr)
        return;

    // A folder is deleted only when the user chose it, by highlighting its row. The file
    // box never names a folder as a choice: empty, it stands for the folder on view, so a
    // folder named there was not chosen, and there is nothing to delete.
    const auto highlighted = loadDialog.browser->getHighlightedFile();
    const bool folderChosen = highlighted.isDirectory();
    const auto entry = folderChosen ? highlighted : loadDialog.browser->getSelectedFile (0);

    if (entry == juce::File() || (! folderChosen && entry.isDirectory()))
        return;

    // Refused before the question: it would ask to delete what cannot be deleted.
    if (const auto refusal = PresetLibrary::deleteRefusal (entry); refusal.isNotEmpty())
    {
        warn (PresetLibrary::deleteRefusedTitle, refusal);
        return;
    }

    if (! PresetLibrary::entryExists (entry))
    {
        warn (PresetLibrary::deleteFailedTitle, PresetLibrary::deleteFailedMessage (entry));
        return;
    }

    // A folder goes with every preset in it: the question says how many. Return and
    // Space answer Cancel, for a file as for a folder.
    ask (&PresetBar::deleteQuestion, PresetLibrary::deleteQuestionTitle (entry),
         PresetLibrary::deleteQuestionMessage (entry), "Delete", true,
         [entry] (CGAPE& owner)
         {
             auto* browser = owner.presetBar.loadDialog.browser.get();
             const bool entryHighlighted = browser != nullptr && browser->getHighlightedFile() == entry;
             const auto shownAfter = browser != nullptr ? entryToShowAfterDeleting (*browser, entry) : juce::File();

             auto outcome = PresetLibrary::DeleteResult::failed;
             owner.usePresetLibrary ([&] (PresetLibrary& library) { outcome = library.deletePatchEntry (entry); });

             if (outcome == PresetLibrary::DeleteResult::refused)
                 warn (PresetLibrary::deleteRefusedTitle, PresetLibrary::deleteRefusal (entry));
             else if (outcome == PresetLibrary::DeleteResult::failed)
                 warn (PresetLibrary::deleteFailedTitle, PresetLibrary::deleteFailedMessage (entry));

             if (browser != nullptr)
             {
                 // The folder on view may be gone too (removed meanwhile by another
                 // program): the dialog shows the nearest folder still there.
                 if (! browser->getRoot().isDirectory())
                 {
                     auto folder = browser->getRoot();

                     while (! folder.isDirectory() && folder != folder.getParentDirectory())
                         folder = folder.getParentDirectory();

                     browser->setRoot (folder);
                 }

                 browser->refresh();

                 // The file box, not the highlight, is what the dialog acts on: it must
                 // not go on naming what is gone (deleted, or removed meanwhile by
                 // another program), and names the entry again when it is still there.
                 // The highlight follows the box once the list has been read again.
                 if (PresetLibrary::entryExists (entry))
                 {
                     if (entryHighlighted)
                         browser->setFileName (entry.getFileName());
                 }
                 else
                 {
                     browser->setFileName (shownAfter.exists() ? shownAfter.getFileName() : juce::String());
                 }
             }
         });
}

void PresetBar::revealDialogFolder()
{
    auto* browser = saveDialog.browser != nullptr ? saveDialog.browser.get() : loadDialog.browser.get();

    if (browser != nullptr)
        PresetLibrary::revealFolder (browser->getRoot());
}
}   // namespace cgeditor
