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
    auto& mode = editor.parameter (lfo.mode);
    const int m = (int) (mode.getValue() * 3.0f + 0.5f);
    mode.setValueNotifyingHost ((float) ((m + 1) % 4) / 3.0f);
}

// Off, phase editing, shape editing, off. The flags live in the view only.
void cycleEditMode (juce::TextButton& button, LfoOverlayComponent& view)
{
    if (view.phaseEditMode)
    {
        view.phaseEditMode = false;
        view.shapeEditMode = true;
        button.setButtonText (LfoControls::editCaption (2));
    }
    else if (view.shapeEditMode)
    {
        view.shapeEditMode = false;
        button.setButtonText (LfoControls::editCaption (0));
    }
    else
    {
        view.phaseEditMode = true;
        button.setButtonText (LfoControls::editCaption (1));
    }
    view.repaint();
    button.setToggleState (view.phaseEditMode || view.shapeEditMode, juce::dontSendNotification);
}
}   // namespace

LfoControls::LfoControls (const Description& d, LfoOverlayComponent* v)
    : description (d), lfoRow (&CGAPE::lfoRow (d.lfo)), view (v)
{
    if (d.modeTip != nullptr)
        mode.emplace();
}

const char* LfoControls::editCaption (int editState) { return editState == 1 ? "p" : editState == 2 ? "s" : ""; }

void LfoControls::snapRate (CGAPE& editor, int rateId, float steps)
{
    auto& rate = editor.parameter (rateId);
    const double k = juce::jlimit (0.0, (double) steps, std::nearbyint (CGAPE::valueOnStepGrid (rate)));
    rate.setValueNotifyingHost ((float) (k / steps));
}

bool LfoControls::toggleFree (CGAPE& editor, const LfoRow& lfo, float steps)
{
    auto& flag = editor.parameter (lfo.free);
    const bool wasFree = flag.getValue() > 0.5f;
    if (wasFree)
        snapRate (editor, lfo.rate, steps);
    flag.setValueNotifyingHost (wasFree ? 0.0f : 1.0f);
    return ! wasFree;
}

void LfoControls::setUp (CGAPE& editor)
{
    if (mode && ! description.modeLast)
        editor.setUpModeButton (*mode, description.modeTip);
    editor.setUpFreeButton (free);
    if (description.freeButtonBound)
    {
        free.setClickingTogglesState (true);
        freeAttachment = editor.attach (lfoRow->free, free);
    }
    editor.setUpEditButton (edit);
    if (mode && description.modeLast)
        editor.setUpModeButton (*mode, description.modeTip);
}

void LfoControls::wire (CGAPE& editor)
{
    if (view == nullptr)
        return;
    auto* e = &editor;
    auto* lfo = lfoRow;
    auto* v = view;
    if (mode)
        mode->onClick = [e, lfo] { cycleMode (*e, *lfo); };

    if (description.freeButtonBound)
    {
        free.onClick = [this, e, lfo, v]
        {
            const bool isFree = free.getToggleState();
            if (! isFree)
                snapRate (*e, lfo->rate, 16.0f);
            v->lfoFree = isFree;
            v->repaint();
        };
    }
    else
    {
        const bool showOnView = description.freeShownOnView;
        free.onClick = [e, lfo, v, showOnView]
        {
            const bool isFree = toggleFree (*e, *lfo, 16.0f);
            if (showOnView)
            {
                v->lfoFree = isFree;
                v->repaint();
            }
        };
    }
    edit.onClick = [this, v] { cycleEditMode (edit, *v); };
}

void LfoControls::tick (CGAPE& editor, bool writeModeCaption)
{
    if (mode && writeModeCaption)
        editortick::writeModeButton (*mode, (int) editor.rawParam (lfoRow->mode));
    free.setToggleState (editor.rawParam (lfoRow->free) > 0.5f, juce::dontSendNotification);
    if (view != nullptr)
        editortick::showEditState (edit, view->phaseEditMode, view->shapeEditMode);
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
