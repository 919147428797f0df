// Building the controls, in the order they are added to the editor (which is their
// order back to front): knobs, switches and bars, the module groups, the Grind LFO's
// bars and the delay's taps. Each control gets its look, caption, tooltip and binding;
// the Grind, delay and output sections and the preset bar build their own in the same
// order, through the set-up every control of a kind shares here.
#include "PluginEditor.h"

#include "editor/EditorReadouts.h"
#include "kit/QWUI.h"

// Only styles the button and sets its tooltip; it does not add the button to the editor or bind
// it.
void CGAPE::setUpTopButton (juce::TextButton& b, const char* tip)
{
    using namespace QWPalette;
    QWButton::styleDefault (b, bgLight, text, accent1);
    b.setTooltip (tip);
}

// Styles a rotary knob, binds it to `paramId` and sets up its caption. "grind" and "mix" get a
// 28-point caption, 24 dots, larger dots and pointer, and their readout inside the knob. All
// others get a 14-point caption and 16 dots.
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
    // The caption is added before its knob, which puts it behind the knob, because components
    // added later sit in front.
    addAndMakeVisible (label);
    addAndMakeVisible (knob);
    // Assigning to the unique_ptr destroys any attachment it held before, so calling this again
    // rebinds rather than adding a second binding.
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
    // The dot and pointer fields were set directly, so a repaint is needed to show them.
    knob.repaint();
}

void CGAPE::showPercent (QWSlider& knob) { knob.setReadout (true); }

// Sets a frequency readout and a parser that is handed `upper`, captured by value. It then shrinks
// the readout font.
void CGAPE::showHertz (QWSlider& knob, double upper)
{
    knob.formatter = [] (double v) { return Readouts::frequency (v); };
    knob.parser = [upper] (juce::String t) { return Readouts::parseFrequency (t, upper); };
    knob.fontScale = 0.8f;
    // Re-applies the look so the new font scale takes effect. The readout label, when there is
    // one, is then rewritten, because its text was made with the earlier formatter.
    knob.lookAndFeelChanged();
    if (knob.valueLabel != nullptr)
        knob.valueLabel->setText (knob.getTextFromValue (knob.getValue()), juce::dontSendNotification);
}

void CGAPE::showRate (QWSlider& knob)
{
    knob.formatter = [] (double v) { return Readouts::modulationRate (v); };
}

// A null `attachment` leaves the bar unbound, for bars whose binding is handled elsewhere.
void CGAPE::setUpBar (juce::Slider& s, std::unique_ptr<SliderAttachment>* attachment, int paramId, juce::Colour colour,
                      bool vertical)
{
    using namespace QWPalette;
    s.setLookAndFeel (&vuLaf());
    s.setSliderStyle (vertical ? juce::Slider::LinearBarVertical : juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setColour (juce::Slider::trackColourId, colour);
    // Vertical bars hide their thumb, so only the filled track shows the value.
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

// Styles a caption only; the caller adds it to the editor.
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

// Clicking toggles the pill's own state, which the attachment then passes to the parameter.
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

// Not bound to a parameter, and a click does not toggle its state, so its on or off look has to be
// set from outside.
void CGAPE::setUpModeButton (juce::TextButton& b, const char* tip)
{
    using namespace QWPalette;
    QWButton::styleBypassToggle (b, bgLighter, accent2, text);
    b.setClickingTogglesState (false);
    b.setButtonText ("a");
    b.setTooltip (tip);
    addAndMakeVisible (b);
}

// Like the mode button, it is neither bound nor toggled by clicks.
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
    // The rows are looked up by their named indices. The calls below run in the order the knobs
    // are added, so later knobs sit in front.
    auto& noise = moduleRows[noiseTremoloRow];
    auto& sat = moduleRows[satFoldRow];
    auto& hp = moduleRows[hpSplitRow];
    auto& lp = moduleRows[lpCombRow];

    grind.addKnob();
    // Read after addKnob, so both animations start at the knob's value at that moment.
    canvasAnimator.setFrame ((float) grindKnob.getValue());
    bgAnimator.setFrame ((float) grindKnob.getValue());
    hp.setUpKnobs (*this, 0);
    sat.setUpKnobs (*this, 0);
    sat.setUpKnobs (*this, 1);
    // The wavefold knobs and their captions are still created and bound, then hidden.
    for (juce::Component* c : { (juce::Component*) &wfFoldKnob, (juce::Component*) &wfFoldLabel,
                                (juce::Component*) &wfSymmetryKnob, (juce::Component*) &wfSymmetryLabel })
        c->setVisible (false);
    hp.setUpKnobs (*this, 1);
    lp.setUpKnobs (*this, 0);
    // Each view copies its knob's value and repaints whenever the knob moves.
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
        // Clamped to [0, 1] before the view gets it, whatever range the knob reports.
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
    // The output section's knobs come between the noise row's and the wow and reverb rows', which
    // sets their place in the stacking.
    output.addKnobs();
    moduleRows[wowPhaserRow].setUpKnobs (*this, 0);
    moduleRows[reverbFlangerRow].setUpKnobs (*this, 0);
    moduleRows[reverbFlangerRow].setUpKnobs (*this, 1);
    moduleRows[wowPhaserRow].setUpKnobs (*this, 1);
}

// The slew bar, the mix switches, the delay's time controls and the global switches.
void CGAPE::setUpSwitchesAndDelayBars()
{
    // Each section adds its own controls; the calls alternate between sections so the controls
    // stack in this order.
    grind.addSlewBar();
    output.addAutoGainAndMeter();
    grind.addAntiAliasSwitch();
    output.addOversampleSwitch();
    delay.addTimeControls();
    grind.addQuantizeSwitch();
    output.addBypassAndLimiter();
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
    // The autogain wavefold button is added and bound by the saturation row's extra set-up, then
    // hidden.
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

// The Grind section's bars and LFO buttons, the other LFO buttons' callbacks and the
// delay's width bar.
void CGAPE::setUpGrindBars()
{
    grind.addBarsAndLfoControls();
    // Runs after the Grind section's LFO controls exist and after every module row's LFO buttons
    // were made in setUpModuleGroups.
    wireLfoControls();
    delay.addWidthBar();
}
