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

// The resync light, scope, gate bar, meter, the animated buttons and the views'
// shared animation time.
void CGAPE::tickMetersAndAnimations()
{
    using namespace QWPalette;

    const bool resyncing = std::atomic_ref<bool> (processorRef.resyncPending).load (std::memory_order_relaxed);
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

    // Noise and width, or tremolo.
    {
        const bool tremolo = rawParam ("tremolo_mode"_p) > 0.5f;
        const std::initializer_list<juce::Component*> noisePage { &noiseKnob,          &noiseLabel,
                                                                  &widthKnob,          &widthLabel,
                                                                  &noiseLfoModeButton, &noiseLfoFreeButton,
                                                                  &noiseLfoEditButton, &bypassNoiseWidthButton,
                                                                  &stereoView };
        const std::initializer_list<juce::Component*> tremoloPage { &tremoloFreeButton,   &tremoloEditButton,
                                                                    &vibratoDepthKnob,    &vibratoDepthLabel,
                                                                    &tremoloShapeKnob,    &tremoloShapeLabel,
                                                                    &bypassTremoloButton, &tremoloView };
        setVisibleOf (noisePage, ! tremolo);
        setVisibleOf (tremoloPage, tremolo);
        if (tremolo)
            setAlphaOf ({ &vibratoDepthKnob, &vibratoDepthLabel, &tremoloShapeKnob, &tremoloShapeLabel, &tremoloView },
                        bypassAlpha (rawParam ("bypass_tremolo"_p)));
        else
            setAlphaOf ({ &noiseKnob, &noiseLabel, &widthKnob, &widthLabel, &noiseLfoModeButton, &noiseLfoFreeButton,
                          &noiseLfoEditButton, &stereoView },
                        bypassAlpha (rawParam ("bypass_noise_width"_p)));
        tremoloModeButton.setAlpha (1.0f);
        setCaption (tremoloModeButton, tremolo ? "2" : "1");
    }

    // High-pass or split: one view for both.
    {
        const bool split = rawParam ("split_mode"_p) > 0.5f;
        const float hpBypass = rawParam ("bypass_hp"_p), splitBypass = rawParam ("bypass_split"_p);
        setVisibleOf ({ &hpCutKnob, &hpCutLabel, &hpResKnob, &hpResLabel, &hpfLfoModeButton, &hpfLfoFreeButton,
                        &hpfLfoEditButton, &bypassHpButton },
                      ! split);
        setVisibleOf ({ &splitLfoModeButton, &splitLfoFreeButton, &splitLfoEditButton, &splitCutKnob, &splitCutLabel,
                        &splitResKnob, &splitResLabel, &bypassSplitButton },
                      split);
        highPassView.setVisible (true);
        highPassView.setAlpha (bypassAlpha (split ? splitBypass : hpBypass));
        setAlphaOf ({ &hpCutKnob, &hpCutLabel, &hpResKnob, &hpResLabel }, bypassAlpha (hpBypass));
        setAlphaOf ({ &splitCutKnob, &splitCutLabel, &splitResKnob, &splitResLabel }, bypassAlpha (splitBypass));
        setAlphaOf ({ &hpfLfoModeButton, &hpfLfoFreeButton, &hpfLfoEditButton },
                    hpBypass > 0.5f || split ? dimmed : 1.0f);
        setAlphaOf ({ &splitLfoModeButton, &splitLfoFreeButton, &splitLfoEditButton, &splitFilterButton },
                    splitBypass > 0.5f || ! split ? dimmed : 1.0f);
        writeModeButton (hpfLfoModeButton, (int) rawParam ("hpf_lfo_mode"_p));
        writeModeButton (splitLfoModeButton, (int) rawParam ("split_lfo_mode"_p));

        bool changed = assign (highPassView.cutoff, (float) (split ? splitCutKnob : hpCutKnob).getValue());
        changed |= assign (highPassView.resonance, (float) (split ? splitResKnob : hpResKnob).getValue());
        if (changed)
            highPassView.repaint();
        setCaption (splitModeButton, split ? "2" : "1");
        setCaption (combModeButton, rawParam ("comb_mode"_p) > 0.5f ? "2" : "1");
    }

    // Low-pass or comb.
    {
        const bool comb = rawParam ("comb_mode"_p) > 0.5f;
        setVisibleOf ({ &lpCutKnob, &lpCutLabel, &lpResKnob, &lpResLabel, &lowPassView, &lpfLfoModeButton,
                        &lpfLfoFreeButton, &lpfLfoEditButton, &bypassLpButton },
                      ! comb);
        setVisibleOf ({ &combFreqKnob, &combFreqLabel, &combFeedbackKnob, &combFeedbackLabel, &combView,
                        &combLfoModeButton, &combLfoFreeButton, &combLfoEditButton, &bypassCombButton },
                      comb);
        if (comb)
        {
            writeModeButton (combLfoModeButton, (int) rawParam ("comb_lfo_mode"_p));
            setCaption (combFreqLabel, "COMB");
            setAlphaOf ({ &combFreqKnob, &combFreqLabel, &combFeedbackKnob, &combFeedbackLabel, &combView,
                          &combLfoModeButton, &combLfoFreeButton, &combLfoEditButton },
                        bypassAlpha (rawParam ("bypass_comb"_p)));
        }
        else
        {
            writeModeButton (lpfLfoModeButton, (int) rawParam ("lpf_lfo_mode"_p));
            setCaption (lpCutLabel, "LP CUT");
            setAlphaOf ({ &lpCutKnob, &lpCutLabel, &lpResKnob, &lpResLabel, &lowPassView, &lpfLfoModeButton,
                          &lpfLfoFreeButton, &lpfLfoEditButton },
                        bypassAlpha (rawParam ("bypass_lp"_p)));
        }
    }

    // Saturation or wave fold.
    {
        const bool wf = rawParam ("wf_mode"_p) > 0.5f;
        setVisibleOf ({ &satDriveKnob, &satDriveLabel, &satToneKnob, &satToneLabel, &bypassSatButton,
                        &autogainSatButton, &saturationView, &satLfoModeButton, &satLfoFreeButton, &satLfoEditButton },
                      ! wf);
        setVisibleOf ({ &wfFoldKnob, &wfFoldLabel, &wfSymmetryKnob, &wfSymmetryLabel, &bypassWfButton,
                        &autogainWavefoldButton, &waveFoldView, &wfLfoModeButton, &wfLfoFreeButton, &wfLfoEditButton },
                      wf);
        if (wf)
            setAlphaOf ({ &wfFoldKnob, &wfFoldLabel, &wfSymmetryKnob, &wfSymmetryLabel, &autogainWavefoldButton,
                          &waveFoldView, &wfLfoModeButton, &wfLfoFreeButton, &wfLfoEditButton },
                        bypassAlpha (rawParam ("bypass_wf"_p)));
        else
            setAlphaOf ({ &satDriveKnob, &satDriveLabel, &satToneKnob, &satToneLabel, &saturationView,
                          &satLfoModeButton, &satLfoFreeButton, &satLfoEditButton },
                        bypassAlpha (rawParam ("bypass_sat"_p)));
    }

    // Wow and chorus, the speed bar, the phaser: dimmed whichever page shows.
    const bool grindLfo = rawParam ("grind_lfo_enable"_p) > 0.5f;
    const float wowAlpha = bypassAlpha (rawParam ("bypass_wow_chorus"_p));
    const float phaserAlpha = bypassAlpha (rawParam ("bypass_phaser"_p));
    const std::initializer_list<juce::Component*> wowControls { &wowFlutterKnob,   &wowFlutterLabel, &chorusKnob,
                                                                &chorusLabel,      &wowChorusView,   &wowLfoModeButton,
                                                                &wowLfoFreeButton, &wowLfoEditButton };
    const std::initializer_list<juce::Component*> phaserControls { &phaserDepthKnob,     &phaserDepthLabel,
                                                                   &phaserRateKnob,      &phaserRateLabel,
                                                                   &phaserView,          &phaserLfoModeButton,
                                                                   &phaserLfoFreeButton, &phaserLfoEditButton };
    setAlphaOf (wowControls, wowAlpha);
    setAlphaOf ({ &speedSlider, &speedLabel }, grindLfo ? grindAlpha : wowAlpha);
    setAlphaOf (phaserControls, phaserAlpha);

    setAlphaOf ({ &gateSlider, &gateLabel }, ! grindLfo && rawParam ("gate"_p) <= 0.0f ? dimmed : 1.0f);

    // Reverb or flanger.
    {
        const bool flanger = rawParam ("flanger_mode"_p) > 0.5f;
        const std::initializer_list<juce::Component*> reverbPage { &reverbSizeKnob,      &reverbSizeLabel,
                                                                   &reverbMixKnob,       &reverbMixLabel,
                                                                   &reverbView,          &reverbLfoModeButton,
                                                                   &reverbLfoFreeButton, &reverbLfoEditButton };
        const std::initializer_list<juce::Component*> flangerPage { &flangerDepthKnob,     &flangerDepthLabel,
                                                                    &flangerRateKnob,      &flangerRateLabel,
                                                                    &flangerView,          &flangerLfoModeButton,
                                                                    &flangerLfoFreeButton, &flangerLfoEditButton };
        setVisibleOf (reverbPage, ! flanger);
        bypassReverbButton.setVisible (! flanger);
        setVisibleOf (flangerPage, flanger);
        bypassFlangerButton.setVisible (flanger);
        if (flanger)
            setAlphaOf (flangerPage, bypassAlpha (rawParam ("bypass_flanger"_p)));
        else
            setAlphaOf (reverbPage, bypassAlpha (rawParam ("bypass_reverb"_p)));
    }

    // Wow and chorus, or phaser.
    {
        const bool phaser = rawParam ("phaser_wow_mode"_p) > 0.5f;
        setVisibleOf (wowControls, ! phaser);
        bypassWowChorusButton.setVisible (! phaser);
        setVisibleOf (phaserControls, phaser);
        bypassPhaserButton.setVisible (phaser);
        setAlphaOf (phaser ? phaserControls : wowControls, phaser ? phaserAlpha : wowAlpha);
    }
}

// Free flags, phase offsets, shapes and edit states copied into every view. The
// views round their rates from lfoFree before this, so a change of a free switch reaches
// the rounding one tick later.
void CGAPE::tickLfoSettings()
{
    const bool split = rawParam ("split_mode"_p) > 0.5f;
    const auto on = [this] (int id) { return rawParam (id) > 0.5f; };
    const auto shapeOf = [this] (int id) { return juce::jlimit (0, 4, (int) rawParam (id)); };

    const std::pair<juce::Button*, int> freeButtons[] = {
        { &lpfLfoFreeButton, "lpf_lfo_free"_p },         { &hpfLfoFreeButton, "hpf_lfo_free"_p },
        { &splitLfoFreeButton, "split_lfo_free"_p },     { &satLfoFreeButton, "sat_lfo_free"_p },
        { &wfLfoFreeButton, "wf_lfo_free"_p },           { &reverbLfoFreeButton, "reverb_lfo_free"_p },
        { &flangerLfoFreeButton, "flanger_lfo_free"_p }, { &phaserLfoFreeButton, "phaser_lfo_free"_p },
        { &combLfoFreeButton, "comb_lfo_free"_p },       { &wowLfoFreeButton, "wow_lfo_free"_p },
        { &noiseLfoFreeButton, "noise_lfo_free"_p },     { &tremoloFreeButton, "tremolo_free"_p },
        { &grindLfoFreeButton, "grind_lfo_free"_p }
    };
    for (auto [button, id] : freeButtons)
        button->setToggleState (on (id), juce::dontSendNotification);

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

    const std::pair<juce::Button*, const LfoOverlayComponent*> editButtons[] = {
        { &lpfLfoEditButton, &lowPassView },     { &hpfLfoEditButton, &highPassView },
        { &splitLfoEditButton, &highPassView },  { &satLfoEditButton, &saturationView },
        { &wfLfoEditButton, &waveFoldView },     { &reverbLfoEditButton, &reverbView },
        { &flangerLfoEditButton, &flangerView }, { &phaserLfoEditButton, &phaserView },
        { &combLfoEditButton, &combView },       { &wowLfoEditButton, &wowChorusView },
        { &noiseLfoEditButton, &stereoView }
    };
    for (auto [button, view] : editButtons)
        showEditState (*button, view->phaseEditMode, view->shapeEditMode);
    showEditState (tremoloEditButton, tremoloView.phaseEditMode, false);
    const int grindEdit = (int) rawParam ("grind_lfo_edit"_p);
    showEditState (grindLfoEditButton, grindEdit == 1, grindEdit == 2);
}

// The frame animations follow the (modulated) Grind amount, and every knob an
// active LFO moves shows where the LFO has it now.
void CGAPE::tickMarkersAndFrames()
{
    const LiveLfo grind (processorRef.grindLfo);
    const float grindDepth = rawParam ("grind_lfo_depth"_p);
    const bool grindActive = grindDepth > LfoUtils::activeDepth;
    const float grindValue = (float) grindKnob.getValue();
    const float grindSwing = grindActive ? unitSwing (grind.value (true), grindDepth) : 0.0f;
    const float g = grindActive ? clamp01 (grindValue + grindSwing) : grindValue;
    if (canAnimEnabled)
        canvasAnimator.setFrame (g);
    if (bgAnimEnabled)
        bgAnimator.setFrame (g);
    writeMarker (grindKnob, grindActive, clamp01 (grindValue + grindSwing));

    enum class Kind { unit, cutoff, resonance, proportion };
    const auto moved = [] (QWSlider& knob, Kind kind, float v, float depth) -> double
    {
        const double value = knob.getValue();
        switch (kind)
        {
            case Kind::unit: return juce::jlimit (0.0, 1.0, value + (double) unitSwing (v, depth));
            case Kind::cutoff:
                return juce::jlimit (20.0, 20000.0,
                                     value * std::pow (2.0, (double) ((v - 0.5f) * 2.0f * depth * 24.0f / 12.0f)));
            case Kind::resonance: return juce::jlimit (0.1, 2.0, value + (double) rateSwing (v, depth));
            case Kind::proportion:
            {
                const double p =
                    juce::jlimit (0.0, 1.0, knob.valueToProportionOfLength (value) + (double) unitSwing (v, depth));
                return knob.proportionOfLengthToValue (p);
            }
        }
        return value;
    };

    struct Row
    {
        LfoState CGAP::*lfo;
        QWSlider& first;
        Kind firstKind;
        QWSlider& second;
        Kind secondKind;
        bool shown;
    };
    const bool split = rawParam ("split_mode"_p) > 0.5f;
    const Row rows[] = {
        { &CGAP::noiseLfo, noiseKnob, Kind::unit, widthKnob, Kind::unit, true },
        { &CGAP::hpfLfo, hpCutKnob, Kind::cutoff, hpResKnob, Kind::resonance, ! split },
        { &CGAP::splitLfo, splitCutKnob, Kind::cutoff, splitResKnob, Kind::resonance, split },
        { &CGAP::lpfLfo, lpCutKnob, Kind::cutoff, lpResKnob, Kind::resonance, true },
        { &CGAP::satLfo, satDriveKnob, Kind::unit, satToneKnob, Kind::unit, true },
        { &CGAP::wfLfo, wfFoldKnob, Kind::unit, wfSymmetryKnob, Kind::unit, true },
        { &CGAP::wowLfo, wowFlutterKnob, Kind::unit, chorusKnob, Kind::unit, true },
        { &CGAP::reverbLfo, reverbSizeKnob, Kind::unit, reverbMixKnob, Kind::unit, true },
        { &CGAP::flangerLfo, flangerDepthKnob, Kind::unit, flangerRateKnob, Kind::proportion, true },
        { &CGAP::phaserLfo, phaserDepthKnob, Kind::unit, phaserRateKnob, Kind::proportion, true },
        { &CGAP::combLfo, combFreqKnob, Kind::unit, combFeedbackKnob, Kind::unit, true },
    };
    for (const auto& r : rows)
    {
        const auto& row = lfoRow (r.lfo);
        const float depth = rawParam (row.depth);
        const int mode = (int) rawParam (row.mode);
        const bool active = r.shown && depth > LfoUtils::activeDepth && mode != 3;
        const float v = active ? LiveLfo (processorRef.*(r.lfo)).value (true) : 0.5f;
        const bool firstOn = active && LfoUtils::movesFirst (mode);
        const bool secondOn = active && LfoUtils::movesSecond (mode);
        writeMarker (r.first, firstOn, firstOn ? moved (r.first, r.firstKind, v, depth) : 0.0);
        writeMarker (r.second, secondOn, secondOn ? moved (r.second, r.secondKind, v, depth) : 0.0);
    }
}

//==============================================================================
