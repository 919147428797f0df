// The 60 Hz refresh: carries the processor's live state (scope, meters, LFO phases and
// rates, tempo) and the parameters that no attachment shows to the screen. It reads the
// processor without locks and never writes it.
//
// Each value is compared with what the widget already holds and the widget is repainted
// only when something it draws changed: at 60 Hz most fields stand still, and a repaint
// of an unchanged view costs a whole view's worth of drawing for nothing.
#include "EditorTickSupport.h"

#include "EditorReadouts.h"
#include "kit/QWUI.h"

#include <atomic>
#include <tuple>

using namespace editortick;


//==============================================================================
const LfoRow& CGAPE::lfoRow (LfoState CGAP::*lfo)
{
    for (const auto& row : CGAP::lfoTable)
        if (row.lfo == lfo)
            return row;
    jassertfalse;
    return CGAP::lfoTable.front();
}

void CGAPE::timerCallback()
{
    takePendingRefreshes();
    tickMetersAndAnimations();
    tickViews();
    tickPages();
    grind.tick();
    tickLfoSettings();
    tickMarkersAndFrames();
    delay.tickTimes();
}

void CGAPE::sweepViewsAnimatedByEditor (bool byEditor)
{
    for (LfoOverlayComponent* v :
         { (LfoOverlayComponent*) &phaserView, (LfoOverlayComponent*) &flangerView, (LfoOverlayComponent*) &combView })
        v->setAnimatedByOwner (byEditor);
}

// Only what shows moves, as with the views' own timers.
void CGAPE::animateSweepViews (float seconds)
{
    if (phaserView.isVisible())
        phaserView.animate (seconds);
    if (flangerView.isVisible())
        flangerView.animate (seconds);
    if (combView.isVisible())
        combView.animate (seconds);
}

// The resync light, scope, gate bar, meter, the animated buttons and the views'
// shared animation time.
void CGAPE::tickMetersAndAnimations()
{
    using namespace QWPalette;

    const bool resyncing = processorRef.resyncPending();
    const auto resyncColour = resyncing ? accent1 : bgLight;
    if (resyncButton.findColour (juce::TextButton::buttonColourId) != resyncColour)
        resyncButton.setColour (juce::TextButton::buttonColourId, resyncColour);

    {
        float left[2048] {}, right[2048] {};
        const int n = processorRef.scopeCollector.pullSamples (left, right, 2048);
        if (n > 0)
        {
            for (int i = 0; i < n; ++i)
            {
                left[i] = (left[i] + 1.0f) * 0.5f;
                right[i] = (right[i] + 1.0f) * 0.5f;
            }
            scopeView.setPlotData (0, left, n);
            scopeView.setPlotData (1, right, n);
        }
    }

    grind.tickGateMeter();

    output.tickMeter();

    delay.tickFreeze();

    // Only an edit button that is on draws the pulse.
    phaseLookAndFeel.pulsePhase = std::fmod (phaseLookAndFeel.pulsePhase + 0.31415927f, twoPi);
    for (auto* b : { &lpfLfoEditButton, &hpfLfoEditButton, &splitLfoEditButton, &satLfoEditButton, &wfLfoEditButton,
                     &reverbLfoEditButton, &flangerLfoEditButton, &phaserLfoEditButton, &combLfoEditButton,
                     &wowLfoEditButton, &noiseLfoEditButton, &tremoloEditButton, &grindLfoEditButton })
        if (b->getToggleState())
            b->repaint();

    // The shared time only shows in a view's edit panes.
    viewAnimPhase = std::fmod (viewAnimPhase + 0.01667f, 1.0f);
    for (LfoOverlayComponent* v :
         { (LfoOverlayComponent*) &phaserView, (LfoOverlayComponent*) &flangerView, (LfoOverlayComponent*) &combView,
           (LfoOverlayComponent*) &reverbView, (LfoOverlayComponent*) &stereoView, (LfoOverlayComponent*) &lowPassView,
           (LfoOverlayComponent*) &highPassView, (LfoOverlayComponent*) &saturationView,
           (LfoOverlayComponent*) &waveFoldView, (LfoOverlayComponent*) &wowChorusView })
    {
        v->editPulse = viewAnimPhase;
        if (v->phaseEditMode || v->shapeEditMode)
            v->repaint();
    }
}

// Which module of each pair shows, and the dimming of bypassed modules.
void CGAPE::tickPages()
{
    const float grindAlpha = bypassAlpha (rawParam ("bypass_grind"_p));
    setAlphaOf ({ &grindKnob, &grindLabel }, grindAlpha);

    for (auto& row : moduleRows)
        row.tick (*this);

    // One view for the high-pass and the split filter, drawn for the module that shows.
    {
        const bool split = moduleRows[cgeditor::hpSplitRow].secondPageShown (*this);
        bool changed = assign (highPassView.cutoff, (float) (split ? splitCutKnob : hpCutKnob).getValue());
        changed |= assign (highPassView.resonance, (float) (split ? splitResKnob : hpResKnob).getValue());
        if (changed)
            highPassView.repaint();
    }

    // The speed bar belongs to wow and chorus unless the Grind LFO has it.
    const bool grindLfo = rawParam ("grind_lfo_enable"_p) > 0.5f;
    setAlphaOf ({ &speedSlider, &speedLabel }, grindLfo ? grindAlpha : bypassAlpha (rawParam ("bypass_wow_chorus"_p)));
    setAlphaOf ({ &gateSlider, &gateLabel }, ! grindLfo && rawParam ("gate"_p) <= 0.0f ? dimmed : 1.0f);
}

// Free flags, phase offsets, shapes and edit states copied into every view. The
// views round their rates from lfoFree before this, so a change of a free switch reaches
// the rounding one tick later.
void CGAPE::tickLfoSettings()
{
    const bool split = rawParam ("split_mode"_p) > 0.5f;
    const auto on = [this] (int id) { return rawParam (id) > 0.5f; };
    const auto shapeOf = [this] (int id) { return juce::jlimit (0, 4, (int) rawParam (id)); };

    grindLfoFreeButton.setToggleState (on ("grind_lfo_free"_p), juce::dontSendNotification);

    struct ViewLfo
    {
        LfoOverlayComponent* view;
        LfoState CGAP::*lfo;
        float phaseOffset;
    };
    const auto offsetOf = [] (const LfoState& s) { return clamp01 (s.phaseOffset); };
    const auto hpLfo = split ? &CGAP::splitLfo : &CGAP::hpfLfo;
    const ViewLfo views[] = {
        { &lowPassView, &CGAP::lpfLfo, offsetOf (processorRef.lpfLfo) },
        { &highPassView, hpLfo, clamp01 (rawParam (split ? "split_lfo_phase"_p : "hpf_lfo_phase"_p)) },
        { &saturationView, &CGAP::satLfo, offsetOf (processorRef.satLfo) },
        { &waveFoldView, &CGAP::wfLfo, offsetOf (processorRef.wfLfo) },
        { &reverbView, &CGAP::reverbLfo, offsetOf (processorRef.reverbLfo) },
        { &flangerView, &CGAP::flangerLfo, offsetOf (processorRef.flangerLfo) },
        { &phaserView, &CGAP::phaserLfo, offsetOf (processorRef.phaserLfo) },
        { &combView, &CGAP::combLfo, offsetOf (processorRef.combLfo) },
        { &wowChorusView, &CGAP::wowLfo, clamp01 (rawParam ("wow_lfo_phase"_p)) },
        { &stereoView, &CGAP::noiseLfo, processorRef.noiseLfo.phaseOffset },
    };
    for (const auto& v : views)
    {
        const auto& row = lfoRow (v.lfo);
        bool changed = assign (v.view->lfoFree, on (row.free));
        changed |= assign (v.view->lfoPhaseOffset, v.phaseOffset);
        changed |= assign (v.view->lfoShape, shapeOf (row.shape));
        if (changed)
            v.view->repaint();
    }

    {
        bool changed = assign (tremoloView.lfoFree, on ("tremolo_free"_p));
        changed |= assign (tremoloView.lfoPhaseOffset, clamp01 (processorRef.tremoloLfo.phaseOffset));
        const float shape = clamp01 (rawParam ("tremolo_shape"_p));
        if (tremoloView.shape != shape)
        {
            tremoloView.setShape (shape);
            changed = true;
        }
        if (changed)
            tremoloView.repaint();
    }

    const int grindEdit = (int) rawParam ("grind_lfo_edit"_p);
    showEditState (grindLfoEditButton, grindEdit == 1, grindEdit == 2);
}

// The frame animations follow the (modulated) Grind amount, and every knob an
// active LFO moves shows where the LFO has it now.
void CGAPE::tickMarkersAndFrames()
{
    const LiveLfo grindLfoNow (processorRef.grindLfo);
    const float grindDepth = rawParam ("grind_lfo_depth"_p);
    const bool grindActive = grindDepth > LfoUtils::activeDepth;
    const float grindValue = (float) grindKnob.getValue();
    const float grindSwing = grindActive ? unitSwing (grindLfoNow.value (true), grindDepth) : 0.0f;
    const float g = grindActive ? clamp01 (grindValue + grindSwing) : grindValue;
    if (canAnimEnabled)
        canvasAnimator.setFrame (g);
    if (bgAnimEnabled)
        bgAnimator.setFrame (g);
    writeMarker (grindKnob, grindActive, clamp01 (grindValue + grindSwing));

    for (auto& row : moduleRows)
        row.tickMarkers (*this);
}

//==============================================================================
