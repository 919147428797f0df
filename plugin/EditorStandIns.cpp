// Editor operations whose behaviour comes with the display refresh, the LFO and delay
// controls, the parameter listeners, the help pages and the editor services. Until then
// they do nothing, so the window can be built, laid out and shown.
#include "PluginEditor.h"

// Draws nothing over the child components.
void CGAPE::paintOverChildren (juce::Graphics&) {}
// Keyboard focus arriving changes nothing.
void CGAPE::focusGained (FocusChangeType) {}
// For now the tick only shows one module of each pair and the delay controls of the
// current delay mode; meters, markers, views, dimming and captions come with the rest of
// the refresh.
void CGAPE::timerCallback()
{
    // Every visibility choice below is read again from the parameter tree on each tick, so a
    // change made from the host shows at the next tick.
    auto& params = processorRef.parameters;
    // A parameter the tree does not hold reads as 0, which shows the first module of its pair and
    // the synced delay controls.
    const auto raw = [&params] (const char* id)
    {
        const auto* v = params.getRawParameterValue (id);
        return v != nullptr ? v->load() : 0.0f;
    };
    // Shows the second list and hides the first when the flag is set, and the reverse otherwise;
    // with an empty first list only the second list is switched.
    const auto show = [] (std::initializer_list<juce::Component*> first, std::initializer_list<juce::Component*> second,
                          bool secondShown)
    {
        for (auto* c : first)
            c->setVisible (! secondShown);
        for (auto* c : second)
            c->setVisible (secondShown);
    };

    show ({ &noiseKnob, &noiseLabel, &widthKnob, &widthLabel, &noiseLfoModeButton, &noiseLfoFreeButton,
            &noiseLfoEditButton, &bypassNoiseWidthButton, &stereoView },
          { &tremoloFreeButton, &tremoloEditButton, &vibratoDepthKnob, &vibratoDepthLabel, &tremoloShapeKnob,
            &tremoloShapeLabel, &bypassTremoloButton, &tremoloView },
          raw ("tremolo_mode") > 0.5f);
    // The high-pass view is in neither list, so it stays up on both pages, where it shows the
    // split's LFO while split_mode is on.
    show ({ &hpCutKnob, &hpCutLabel, &hpResKnob, &hpResLabel, &hpfLfoModeButton, &hpfLfoFreeButton, &hpfLfoEditButton,
            &bypassHpButton },
          { &splitLfoModeButton, &splitLfoFreeButton, &splitLfoEditButton, &splitCutKnob, &splitCutLabel, &splitResKnob,
            &splitResLabel, &bypassSplitButton },
          raw ("split_mode") > 0.5f);
    show ({ &lpCutKnob, &lpCutLabel, &lpResKnob, &lpResLabel, &lowPassView, &lpfLfoModeButton, &lpfLfoFreeButton,
            &lpfLfoEditButton, &bypassLpButton },
          { &combFreqKnob, &combFreqLabel, &combFeedbackKnob, &combFeedbackLabel, &combView, &combLfoModeButton,
            &combLfoFreeButton, &combLfoEditButton, &bypassCombButton },
          raw ("comb_mode") > 0.5f);
    show ({ &satDriveKnob, &satDriveLabel, &satToneKnob, &satToneLabel, &bypassSatButton, &autogainSatButton,
            &saturationView, &satLfoModeButton, &satLfoFreeButton, &satLfoEditButton },
          { &wfFoldKnob, &wfFoldLabel, &wfSymmetryKnob, &wfSymmetryLabel, &bypassWfButton, &autogainWavefoldButton,
            &waveFoldView, &wfLfoModeButton, &wfLfoFreeButton, &wfLfoEditButton },
          raw ("wf_mode") > 0.5f);
    show ({ &bypassReverbButton, &reverbSizeKnob, &reverbSizeLabel, &reverbMixKnob, &reverbMixLabel, &reverbView,
            &reverbLfoModeButton, &reverbLfoFreeButton, &reverbLfoEditButton },
          { &bypassFlangerButton, &flangerDepthKnob, &flangerDepthLabel, &flangerRateKnob, &flangerRateLabel,
            &flangerView, &flangerLfoModeButton, &flangerLfoFreeButton, &flangerLfoEditButton },
          raw ("flanger_mode") > 0.5f);
    show ({ &wowFlutterKnob, &wowFlutterLabel, &chorusKnob, &chorusLabel, &bypassWowChorusButton, &wowLfoModeButton,
            &wowLfoFreeButton, &wowLfoEditButton, &wowChorusView },
          { &phaserDepthKnob, &phaserDepthLabel, &phaserRateKnob, &phaserRateLabel, &bypassPhaserButton,
            &phaserLfoModeButton, &phaserLfoFreeButton, &phaserLfoEditButton, &phaserView },
          raw ("phaser_wow_mode") > 0.5f);

    // The eight tap buttons of each side are for synced delay times, so they show only while
    // delay_free is off.
    for (int i = 0; i < 8; ++i)
    {
        delayTapLButtons[i].setVisible (raw ("delay_free") <= 0.5f);
        delayTapRButtons[i].setVisible (raw ("delay_free") <= 0.5f);
    }
    // The free time sliders and their labels are the counterpart of the tap buttons: shown only
    // while delay_free is on.
    show ({}, { &delayTimeLSlider, &delayTimeRSlider, &delayTimeLLabel, &delayTimeRLabel }, raw ("delay_free") > 0.5f);

    // The Grind LFO button itself stays visible so that it can be clicked on again; when the LFO
    // is off it is only dimmed to half opacity, while its label, free and edit buttons are hidden.
    const bool grindLfo = raw ("grind_lfo_enable") > 0.5f;
    grindLfoButton.setAlpha (grindLfo ? 1.0f : 0.5f);
    show ({}, { &grindLfoLabel, &grindLfoFreeButton, &grindLfoEditButton }, grindLfo);
}
// Nothing is rebound when the editor's value tree is swapped.
void CGAPE::valueTreeRedirected (juce::ValueTree&) {}
// The caption is the same whatever the routing is.
void CGAPE::updateRoutingButton() { routeButton.setButtonText ("route"); }
void CGAPE::updateWaveFoldPlot (float, float) {}
// The callback is never called, so any code waiting on the check's result never hears from it.
void CGAPE::performUpdateCheck (std::function<void (bool, bool, juce::String)>) {}
void CGAPE::scanPatchFiles() {}
