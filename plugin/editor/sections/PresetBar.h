#pragma once

#include "editor/EditorLooks.h"
#include "editor/widgets/EditorWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CGAPE;

namespace cgeditor
{
// Owner slot of an open preset dialog. The dialog refers to the browser and the browser
// to the filter, so they die in that order. While a dialog is open the process-wide
// default face is the dialog face: closing the slot, by the dialog's callback or with
// the editor, puts the interface face back.
struct FileDialogHandle
{
    FileDialogHandle() = default;
    ~FileDialogHandle() { close(); }

    bool isOpen() const noexcept { return dialog != nullptr; }
    void close();

    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<juce::FileBrowserComponent> browser;
    std::unique_ptr<juce::FileChooserDialogBox> dialog;

    JUCE_DECLARE_NON_COPYABLE (FileDialogHandle)
};

// The preset bar: the name field with previous and next, SAVE, LOAD, init and the dice,
// and the save and load dialogs with their Delete and View buttons and the delete
// question. The file work is the editor's preset library; what is here puts it on screen.
//
// Not a component: its controls are the editor's children, added in the editor's
// back-to-front order by the add calls.
class PresetBar
{
public:
    explicit PresetBar (CGAPE& editor);

    // The look every preset dialog and the delete question wear.
    void setUpDialogLook();
    // SAVE, LOAD, init and the dice, in the top bar's order.
    void addButtons();
    void addNameField();
    void layOut();

    void openSaveDialog();
    void openLoadDialog();
    void askToDeleteSelectedEntry();
    void revealDialogFolder();

    // A library too large to list whole says so on the name field and after the tips of
    // the buttons that step through it or draw from it.
    void showListingCut (const juce::String& cutNote);

    // Puts the processor's preset name into the name field without a change message.
    void showPatchName();

    // A preset that could not be loaded, named in a message box.
    void showLoadFailure (const juce::File& file);
    // A step or the dice found every preset it knew of gone from the disk.
    void showNoneLeft();

    juce::TextEditor patchNameEditor;
    juce::TextButton prevPatchButton { "<" }, nextPatchButton { ">" };
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" }, initButton { "init" };
    juce::TextButton deleteButton { "Delete" }, viewButton { "View" };   // placed by the dialogs
    BorderedImageButton diceButton;

    // The look outlives the dialogs and the question that wear it.
    std::unique_ptr<FileDialogLookAndFeel> fileDialogLaf;
    FileDialogHandle saveDialog, loadDialog;
    std::unique_ptr<juce::AlertWindow> deleteQuestion, replaceQuestion;
    RandomizeRightClickHandler randomizeRightClickHandler;

private:
    // The save dialog's choice: refused with the reason, asked about when it would
    // replace another preset, else written.
    void saveChosenFile (const juce::File& chosen, std::shared_ptr<juce::XmlElement> state);
    void askToReplace (const juce::File& target, std::shared_ptr<juce::XmlElement> state);
    // cancelIsDefault (every question that deletes): Cancel comes first to the keyboard,
    // so Return and Space answer it; confirming takes a click.
    void ask (std::unique_ptr<juce::AlertWindow> PresetBar::*slot, const juce::String& title,
              const juce::String& message, const juce::String& confirm, bool cancelIsDefault,
              std::function<void (CGAPE&)> onConfirm);
    void writePreset (const juce::File& target, const juce::XmlElement& state);

    CGAPE& editor;
};
}   // namespace cgeditor
