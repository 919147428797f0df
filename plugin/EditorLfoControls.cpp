// What the LFO buttons beside each effect view and the views' own mouse edits do: step
// the target mode, switch free rates (snapping back onto a division when leaving free
// mode), cycle the views' phase and shape editing, write what the views report, and
// lend the Grind section's two bars to the Grind LFO.
#include "PluginEditor.h"

#include <cmath>
#include <optional>

namespace
{
juce::RangedAudioParameter* parameter (CGAPE& e, const juce::String& id)
{
    return e.processorRef.parameters.getParameter (id);
}

void write (CGAPE& e, const juce::String& id, float normalised)
{
    if (auto* p = parameter (e, id))
        p->setValueNotifyingHost (normalised);
}

float rawValue (CGAPE& e, const char* id)
{
    const auto* v = e.processorRef.parameters.getRawParameterValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

// The caption of an edit button for each edit state: off, phase, shape.
const char* editCaption (int editState) { return editState == 1 ? "p" : editState == 2 ? "s" : ""; }

// Target modes step first, second, both, off and round again.
void cycleMode (CGAPE& e, const juce::String& prefix)
{
    if (auto* mode = parameter (e, prefix + "mode"))
    {
        const int m = (int) (mode->getValue() * 3.0f + 0.5f);
        mode->setValueNotifyingHost ((float) ((m + 1) % 4) / 3.0f);
    }
}

// Puts a free-running rate back on the nearest division; halves go to the even one, so
// that a rate left exactly between two divisions always lands on the same side.
void snapRate (CGAPE& e, const juce::String& rateId, float steps)
{
    if (auto* rate = parameter (e, rateId))
    {
        const double k = juce::jlimit (0.0, (double) steps, std::nearbyint (CGAPE::valueOnStepGrid (*rate)));
        rate->setValueNotifyingHost ((float) (k / steps));
    }
}

// The free switch of a block whose button holds no state of its own. Returns the new
// free state, or nothing when the block has no free parameter.
std::optional<bool> toggleFree (CGAPE& e, const juce::String& prefix, float steps)
{
    auto* free = parameter (e, prefix + "free");
    if (free == nullptr)
        return std::nullopt;

    const bool wasFree = free->getValue() > 0.5f;
    if (wasFree)
        snapRate (e, prefix + "rate", steps);
    free->setValueNotifyingHost (wasFree ? 0.0f : 1.0f);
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
void routeViewEdits (CGAPE& editor, LfoOverlayComponent& view, std::function<juce::String()> prefixNow)
{
    auto* e = &editor;
    view.onRateChange = [e, prefixNow] (float r) { write (*e, prefixNow() + "rate", r / 16.0f); };
    view.onDepthChange = [e, prefixNow] (float d) { write (*e, prefixNow() + "depth", d); };
    view.onPhaseChange = [e, prefixNow] (float p) { write (*e, prefixNow() + "phase", p); };
    view.onShapeChange = [e, prefixNow] (int s) { write (*e, prefixNow() + "shape", (float) s / 4.0f); };
}

struct LfoBlock
{
    const char* prefix;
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
        { "noise_lfo_", noiseLfoModeButton, noiseLfoFreeButton, noiseLfoEditButton, stereoView, false, false },
        { "hpf_lfo_", hpfLfoModeButton, hpfLfoFreeButton, hpfLfoEditButton, highPassView, true, false },
        { "split_lfo_", splitLfoModeButton, splitLfoFreeButton, splitLfoEditButton, highPassView, true, false },
        { "lpf_lfo_", lpfLfoModeButton, lpfLfoFreeButton, lpfLfoEditButton, lowPassView, true, false },
        { "comb_lfo_", combLfoModeButton, combLfoFreeButton, combLfoEditButton, combView, true, false },
        { "sat_lfo_", satLfoModeButton, satLfoFreeButton, satLfoEditButton, saturationView, true, true },
        { "wf_lfo_", wfLfoModeButton, wfLfoFreeButton, wfLfoEditButton, waveFoldView, true, true },
        { "wow_lfo_", wowLfoModeButton, wowLfoFreeButton, wowLfoEditButton, wowChorusView, true, false },
        { "reverb_lfo_", reverbLfoModeButton, reverbLfoFreeButton, reverbLfoEditButton, reverbView, true, false },
        { "flanger_lfo_", flangerLfoModeButton, flangerLfoFreeButton, flangerLfoEditButton, flangerView, true, false },
        { "phaser_lfo_", phaserLfoModeButton, phaserLfoFreeButton, phaserLfoEditButton, phaserView, true, false },
    };

    for (const auto& block : blocks)
    {
        const juce::String prefix (block.prefix);
        auto* view = &block.view;
        block.mode.onClick = [this, prefix] { cycleMode (*this, prefix); };

        if (block.freeButtonBound)
        {
            auto* button = &block.free;
            block.free.onClick = [this, prefix, button, view]
            {
                const bool free = button->getToggleState();
                if (! free)
                    snapRate (*this, prefix + "rate", 16.0f);
                view->lfoFree = free;
                view->repaint();
            };
        }
        else
        {
            const bool showOnView = block.freeStateOnView;
            block.free.onClick = [this, prefix, view, showOnView]
            {
                const auto free = toggleFree (*this, prefix, 16.0f);
                if (free.has_value() && showOnView)
                {
                    view->lfoFree = *free;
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
        const juce::String fixed (block.prefix);
        routeViewEdits (*this, block.view, [fixed] { return fixed; });
    }
    // The high-pass view shows the split's LFO while the split page is up.
    routeViewEdits (*this, highPassView,
                    [this]
                    { return juce::String (rawValue (*this, "split_mode") > 0.5f ? "split_lfo_" : "hpf_lfo_"); });

    // The tremolo has eleven divisions, no target mode, no shape and only phase editing.
    tremoloFreeButton.onClick = [this]
    {
        if (const auto free = toggleFree (*this, "tremolo_", 10.0f))
        {
            tremoloView.lfoFree = *free;
            tremoloView.repaint();
        }
    };
    tremoloEditButton.onClick = [this]
    {
        tremoloView.phaseEditMode = ! tremoloView.phaseEditMode;
        tremoloView.repaint();
        tremoloEditButton.setToggleState (tremoloView.phaseEditMode, juce::dontSendNotification);
    };
    tremoloView.onRateChange = [this] (float r) { write (*this, "tremolo_rate", r / 10.0f); };
    tremoloView.onDepthChange = [this] (float d) { write (*this, "tremolo_depth", d); };
    tremoloView.onPhaseChange = [this] (float p) { write (*this, "tremolo_phase", p); };

    // The Grind LFO has no view: "K" lends it the two bars of the Grind section.
    grindLfoButton.onClick = [this]
    {
        auto* enable = parameter (*this, "grind_lfo_enable");
        const bool enabled = ! (enable != nullptr && enable->getValue() > 0.5f);
        if (enable != nullptr)
            enable->setValueNotifyingHost (enabled ? 1.0f : 0.0f);
        grindLfoButton.setToggleState (enabled, juce::dontSendNotification);
        applyGrindLfoView (enabled, (int) rawValue (*this, "grind_lfo_edit"));
    };
    grindLfoEditButton.onClick = [this]
    {
        auto* edit = parameter (*this, "grind_lfo_edit");
        if (edit == nullptr)
            return;
        const int e = ((int) (2.0f * edit->getValue() + 0.5f) + 1) % 3;
        edit->setValueNotifyingHost ((float) e / 2.0f);
        grindLfoEditButton.setToggleState (e != 0, juce::dontSendNotification);
        grindLfoEditButton.setButtonText (editCaption (e));
        if (rawValue (*this, "grind_lfo_enable") > 0.5f)
            applyGrindLfoView (true, e);
    };
    grindLfoFreeButton.onClick = [this] { toggleFree (*this, "grind_lfo_", 16.0f); };

    applyGrindLfoView = [this] (bool enabled, int editMode) { bindGrindLfoSliders (enabled, editMode); };
}

void CGAPE::bindGrindLfoSliders (bool enabled, int editMode)
{
    // Each bar is bound by exactly one slot afterwards; the old binding goes first, so
    // the bar's jump to its new parameter's value writes nothing back into the old one.
    wowSpeedAttachment.reset();
    gateAttachment.reset();
    grindRateAttachment.reset();
    grindDepthAttachment.reset();
    grindPhaseShapeAttachment.reset();

    auto& params = processorRef.parameters;
    if (enabled)
    {
        if (editMode == 1)
        {
            grindPhaseShapeAttachment = std::make_unique<SliderAttachment> (params, "grind_lfo_phase", speedSlider);
            speedLabel.setText ("PHASE", juce::dontSendNotification);
        }
        else if (editMode == 2)
        {
            grindPhaseShapeAttachment = std::make_unique<SliderAttachment> (params, "grind_lfo_shape", speedSlider);
            speedLabel.setText ("SHAPE", juce::dontSendNotification);
        }
        else
        {
            grindRateAttachment = std::make_unique<SliderAttachment> (params, "grind_lfo_rate", speedSlider);
            speedLabel.setText ("grind rate", juce::dontSendNotification);
        }
        grindDepthAttachment = std::make_unique<SliderAttachment> (params, "grind_lfo_depth", gateSlider);
        gateLabel.setText ("GRIND DEPTH", juce::dontSendNotification);
    }
    else
    {
        wowSpeedAttachment = std::make_unique<SliderAttachment> (params, "wow_speed", speedSlider);
        gateAttachment = std::make_unique<SliderAttachment> (params, "gate", gateSlider);
        speedLabel.setText ("wow + chorus speed", juce::dontSendNotification);
        gateLabel.setText ("GATE", juce::dontSendNotification);
    }
}
