#include "PluginEditor.h"

#include "EditorReadouts.h"
#include "kit/QWUI.h"
#include "services/ProductInfo.h"

#include "BinaryData.h"

#include <cmath>

const std::array<const char*, 15> CGAPE::chainNames { "Noise+Mono",  "Tremolo", "Saturation", "Wave Fold", "Highpass",
                                                      "Grind+Split", "Lowpass", "Comb",       "Reverb",    "Flanger",
                                                      "Wow+Chorus",  "Phaser",  "Gate",       "Freeze",    "Delay" };

const std::array<const char*, 15> CGAPE::chainLabels { "N", "T", "S", "W", "H", "K", "L", "C",
                                                       "V", "F", "O", "A", "G", "Z", "D" };

namespace
{
using QWUI::recoloured;

juce::Image embedded (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}   // namespace

const char* CGAPE::bypassParamFor (int moduleId)
{
    return juce::isPositiveAndBelow (moduleId, (int) cgparams::moduleBypass.size())
               ? cgparams::moduleBypass[(size_t) moduleId]
               : nullptr;
}

//==============================================================================
CGAPE::CGAPE (CGAP& p) : juce::AudioProcessorEditor (p), processorRef (p)
{
    using namespace QWPalette;
    auto& params = processorRef.parameters;

    // Looks and their images.
    freezeLookAndFeel.offImage = recoloured (embedded (BinaryData::freeze_png, BinaryData::freeze_pngSize), text);
    freezeLookAndFeel.onImage = recoloured (embedded (BinaryData::freeze_png, BinaryData::freeze_pngSize), accent1);
    phaseLookAndFeel.icon = recoloured (embedded (BinaryData::edit_png, BinaryData::edit_pngSize), text);

    aspectConstrainer.setSizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth,
                                     EditorLayout::maxHeight);

    // 1..3: the display face and the colours every component of the process starts from.
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    defaultLook.setDefaultSansSerifTypeface (getTypeface());

    fileDialogLaf = std::make_unique<FileDialogLookAndFeel>();
    {
        auto& l = *fileDialogLaf;
        l.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, accent1);
        l.setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
        l.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, text);
        l.setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, bgLighter);
        l.setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, text);
        l.setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, accent1);
        l.setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, bgLighter);
        l.setColour (juce::FileBrowserComponent::filenameBoxTextColourId, text);
        l.setColour (juce::FileChooserDialogBox::titleTextColourId, text);
        l.setColour (juce::ListBox::backgroundColourId, bg);
        l.setColour (juce::ListBox::outlineColourId, bgLight);
        l.setColour (juce::ListBox::textColourId, text);
        l.setColour (juce::TextButton::buttonColourId, bgLight);
        l.setColour (juce::TextButton::buttonOnColourId, bgLight);
        l.setColour (juce::TextButton::textColourOffId, text);
        l.setColour (juce::TextButton::textColourOnId, text);
        l.setColour (juce::TextEditor::outlineColourId, accent2);
        l.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
        l.setColour (juce::TextEditor::highlightColourId, accent1);
        l.setColour (juce::ComboBox::outlineColourId, accent2);
        l.setColour (juce::ComboBox::focusedOutlineColourId, accent1);
        l.setColour (juce::ComboBox::buttonColourId, bgLight);
        l.setColour (juce::ScrollBar::thumbColourId, accent2);
        l.setColour (juce::ScrollBar::trackColourId, bgLighter);
        l.setColour (juce::ScrollBar::backgroundColourId, bg);
        l.setColour (juce::PopupMenu::backgroundColourId, bg);
        l.setColour (juce::PopupMenu::textColourId, text);
        l.setColour (juce::PopupMenu::highlightedBackgroundColourId, accent1);
        l.setColour (juce::PopupMenu::highlightedTextColourId, text);
        l.setColour (juce::AlertWindow::backgroundColourId, bg);
        l.setColour (juce::AlertWindow::textColourId, text);
        l.setColour (juce::AlertWindow::outlineColourId, accent2);
        l.setColour (juce::DocumentWindow::textColourId, text);
    }

    defaultLook.setColour (juce::AlertWindow::backgroundColourId, bg);
    defaultLook.setColour (juce::AlertWindow::textColourId, text);
    defaultLook.setColour (juce::AlertWindow::outlineColourId, accent2);
    defaultLook.setColour (juce::TextEditor::backgroundColourId, bgLighter);
    defaultLook.setColour (juce::TextEditor::textColourId, text);
    defaultLook.setColour (juce::TextEditor::outlineColourId, accent2);
    defaultLook.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
    defaultLook.setColour (juce::TextButton::buttonColourId, bgLight);
    defaultLook.setColour (juce::TextButton::textColourOffId, text);

    // 4, 5: settings.
    scanPatchFiles();
    loadSettings();
    tooltipWindow.setVisible (tooltipsEnabled);
    settingsOverlay.refreshButtonStates();
    setWantsKeyboardFocus (true);

    // 6: back to front.
    addChildComponent (bgAnimator);
    bgAnimator.setVisible (bgEnabled);
    for (juce::Component* view :
         { (juce::Component*) &highPassView, (juce::Component*) &lowPassView, (juce::Component*) &saturationView,
           (juce::Component*) &waveFoldView, (juce::Component*) &scopeView, (juce::Component*) &reverbView,
           (juce::Component*) &flangerView, (juce::Component*) &phaserView, (juce::Component*) &combView,
           (juce::Component*) &wowChorusView, (juce::Component*) &stereoView, (juce::Component*) &tremoloView })
        addAndMakeVisible (view);
    addChildComponent (canvasAnimator);
    canvasAnimator.setVisible (canEnabled);
    for (juce::Component* b :
         { (juce::Component*) &saveButton, (juce::Component*) &loadButton, (juce::Component*) &initButton,
           (juce::Component*) &diceButton, (juce::Component*) &resyncButton, (juce::Component*) &routeButton,
           (juce::Component*) &helpButton, (juce::Component*) &settingsButton })
        addAndMakeVisible (b);
    addChildComponent (settingsOverlay);
    addChildComponent (helpOverlay);
    addChildComponent (bgAnimWarningOverlay);
    addChildComponent (chainOverlay);
    for (auto& b : algoButtons)
        addAndMakeVisible (b);
    addAndMakeVisible (logoButton);
    logoImage = embedded (BinaryData::logo_png, BinaryData::logo_pngSize);
    backgroundLogo.setImage (logoImage, juce::RectanglePlacement::centred);
    backgroundLogo.setInterceptsMouseClicks (false, false);
    addChildComponent (backgroundLogo);
    backgroundLogo.setVisible (! bgEnabled);

    // 7: the help pages are large; the help overlay decodes them when first shown.
    sunImage = embedded (BinaryData::sun_png, BinaryData::sun_pngSize);
    moonImage = embedded (BinaryData::moon_png, BinaryData::moon_pngSize);
    saturationView.sunIcon = sunImage.createCopy();
    saturationView.moonIcon = moonImage.createCopy();

    // 8: frames.
    if (canEnabled)
        loadCanvasFrames();
    if (! canvasFrames.empty())
    {
        canvasAnimator.setFrames (canvasFrames);
        canvasAnimator.setCaching (true);
        canvasAnimator.setCurvePower (0.5f);
    }
    if (bgEnabled)
    {
        loadBgThemeFrames (themeMode);
        bgAnimator.setFrames (themeFrames (themeMode));
        bgAnimator.setCaching (true);
    }

    // 9: top bar, algorithm buttons, logo.
    const auto topButton = [] (juce::TextButton& b, const char* tip)
    {
        QWButton::styleDefault (b, bgLight, text, accent1);
        b.setTooltip (tip);
    };
    topButton (saveButton, "Save current patch");
    topButton (loadButton, "Load a patch");
    topButton (initButton, "Initialize default values");
    topButton (resyncButton, "Resync LFOs to host tempo");
    topButton (routeButton, "Configure signal chain routing");
    topButton (helpButton, "Help / about Cindergate");
    helpButton.setButtonText ("?");
    resyncButton.onClick = [this] { processorRef.requestResync(); };

    diceButton.setColour (juce::TextButton::buttonColourId, bgLight);
    diceButton.setTooltip ("Random patch (right-click: mutate)");
    diceButton.iconImage = recoloured (embedded (BinaryData::dice_png, BinaryData::dice_pngSize), text);
    diceButton.addMouseListener (&randomizeRightClickHandler, false);
    diceButton.repaint();
    settingsButton.setColour (juce::TextButton::buttonColourId, bgLight);
    settingsButton.setTooltip ("Settings");
    settingsButton.iconImage = recoloured (embedded (BinaryData::gear_png, BinaryData::gear_pngSize), text);
    settingsButton.repaint();

    for (int i = 0; i < 8; ++i)
    {
        auto& b = algoButtons[i];
        QWButton::styleToggle (b, bgLighter, accent1, text);
        b.setButtonText (CGAP::bitcrushAlgoNames[(size_t) i]);
        b.setTooltip (juce::String ("Bitcrush algorithm: ") + CGAP::bitcrushAlgoNames[(size_t) i]);
    }

    {
        auto logo = embedded (BinaryData::logo_alpha_clipped_png, BinaryData::logo_alpha_clipped_pngSize);
        logoButton.setImages (false, true, true, logo, 1.0f, text.withAlpha (0.85f), logo, 1.0f, text.withAlpha (0.65f),
                              logo, 1.0f, text.withAlpha (0.85f));
        logoButton.setTooltip (juce::String ("Visit ") + ProductInfo::makerSiteAddress);
    }
    setUpTopBar();

    // 10: window.
    setSize (savedWidth, savedHeight);
    setResizable (true, true);
    setConstrainer (&aspectConstrainer);
    startTimerHz (60);

    // 11: name field and patch stepping.
    patchNameEditor.setTextToShowWhenEmpty ("Patch Name", text);
    patchNameEditor.setText (processorRef.patchName, false);
    patchNameEditor.setColour (juce::TextEditor::backgroundColourId, bgLight);
    patchNameEditor.setColour (juce::TextEditor::textColourId, text);
    patchNameEditor.setColour (juce::TextEditor::highlightColourId, accent1);
    patchNameEditor.setColour (juce::TextEditor::outlineColourId, bgLighter);
    patchNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
    patchNameEditor.setFont (juce::Font (16.0f));
    patchNameEditor.setJustification (juce::Justification::centred);
    addAndMakeVisible (patchNameEditor);
    topButton (prevPatchButton, "Previous patch");
    topButton (nextPatchButton, "Next patch");
    addAndMakeVisible (prevPatchButton);
    addAndMakeVisible (nextPatchButton);
    setUpPresetControls();

    // Knobs.
    const auto setupKnob = [this] (QWSlider& knob, juce::Label& label, std::unique_ptr<SliderAttachment>& attachment,
                                   int paramId, const juce::String& caption)
    {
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
    };
    const auto percent = [] (QWSlider& knob) { knob.setReadout (true); };
    const auto hertz = [] (QWSlider& knob, double upper)
    {
        knob.formatter = [] (double v) { return Readouts::frequency (v); };
        knob.parser = [upper] (juce::String t) { return Readouts::parseFrequency (t, upper); };
        knob.fontScale = 0.8f;
        knob.lookAndFeelChanged();
        if (knob.valueLabel != nullptr)
            knob.valueLabel->setText (knob.getTextFromValue (knob.getValue()), juce::dontSendNotification);
    };
    const auto rate = [] (QWSlider& knob) { knob.formatter = [] (double v) { return Readouts::modulationRate (v); }; };

    setupKnob (grindKnob, grindLabel, grindKnobAttachment, "grind"_p, "GRIND");
    percent (grindKnob);
    canvasAnimator.setFrame ((float) grindKnob.getValue());
    bgAnimator.setFrame ((float) grindKnob.getValue());
    setupKnob (hpCutKnob, hpCutLabel, hpCutKnobAttachment, "hp_cut"_p, "HP CUT");
    hertz (hpCutKnob, 1200.0);
    setupKnob (hpResKnob, hpResLabel, hpResKnobAttachment, "hp_res"_p, "RES");
    setupKnob (satDriveKnob, satDriveLabel, satDriveKnobAttachment, "sat_drive"_p, "SATR");
    percent (satDriveKnob);
    setupKnob (satToneKnob, satToneLabel, satToneKnobAttachment, "sat_tone"_p, "TONE");
    percent (satToneKnob);
    setupKnob (wfFoldKnob, wfFoldLabel, wfFoldKnobAttachment, "wf_fold"_p, "FOLD");
    percent (wfFoldKnob);
    setupKnob (wfSymmetryKnob, wfSymmetryLabel, wfSymmetryKnobAttachment, "wf_symmetry"_p, "SYM");
    percent (wfSymmetryKnob);
    for (juce::Component* c : { (juce::Component*) &wfFoldKnob, (juce::Component*) &wfFoldLabel,
                                (juce::Component*) &wfSymmetryKnob, (juce::Component*) &wfSymmetryLabel })
        c->setVisible (false);
    setupKnob (splitCutKnob, splitCutLabel, splitCutKnobAttachment, "split_cut"_p, "SPLIT");
    hertz (splitCutKnob, 20000.0);
    setupKnob (splitResKnob, splitResLabel, splitResKnobAttachment, "split_res"_p, "RES");
    setupKnob (lpCutKnob, lpCutLabel, lpCutKnobAttachment, "lp_cut"_p, "LP CUT");
    hertz (lpCutKnob, 20000.0);
    lpCutKnob.onValueChange = [this]
    {
        lowPassView.cutoff = (float) lpCutKnob.getValue();
        lowPassView.repaint();
    };
    setupKnob (lpResKnob, lpResLabel, lpResKnobAttachment, "lp_res"_p, "RES");
    lpResKnob.onValueChange = [this]
    {
        lowPassView.resonance = (float) lpResKnob.getValue();
        lowPassView.repaint();
    };
    setupKnob (combFreqKnob, combFreqLabel, combFreqKnobAttachment, "comb_freq"_p, "COMB");
    percent (combFreqKnob);
    combFreqKnob.onValueChange = [this]
    {
        combView.frequency = juce::jlimit (0.0f, 1.0f, (float) combFreqKnob.getValue());
        combView.repaint();
    };
    setupKnob (combFeedbackKnob, combFeedbackLabel, combFeedbackKnobAttachment, "comb_feedback"_p, "FEED");
    percent (combFeedbackKnob);
    combFeedbackKnob.onValueChange = [this]
    {
        combView.feedback = juce::jlimit (0.0f, 1.0f, (float) combFeedbackKnob.getValue());
        combView.repaint();
    };
    setupKnob (widthKnob, widthLabel, widthKnobAttachment, "width"_p, "WIDTH");
    percent (widthKnob);
    setupKnob (noiseKnob, noiseLabel, noiseKnobAttachment, "noise"_p, "NOISE");
    percent (noiseKnob);
    setupKnob (vibratoDepthKnob, vibratoDepthLabel, vibratoDepthKnobAttachment, "vibrato_depth"_p, "VIB");
    percent (vibratoDepthKnob);
    setupKnob (tremoloShapeKnob, tremoloShapeLabel, tremoloShapeKnobAttachment, "tremolo_shape"_p, "SHAPE");
    percent (tremoloShapeKnob);
    setupKnob (mixKnob, mixLabel, mixKnobAttachment, "mix"_p, "MIX");
    percent (mixKnob);
    setupKnob (outputKnob, outputLabel, outputKnobAttachment, "output"_p, "OUT");
    outputKnob.formatter = [] (double v) { return Readouts::decibels (v); };
    outputKnob.parser = [] (juce::String t) { return Readouts::parseDecibels (t); };
    if (outputKnob.valueLabel != nullptr)
        outputKnob.valueLabel->setText (outputKnob.getTextFromValue (outputKnob.getValue()),
                                        juce::dontSendNotification);
    setupKnob (wowFlutterKnob, wowFlutterLabel, wowFlutterKnobAttachment, "wow_flutter"_p, "WOW");
    percent (wowFlutterKnob);
    setupKnob (chorusKnob, chorusLabel, chorusKnobAttachment, "chorus"_p, "CHORUS");
    percent (chorusKnob);
    setupKnob (reverbSizeKnob, reverbSizeLabel, reverbSizeKnobAttachment, "reverb_size"_p, "ROOM");
    percent (reverbSizeKnob);
    setupKnob (reverbMixKnob, reverbMixLabel, reverbMixKnobAttachment, "reverb_mix"_p, "VERB");
    percent (reverbMixKnob);
    setupKnob (flangerDepthKnob, flangerDepthLabel, flangerDepthKnobAttachment, "flanger_depth"_p, "FLANGE");
    percent (flangerDepthKnob);
    setupKnob (flangerRateKnob, flangerRateLabel, flangerRateKnobAttachment, "flanger_rate"_p, "RATE");
    rate (flangerRateKnob);
    setupKnob (phaserDepthKnob, phaserDepthLabel, phaserDepthKnobAttachment, "phaser_depth"_p, "PHASR");
    percent (phaserDepthKnob);
    setupKnob (phaserRateKnob, phaserRateLabel, phaserRateKnobAttachment, "phaser_rate"_p, "RATE");
    rate (phaserRateKnob);

    // Bar sliders.
    const auto setupBar = [this] (juce::Slider& s, std::unique_ptr<SliderAttachment>* attachment, int paramId,
                                  juce::Colour colour, bool vertical)
    {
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
    };
    const auto setupCaption = [] (juce::Label& label, const juce::String& caption, float height)
    {
        label.setText (caption, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, text);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (juce::Font (height, juce::Font::bold));
    };

    // Toggles bound to their parameters.
    const auto setupToggle = [this] (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment,
                                     const char* caption, int paramId, const char* tip)
    {
        QWButton::styleToggle (b, bgLighter, accent1, text);
        b.setButtonText (caption);
        b.setTooltip (tip);
        addAndMakeVisible (b);
        attachment = attach (paramId, b);
    };

    setupBar (slewSlider, &slewSliderAttachment, "slew"_p, accent1, false);
    setupToggle (autogainButton, autogainButtonAttachment, "AG", "autogain"_p, "Auto gain compensation");
    addAndMakeVisible (vuMeter);
    setupToggle (antiAliasButton, antiAliasButtonAttachment, "AA", "anti_alias"_p, "Anti-alias filter");
    setupToggle (oversampleButton, oversampleButtonAttachment, "OS", "oversample"_p, "Oversample");
    setupToggle (slowDelayButton, slowDelayButtonAttachment, "SLOW", "slow_delay"_p, "Slow delay time");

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

    setupBar (delayTimeLSlider, &delayTimeLSliderAttachment, "delay_time_l"_p, accent1, true);
    setupBar (delayTimeRSlider, &delayTimeRSliderAttachment, "delay_time_r"_p, accent2, true);
    setupCaption (delayTimeLLabel, {}, 14.0f);
    setupCaption (delayTimeRLabel, {}, 14.0f);
    addAndMakeVisible (delayTimeLLabel);
    addAndMakeVisible (delayTimeRLabel);

    setupToggle (quantizeButton, quantizeButtonAttachment, "QUANT", "quantize"_p, "Quantize grind");
    setupToggle (bypassButton, bypassButtonAttachment, "PASS", "bypass"_p, "Bypass all processing");
    setupToggle (limiterButton, limiterButtonAttachment, "LM", "limiter"_p, "Output limiter");

    // Module groups: pills, page switches and LFO buttons.
    const auto pill =
        [this] (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment, int paramId, const char* tip)
    {
        QWButton::styleBypassToggle (b, accent1, bgLighter, text);
        b.setClickingTogglesState (true);
        b.setTooltip (tip);
        addAndMakeVisible (b);
        attachment = attach (paramId, b);
    };
    const auto viewSwitch = [this] (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment,
                                    const char* caption, int paramId, juce::Colour on, const char* tip)
    {
        QWButton::styleBypassToggle (b, bgLighter, on, text);
        b.setButtonText (caption);
        b.setTooltip (tip);
        addAndMakeVisible (b);
        attachment = attach (paramId, b);
    };
    const auto modeButton = [this] (juce::TextButton& b, const char* tip)
    {
        QWButton::styleBypassToggle (b, bgLighter, accent2, text);
        b.setClickingTogglesState (false);
        b.setButtonText ("a");
        b.setTooltip (tip);
        addAndMakeVisible (b);
    };
    const auto freeButton = [this] (juce::TextButton& b)
    {
        QWButton::styleBypassToggle (b, bgLighter, accent1, text);
        b.setClickingTogglesState (false);
        b.setButtonText ("f");
        b.setTooltip ("Free LFO rate");
        addAndMakeVisible (b);
    };
    const auto editButton = [this] (juce::TextButton& b)
    {
        QWButton::stylePhase (b, phaseLookAndFeel);
        b.setTooltip ("Edit LFO");
        addAndMakeVisible (b);
    };
    const char* filterTip = "LFO target: cutoff / res / both / bypass";

    pill (bypassNoiseWidthButton, bypassNoiseWidthButtonAttachment, "bypass_noise_width"_p, "Bypass noise+width");
    pill (bypassTremoloButton, bypassTremoloButtonAttachment, "bypass_tremolo"_p, "Bypass tremolo");
    viewSwitch (tremoloModeButton, tremoloModeButtonAttachment, " ", "tremolo_mode"_p, accent2,
                "Toggle noise+width | tremolo view");
    freeButton (tremoloFreeButton);
    editButton (tremoloEditButton);
    modeButton (noiseLfoModeButton, "LFO mode: noise / width / both / bypass");
    freeButton (noiseLfoFreeButton);
    editButton (noiseLfoEditButton);

    pill (bypassHpButton, bypassHpButtonAttachment, "bypass_hp"_p, "Bypass high-pass filter");
    pill (bypassSplitButton, bypassSplitButtonAttachment, "bypass_split"_p, "Bypass frequency split");
    modeButton (hpfLfoModeButton, filterTip);
    freeButton (hpfLfoFreeButton);
    editButton (hpfLfoEditButton);
    modeButton (splitLfoModeButton, filterTip);
    freeButton (splitLfoFreeButton);
    editButton (splitLfoEditButton);

    pill (bypassLpButton, bypassLpButtonAttachment, "bypass_lp"_p, "Bypass low-pass filter");
    pill (bypassCombButton, bypassCombButtonAttachment, "bypass_comb"_p, "Bypass comb filter");
    viewSwitch (combModeButton, combModeButtonAttachment, " ", "comb_mode"_p, accent2,
                "Toggle lowpass | comb filter view");
    modeButton (lpfLfoModeButton, filterTip);
    freeButton (lpfLfoFreeButton);
    editButton (lpfLfoEditButton);
    viewSwitch (splitModeButton, splitModeButtonAttachment, " ", "split_mode"_p, accent2,
                "Toggle highpass | split mode view");
    viewSwitch (splitFilterButton, splitFilterButtonAttachment, "l", "split_filter"_p, accent2,
                "Toggle post-crush low-pass filter on low band");

    pill (bypassSatButton, bypassSatButtonAttachment, "bypass_sat"_p, "Bypass saturation");
    pill (bypassWfButton, bypassWfButtonAttachment, "bypass_wf"_p, "Bypass wavefolding");
    viewSwitch (wfModeButton, wfModeButtonAttachment, " ", "wf_mode"_p, accent2, "Toggle saturation | wave fold view");
    viewSwitch (autogainSatButton, autogainSatButtonAttachment, "G", "autogain_sat"_p, accent1, "Saturation auto gain");
    viewSwitch (autogainWavefoldButton, autogainWavefoldButtonAttachment, "G", "autogain_wavefold"_p, accent1,
                "Wavefold auto gain");
    autogainWavefoldButton.setVisible (false);
    viewSwitch (flangerModeButton, flangerModeButtonAttachment, " ", "flanger_mode"_p, accent2,
                "Toggle reverb | flanger view");
    viewSwitch (phaserWowModeButton, phaserWowModeButtonAttachment, " ", "phaser_wow_mode"_p, accent2,
                "Toggle wow+chorus | phaser view");
    modeButton (satLfoModeButton, "LFO target: drive / tone / both / bypass");
    freeButton (satLfoFreeButton);
    satLfoFreeButton.setClickingTogglesState (true);
    satLfoFreeButtonAttachment = attach ("sat_lfo_free"_p, satLfoFreeButton);
    editButton (satLfoEditButton);
    freeButton (wfLfoFreeButton);
    wfLfoFreeButton.setClickingTogglesState (true);
    wfLfoFreeButtonAttachment = attach ("wf_lfo_free"_p, wfLfoFreeButton);
    editButton (wfLfoEditButton);
    modeButton (wfLfoModeButton, "LFO target: fold / sym / both / bypass");

    pill (bypassWowChorusButton, bypassWowChorusButtonAttachment, "bypass_wow_chorus"_p, "Bypass wow & chorus");
    modeButton (wowLfoModeButton, "LFO target: wow / chorus / both / bypass");
    freeButton (wowLfoFreeButton);
    editButton (wowLfoEditButton);
    modeButton (phaserLfoModeButton, "LFO target: depth / rate / both / bypass");
    freeButton (phaserLfoFreeButton);
    editButton (phaserLfoEditButton);
    pill (bypassReverbButton, bypassReverbButtonAttachment, "bypass_reverb"_p, "Bypass reverb");
    pill (bypassFlangerButton, bypassFlangerButtonAttachment, "bypass_flanger"_p, "Bypass flanger");
    pill (bypassPhaserButton, bypassPhaserButtonAttachment, "bypass_phaser"_p, "Bypass phaser");
    modeButton (reverbLfoModeButton, "LFO target: size / mix / both / bypass");
    freeButton (reverbLfoFreeButton);
    editButton (reverbLfoEditButton);
    modeButton (flangerLfoModeButton, "LFO target: depth / mix / both / bypass");
    freeButton (flangerLfoFreeButton);
    editButton (flangerLfoEditButton);
    modeButton (combLfoModeButton, "LFO target: delay / feedback / both / bypass");
    freeButton (combLfoFreeButton);
    editButton (combLfoEditButton);

    // The two bars the Grind LFO view takes over, and its buttons.
    setupCaption (gateLabel, "GATE", 14.0f);
    addAndMakeVisible (gateLabel);
    setupBar (gateSlider, nullptr, "gate"_p, accent1, false);
    setupCaption (speedLabel, "wow + chorus speed", 16.0f);
    addAndMakeVisible (speedLabel);
    setupBar (speedSlider, nullptr, "wow_speed"_p, accent2, false);

    QWButton::styleBypassToggle (grindLfoButton, bgLighter, accent2, text);
    grindLfoButton.setClickingTogglesState (false);
    grindLfoButton.setTooltip ("Toggle grind LFO modulation view");
    addAndMakeVisible (grindLfoButton);
    freeButton (grindLfoFreeButton);
    editButton (grindLfoEditButton);
    setupCaption (grindLfoLabel, {}, 14.0f);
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

    setupBar (delayWidthSlider, &delayWidthSliderAttachment, "delay_width"_p, accent1, false);

    // Delay taps, mixes and the free switch.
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
    setupKnob (delayMixLKnob, delayMixLLabel, delayMixLKnobAttachment, "delay_mix_l"_p, "DLY L");
    percent (delayMixLKnob);
    delayMixLKnob.setColour (juce::Slider::rotarySliderFillColourId, accent1);
    setupKnob (delayMixRKnob, delayMixRLabel, delayMixRKnobAttachment, "delay_mix_r"_p, "DLY R");
    percent (delayMixRKnob);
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

    // Views.
    wowChorusView.lfoLabel = "wow+chorus";
    saturationView.lfoLabel = "sat";
    waveFoldView.lfoLabel = "wf";
    reverbView.lfoLabel = "reverb";
    flangerView.lfoLabel = "flanger";
    phaserView.lfoLabel = "phaser";
    combView.lfoLabel = "comb";
    stereoView.lfoLabel = "width";
    lowPassView.lfoLabel = "cutoff";
    highPassView.lfoLabel = "hp";
    for (auto* v : { &saturationView, &waveFoldView, &wowChorusView })
        v->showFilter = false;
    reverbView.markerColour = accent1;
    stereoView.markerColour = accent1;
    updateSaturationPlot (-1.0f);
    saturationView.curveColours.resize (1);
    saturationView.curveColours[0] = accent1.interpolatedWith (accent2, (float) satToneKnob.getValue());
    highPassView.cutoff = (float) hpCutKnob.getValue();
    highPassView.resonance = (float) hpResKnob.getValue();
    lowPassView.cutoff = (float) lpCutKnob.getValue();
    lowPassView.resonance = (float) lpResKnob.getValue();
    combView.frequency = juce::jlimit (0.0f, 1.0f, (float) combFreqKnob.getValue());
    combView.feedback = juce::jlimit (0.0f, 1.0f, (float) combFeedbackKnob.getValue());

    // 12: right clicks on the delay controls.
    for (int i = 0; i < 8; ++i)
    {
        delayTapLButtons[i].addMouseListener (&delayRightClickHandler, false);
        delayTapRButtons[i].addMouseListener (&delayRightClickHandler, false);
    }
    delayMixLKnob.addMouseListener (&delayRightClickHandler, false);
    delayMixRKnob.addMouseListener (&delayRightClickHandler, false);

    // 13: the parameters whose changes move unbound controls.
    {
        bitcrushAlgoListener = makeParameterListener (refreshAlgo);
        params.addParameterListener (EditorParameters::id ("grind_algo"_p), bitcrushAlgoListener.get());
        delayTimeLListener = makeParameterListener (refreshDelay);
        params.addParameterListener (EditorParameters::id ("delay_time_l"_p), delayTimeLListener.get());
        delayTimeRListener = makeParameterListener (refreshDelay);
        params.addParameterListener (EditorParameters::id ("delay_time_r"_p), delayTimeRListener.get());
        grindLfoEnableListener = makeParameterListener (refreshGrindLfo);
        params.addParameterListener (EditorParameters::id ("grind_lfo_enable"_p), grindLfoEnableListener.get());
    }

    // 14, 15.
    params.state.addListener (this);
    updateRoutingButton();
    updateBitcrushAlgoButton();

    // 16.
    if (checkUpdatesOnStartup && updateServerBase().isNotEmpty())
        performUpdateCheck (startupUpdateCallback());

    // 17, 18.
    resized();
    if (splashEnabled)
    {
        refreshBlurredBg();
        addAndMakeVisible (splashOverlay);
        splashOverlay.toFront (true);
    }
}

CGAPE::~CGAPE()
{
    // Cancels a check in flight; no result reaches this editor afterwards.
    updateChecker.reset();
    stopTimer();
    auto& params = processorRef.parameters;
    params.state.removeListener (this);
    const std::pair<std::unique_ptr<juce::AudioProcessorValueTreeState::Listener>*, int> listeners[] = {
        { &bitcrushAlgoListener, "grind_algo"_p },
        { &linkListener, "link"_p },
        { &delayTimeLListener, "delay_time_l"_p },
        { &delayTimeRListener, "delay_time_r"_p },
        { &grindLfoEnableListener, "grind_lfo_enable"_p }
    };
    for (auto& [listener, id] : listeners)
        if (*listener != nullptr)
            params.removeParameterListener (EditorParameters::id (id), listener->get());

    // These two attachments are declared before their buttons and would outlive them,
    // detaching from a button already gone.
    satLfoFreeButtonAttachment.reset();
    wfLfoFreeButtonAttachment.reset();

    // The freeze and phase looks are declared after the buttons that use them and so die
    // first; JUCE asserts when a look dies while a component still refers to it.
    freezeButton.setLookAndFeel (nullptr);
    for (auto* b : { &lpfLfoEditButton, &hpfLfoEditButton, &splitLfoEditButton, &satLfoEditButton, &wfLfoEditButton,
                     &reverbLfoEditButton, &flangerLfoEditButton, &phaserLfoEditButton, &combLfoEditButton,
                     &wowLfoEditButton, &noiseLfoEditButton, &tremoloEditButton, &grindLfoEditButton })
        b->setLookAndFeel (nullptr);
}

//==============================================================================
void CGAPE::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void CGAPE::updateBitcrushAlgoButton()
{
    const int selected = (int) rawParam ("grind_algo"_p);
    for (int i = 0; i < 8; ++i)
        algoButtons[i].setToggleState (i == selected, juce::dontSendNotification);
}

void CGAPE::updateLinkButton()
{
    static const char* const labels[4] = { "LNK", "LNK1", "LNK2", "LNK3" };
    const int m = juce::jlimit (0, 3, juce::roundToInt (parameter ("link"_p).getValue() * 3.0f));
    linkButton.setButtonText (labels[m]);
    linkButton.setToggleState (m > 0, juce::dontSendNotification);
}

void CGAPE::updateDelayButtonStates()
{
    const std::pair<int, juce::TextButton*> rows[] = { { "delay_time_l"_p, delayTapLButtons },
                                                       { "delay_time_r"_p, delayTapRButtons } };
    for (auto [id, taps] : rows)
    {
        // A free time between two taps lights the nearer one.
        const int idx = (int) (parameter (id).getValue() * 7.0f + 0.5f);
        for (int j = 0; j < 8; ++j)
            taps[j].setToggleState (j == idx, juce::dontSendNotification);
    }
}

void RandomizeRightClickHandler::mouseDown (const juce::MouseEvent& e)
{
    // Only a right press sets the flag; the dice click that follows consumes it.
    if (e.mods.isRightButtonDown())
        owner.rightClickPending = true;
}
