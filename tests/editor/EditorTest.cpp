/*
 * Drives the editor CGAPE against a real CGAP processor under the GUI harness. The tests cover
 * opening and closing, how a saved settings file decides the first size and which layers show,
 * control captions, tooltips and stacking order, two-way binding between controls and parameters,
 * the posted resize that snaps the window to 4:3, and pixel layout and rendered gallery images at
 * each width. The editor defers some work to the message loop, so tests call gui::pumpPending,
 * whose return value is the count of messages it ran, before checking results. The fixture deletes
 * the settings file after each test and restores QWUI dimensions, so one test's size never reaches
 * the next.
 */
#include "GuiHarness.h"
#include "KitGallery.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

namespace
{
// A settings file written before the editor opens, removed afterwards.
struct SettingsFile
{
    // Writes to the same path the editor reads at construction, so an instance must be declared
    // before the editor it is meant to configure.
    explicit SettingsFile (const EditorSettings& s) { s.saveSettingsTo (EditorSettings::settingsFilePath()); }
    // Declared before the editor, it is destroyed after it, so the editor has closed before its
    // file disappears.
    ~SettingsFile() { EditorSettings::settingsFilePath().deleteFile(); }
};

// The window sizes of the other tests stay at the default.
struct RestoreUnits
{
    // As a fixture member it runs after every test, including one cut short by a failed ASSERT.
    ~RestoreUnits() { QWUI::setDimensions (1280, 960); }
};

class Editor : public gui::GuiTest
{
protected:
    // A size saved by one test would otherwise make the next test's editor open at that size.
    void TearDown() override
    {
        EditorSettings::settingsFilePath().deleteFile();
        gui::GuiTest::TearDown();
    }

    RestoreUnits units;
    // Every editor a test builds attaches to this one processor, so parameter values set earlier
    // in a test are what a later editor opens with.
    CGAP processor;
};
}   // namespace

TEST_F (Editor, OpensAndClosesTwiceWithoutAssertions)
{
    for (int round = 0; round < 2; ++round)
    {
        // With no settings file present, the editor opens at the default 1280 x 960.
        auto editor = std::make_unique<CGAPE> (processor);
        EXPECT_EQ (editor->getWidth(), 1280);
        EXPECT_EQ (editor->getHeight(), 960);
        EXPECT_TRUE (editor->isTimerRunning());
        // Runs whatever the constructor posted while the editor is still alive, so the reset below
        // also covers teardown after a normal message pass.
        gui::pumpPending();
        // Destroyed explicitly so the second round builds its editor only after the first has
        // fully gone.
        editor.reset();
    }
    // No listener of a closed editor stays registered: a change now reaches nothing.
    processor.parameters.getParameter ("link")->setValueNotifyingHost (1.0f);
    // A second parameter of a different kind, so both the link listeners and the algorithm
    // listeners are exercised.
    processor.parameters.getParameter ("grind_algo")->setValueNotifyingHost (0.5f);
}

TEST_F (Editor, ClosingWithAResizePendingLeavesItWithoutEffect)
{
    auto editor = std::make_unique<CGAPE> (processor);
    // Requesting 1283 wide posts a resize to the snapped 1280 x 960 instead of applying it inside
    // setSize.
    editor->setSize (1283, 700);   // posts the snapped size
    editor.reset();
    // Exactly one message runs; it must notice the editor is gone rather than touch freed memory.
    EXPECT_EQ (gui::pumpPending(), 1);   // the resize runs and finds no editor
    EXPECT_FALSE (EditorSettings::settingsFilePath().exists());   // 1280 x 960 was the saved size
}

TEST_F (Editor, SettingsDecideWhatStartsShown)
{
    struct Case
    {
        bool tooltips, background, canvas, splash;
    };
    // One case with every layer on and one with every layer off, so each flag is seen to take
    // effect in both directions.
    for (auto c : { Case { true, true, true, true }, Case { false, false, false, false } })
    {
        EditorSettings s;
        s.tooltipsEnabled = c.tooltips;
        s.bgEnabled = c.background;
        s.canEnabled = c.canvas;
        s.splashEnabled = c.splash;
        // Kept off in every test that writes settings, so opening an editor starts no update
        // check.
        s.checkUpdatesOnStartup = false;
        // Written before the editor below is constructed, so the editor opens with these flags.
        SettingsFile file (s);
        CGAPE editor (processor);
        SCOPED_TRACE (c.tooltips);

        EXPECT_EQ (editor.tooltipsEnabled, c.tooltips);
        EXPECT_EQ (editor.tooltipWindow.isVisible(), c.tooltips);
        // Switched off, no component yields a tip, whatever JUCE's window does with itself.
        const auto tip = editor.tooltipWindow.getTipFor (editor.saveButton);
        if (c.tooltips)
            EXPECT_EQ (tip, editor.tooltipWindow.juce::TooltipWindow::getTipFor (editor.saveButton));
        else
            EXPECT_EQ (tip, juce::String());
        EXPECT_EQ (editor.bgAnimator.isVisible(), c.background);
        // The static logo takes the background's place whenever the background animation is off,
        // so exactly one of the two shows.
        EXPECT_EQ (editor.backgroundLogo.isVisible(), ! c.background);
        EXPECT_EQ (editor.canvasAnimator.isVisible(), c.canvas);
        // The splash counts as shown only when it is both a child of the editor and visible.
        EXPECT_EQ (editor.splashOverlay.getParentComponent() == &editor && editor.splashOverlay.isVisible(), c.splash);
    }
}

TEST_F (Editor, KnobCaptionsDotsAndReadouts)
{
    CGAPE e (processor);
    struct Case
    {
        QWSlider& knob;
        juce::Label& label;
        const char* caption;
        int dots;
        float captionHeight;
    };
    const Case cases[] = {
        { e.grindKnob, e.grindLabel, "GRIND", 24, 28.0f },
        { e.mixKnob, e.mixLabel, "MIX", 24, 28.0f },
        { e.hpCutKnob, e.hpCutLabel, "HP CUT", 16, 14.0f },
        { e.hpResKnob, e.hpResLabel, "RES", 16, 14.0f },
        { e.satDriveKnob, e.satDriveLabel, "SATR", 16, 14.0f },
        { e.satToneKnob, e.satToneLabel, "TONE", 16, 14.0f },
        { e.wfFoldKnob, e.wfFoldLabel, "FOLD", 16, 14.0f },
        { e.wfSymmetryKnob, e.wfSymmetryLabel, "SYM", 16, 14.0f },
        { e.splitCutKnob, e.splitCutLabel, "SPLIT", 16, 14.0f },
        { e.splitResKnob, e.splitResLabel, "RES", 16, 14.0f },
        { e.lpCutKnob, e.lpCutLabel, "LP CUT", 16, 14.0f },
        { e.lpResKnob, e.lpResLabel, "RES", 16, 14.0f },
        { e.combFreqKnob, e.combFreqLabel, "COMB", 16, 14.0f },
        { e.combFeedbackKnob, e.combFeedbackLabel, "FEED", 16, 14.0f },
        { e.widthKnob, e.widthLabel, "WIDTH", 16, 14.0f },
        { e.noiseKnob, e.noiseLabel, "NOISE", 16, 14.0f },
        { e.vibratoDepthKnob, e.vibratoDepthLabel, "VIB", 16, 14.0f },
        { e.tremoloShapeKnob, e.tremoloShapeLabel, "SHAPE", 16, 14.0f },
        { e.outputKnob, e.outputLabel, "OUT", 16, 14.0f },
        { e.wowFlutterKnob, e.wowFlutterLabel, "WOW", 16, 14.0f },
        { e.chorusKnob, e.chorusLabel, "CHORUS", 16, 14.0f },
        { e.reverbSizeKnob, e.reverbSizeLabel, "ROOM", 16, 14.0f },
        { e.reverbMixKnob, e.reverbMixLabel, "VERB", 16, 14.0f },
        { e.flangerDepthKnob, e.flangerDepthLabel, "FLANGE", 16, 14.0f },
        { e.flangerRateKnob, e.flangerRateLabel, "RATE", 16, 14.0f },
        { e.phaserDepthKnob, e.phaserDepthLabel, "PHASR", 16, 14.0f },
        { e.phaserRateKnob, e.phaserRateLabel, "RATE", 16, 14.0f },
        { e.delayMixLKnob, e.delayMixLLabel, "DLY L", 16, 14.0f },
        { e.delayMixRKnob, e.delayMixRLabel, "DLY R", 16, 14.0f },
    };
    // Only the two big knobs have 24 dots, and only those show their readout inside the knob,
    // which is why both checks key off the dot count.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        EXPECT_EQ (c.label.getText(), c.caption);
        EXPECT_EQ (c.knob.dotCount, c.dots);
        EXPECT_EQ (c.knob.readoutInside, c.dots == 24);
        EXPECT_EQ (c.knob.dotColourStart, QWPalette::accent1);
        EXPECT_EQ (c.knob.dotColourEnd, QWPalette::accent2);
        EXPECT_EQ (c.label.getParentComponent(), &e);
        // Caption behind its knob.
        EXPECT_LT (e.getIndexOfChildComponent (&c.label), e.getIndexOfChildComponent (&c.knob));
        // The layout gives captions 1.46 vh, the two big ones 2.92 vh (bold).
        EXPECT_TRUE (c.label.getFont().isBold());
        // At a height of 960 one vh is 9.6 px, so captions are 1.46 x 9.6 = 14.016 px and the two
        // big ones 2.92 x 9.6 = 28.032 px.
        EXPECT_NEAR (c.label.getFont().getHeight(), (c.dots == 24 ? 2.92f : 1.46f) * 9.6f, 0.01f);
    }

    // Readout kinds as the knobs show their parameters.
    processor.parameters.getParameter ("hp_cut")->setValueNotifyingHost (
        processor.parameters.getParameter ("hp_cut")->convertTo0to1 (1000.0f));
    // Normalised 0.25 on the output parameter is a gain of 0.5, which the decibel readout shows as
    // -6.0 dB.
    processor.parameters.getParameter ("output")->setValueNotifyingHost (0.25f);   // gain 0.5
    // The knobs take the new parameter values only once the posted updates have run.
    gui::pumpPending();
    EXPECT_EQ (e.hpCutKnob.getTextFromValue (e.hpCutKnob.getValue()), "1.0 kHz");
    EXPECT_EQ (e.outputKnob.getTextFromValue (e.outputKnob.getValue()), "-6.0 dB");
    EXPECT_EQ (e.flangerRateKnob.getTextFromValue (0.05), "0.050 Hz");
    // A knob without a named readout kind shows two decimals.
    EXPECT_EQ (e.hpResKnob.getTextFromValue (0.7), "0.70");
    // The percent readout rounds halves away from zero: 0.125 is 12.5 percent, shown as 13.
    EXPECT_EQ (e.mixKnob.getTextFromValue (0.125), "13");
    // Each frequency knob parses against its own top: "50k" caps at 1200 on the high-pass cut but
    // at 20000 on the low-pass and split cuts.
    EXPECT_DOUBLE_EQ (e.hpCutKnob.parser ("50k"), 1200.0);
    EXPECT_DOUBLE_EQ (e.lpCutKnob.parser ("50k"), 20000.0);
    EXPECT_DOUBLE_EQ (e.splitCutKnob.parser ("50k"), 20000.0);
}

TEST_F (Editor, ButtonCaptionsTooltipsAndVisibility)
{
    // The captions and visibility as built, before the first refresh (which an editor
    // that opens with its splash runs at once, for the splash's backdrop).
    EditorSettings quiet;
    // With the splash off, the editor does not run a refresh at construction, so the checks below
    // see each control as built.
    quiet.splashEnabled = false;
    quiet.checkUpdatesOnStartup = false;
    const SettingsFile file (quiet);
    CGAPE e (processor);
    struct Case
    {
        juce::Button& button;
        const char* caption;
        const char* tip;
    };
    const Case cases[] = {
        { e.autogainButton, "AG", "Auto gain compensation" },
        { e.antiAliasButton, "AA", "Anti-alias filter" },
        { e.oversampleButton, "OS", "Oversample" },
        { e.slowDelayButton, "SLOW", "Slow delay time" },
        { e.freezeButton, "", "Freeze delay buffer" },
        { e.delayFreeButton, "f", "Free delay time (continuous slider)" },
        { e.quantizeButton, "QUANT", "Quantize grind" },
        { e.bypassButton, "PASS", "Bypass all processing" },
        { e.limiterButton, "LM", "Output limiter" },
        { e.linkButton, "LNK", "Link delay channels (LNK / LNK1 / LNK2 / LNK3)" },
        { e.saveButton, "SAVE", "Save current patch" },
        { e.loadButton, "LOAD", "Load a patch" },
        { e.initButton, "init", "Initialize default values" },
        { e.resyncButton, "s", "Resync LFOs to host tempo" },
        { e.routeButton, "route", "Configure signal chain routing" },
        { e.helpButton, "?", "Help / about Cindergate" },
        { e.prevPatchButton, "<", "Previous patch" },
        { e.nextPatchButton, ">", "Next patch" },
        { e.diceButton, "", "Random patch (right-click: mutate)" },
        { e.settingsButton, "", "Settings" },
        { e.bypassNoiseWidthButton, "", "Bypass noise+width" },
        { e.bypassWowChorusButton, "", "Bypass wow & chorus" },
        { e.splitFilterButton, "l", "Toggle post-crush low-pass filter on low band" },
        { e.autogainSatButton, "G", "Saturation auto gain" },
        { e.tremoloModeButton, " ", "Toggle noise+width | tremolo view" },
        { e.noiseLfoModeButton, "a", "LFO mode: noise / width / both / bypass" },
        { e.combLfoModeButton, "a", "LFO target: delay / feedback / both / bypass" },
        { e.satLfoFreeButton, "f", "Free LFO rate" },
        { e.tremoloEditButton, "", "Edit LFO" },
        { e.grindLfoButton, "K", "Toggle grind LFO modulation view" },
        { e.delayTapLButtons[0], "1", "Left delay tap 0" },
        { e.delayTapRButtons[7], "32", "Right delay tap 7" },
        { e.algoButtons[0], "STD", "Bitcrush algorithm: STD" },
        { e.algoButtons[7], "NSH", "Bitcrush algorithm: NSH" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.tip);
        // An empty caption marks a button drawn with an icon instead of text.
        EXPECT_EQ (c.button.getButtonText(), c.caption);
        EXPECT_EQ (c.button.getTooltip(), c.tip);
        EXPECT_TRUE (c.button.isVisible());
        EXPECT_EQ (c.button.getParentComponent(), &e);
    }
    // The logo names the maker's site as the splash and the settings do: the word and the
    // bare domain, not the address.
    EXPECT_EQ (e.logoButton.getTooltip(), "Visit quernworks.com");
    // The three tooltips are compared to each other, so a change to the logo's text must be made
    // in the splash and settings overlays too.
    EXPECT_EQ (e.logoButton.getTooltip(), e.splashOverlay.websiteButton.getTooltip());
    EXPECT_EQ (e.logoButton.getTooltip(), e.settingsOverlay.makerLinkButton.getTooltip());

    for (juce::Component* hidden : { (juce::Component*) &e.wfFoldKnob, (juce::Component*) &e.wfFoldLabel,
                                     (juce::Component*) &e.wfSymmetryKnob, (juce::Component*) &e.wfSymmetryLabel,
                                     (juce::Component*) &e.autogainWavefoldButton, (juce::Component*) &e.grindLfoLabel,
                                     (juce::Component*) &e.settingsOverlay, (juce::Component*) &e.helpOverlay,
                                     (juce::Component*) &e.bgAnimWarningOverlay, (juce::Component*) &e.chainOverlay })
    {
        // Each of these is already a child of the editor while hidden; showing one later needs
        // only a visibility change, not adding it.
        EXPECT_FALSE (hidden->isVisible());
        EXPECT_EQ (hidden->getParentComponent(), &e);
    }
    // These two buttons are never added to the editor at all.
    EXPECT_EQ (e.deleteButton.getParentComponent(), nullptr);
    EXPECT_EQ (e.viewButton.getParentComponent(), nullptr);
    EXPECT_EQ (e.patchNameEditor.getText(), "UNTITLED PATCH");

    // Back to front: background, views, canvas, top bar, overlays ... delay controls last.
    const auto z = [&e] (juce::Component& c) { return e.getIndexOfChildComponent (&c); };
    EXPECT_LT (z (e.bgAnimator), z (e.highPassView));
    EXPECT_LT (z (e.tremoloView), z (e.canvasAnimator));
    EXPECT_LT (z (e.canvasAnimator), z (e.saveButton));
    EXPECT_LT (z (e.chainOverlay), z (e.algoButtons[0]));
    EXPECT_LT (z (e.grindKnob), z (e.phaserRateKnob));
    EXPECT_LT (z (e.delayTapRButtons[7]), z (e.delayFreeButton));
}

TEST_F (Editor, LinkAndTapsOpenAsTheStateHasThem)
{
    // Set before the editor exists, so the checks test what the constructor reads, not what
    // listeners do later. Link has four choices, so 2/3 is the third, shown as LNK2.
    processor.parameters.getParameter ("link")->setValueNotifyingHost (2.0f / 3.0f);
    // Taps sit at j/7 of the range: 2.6/7 falls between taps 2 and 3 and is nearer 3, so tap 3 is
    // the one lit.
    processor.parameters.getParameter ("delay_time_l")->setValueNotifyingHost (2.6f / 7.0f);   // nearer tap 3
    processor.parameters.getParameter ("delay_time_r")->setValueNotifyingHost (5.0f / 7.0f);
    processor.parameters.getParameter ("grind_algo")->setValueNotifyingHost (4.0f / 7.0f);
    CGAPE e (processor);
    EXPECT_EQ (e.linkButton.getButtonText(), "LNK2");
    EXPECT_TRUE (e.linkButton.getToggleState());
    for (int j = 0; j < 8; ++j)
    {
        // Exactly one tap and one algorithm button may be on; every other index must be off.
        EXPECT_EQ (e.delayTapLButtons[j].getToggleState(), j == 3) << j;
        EXPECT_EQ (e.delayTapRButtons[j].getToggleState(), j == 5) << j;
        EXPECT_EQ (e.algoButtons[j].getToggleState(), j == 4) << j;
    }
}

TEST_F (Editor, OneModuleOfEachPairShows)
{
    CGAPE e (processor);
    // Called directly to run the refresh that decides which module of each pair shows, without
    // waiting for the timer to fire.
    e.timerCallback();
    for (juce::Component* c :
         { (juce::Component*) &e.noiseKnob, (juce::Component*) &e.satDriveKnob, (juce::Component*) &e.hpCutKnob,
           (juce::Component*) &e.lowPassView, (juce::Component*) &e.reverbView, (juce::Component*) &e.wowChorusView,
           (juce::Component*) &e.delayTapLButtons[0] })
        EXPECT_TRUE (c->isVisible());
    for (juce::Component* c :
         { (juce::Component*) &e.vibratoDepthKnob, (juce::Component*) &e.wfFoldKnob, (juce::Component*) &e.splitCutKnob,
           (juce::Component*) &e.combView, (juce::Component*) &e.flangerView, (juce::Component*) &e.phaserView,
           (juce::Component*) &e.delayTimeLSlider, (juce::Component*) &e.grindLfoFreeButton })
        EXPECT_FALSE (c->isVisible());

    // Switching the phaser mode and free delay time swaps each pair: the phaser view replaces wow
    // and chorus, and continuous sliders replace the tap buttons.
    processor.parameters.getParameter ("phaser_wow_mode")->setValueNotifyingHost (1.0f);
    processor.parameters.getParameter ("delay_free")->setValueNotifyingHost (1.0f);
    // Parameters are read by the refresh itself, so no message pump is needed before calling it.
    e.timerCallback();
    EXPECT_TRUE (e.phaserView.isVisible());
    EXPECT_FALSE (e.wowChorusView.isVisible());
    EXPECT_TRUE (e.delayTimeRSlider.isVisible());
    EXPECT_FALSE (e.delayTapRButtons[7].isVisible());
}

TEST_F (Editor, RestoredGrindLfoStateOpensInShapeEdit)
{
    processor.parameters.getParameter ("grind_lfo_enable")->setValueNotifyingHost (1.0f);
    // Both flags are set before construction, so the toggles below must come from the restored
    // state alone.
    processor.parameters.getParameter ("grind_lfo_edit")->setValueNotifyingHost (1.0f);   // edit state 2
    CGAPE e (processor);
    EXPECT_TRUE (e.grindLfoButton.getToggleState());
    EXPECT_TRUE (e.grindLfoEditButton.getToggleState());
    EXPECT_EQ (e.grindLfoEditButton.getButtonText(), "s");
}

TEST_F (Editor, EveryBoundControlFollowsItsParameterAndWritesIt)
{
    CGAPE e (processor);
    auto& params = processor.parameters;
    const std::pair<juce::Slider*, const char*> sliders[] = {
        { &e.grindKnob, "grind" },
        { &e.hpCutKnob, "hp_cut" },
        { &e.hpResKnob, "hp_res" },
        { &e.lpCutKnob, "lp_cut" },
        { &e.lpResKnob, "lp_res" },
        { &e.satDriveKnob, "sat_drive" },
        { &e.satToneKnob, "sat_tone" },
        { &e.widthKnob, "width" },
        { &e.noiseKnob, "noise" },
        { &e.mixKnob, "mix" },
        { &e.outputKnob, "output" },
        { &e.wfFoldKnob, "wf_fold" },
        { &e.wfSymmetryKnob, "wf_symmetry" },
        { &e.splitCutKnob, "split_cut" },
        { &e.splitResKnob, "split_res" },
        { &e.vibratoDepthKnob, "vibrato_depth" },
        { &e.tremoloShapeKnob, "tremolo_shape" },
        { &e.wowFlutterKnob, "wow_flutter" },
        { &e.chorusKnob, "chorus" },
        { &e.reverbSizeKnob, "reverb_size" },
        { &e.reverbMixKnob, "reverb_mix" },
        { &e.flangerDepthKnob, "flanger_depth" },
        { &e.flangerRateKnob, "flanger_rate" },
        { &e.phaserDepthKnob, "phaser_depth" },
        { &e.phaserRateKnob, "phaser_rate" },
        { &e.combFreqKnob, "comb_freq" },
        { &e.combFeedbackKnob, "comb_feedback" },
        { &e.delayMixLKnob, "delay_mix_l" },
        { &e.delayMixRKnob, "delay_mix_r" },
        { &e.slewSlider, "slew" },
        { &e.gateSlider, "gate" },
        { &e.speedSlider, "wow_speed" },
        { &e.delayWidthSlider, "delay_width" },
        { &e.delayTimeLSlider, "delay_time_l" },
        { &e.delayTimeRSlider, "delay_time_r" },
    };
    for (auto [slider, id] : sliders)
    {
        SCOPED_TRACE (id);
        auto* p = params.getParameter (id);
        ASSERT_NE (p, nullptr);
        // Parameter to control: a normalised 0.3 must arrive at the slider as the parameter's real
        // value after the posted update runs.
        p->setValueNotifyingHost (0.3f);
        gui::pumpPending();
        EXPECT_NEAR (slider->getValue(), p->convertFrom0to1 (p->getValue()),
                     1.0e-4 * (slider->getMaximum() - slider->getMinimum()));
        // Control to parameter: the slider is set in real units and the parameter must read back
        // about 0.8 normalised.
        slider->setValue (p->convertFrom0to1 (0.8f));
        gui::pumpPending();
        EXPECT_NEAR (p->getValue(), 0.8f, 0.01f);
    }

    const std::pair<juce::Button*, const char*> buttons[] = {
        { &e.autogainButton, "autogain" },
        { &e.antiAliasButton, "anti_alias" },
        { &e.oversampleButton, "oversample" },
        { &e.slowDelayButton, "slow_delay" },
        { &e.freezeButton, "freeze" },
        { &e.delayFreeButton, "delay_free" },
        { &e.quantizeButton, "quantize" },
        { &e.bypassButton, "bypass" },
        { &e.limiterButton, "limiter" },
        { &e.bypassNoiseWidthButton, "bypass_noise_width" },
        { &e.bypassTremoloButton, "bypass_tremolo" },
        { &e.bypassHpButton, "bypass_hp" },
        { &e.bypassSplitButton, "bypass_split" },
        { &e.bypassLpButton, "bypass_lp" },
        { &e.bypassCombButton, "bypass_comb" },
        { &e.bypassSatButton, "bypass_sat" },
        { &e.bypassWfButton, "bypass_wf" },
        { &e.bypassWowChorusButton, "bypass_wow_chorus" },
        { &e.bypassReverbButton, "bypass_reverb" },
        { &e.bypassFlangerButton, "bypass_flanger" },
        { &e.bypassPhaserButton, "bypass_phaser" },
        { &e.tremoloModeButton, "tremolo_mode" },
        { &e.combModeButton, "comb_mode" },
        { &e.splitModeButton, "split_mode" },
        { &e.splitFilterButton, "split_filter" },
        { &e.wfModeButton, "wf_mode" },
        { &e.autogainSatButton, "autogain_sat" },
        { &e.autogainWavefoldButton, "autogain_wavefold" },
        { &e.flangerModeButton, "flanger_mode" },
        { &e.phaserWowModeButton, "phaser_wow_mode" },
        { &e.satLfoFreeButton, "sat_lfo_free" },
        { &e.wfLfoFreeButton, "wf_lfo_free" },
    };
    for (auto [button, id] : buttons)
    {
        SCOPED_TRACE (id);
        auto* p = params.getParameter (id);
        ASSERT_NE (p, nullptr);
        // Both states are set in each direction, so a button stuck on or stuck off fails one of
        // them.
        for (bool on : { true, false })
        {
            p->setValueNotifyingHost (on ? 1.0f : 0.0f);
            gui::pumpPending();
            EXPECT_EQ (button->getToggleState(), on);
        }
        for (bool on : { true, false })
        {
            button->setToggleState (on, juce::sendNotificationSync);
            gui::pumpPending();
            // Boolean parameters are compared through their normalised value, with anything above
            // one half counting as on.
            EXPECT_EQ (p->getValue() > 0.5f, on);
        }
    }
}

TEST_F (Editor, SizeRuleSnapsThroughOnePostedResize)
{
    CGAPE e (processor);
    const auto file = EditorSettings::settingsFilePath();
    // Removed here so the checks below can tell whether a resize wrote a new size.
    file.deleteFile();

    e.setSize (1280, 700);
    // setSize keeps the requested height; the snapped size arrives only through the posted
    // message.
    EXPECT_EQ (e.getHeight(), 700);   // not changed inside the pass
    EXPECT_EQ (gui::pumpPending(), 1);   // exactly one posted resize
    EXPECT_EQ (e.getHeight(), 960);
    // Applying the snapped size posts nothing further, so snapping cannot loop.
    EXPECT_EQ (gui::pumpPending(), 0);   // the second pass posts nothing
    EXPECT_FALSE (file.exists());   // 1280 x 960 is the saved size already

    // 1283 is rounded down to 1280, the saved size already, so still no file is written.
    e.setSize (1283, 960);
    gui::pumpPending();
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_FALSE (file.exists());

    // 500 is below the minimum, so the width becomes 640 and the height 640 x 3/4 = 480, which
    // differs from the saved size and is written to the file.
    e.setSize (500, 500);
    gui::pumpPending();
    EXPECT_EQ (e.getBounds().getWidth(), 640);
    EXPECT_EQ (e.getHeight(), 480);
    EXPECT_EQ (e.savedWidth, 640);
    EXPECT_TRUE (file.existsAsFile());
    EditorSettings stored;
    stored.loadSettingsFrom (file);
    EXPECT_EQ (stored.savedWidth, 640);
    EXPECT_EQ (stored.savedHeight, 480);

    // The requested height is ignored: 3000 is held to 2560, and the height follows as 2560 x 3/4
    // = 1920.
    e.setSize (3000, 10);
    gui::pumpPending();
    EXPECT_EQ (e.getWidth(), 2560);
    EXPECT_EQ (e.getHeight(), 1920);
}

// Whatever size the settings file holds, the editor opens at a legal size, with its
// splash's backdrop taken at that size, and without one JUCE assertion on the way: the
// host's own check that an editor has a size included.
TEST_F (Editor, AnyStoredSizeOpensSnappedWithoutAssertions)
{
    struct Case
    {
        const char* width;
        const char* height;
        int w;
    };
    // Sizes are given as text so the file can also hold values beyond an int, negatives, words and
    // empty strings; every one must end between 640 and 2560 wide.
    const Case cases[] = {
        { "100000", "100000", 2560 },
        { "99999999999", "99999999999", 2560 },
        { "-99999999999", "1", 640 },
        { "2147483647", "0", 2560 },
        { "-2147483648", "-2147483648", 640 },
        { "20000", "15000", 2560 },
        { "10000", "7500", 2560 },
        { "2561", "2000", 2560 },
        { "1000", "1000", 1000 },
        { "641", "1", 640 },
        { "0", "0", 640 },
        { "-5", "-5", 640 },
        { "wide", "tall", 640 },
        { "", "", 640 },
    };
    // The background and canvas frames play no part in the size; left out, the test is quick.
    const auto file = EditorSettings::settingsFilePath();
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + c.height);
        file.getParentDirectory().createDirectory();
        // With the splash on, the editor takes its backdrop snapshot while opening, which the
        // checks below compare with the final size.
        ASSERT_TRUE (
            file.replaceWithText (juce::String ("<QuernworksSettings splashEnabled=\"1\" checkUpdatesOnStartup=\"0\" "
                                                "bgEnabled=\"0\" canEnabled=\"0\" windowWidth=\"")
                                  + c.width + "\" windowHeight=\"" + c.height + "\"/>"));

        // Opened and closed the way a host's wrapper does it.
        struct Hosted
        {
            CGAP& processor;
            // Built as the member initialiser after the processor reference, as a host's wrapper
            // asks the processor for its editor.
            std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };
            ~Hosted()
            {
                // The processor is told before the editor is destroyed, the order a host's wrapper
                // uses.
                if (editor != nullptr)
                    processor.editorBeingDeleted (editor.get());
            }
        };
        // Counted before opening, so any JUCE assertion raised while opening or closing shows as a
        // difference.
        const int assertionsBefore = gui::assertionCount();
        const Hosted opened { processor };
        auto* e = dynamic_cast<CGAPE*> (opened.editor.get());
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->getWidth(), c.w);
        // The height is always three quarters of the snapped width, so 1000 wide opens at 750
        // high.
        EXPECT_EQ (e->getHeight(), c.w * 3 / 4);
        ASSERT_TRUE (e->splashOverlay.isVisible());
        // The snapshot matching the local bounds shows it was taken at the snapped size, not at
        // the raw stored one.
        EXPECT_EQ (e->backdropSnapshot.getBounds(), e->getLocalBounds());
        gui::pumpPending();
        // The size was already settled at construction, so no posted resize changes it afterwards.
        EXPECT_EQ (e->getWidth(), c.w);   // no resize was left pending

        EditorSettings stored;
        stored.loadSettingsFrom (file);
        // The settings file is rewritten with the snapped size, so an out-of-range value is not
        // read again on the next open.
        EXPECT_EQ (stored.savedWidth, c.w);
        EXPECT_EQ (stored.savedHeight, c.w * 3 / 4);
        EXPECT_EQ (gui::assertionCount(), assertionsBefore);
    }
}

TEST_F (Editor, LayoutAt1280)
{
    CGAPE e (processor);
    struct Case
    {
        juce::Component& c;
        juce::Rectangle<int> r;
        const char* name;
    };
    const Case cases[] = {
        { e.grindKnob, { 761, 73, 192, 192 }, "grind" },      { e.noiseKnob, { 44, 89, 115, 115 }, "noise" },
        { e.initButton, { 362, 16, 77, 36 }, "init" },        { e.resyncButton, { 465, 60, 36, 20 }, "resync" },
        { e.algoButtons[0], { 784, 299, 69, 24 }, "algo 0" }, { e.algoButtons[1], { 860, 299, 69, 24 }, "algo 1" },
        { e.algoButtons[3], { 860, 328, 69, 24 }, "algo 3" }, { e.algoButtons[5], { 860, 357, 69, 24 }, "algo 5" },
        { e.algoButtons[6], { 784, 385, 69, 24 }, "algo 6" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.c.getBounds(), c.r);
    }
    EXPECT_EQ (e.saveButton.getX(), 446);
    EXPECT_EQ (e.loadButton.getX(), 531);

    // The two modules of a row share their places.
    const std::pair<juce::Component*, juce::Component*> twins[] = {
        { &e.noiseKnob, &e.vibratoDepthKnob },
        { &e.satToneKnob, &e.wfSymmetryKnob },
        { &e.lpCutLabel, &e.combFreqLabel },
        { &e.stereoView, &e.tremoloView },
        { &e.reverbView, &e.flangerView },
        { &e.wowChorusView, &e.phaserView },
        { &e.wfLfoFreeButton, &e.satLfoFreeButton },
        { &e.wfLfoEditButton, &e.satLfoEditButton },
        { &e.noiseLfoFreeButton, &e.tremoloFreeButton },
        { &e.bypassHpButton, &e.bypassSplitButton },
        { &e.speedSlider, &e.grindLfoLabel },
    };
    // Each pair is a module and its alternate in the same row, which share one rectangle; the
    // refresh shows only one of them.
    for (auto [a, b] : twins)
        EXPECT_EQ (a->getBounds(), b->getBounds());
    // The gap is half a vh: 0.5 x 9.6 = 4.8, cast to 4 px.
    EXPECT_EQ (e.autogainSatButton.getY(), e.wfModeButton.getBottom() + (int) (0.5f * 9.6f));
    // The scope view runs past the window's bottom edge, which is why the gallery test leaves it
    // out of its containment check.
    EXPECT_GT (e.scopeView.getBottom(), e.getHeight());
    bool clicks = true, childClicks = true;
    // The label shares its rectangle with the speed slider and must not take mouse clicks itself.
    e.grindLfoLabel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    for (auto* v : { &e.saturationView, &e.waveFoldView, &e.wowChorusView })
        EXPECT_FALSE (v->showFilter);
    EXPECT_EQ (e.lowPassView.mainColour, QWPalette::accent2);
    EXPECT_EQ (e.highPassView.mainColour, QWPalette::accent1);
}

TEST_F (Editor, GalleryAtEverySize)
{
    EditorSettings s;
    s.splashEnabled = false;
    s.checkUpdatesOnStartup = false;
    // One editor per width in the gallery list, each opened from a settings file with that width
    // and a 4:3 height.
    for (int width : kit::editorWidths)
    {
        s.savedWidth = width;
        s.savedHeight = width * 3 / 4;
        SettingsFile file (s);
        CGAPE e (processor);
        ASSERT_EQ (e.getWidth(), width);
        // Runs the refresh so the rendered image shows the same modules a running editor would.
        e.timerCallback();
        auto image = gui::render (e);
        kit::toGallery (image, "editor-" + juce::String (width), width);
        // The logo button is handed the logo at the size it shows it: drawn straight from
        // the picture five to fifteen times larger, its lettering broke up.
        const auto logo = e.logoButton.getNormalImage();
        const auto button = e.logoButton.getLocalBounds();
        EXPECT_LE (logo.getWidth(), button.getWidth());
        EXPECT_LE (logo.getHeight(), button.getHeight());
        // The logo keeps its proportions, so it fills the button on at least one axis to within
        // one pixel while fitting on both.
        EXPECT_TRUE (logo.getWidth() >= button.getWidth() - 1 || logo.getHeight() >= button.getHeight() - 1)
            << logo.getBounds().toString() << " in " << button.toString();
        // Every visible control lies inside the window.
        for (auto* child : e.getChildren())
            if (child->isVisible() && child != &e.scopeView && child != &e.bgAnimator
                && dynamic_cast<CGAPE::OverlayBase*> (child) == nullptr && child != &e.tooltipWindow)
            {
                // The scope view, background animator, overlays and tooltip window are exempt;
                // every other visible child must fit inside the window.
                EXPECT_TRUE (e.getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
            }
    }
}
