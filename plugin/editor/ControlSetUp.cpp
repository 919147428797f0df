// Building the controls, in the order they are added to the editor (which is their
// order back to front): knobs, switches and bars, the module groups, the Grind LFO's
// bars and the delay's taps. Each control gets its look, caption, tooltip and binding;
// the Grind, delay and output sections and the preset bar build their own in the same
// order, through the set-up every control of a kind shares here.
#include "PluginEditor.h"

#include "editor/EditorReadouts.h"
#include "kit/QWUI.h"

void CGAPE::setUpTopButton (juce::TextButton& b, const char* tip)
{
    using namespace QWPalette;
    QWButton::styleDefault (b, bgLight, text, accent1);
    b.setTooltip (tip);
}

void CGAPE::setUpKnob (QWSlider& knob, juce::Label& label, std::unique_ptr<SliderAttachment>& attachment, int paramId,
                       const juce::String& caption)
{
    using namespace QWPalette;
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 60, 20);
    knob.setColour (juce::Slider::rotarySliderFillColourId, accent1);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, bgLighter);
    knob.setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (40, 40, 50));
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (60, 60, 70));
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (220, 220, 230));
    addAndMakeVisible (label);
    addAndMakeVisible (knob);
    attachment = attach (paramId, knob);
    label.setText (caption, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, text);
    label.setJustificationType (juce::Justification::centred);
    const bool big = paramId == "grind"_p || paramId == "mix"_p;
    label.setFont (juce::Font (big ? 28.0f : 14.0f, juce::Font::bold));
    knob.dotColourStart = accent1;
    knob.dotColourEnd = accent2;
    knob.dotCount = big ? 24 : 16;
    if (big)
    {
        knob.dotScale = 2.25f;
        knob.pointerScale = 2.0f;
        knob.readoutInside = true;
    }
    knob.repaint();
}

void CGAPE::showPercent (QWSlider& knob) { knob.setReadout (true); }

void CGAPE::showHertz (QWSlider& knob, double upper)
{
    knob.formatter = [] (double v) { return Readouts::frequency (v); };
    knob.parser = [upper] (juce::String t) { return Readouts::parseFrequency (t, upper); };
    knob.fontScale = 0.8f;
    knob.lookAndFeelChanged();
    if (knob.valueLabel != nullptr)
        knob.valueLabel->setText (knob.getTextFromValue (knob.getValue()), juce::dontSendNotification);
}

void CGAPE::showRate (QWSlider& knob)
{
    knob.formatter = [] (double v) { return Readouts::modulationRate (v); };
}

void CGAPE::setUpBar (juce::Slider& s, std::unique_ptr<SliderAttachment>* attachment, int paramId, juce::Colour colour,
                      bool vertical)
{
    using namespace QWPalette;
    s.setLookAndFeel (&vuLaf());
    s.setSliderStyle (vertical ? juce::Slider::LinearBarVertical : juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setColour (juce::Slider::trackColourId, colour);
    s.setColour (juce::Slider::thumbColourId, vertical ? juce::Colours::transparentBlack : colour);
    s.setColour (juce::Slider::backgroundColourId, bgLighter);
    if (! vertical)
        s.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    s.setColour (juce::Slider::textBoxOutlineColourId,
                 vertical ? juce::Colours::transparentBlack : juce::Colours::transparentWhite);
    addAndMakeVisible (s);
    if (attachment != nullptr)
        *attachment = attach (paramId, s);
}

void CGAPE::setUpCaption (juce::Label& label, const juce::String& caption, float height)
{
    using namespace QWPalette;
    label.setText (caption, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, text);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (height, juce::Font::bold));
}

void CGAPE::setUpToggle (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment, const char* caption,
                         int paramId, const char* tip)
{
    using namespace QWPalette;
    QWButton::styleToggle (b, bgLighter, accent1, text);
    b.setButtonText (caption);
    b.setTooltip (tip);
    addAndMakeVisible (b);
    attachment = attach (paramId, b);
}

void CGAPE::setUpPill (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment, int paramId, const char* tip)
{
    using namespace QWPalette;
    QWButton::styleBypassToggle (b, accent1, bgLighter, text);
    b.setClickingTogglesState (true);
    b.setTooltip (tip);
    addAndMakeVisible (b);
    attachment = attach (paramId, b);
}

void CGAPE::setUpViewSwitch (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment, const char* caption,
                             int paramId, juce::Colour on, const char* tip)
{
    using namespace QWPalette;
    QWButton::styleBypassToggle (b, bgLighter, on, text);
    b.setButtonText (caption);
    b.setTooltip (tip);
    addAndMakeVisible (b);
    attachment = attach (paramId, b);
}

void CGAPE::setUpModeButton (juce::TextButton& b, const char* tip)
{
    using namespace QWPalette;
    QWButton::styleBypassToggle (b, bgLighter, accent2, text);
    b.setClickingTogglesState (false);
    b.setButtonText ("a");
    b.setTooltip (tip);
    addAndMakeVisible (b);
}

void CGAPE::setUpFreeButton (juce::TextButton& b)
{
    using namespace QWPalette;
    QWButton::styleBypassToggle (b, bgLighter, accent1, text);
    b.setClickingTogglesState (false);
    b.setButtonText ("f");
    b.setTooltip ("Free LFO rate");
    addAndMakeVisible (b);
}

void CGAPE::setUpEditButton (juce::TextButton& b)
{
    QWButton::stylePhase (b, phaseLookAndFeel);
    b.setTooltip ("Edit LFO");
    addAndMakeVisible (b);
}

// The knobs, each caption added under its knob.
void CGAPE::setUpKnobs()
{
    grind.addKnob();
    canvasAnimator.setFrame ((float) grindKnob.getValue());
    bgAnimator.setFrame ((float) grindKnob.getValue());
    setUpKnob (hpCutKnob, hpCutLabel, hpCutKnobAttachment, "hp_cut"_p, "HP CUT");
    showHertz (hpCutKnob, 1200.0);
    setUpKnob (hpResKnob, hpResLabel, hpResKnobAttachment, "hp_res"_p, "RES");
    setUpKnob (satDriveKnob, satDriveLabel, satDriveKnobAttachment, "sat_drive"_p, "SATR");
    showPercent (satDriveKnob);
    setUpKnob (satToneKnob, satToneLabel, satToneKnobAttachment, "sat_tone"_p, "TONE");
    showPercent (satToneKnob);
    setUpKnob (wfFoldKnob, wfFoldLabel, wfFoldKnobAttachment, "wf_fold"_p, "FOLD");
    showPercent (wfFoldKnob);
    setUpKnob (wfSymmetryKnob, wfSymmetryLabel, wfSymmetryKnobAttachment, "wf_symmetry"_p, "SYM");
    showPercent (wfSymmetryKnob);
    for (juce::Component* c : { (juce::Component*) &wfFoldKnob, (juce::Component*) &wfFoldLabel,
                                (juce::Component*) &wfSymmetryKnob, (juce::Component*) &wfSymmetryLabel })
        c->setVisible (false);
    setUpKnob (splitCutKnob, splitCutLabel, splitCutKnobAttachment, "split_cut"_p, "SPLIT");
    showHertz (splitCutKnob, 20000.0);
    setUpKnob (splitResKnob, splitResLabel, splitResKnobAttachment, "split_res"_p, "RES");
    setUpKnob (lpCutKnob, lpCutLabel, lpCutKnobAttachment, "lp_cut"_p, "LP CUT");
    showHertz (lpCutKnob, 20000.0);
    lpCutKnob.onValueChange = [this]
    {
        lowPassView.cutoff = (float) lpCutKnob.getValue();
        lowPassView.repaint();
    };
    setUpKnob (lpResKnob, lpResLabel, lpResKnobAttachment, "lp_res"_p, "RES");
    lpResKnob.onValueChange = [this]
    {
        lowPassView.resonance = (float) lpResKnob.getValue();
        lowPassView.repaint();
    };
    setUpKnob (combFreqKnob, combFreqLabel, combFreqKnobAttachment, "comb_freq"_p, "COMB");
    showPercent (combFreqKnob);
    combFreqKnob.onValueChange = [this]
    {
        combView.frequency = juce::jlimit (0.0f, 1.0f, (float) combFreqKnob.getValue());
        combView.repaint();
    };
    setUpKnob (combFeedbackKnob, combFeedbackLabel, combFeedbackKnobAttachment, "comb_feedback"_p, "FEED");
    showPercent (combFeedbackKnob);
    combFeedbackKnob.onValueChange = [this]
    {
        combView.feedback = juce::jlimit (0.0f, 1.0f, (float) combFeedbackKnob.getValue());
        combView.repaint();
    };
    setUpKnob (widthKnob, widthLabel, widthKnobAttachment, "width"_p, "WIDTH");
    showPercent (widthKnob);
    setUpKnob (noiseKnob, noiseLabel, noiseKnobAttachment, "noise"_p, "NOISE");
    showPercent (noiseKnob);
    setUpKnob (vibratoDepthKnob, vibratoDepthLabel, vibratoDepthKnobAttachment, "vibrato_depth"_p, "VIB");
    showPercent (vibratoDepthKnob);
    setUpKnob (tremoloShapeKnob, tremoloShapeLabel, tremoloShapeKnobAttachment, "tremolo_shape"_p, "SHAPE");
    showPercent (tremoloShapeKnob);
    output.addKnobs();
    setUpKnob (wowFlutterKnob, wowFlutterLabel, wowFlutterKnobAttachment, "wow_flutter"_p, "WOW");
    showPercent (wowFlutterKnob);
    setUpKnob (chorusKnob, chorusLabel, chorusKnobAttachment, "chorus"_p, "CHORUS");
    showPercent (chorusKnob);
    setUpKnob (reverbSizeKnob, reverbSizeLabel, reverbSizeKnobAttachment, "reverb_size"_p, "ROOM");
    showPercent (reverbSizeKnob);
    setUpKnob (reverbMixKnob, reverbMixLabel, reverbMixKnobAttachment, "reverb_mix"_p, "VERB");
    showPercent (reverbMixKnob);
    setUpKnob (flangerDepthKnob, flangerDepthLabel, flangerDepthKnobAttachment, "flanger_depth"_p, "FLANGE");
    showPercent (flangerDepthKnob);
    setUpKnob (flangerRateKnob, flangerRateLabel, flangerRateKnobAttachment, "flanger_rate"_p, "RATE");
    showRate (flangerRateKnob);
    setUpKnob (phaserDepthKnob, phaserDepthLabel, phaserDepthKnobAttachment, "phaser_depth"_p, "PHASR");
    showPercent (phaserDepthKnob);
    setUpKnob (phaserRateKnob, phaserRateLabel, phaserRateKnobAttachment, "phaser_rate"_p, "RATE");
    showRate (phaserRateKnob);
}

// The slew bar, the mix switches, the delay's time controls and the global switches.
void CGAPE::setUpSwitchesAndDelayBars()
{
    grind.addSlewBar();
    output.addAutoGainAndMeter();
    grind.addAntiAliasSwitch();
    output.addOversampleSwitch();
    delay.addTimeControls();
    grind.addQuantizeSwitch();
    output.addBypassAndLimiter();
}

// The module groups: bypass pills, page switches and LFO buttons.
void CGAPE::setUpModuleGroups()
{
    using namespace QWPalette;
    const char* filterTip = "LFO target: cutoff / res / both / bypass";

    setUpPill (bypassNoiseWidthButton, bypassNoiseWidthButtonAttachment, "bypass_noise_width"_p, "Bypass noise+width");
    setUpPill (bypassTremoloButton, bypassTremoloButtonAttachment, "bypass_tremolo"_p, "Bypass tremolo");
    setUpViewSwitch (tremoloModeButton, tremoloModeButtonAttachment, " ", "tremolo_mode"_p, accent2,
                     "Toggle noise+width | tremolo view");
    setUpFreeButton (tremoloFreeButton);
    setUpEditButton (tremoloEditButton);
    setUpModeButton (noiseLfoModeButton, "LFO mode: noise / width / both / bypass");
    setUpFreeButton (noiseLfoFreeButton);
    setUpEditButton (noiseLfoEditButton);

    setUpPill (bypassHpButton, bypassHpButtonAttachment, "bypass_hp"_p, "Bypass high-pass filter");
    setUpPill (bypassSplitButton, bypassSplitButtonAttachment, "bypass_split"_p, "Bypass frequency split");
    setUpModeButton (hpfLfoModeButton, filterTip);
    setUpFreeButton (hpfLfoFreeButton);
    setUpEditButton (hpfLfoEditButton);
    setUpModeButton (splitLfoModeButton, filterTip);
    setUpFreeButton (splitLfoFreeButton);
    setUpEditButton (splitLfoEditButton);

    setUpPill (bypassLpButton, bypassLpButtonAttachment, "bypass_lp"_p, "Bypass low-pass filter");
    setUpPill (bypassCombButton, bypassCombButtonAttachment, "bypass_comb"_p, "Bypass comb filter");
    setUpViewSwitch (combModeButton, combModeButtonAttachment, " ", "comb_mode"_p, accent2,
                     "Toggle lowpass | comb filter view");
    setUpModeButton (lpfLfoModeButton, filterTip);
    setUpFreeButton (lpfLfoFreeButton);
    setUpEditButton (lpfLfoEditButton);
    setUpViewSwitch (splitModeButton, splitModeButtonAttachment, " ", "split_mode"_p, accent2,
                     "Toggle highpass | split mode view");
    setUpViewSwitch (splitFilterButton, splitFilterButtonAttachment, "l", "split_filter"_p, accent2,
                     "Toggle post-crush low-pass filter on low band");

    setUpPill (bypassSatButton, bypassSatButtonAttachment, "bypass_sat"_p, "Bypass saturation");
    setUpPill (bypassWfButton, bypassWfButtonAttachment, "bypass_wf"_p, "Bypass wavefolding");
    setUpViewSwitch (wfModeButton, wfModeButtonAttachment, " ", "wf_mode"_p, accent2,
                     "Toggle saturation | wave fold view");
    setUpViewSwitch (autogainSatButton, autogainSatButtonAttachment, "G", "autogain_sat"_p, accent1,
                     "Saturation auto gain");
    setUpViewSwitch (autogainWavefoldButton, autogainWavefoldButtonAttachment, "G", "autogain_wavefold"_p, accent1,
                     "Wavefold auto gain");
    autogainWavefoldButton.setVisible (false);
    setUpViewSwitch (flangerModeButton, flangerModeButtonAttachment, " ", "flanger_mode"_p, accent2,
                     "Toggle reverb | flanger view");
    setUpViewSwitch (phaserWowModeButton, phaserWowModeButtonAttachment, " ", "phaser_wow_mode"_p, accent2,
                     "Toggle wow+chorus | phaser view");
    setUpModeButton (satLfoModeButton, "LFO target: drive / tone / both / bypass");
    setUpFreeButton (satLfoFreeButton);
    satLfoFreeButton.setClickingTogglesState (true);
    satLfoFreeButtonAttachment = attach ("sat_lfo_free"_p, satLfoFreeButton);
    setUpEditButton (satLfoEditButton);
    setUpFreeButton (wfLfoFreeButton);
    wfLfoFreeButton.setClickingTogglesState (true);
    wfLfoFreeButtonAttachment = attach ("wf_lfo_free"_p, wfLfoFreeButton);
    setUpEditButton (wfLfoEditButton);
    setUpModeButton (wfLfoModeButton, "LFO target: fold / sym / both / bypass");

    setUpPill (bypassWowChorusButton, bypassWowChorusButtonAttachment, "bypass_wow_chorus"_p, "Bypass wow & chorus");
    setUpModeButton (wowLfoModeButton, "LFO target: wow / chorus / both / bypass");
    setUpFreeButton (wowLfoFreeButton);
    setUpEditButton (wowLfoEditButton);
    setUpModeButton (phaserLfoModeButton, "LFO target: depth / rate / both / bypass");
    setUpFreeButton (phaserLfoFreeButton);
    setUpEditButton (phaserLfoEditButton);
    setUpPill (bypassReverbButton, bypassReverbButtonAttachment, "bypass_reverb"_p, "Bypass reverb");
    setUpPill (bypassFlangerButton, bypassFlangerButtonAttachment, "bypass_flanger"_p, "Bypass flanger");
    setUpPill (bypassPhaserButton, bypassPhaserButtonAttachment, "bypass_phaser"_p, "Bypass phaser");
    setUpModeButton (reverbLfoModeButton, "LFO target: size / mix / both / bypass");
    setUpFreeButton (reverbLfoFreeButton);
    setUpEditButton (reverbLfoEditButton);
    setUpModeButton (flangerLfoModeButton, "LFO target: depth / mix / both / bypass");
    setUpFreeButton (flangerLfoFreeButton);
    setUpEditButton (flangerLfoEditButton);
    setUpModeButton (combLfoModeButton, "LFO target: delay / feedback / both / bypass");
    setUpFreeButton (combLfoFreeButton);
    setUpEditButton (combLfoEditButton);
}

// The Grind section's bars and LFO buttons, the other LFO buttons' callbacks and the
// delay's width bar.
void CGAPE::setUpGrindBars()
{
    grind.addBarsAndLfoControls();
    wireLfoControls();
    delay.addWidthBar();
}
