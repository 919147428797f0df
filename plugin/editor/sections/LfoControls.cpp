/*
 * Turns clicks on an LFO's mode, free and edit buttons into parameter writes and view flags, and
 * mirrors the parameters back onto the buttons on each refresh. The constructor resolves the LFO's
 * row of parameter ids and creates the mode button only where the description has a mode tip.
 * setUp must then style and add the buttons, and wire attaches their click handlers. Both free
 * paths snap the rate back onto its step grid whenever free running turns off. The phase and shape
 * edit flags belong to the view and are reached through the pointers in EditedView.
 */
#include "LfoControls.h"

#include "PluginEditor.h"
#include "editor/EditorTickSupport.h"

#include <cmath>

namespace cgeditor
{
namespace
{
// Target modes step first, second, both, off and round again.
void cycleMode (CGAPE& editor, const LfoRow& lfo)
{
    // The mode is stored as a normalized value over four steps: it is rounded to an index 0..3 and
    // the next index is written. From 1.0, m is 3 and 0 is written, which is back to the first
    // target.
    auto& mode = editor.parameter (lfo.mode);
    const int m = (int) (mode.getValue() * 3.0f + 0.5f);
    mode.setValueNotifyingHost ((float) ((m + 1) % 4) / 3.0f);
}

// Off, phase editing, shape editing, off; a view without shape editing only switches
// phase editing on and off. The flags live in the view only.
void cycleEditMode (juce::TextButton& button, const LfoControls::EditedView& view)
{
    bool& phase = *view.phaseEdit;
    if (view.shapeEdit == nullptr)
        phase = ! phase;
    else if (phase)
    {
        phase = false;
        *view.shapeEdit = true;
    }
    else if (*view.shapeEdit)
        *view.shapeEdit = false;
    else
        phase = true;
    // The button lights while either pane is being edited.
    const bool shape = view.shapeEdit != nullptr && *view.shapeEdit;
    // A phase-only button gets its caption from the next refresh.
    if (view.shapeEdit != nullptr)
        button.setButtonText (LfoControls::editCaption (phase ? 1 : shape ? 2 : 0));
    view.component->repaint();
    button.setToggleState (phase || shape, juce::dontSendNotification);
}
}   // namespace

LfoControls::EditedView::EditedView (LfoOverlayComponent& v)
    : component (&v), free (&v.lfoFree), phaseEdit (&v.phaseEditMode), shapeEdit (&v.shapeEditMode)
{}

LfoControls::EditedView::EditedView (TremoloVisualizer& v)
    : component (&v), free (&v.lfoFree), phaseEdit (&v.phaseEditMode), shapeEdit (nullptr)
{}

LfoControls::LfoControls (const Description& d, EditedView v)
    : description (d), lfoRow (&CGAPE::lfoRow (d.lfo)), view (v)
{
    if (d.modeTip != nullptr)
        mode.emplace();
}

const char* LfoControls::editCaption (int editState) { return editState == 1 ? "p" : editState == 2 ? "s" : ""; }

void LfoControls::snapRate (CGAPE& editor, int rateId, float steps)
{
    auto& rate = editor.parameter (rateId);
    // std::nearbyint rounds under the current rounding mode, which by default sends halves to the
    // even neighbour. With 16 steps, a grid position of 7.5 gives 8, so 8 / 16 = 0.5 is written.
    // The clamp keeps k within 0..steps.
    const double k = juce::jlimit (0.0, (double) steps, std::nearbyint (CGAPE::valueOnStepGrid (rate)));
    rate.setValueNotifyingHost ((float) (k / steps));
}

bool LfoControls::toggleFree (CGAPE& editor, const LfoRow& lfo, float steps)
{
    auto& flag = editor.parameter (lfo.free);
    const bool wasFree = flag.getValue() > 0.5f;
    // The rate is snapped before the flag drops, so the rate is back on the grid by the time free
    // turns off.
    if (wasFree)
        snapRate (editor, lfo.rate, steps);
    flag.setValueNotifyingHost (wasFree ? 0.0f : 1.0f);
    return ! wasFree;
}

void LfoControls::setUp (CGAPE& editor)
{
    // The order of adding decides the stacking, so the mode button is added either first or last,
    // never both.
    if (mode && ! description.modeLast)
        editor.setUpModeButton (*mode, description.modeTip);
    editor.setUpFreeButton (free);
    if (description.freeButtonBound)
    {
        // With clicking toggling the state, the attachment writes the free parameter itself;
        // wire's handler then only snaps the rate and updates the view.
        free.setClickingTogglesState (true);
        freeAttachment = editor.attach (lfoRow->free, free);
    }
    editor.setUpEditButton (edit);
    if (mode && description.modeLast)
        editor.setUpModeButton (*mode, description.modeTip);
}

void LfoControls::wire (CGAPE& editor)
{
    auto* e = &editor;
    auto* lfo = lfoRow;
    const auto v = view;
    // The tremolo's rate has eleven divisions, every other LFO's seventeen.
    const float steps = lfo->tremoloSteps ? 10.0f : 16.0f;
    if (mode)
        mode->onClick = [e, lfo] { cycleMode (*e, *lfo); };

    if (description.freeButtonBound)
    {
        free.onClick = [this, e, lfo, v, steps]
        {
            // The click has already flipped the toggle, so this is the new state.
            const bool isFree = free.getToggleState();
            if (! isFree)
                snapRate (*e, lfo->rate, steps);
            *v.free = isFree;
            v.component->repaint();
        };
    }
    else
    {
        const bool showOnView = description.freeShownOnView;
        free.onClick = [e, lfo, v, steps, showOnView]
        {
            const bool isFree = toggleFree (*e, *lfo, steps);
            if (showOnView)
            {
                *v.free = isFree;
                v.component->repaint();
            }
        };
    }
    edit.onClick = [this, v] { cycleEditMode (edit, v); };
}

void LfoControls::tick (CGAPE& editor, bool writeModeCaption)
{
    if (mode && writeModeCaption)
        editortick::writeModeButton (*mode, (int) editor.rawParam (lfoRow->mode));
    // The state is set without notification, so the refresh never fires onClick.
    free.setToggleState (editor.rawParam (lfoRow->free) > 0.5f, juce::dontSendNotification);
    editortick::showEditState (edit, *view.phaseEdit, view.shapeEdit != nullptr && *view.shapeEdit);
}

void LfoControls::setAlpha (float alpha)
{
    if (mode)
        mode->setAlpha (alpha);
    free.setAlpha (alpha);
    edit.setAlpha (alpha);
}

void LfoControls::setVisible (bool visible)
{
    if (mode)
        mode->setVisible (visible);
    free.setVisible (visible);
    edit.setVisible (visible);
}
}   // namespace cgeditor
