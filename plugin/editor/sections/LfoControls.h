#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class CGAPE;
class LfoOverlayComponent;
class TremoloVisualizer;

namespace cgeditor
{
// The buttons beside a module's view that drive its LFO: the target mode, the free rate
// and the view's edit panes. The buttons join the editor itself, not this object: the
// window stacks every control in one fixed order.
class LfoControls
{
public:
    struct Description
    {
        LfoState CGAP::*lfo = nullptr;
        const char* modeTip = nullptr;   // null: the LFO has no target mode (the tremolo)
        bool freeButtonBound = false;   // the free flag is written by the button's attachment
        bool freeShownOnView = true;   // false: the view learns the free flag from the refresh
        bool modeLast = false;   // the mode button joins the editor after the other two
    };

    // The flags of the effect view the buttons edit. A view without shape editing has
    // no shape flag.
    struct EditedView
    {
        EditedView (LfoOverlayComponent& view);
        EditedView (TremoloVisualizer& view);

        juce::Component* component;
        bool* free;
        bool* phaseEdit;
        bool* shapeEdit;
    };

    LfoControls (const Description& description, EditedView view);

    std::optional<juce::TextButton> mode;
    juce::TextButton free, edit;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freeAttachment;

    // Styles the buttons and adds them to the editor, binding the free button where it
    // holds the flag.
    void setUp (CGAPE& editor);
    // What the buttons do when clicked.
    void wire (CGAPE& editor);
    // The refresh's share: the mode caption, the free switch and the edit state.
    void tick (CGAPE& editor, bool writeModeCaption = true);

    void setAlpha (float alpha);
    void setVisible (bool visible);

    const LfoRow& row() const { return *lfoRow; }

    // Puts a free-running rate back on the nearest division; halves go to the even one,
    // so that a rate left exactly between two divisions always lands on the same side.
    static void snapRate (CGAPE& editor, int rateId, float steps);
    // The free switch of an LFO whose button holds no state of its own. Returns the new
    // free state.
    static bool toggleFree (CGAPE& editor, const LfoRow& lfo, float steps);
    // The caption of an edit button for each edit state: off, phase, shape.
    static const char* editCaption (int editState);

private:
    Description description;
    const LfoRow* lfoRow;
    EditedView view;
};
}   // namespace cgeditor
