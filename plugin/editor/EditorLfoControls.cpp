// What the LFO buttons beside each effect view and the views' own mouse edits do: step
// the target mode, switch free rates (snapping back onto a division when leaving free
// mode), cycle the views' phase and shape editing and write what the views report.
#include "PluginEditor.h"

#include <cmath>

namespace
{
void write (CGAPE& e, int id, float normalised) { e.parameter (id).setValueNotifyingHost (normalised); }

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
    for (auto& row : moduleRows)
        for (auto& module : row.modules)
            module.lfo.wire (*this);
    // A view that shows one LFO sends its edits to that LFO's parameters.
    const std::pair<LfoOverlayComponent*, LfoState CGAP::*> fixedViews[] = {
        { &stereoView, &CGAP::noiseLfo },   { &lowPassView, &CGAP::lpfLfo },     { &combView, &CGAP::combLfo },
        { &saturationView, &CGAP::satLfo }, { &waveFoldView, &CGAP::wfLfo },     { &wowChorusView, &CGAP::wowLfo },
        { &reverbView, &CGAP::reverbLfo },  { &flangerView, &CGAP::flangerLfo }, { &phaserView, &CGAP::phaserLfo }
    };
    for (auto [view, lfo] : fixedViews)
    {
        const auto* fixed = &lfoRow (lfo);
        routeViewEdits (*this, *view, [fixed]() -> const LfoRow& { return *fixed; });
    }
    // The high-pass view shows the split's LFO while the split page is up.
    routeViewEdits (*this, highPassView,
                    [this]() -> const LfoRow&
                    { return lfoRow (rawParam ("split_mode"_p) > 0.5f ? &CGAP::splitLfo : &CGAP::hpfLfo); });

    // The tremolo's view has no shape: its edits are the rate, depth and phase alone.
    tremoloView.onRateChange = [this] (float r) { write (*this, "tremolo_rate"_p, r / 10.0f); };
    tremoloView.onDepthChange = [this] (float d) { write (*this, "tremolo_depth"_p, d); };
    tremoloView.onPhaseChange = [this] (float p) { write (*this, "tremolo_phase"_p, p); };
}
