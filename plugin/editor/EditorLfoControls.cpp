// What the LFO buttons beside each effect view and the views' own mouse edits do: step
// the target mode, switch free rates (snapping back onto a division when leaving free
// mode), cycle the views' phase and shape editing and write what the views report.
#include "PluginEditor.h"

#include <cmath>

namespace
{
void write (CGAPE& e, int id, float normalised) { e.parameter (id).setValueNotifyingHost (normalised); }

// The caption of an edit button for each edit state: off, phase, shape.
const char* editCaption (int editState) { return editState == 1 ? "p" : editState == 2 ? "s" : ""; }

// Target modes step first, second, both, off and round again.
void cycleMode (CGAPE& e, const LfoRow& lfo)
{
    auto& mode = e.parameter (lfo.mode);
    const int m = (int) (mode.getValue() * 3.0f + 0.5f);
    mode.setValueNotifyingHost ((float) ((m + 1) % 4) / 3.0f);
}

// Puts a free-running rate back on the nearest division; halves go to the even one, so
// that a rate left exactly between two divisions always lands on the same side.
void snapRate (CGAPE& e, int rateId, float steps)
{
    auto& rate = e.parameter (rateId);
    const double k = juce::jlimit (0.0, (double) steps, std::nearbyint (CGAPE::valueOnStepGrid (rate)));
    rate.setValueNotifyingHost ((float) (k / steps));
}

// The free switch of a block whose button holds no state of its own. Returns the new
// free state.
bool toggleFree (CGAPE& e, const LfoRow& lfo, float steps)
{
    auto& free = e.parameter (lfo.free);
    const bool wasFree = free.getValue() > 0.5f;
    if (wasFree)
        snapRate (e, lfo.rate, steps);
    free.setValueNotifyingHost (wasFree ? 0.0f : 1.0f);
    return ! wasFree;
}

// Off, phase editing, shape editing, off. The flags live in the view only.
void cycleEditMode (juce::TextButton& button, LfoOverlayComponent& view)
{
    if (view.phaseEditMode)
    {
        view.phaseEditMode = false;
        view.shapeEditMode = true;
        button.setButtonText (editCaption (2));
    }
    else if (view.shapeEditMode)
    {
        view.shapeEditMode = false;
        button.setButtonText (editCaption (0));
    }
    else
    {
        view.phaseEditMode = true;
        button.setButtonText (editCaption (1));
    }
    view.repaint();
    button.setToggleState (view.phaseEditMode || view.shapeEditMode, juce::dontSendNotification);
}

// The view's edits go to the parameters of whichever block the view shows at the moment
// of the edit; the values arrive in range, so they are written as they come.
void routeViewEdits (CGAPE& editor, LfoOverlayComponent& view, std::function<const LfoRow&()> lfoNow)
{
    auto* e = &editor;
    view.onRateChange = [e, lfoNow] (float r) { write (*e, lfoNow().rate, r / 16.0f); };
    view.onDepthChange = [e, lfoNow] (float d) { write (*e, lfoNow().depth, d); };
    view.onPhaseChange = [e, lfoNow] (float p) { write (*e, lfoNow().phase, p); };
    view.onShapeChange = [e, lfoNow] (int s) { write (*e, lfoNow().shape, (float) s / 4.0f); };
}

struct LfoBlock
{
    LfoState CGAP::*lfo;
    juce::TextButton& mode;
    juce::TextButton& free;
    juce::TextButton& edit;
    LfoOverlayComponent& view;
    bool freeStateOnView;   // the noise view learns it from the display refresh instead
    bool freeButtonBound;   // saturation and wave fold: the button's attachment writes the flag
};
}   // namespace

// A stepped parameter stores 6.5 as 6.5000005 or so; rounding that would not send a half
// to the even side. Taken back onto the step grid first, halves stay halves.
double CGAPE::valueOnStepGrid (const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    const double value = range.convertFrom0to1 (p.getValue());
    if (range.interval <= 0.0f)
        return value;
    const double perUnit = std::round (1.0 / range.interval);
    return range.start + std::round ((value - range.start) * perUnit) / perUnit;
}

void CGAPE::wireLfoControls()
{
    const LfoBlock blocks[] = {
        { &CGAP::noiseLfo, noiseLfoModeButton, noiseLfoFreeButton, noiseLfoEditButton, stereoView, false, false },
        { &CGAP::hpfLfo, hpfLfoModeButton, hpfLfoFreeButton, hpfLfoEditButton, highPassView, true, false },
        { &CGAP::splitLfo, splitLfoModeButton, splitLfoFreeButton, splitLfoEditButton, highPassView, true, false },
        { &CGAP::lpfLfo, lpfLfoModeButton, lpfLfoFreeButton, lpfLfoEditButton, lowPassView, true, false },
        { &CGAP::combLfo, combLfoModeButton, combLfoFreeButton, combLfoEditButton, combView, true, false },
        { &CGAP::satLfo, satLfoModeButton, satLfoFreeButton, satLfoEditButton, saturationView, true, true },
        { &CGAP::wfLfo, wfLfoModeButton, wfLfoFreeButton, wfLfoEditButton, waveFoldView, true, true },
        { &CGAP::wowLfo, wowLfoModeButton, wowLfoFreeButton, wowLfoEditButton, wowChorusView, true, false },
        { &CGAP::reverbLfo, reverbLfoModeButton, reverbLfoFreeButton, reverbLfoEditButton, reverbView, true, false },
        { &CGAP::flangerLfo, flangerLfoModeButton, flangerLfoFreeButton, flangerLfoEditButton, flangerView, true,
          false },
        { &CGAP::phaserLfo, phaserLfoModeButton, phaserLfoFreeButton, phaserLfoEditButton, phaserView, true, false },
    };

    for (const auto& block : blocks)
    {
        const auto* lfo = &lfoRow (block.lfo);
        auto* view = &block.view;
        block.mode.onClick = [this, lfo] { cycleMode (*this, *lfo); };

        if (block.freeButtonBound)
        {
            auto* button = &block.free;
            block.free.onClick = [this, lfo, button, view]
            {
                const bool free = button->getToggleState();
                if (! free)
                    snapRate (*this, lfo->rate, 16.0f);
                view->lfoFree = free;
                view->repaint();
            };
        }
        else
        {
            const bool showOnView = block.freeStateOnView;
            block.free.onClick = [this, lfo, view, showOnView]
            {
                const bool free = toggleFree (*this, *lfo, 16.0f);
                if (showOnView)
                {
                    view->lfoFree = free;
                    view->repaint();
                }
            };
        }

        auto* edit = &block.edit;
        block.edit.onClick = [edit, view] { cycleEditMode (*edit, *view); };
    }

    for (const auto& block : blocks)
    {
        if (&block.view == &highPassView)
            continue;
        const auto* fixed = &lfoRow (block.lfo);
        routeViewEdits (*this, block.view, [fixed]() -> const LfoRow& { return *fixed; });
    }
    // The high-pass view shows the split's LFO while the split page is up.
    routeViewEdits (*this, highPassView,
                    [this]() -> const LfoRow&
                    { return lfoRow (rawParam ("split_mode"_p) > 0.5f ? &CGAP::splitLfo : &CGAP::hpfLfo); });

    // The tremolo has eleven divisions, no target mode, no shape and only phase editing.
    tremoloFreeButton.onClick = [this]
    {
        tremoloView.lfoFree = toggleFree (*this, lfoRow (&CGAP::tremoloLfo), 10.0f);
        tremoloView.repaint();
    };
    tremoloEditButton.onClick = [this]
    {
        tremoloView.phaseEditMode = ! tremoloView.phaseEditMode;
        tremoloView.repaint();
        tremoloEditButton.setToggleState (tremoloView.phaseEditMode, juce::dontSendNotification);
    };
    tremoloView.onRateChange = [this] (float r) { write (*this, "tremolo_rate"_p, r / 10.0f); };
    tremoloView.onDepthChange = [this] (float d) { write (*this, "tremolo_depth"_p, d); };
    tremoloView.onPhaseChange = [this] (float p) { write (*this, "tremolo_phase"_p, p); };
}
