// Building the controls, in the order they are added to the editor (which is their
// order front to back): knobs, switches and bars, the module groups, the Grind LFO's
// bars and the delay section. Each control gets its look, caption, tooltip and binding.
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
    using namespace cgeditor;
    auto& noise = moduleRows[noiseTremoloRow];
    auto& sat = moduleRows[satFoldRow];
    auto& hp = moduleRows[hpSplitRow];
    auto& lp = moduleRows[lpCombRow];

    setUpKnob (grindKnob, grindLabel, grindKnobAttachment, "grind"_p, "GRIND");
    showPercent (grindKnob);
    canvasAnimator.setFrame ((float) grindKnob.getValue());
    bgAnimator.setFrame ((float) grindKnob.getValue());
    hp.setUpKnobs (*this, 0);
    sat.setUpKnobs (*this, 0);
    sat.setUpKnobs (*this, 1);
    for (juce::Component* c : { (juce::Component*) &wfFoldKnob, (juce::Component*) &wfFoldLabel,
                                (juce::Component*) &wfSymmetryKnob, (juce::Component*) &wfSymmetryLabel })
        c->setVisible (false);
    hp.setUpKnobs (*this, 1);
    lp.setUpKnobs (*this, 0);
    lpCutKnob.onValueChange = [this]
    {
        lowPassView.cutoff = (float) lpCutKnob.getValue();
        lowPassView.repaint();
    };
    lpResKnob.onValueChange = [this]
    {
        lowPassView.resonance = (float) lpResKnob.getValue();
        lowPassView.repaint();
    };
    lp.setUpKnobs (*this, 1);
    combFreqKnob.onValueChange = [this]
    {
        combView.frequency = juce::jlimit (0.0f, 1.0f, (float) combFreqKnob.getValue());
        combView.repaint();
    };
    combFeedbackKnob.onValueChange = [this]
    {
        combView.feedback = juce::jlimit (0.0f, 1.0f, (float) combFeedbackKnob.getValue());
        combView.repaint();
    };
    // Width stacks under noise.
    noise.setUpKnob (*this, 0, 1);
    noise.setUpKnob (*this, 0, 0);
    noise.setUpKnobs (*this, 1);
    setUpKnob (mixKnob, mixLabel, mixKnobAttachment, "mix"_p, "MIX");
    showPercent (mixKnob);
    setUpKnob (outputKnob, outputLabel, outputKnobAttachment, "output"_p, "OUT");
    outputKnob.formatter = [] (double v) { return Readouts::decibels (v); };
    outputKnob.parser = [] (juce::String t) { return Readouts::parseDecibels (t); };
    if (outputKnob.valueLabel != nullptr)
        outputKnob.valueLabel->setText (outputKnob.getTextFromValue (outputKnob.getValue()),
                                        juce::dontSendNotification);
    moduleRows[wowPhaserRow].setUpKnobs (*this, 0);
    moduleRows[reverbFlangerRow].setUpKnobs (*this, 0);
    moduleRows[reverbFlangerRow].setUpKnobs (*this, 1);
    moduleRows[wowPhaserRow].setUpKnobs (*this, 1);
}

// The slew bar, the mix switches, link, freeze, the delay time bars and the global switches.
void CGAPE::setUpSwitchesAndDelayBars()
{
    using namespace QWPalette;
    auto& params = processorRef.parameters;

    // Toggles bound to their parameters.

    setUpBar (slewSlider, &slewSliderAttachment, "slew"_p, accent1, false);
    setUpToggle (autogainButton, autogainButtonAttachment, "AG", "autogain"_p, "Auto gain compensation");
    addAndMakeVisible (vuMeter);
    setUpToggle (antiAliasButton, antiAliasButtonAttachment, "AA", "anti_alias"_p, "Anti-alias filter");
    setUpToggle (oversampleButton, oversampleButtonAttachment, "OS", "oversample"_p, "Oversample");
    setUpToggle (slowDelayButton, slowDelayButtonAttachment, "SLOW", "slow_delay"_p, "Slow delay time");

    QWButton::styleToggle (linkButton, bgLighter, accent1, text);
    linkButton.setTooltip ("Link delay channels (LNK / LNK1 / LNK2 / LNK3)");
    addAndMakeVisible (linkButton);
    {
        // The weak-reference record must exist before a listener can run on another thread.
        juce::Component::SafePointer<CGAPE> self (this);
        juce::ignoreUnused (self);
        linkListener = makeParameterListener (refreshLink);
        params.addParameterListener (EditorParameters::id ("link"_p), linkListener.get());
    }
    updateLinkButton();

    freezeButton.setLookAndFeel (&freezeLookAndFeel);
    freezeButton.setClickingTogglesState (true);
    freezeButton.setTooltip ("Freeze delay buffer");
    freezeButton.setAlpha (0.8f);
    addAndMakeVisible (freezeButton);
    freezeButtonAttachment = attach ("freeze"_p, freezeButton);

    setUpBar (delayTimeLSlider, &delayTimeLSliderAttachment, "delay_time_l"_p, accent1, true);
    setUpBar (delayTimeRSlider, &delayTimeRSliderAttachment, "delay_time_r"_p, accent2, true);
    setUpCaption (delayTimeLLabel, {}, 14.0f);
    setUpCaption (delayTimeRLabel, {}, 14.0f);
    addAndMakeVisible (delayTimeLLabel);
    addAndMakeVisible (delayTimeRLabel);

    setUpToggle (quantizeButton, quantizeButtonAttachment, "QUANT", "quantize"_p, "Quantize grind");
    setUpToggle (bypassButton, bypassButtonAttachment, "PASS", "bypass"_p, "Bypass all processing");
    setUpToggle (limiterButton, limiterButtonAttachment, "LM", "limiter"_p, "Output limiter");
}

// The module rows' pills, page switches, their other switches and LFO buttons, stacked
// row by row in the order the window has always had.
void CGAPE::setUpModuleGroups()
{
    using namespace cgeditor;
    auto& noise = moduleRows[noiseTremoloRow];
    auto& sat = moduleRows[satFoldRow];
    auto& hp = moduleRows[hpSplitRow];
    auto& lp = moduleRows[lpCombRow];
    auto& reverb = moduleRows[reverbFlangerRow];
    auto& wow = moduleRows[wowPhaserRow];

    noise.setUpPill (*this, 0);
    noise.setUpPill (*this, 1);
    noise.setUpPageSwitch (*this);
    noise.setUpLfo (*this, 1);
    noise.setUpLfo (*this, 0);

    hp.setUpPill (*this, 0);
    hp.setUpPill (*this, 1);
    hp.setUpLfo (*this, 0);
    hp.setUpLfo (*this, 1);

    lp.setUpPill (*this, 0);
    lp.setUpPill (*this, 1);
    lp.setUpPageSwitch (*this);
    lp.setUpLfo (*this, 0);
    hp.setUpPageSwitch (*this);
    hp.setUpExtra (*this, 1);

    sat.setUpPill (*this, 0);
    sat.setUpPill (*this, 1);
    sat.setUpPageSwitch (*this);
    sat.setUpExtra (*this, 0);
    sat.setUpExtra (*this, 1);
    autogainWavefoldButton.setVisible (false);
    reverb.setUpPageSwitch (*this);
    wow.setUpPageSwitch (*this);
    sat.setUpLfo (*this, 0);
    sat.setUpLfo (*this, 1);

    wow.setUpPill (*this, 0);
    wow.setUpLfo (*this, 0);
    wow.setUpLfo (*this, 1);
    reverb.setUpPill (*this, 0);
    reverb.setUpPill (*this, 1);
    wow.setUpPill (*this, 1);
    reverb.setUpLfo (*this, 0);
    reverb.setUpLfo (*this, 1);
    lp.setUpLfo (*this, 1);
}

// The two bars the Grind LFO view takes over, and its buttons.
void CGAPE::setUpGrindBars()
{
    using namespace QWPalette;
    setUpCaption (gateLabel, "GATE", 14.0f);
    addAndMakeVisible (gateLabel);
    setUpBar (gateSlider, nullptr, "gate"_p, accent1, false);
    setUpCaption (speedLabel, "wow + chorus speed", 16.0f);
    addAndMakeVisible (speedLabel);
    setUpBar (speedSlider, nullptr, "wow_speed"_p, accent2, false);

    QWButton::styleBypassToggle (grindLfoButton, bgLighter, accent2, text);
    grindLfoButton.setClickingTogglesState (false);
    grindLfoButton.setTooltip ("Toggle grind LFO modulation view");
    addAndMakeVisible (grindLfoButton);
    setUpFreeButton (grindLfoFreeButton);
    setUpEditButton (grindLfoEditButton);
    setUpCaption (grindLfoLabel, {}, 14.0f);
    addChildComponent (grindLfoLabel);

    wireLfoControls();
    {
        const bool enabled = rawParam ("grind_lfo_enable"_p) > 0.5f;
        const int editMode = (int) rawParam ("grind_lfo_edit"_p);
        grindLfoButton.setToggleState (enabled, juce::dontSendNotification);
        grindLfoEditButton.setToggleState (editMode != 0, juce::dontSendNotification);
        grindLfoEditButton.setButtonText (editMode == 1 ? "p" : editMode == 2 ? "s" : "");
        applyGrindLfoView (enabled, editMode);
    }

    setUpBar (delayWidthSlider, &delayWidthSliderAttachment, "delay_width"_p, accent1, false);
}

// The delay taps, mixes and free switch.
void CGAPE::setUpDelayTapsAndMixes()
{
    using namespace QWPalette;
    for (int i = 0; i < 8; ++i)
    {
        for (auto* row : { delayTapLButtons, delayTapRButtons })
        {
            auto& tap = row[i];
            QWButton::styleToggle (tap, bgLighter, accent1, text);
            tap.setClickingTogglesState (false);
            tap.setTooltip (juce::String (row == delayTapLButtons ? "Left delay tap " : "Right delay tap ")
                            + juce::String (i));
            addAndMakeVisible (tap);
        }
    }
    setUpKnob (delayMixLKnob, delayMixLLabel, delayMixLKnobAttachment, "delay_mix_l"_p, "DLY L");
    showPercent (delayMixLKnob);
    delayMixLKnob.setColour (juce::Slider::rotarySliderFillColourId, accent1);
    setUpKnob (delayMixRKnob, delayMixRLabel, delayMixRKnobAttachment, "delay_mix_r"_p, "DLY R");
    showPercent (delayMixRKnob);
    delayMixRKnob.setColour (juce::Slider::rotarySliderFillColourId, accent2);

    static QWButton::CompactRoundedLookAndFeel compactRlaf;
    delayFreeButton.setLookAndFeel (&compactRlaf);
    delayFreeButton.setColour (juce::TextButton::buttonColourId, bgLighter);
    delayFreeButton.setColour (juce::TextButton::buttonOnColourId, accent1);
    delayFreeButton.setColour (juce::TextButton::textColourOffId, text);
    delayFreeButton.setColour (juce::TextButton::textColourOnId, text);
    delayFreeButton.setClickingTogglesState (true);
    delayFreeButton.setTooltip ("Free delay time (continuous slider)");
    addAndMakeVisible (delayFreeButton);
    delayFreeButtonAttachment = attach ("delay_free"_p, delayFreeButton);
    wireDelayControls();
    updateDelayButtonStates();
}
