#include "editor/EditorReadouts.h"
#include "GuiHarness.h"
#include "PluginEditor.h"
#include "StoppedEditor.h"
#include "kit/QWClock.h"
#include "kit/QWUI.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The refresh tick, run by hand with the timer stopped: the processor's parameters and
// LFO records are set first, then one tick shows them. The editor opens quietly, so the
// pictures show the editor itself, not the splash.
namespace
{
class EditorTick : public gui::StoppedEditor
{
protected:
    void SetUp() override
    {
        gui::StoppedEditor::SetUp();
        gui::pumpPending();
    }

    void TearDown() override
    {
        gui::StoppedEditor::TearDown();
        QWUI::setDimensions (1280, 960);
    }

    // A parameter in its own units, through the host path (attachments follow at once on
    // the message thread).
    void set (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // A live value the parameter itself cannot take (out of its range or between steps).
    void setRaw (const char* id, float value) { processor.parameters.getRawParameterValue (id)->store (value); }

    // An LFO record as the audio thread leaves it.
    static void setLfo (LfoState& lfo, float phase, float offset, int shape = 0, float rateHz = 2.0f)
    {
        lfo.phase.store (phase);
        lfo.phaseOffset = offset;
        lfo.shape = shape;
        lfo.rateHz.store (rateHz);
    }

    void tick() { editor->timerCallback(); }

    // Every LFO at half depth, on both targets where it has two.
    void modulateEveryLfo()
    {
        for (const char* prefix :
             { "lpf", "hpf", "split", "sat", "wf", "reverb", "flanger", "phaser", "comb", "wow", "noise", "grind" })
        {
            const juce::String p (prefix);
            set ((p + "_lfo_depth").toRawUTF8(), 0.5f);
            if (processor.parameters.getParameter (p + "_lfo_mode") != nullptr)
                set ((p + "_lfo_mode").toRawUTF8(), 2.0f);
        }
    }
};
}   // namespace

TEST_F (EditorTick, AnLfoAtTheDepthThresholdOrSwitchedOffMovesNothing)
{
    set ("lp_cut", 1000.0f);
    set ("lp_res", 1.0f);
    setLfo (processor.lpfLfo, 0.0f, 0.0f);   // cosine at its top: v = 1

    struct Case
    {
        float depth;
        int mode;
        bool cutMarker, resMarker;
        const char* caption;
        const char* button;
        bool toggled;
    };
    const Case cases[] = {
        { 0.001f, 0, false, false, "cut", "a", true }, { 0.0011f, 0, true, false, "cut", "a", true },
        { 0.5f, 1, false, true, "res", "b", true },    { 0.5f, 2, true, true, "cut+res", "c", true },
        { 0.5f, 3, false, false, "", "X", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "depth " << c.depth << " mode " << c.mode);
        set ("lpf_lfo_depth", c.depth);
        set ("lpf_lfo_mode", (float) c.mode);
        tick();
        EXPECT_EQ (editor->lpCutKnob.showMod, c.cutMarker);
        EXPECT_EQ (editor->lpResKnob.showMod, c.resMarker);
        EXPECT_EQ (editor->lowPassView.lfoLabel, c.caption);
        EXPECT_EQ (editor->lowPassView.lfoMode, c.mode);
        EXPECT_EQ (editor->lpfLfoModeButton.getButtonText(), c.button);
        EXPECT_EQ (editor->lpfLfoModeButton.getToggleState(), c.toggled);
    }

    // Both targets of the reverb, named in its own words.
    set ("reverb_lfo_depth", 0.5f);
    set ("reverb_lfo_mode", 2.0f);
    tick();
    EXPECT_EQ (editor->reverbView.lfoLabel, "room+verb");
}

TEST_F (EditorTick, KnobMarkersFollowTheLiveLfoInEachKnobsUnits)
{
    // Cosine at phase 0.25 + offset 0.25: the LFO sits at its bottom, v = 0.
    setLfo (processor.lpfLfo, 0.25f, 0.25f);
    setLfo (processor.flangerLfo, 0.25f, 0.25f);
    setLfo (processor.satLfo, 0.25f, 0.25f);
    setLfo (processor.grindLfo, 0.25f, 0.25f);
    set ("lp_cut", 1000.0f);
    set ("lp_res", 0.5f);
    set ("lpf_lfo_depth", 0.5f);
    set ("lpf_lfo_mode", 2.0f);
    set ("flanger_rate", 2.0f);
    set ("flanger_lfo_depth", 1.0f);
    set ("flanger_lfo_mode", 1.0f);
    set ("sat_drive", 0.3f);
    set ("sat_lfo_depth", 1.0f);
    set ("sat_lfo_mode", 0.0f);
    set ("grind", 0.2f);
    set ("grind_lfo_depth", 1.0f);
    tick();

    EXPECT_NEAR (editor->lpCutKnob.modValue, 500.0, 1e-3) << "one octave down at half depth";
    EXPECT_NEAR (editor->lpResKnob.modValue, 0.1, 1e-6) << "0.5 - 0.5, kept at the bottom of the range";
    EXPECT_NEAR (editor->satDriveKnob.modValue, 0.0, 1e-6) << "0.3 - 0.5, clamped";
    EXPECT_FALSE (editor->satToneKnob.showMod);
    EXPECT_NEAR (editor->grindKnob.modValue, 0.0, 1e-6);
    // The flanger rate moves along the knob's skewed scale.
    auto& rate = editor->flangerRateKnob;
    const double expected =
        rate.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, rate.valueToProportionOfLength (2.0) - 0.5));
    EXPECT_TRUE (rate.showMod);
    EXPECT_NEAR (rate.modValue, expected, 1e-6);
    EXPECT_FALSE (editor->flangerDepthKnob.showMod);

    // The high-pass knobs show nothing while the split page is up, and the other way round.
    setLfo (processor.hpfLfo, 0.0f, 0.0f);
    setLfo (processor.splitLfo, 0.0f, 0.0f);
    set ("hpf_lfo_depth", 1.0f);
    set ("split_lfo_depth", 1.0f);
    for (bool split : { false, true })
    {
        set ("split_mode", split ? 1.0f : 0.0f);
        tick();
        EXPECT_EQ (editor->hpCutKnob.showMod, ! split);
        EXPECT_EQ (editor->splitCutKnob.showMod, split);
        EXPECT_EQ (editor->highPassView.highPass, ! split);
    }
}

TEST_F (EditorTick, ViewsRoundSyncedRatesHalvesToEvenAndPassFreeOnes)
{
    struct Case
    {
        float raw;
        bool free;
        float shown;
    };
    const Case cases[] = {
        { 7.5f, false, 8.0f },  { 8.5f, false, 8.0f }, { 9.5f, false, 10.0f }, { 16.9f, false, 16.0f },
        { -1.0f, false, 0.0f }, { 7.5f, true, 7.5f },  { 16.9f, true, 16.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.raw << (c.free ? " free" : " synced"));
        set ("lpf_lfo_free", c.free ? 1.0f : 0.0f);
        tick();   // the free flag reaches the view at the end of a tick
        setRaw ("lpf_lfo_rate", c.raw);
        tick();
        EXPECT_EQ (editor->lowPassView.lfoRate, c.shown);
        EXPECT_EQ (editor->lowPassView.lfoFree, c.free);
        EXPECT_EQ (editor->lpfLfoFreeButton.getToggleState(), c.free);
    }

    // The tremolo's eleven steps, shown only while its page is up.
    set ("tremolo_mode", 1.0f);
    setRaw ("tremolo_rate", 4.6f);
    tick();
    EXPECT_EQ (editor->tremoloView.lfoRate, 5.0f);
}

TEST_F (EditorTick, APageParameterOfExactlyOneHalfShowsTheFirstPage)
{
    struct Page
    {
        const char* param;
        juce::Component* first;
        juce::Component* second;
        juce::Button* button;
    };
    auto& e = *editor;
    const Page pages[] = {
        { "tremolo_mode", &e.stereoView, &e.tremoloView, &e.tremoloModeButton },
        { "split_mode", &e.hpCutKnob, &e.splitCutKnob, &e.splitModeButton },
        { "comb_mode", &e.lowPassView, &e.combView, &e.combModeButton },
        { "wf_mode", &e.saturationView, &e.waveFoldView, &e.wfModeButton },
        { "flanger_mode", &e.reverbView, &e.flangerView, &e.flangerModeButton },
        { "phaser_wow_mode", &e.wowChorusView, &e.phaserView, &e.phaserWowModeButton },
    };
    for (const auto& p : pages)
    {
        SCOPED_TRACE (p.param);
        for (float value : { 0.5f, 0.51f })
        {
            setRaw (p.param, value);
            tick();
            const bool second = value > 0.5f;
            EXPECT_EQ (p.first->isVisible(), ! second);
            EXPECT_EQ (p.second->isVisible(), second);
            EXPECT_EQ (p.button->getButtonText(), second ? "2" : "1");
            EXPECT_NEAR (p.button->getAlpha(), 1.0f, 0.01f);
        }
        setRaw (p.param, 0.0f);
    }
}

TEST_F (EditorTick, BypassedModulesAreDimmedOnTheirPage)
{
    set ("bypass_lp", 1.0f);
    set ("bypass_grind", 1.0f);
    tick();
    EXPECT_NEAR (editor->lpCutKnob.getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR (editor->lowPassView.getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR (editor->lpfLfoModeButton.getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR (editor->bypassLpButton.getAlpha(), 1.0f, 0.01f) << "the pill that brings it back stays bright";
    EXPECT_NEAR (editor->grindKnob.getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR (editor->combFreqKnob.getAlpha(), 1.0f, 0.01f);

    // The split LFO buttons are dimmed while the high-pass page shows.
    set ("bypass_split", 0.0f);
    tick();
    EXPECT_NEAR (editor->splitLfoModeButton.getAlpha(), 0.35f, 0.01f);
    set ("split_mode", 1.0f);
    tick();
    EXPECT_NEAR (editor->splitLfoModeButton.getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (editor->hpfLfoModeButton.getAlpha(), 0.35f, 0.01f);

    // The gate bar is dim while it gates nothing.
    set ("gate", 0.0f);
    tick();
    EXPECT_NEAR (editor->gateSlider.getAlpha(), 0.35f, 0.01f);
    set ("gate", 0.2f);
    tick();
    EXPECT_NEAR (editor->gateSlider.getAlpha(), 1.0f, 0.01f);
}

TEST_F (EditorTick, GrindLfoLabelNamesTheRateThePhaseOrTheShape)
{
    tick();
    EXPECT_FALSE (editor->grindLfoLabel.isVisible());
    EXPECT_NEAR (editor->grindLfoButton.getAlpha(), 0.5f, 0.01f);

    set ("grind_lfo_enable", 1.0f);
    struct Case
    {
        int edit;
        float rate;
        bool free;
        const char* text;
    };
    const Case cases[] = {
        { 0, 6.0f, false, "3/4" },    { 0, 5.0f, false, "1 bar" },    { 0, 0.0f, false, "16 bars" },
        { 0, 2.0f, false, "6 bars" }, { 0, 10.0f, false, "1/12" },    { 0, 16.0f, false, "1/128" },
        { 0, 8.6f, false, "1/4" },   // truncated, not rounded
        { 1, 8.0f, false, "25%" },    { 2, 8.0f, false, "TRIANGLE" },
    };
    processor.grindLfo.phaseOffset = 0.257f;
    set ("grind_lfo_shape", 3.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set ("grind_lfo_edit", (float) c.edit);
        set ("grind_lfo_rate", c.rate);
        tick();
        EXPECT_TRUE (editor->grindLfoLabel.isVisible());
        EXPECT_TRUE (editor->grindLfoButton.getToggleState());
        EXPECT_EQ (editor->grindLfoLabel.getText(), c.text);
        EXPECT_EQ (editor->grindLfoEditButton.getToggleState(), c.edit != 0);
    }

    // Free, the label reads the LFO's own rate.
    set ("grind_lfo_edit", 0.0f);
    set ("grind_lfo_free", 1.0f);
    processor.grindLfo.rateHz.store (2.6667f);
    tick();
    EXPECT_EQ (editor->grindLfoLabel.getText(), "2.7 Hz");
}

TEST_F (EditorTick, FreeDelayTimesReadAsRatesAtTheHostTempo)
{
    processor.currentBpm = 120.0f;
    tick();
    EXPECT_TRUE (editor->delayTapLButtons[0].isVisible());
    EXPECT_FALSE (editor->delayTimeLLabel.isVisible());

    set ("delay_free", 1.0f);
    struct Case
    {
        float time;
        bool slow;
        const char* text;
    };
    const Case cases[] = {
        { 7.0f, false, "64 Hz" },   // a 1/32-beat delay at 120 BPM
        { 7.0f, true, "32 Hz" },
        { 0.0f, false, "2.0 Hz" },   // one beat
        { 2.5f, false, "6.9 Hz" },   // halfway between 1/3 and 1/4 beat: 0.1458 s
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set ("delay_time_l", c.time);
        set ("slow_delay", c.slow ? 1.0f : 0.0f);
        tick();
        EXPECT_FALSE (editor->delayTapLButtons[0].isVisible());
        EXPECT_TRUE (editor->delayTimeLSlider.isVisible());
        EXPECT_EQ (editor->delayTimeLLabel.getText(), c.text);
    }
}

TEST_F (EditorTick, SaturationGhostsStopAtTheEndsOfTheDriveRange)
{
    // The main curve at the two ends of the drive range, as references.
    editor->updateSaturationPlot (0.0f);
    const auto plain = editor->saturationView.curves.at (0);
    editor->updateSaturationPlot (1.0f);
    const auto full = editor->saturationView.curves.at (0);

    setLfo (processor.satLfo, 0.0f, 0.0f);
    set ("sat_lfo_mode", 0.0f);

    set ("sat_drive", 0.2f);
    set ("sat_lfo_depth", 1.0f);   // ghosts at -0.3 and 0.7
    tick();
    EXPECT_EQ (editor->saturationView.envelopeLow, plain);
    ASSERT_EQ (editor->saturationView.envelopeHigh.size(), 256u);
    EXPECT_NE (editor->saturationView.envelopeHigh, full);

    set ("sat_drive", 0.9f);   // ghosts at 0.4 and 1.4
    tick();
    EXPECT_EQ (editor->saturationView.envelopeHigh, full);

    // The live curve is the drive moved by the LFO (v = 1 at phase 0): 0.9 + 0.5, clamped.
    EXPECT_EQ (editor->saturationView.curves.at (0), full);
    ASSERT_EQ (editor->saturationView.curves.size(), 1u);

    for (auto [depth, mode] : { std::pair { 0.001f, 0 }, std::pair { 1.0f, 1 }, std::pair { 1.0f, 3 } })
    {
        set ("sat_lfo_depth", depth);
        set ("sat_lfo_mode", (float) mode);
        tick();
        EXPECT_TRUE (editor->saturationView.envelopeLow.empty()) << depth << " " << mode;
        EXPECT_TRUE (editor->saturationView.envelopeHigh.empty());
    }

    // The tone tints the curve and blends the icons.
    set ("sat_tone", 1.0f);
    tick();
    EXPECT_TRUE (editor->saturationView.showIcons);
    EXPECT_EQ (editor->saturationView.iconBlend, 1.0f);
    EXPECT_EQ (editor->saturationView.curveColours.at (0), QWPalette::accent1);
}

TEST_F (EditorTick, WaveFoldPageCaptionsTheLfoAsFoldAndSymmetryWhateverItsMode)
{
    set ("wf_mode", 1.0f);
    set ("wf_lfo_depth", 0.5f);
    setLfo (processor.wfLfo, 0.3f, 0.0f);
    for (int mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (mode);
        set ("wf_lfo_mode", (float) mode);
        tick();
        EXPECT_EQ (editor->waveFoldView.lfoLabel, mode == 3 ? "" : "fold+symmetry");
        EXPECT_EQ (editor->waveFoldView.lfoMode, mode == 3 ? 3 : 2);
        EXPECT_EQ (editor->waveFoldView.envelopeLow.empty(), mode == 3);
        EXPECT_FALSE (editor->saturationView.showIcons);
        EXPECT_EQ (editor->waveFoldView.curves.size(), 1u);
    }
}

TEST_F (EditorTick, SomeViewsShowTheLfoWithoutItsPhaseOffsetWhileTheirKnobMarkersUseIt)
{
    // Cosine, phase 0, offset 0.5: 1 without the offset, 0 with it. Knobs at 0.5, full depth:
    // the view value goes to 1 (no offset) or 0 (offset), the marker to 0.
    struct Case
    {
        const char* prefix;
        LfoState& lfo;
        const char* knobParam;
        QWSlider& knob;
        std::function<float()> viewValue;
        bool viewUsesOffset;
        const char* page;
    };
    auto& e = *editor;
    const Case cases[] = {
        { "noise", processor.noiseLfo, "noise", e.noiseKnob, [&] { return e.stereoView.noiseLevel; }, false, nullptr },
        { "wow", processor.wowLfo, "wow_flutter", e.wowFlutterKnob, nullptr, false, nullptr },
        { "reverb", processor.reverbLfo, "reverb_size", e.reverbSizeKnob, [&] { return e.reverbView.roomSize; }, false,
          nullptr },
        { "phaser", processor.phaserLfo, "phaser_depth", e.phaserDepthKnob, [&] { return e.phaserView.depth; }, true,
          "phaser_wow_mode" },
        { "flanger", processor.flangerLfo, "flanger_depth", e.flangerDepthKnob, [&] { return e.flangerView.depth; },
          true, "flanger_mode" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prefix);
        const juce::String p (c.prefix);
        setLfo (c.lfo, 0.0f, 0.5f);
        set (c.knobParam, 0.5f);
        set ((p + "_lfo_depth").toRawUTF8(), 1.0f);
        set ((p + "_lfo_mode").toRawUTF8(), 0.0f);
        if (c.page != nullptr)
            set (c.page, 1.0f);
        tick();
        EXPECT_NEAR (c.knob.modValue, 0.0, 1e-6);
        if (c.viewValue)
        {
            EXPECT_NEAR (c.viewValue(), c.viewUsesOffset ? 0.0f : 1.0f, 1e-6f);
        }
    }

    // The wow drawing: full wow (no offset) makes the middle wave swing over most of the view.
    const auto& wave = editor->wowChorusView.curves.at (0);
    ASSERT_EQ (wave.size(), 256u);
    EXPECT_GT (*std::max_element (wave.begin(), wave.end()) - *std::min_element (wave.begin(), wave.end()), 0.7f);

    // The phase offsets the views draw: the noise view's unclamped, the others' clamped.
    processor.noiseLfo.phaseOffset = 1.5f;
    processor.lpfLfo.phaseOffset = 1.5f;
    tick();
    EXPECT_EQ (editor->stereoView.lfoPhaseOffset, 1.5f);
    EXPECT_EQ (editor->lowPassView.lfoPhaseOffset, 1.0f);
}

// Without wow the five waves lie flat on their centre lines, however far they have drifted.
TEST_F (EditorTick, WithoutWowTheWavesLieFlat)
{
    set ("wow_flutter", 0.0f);
    set ("wow_speed", 0.7f);
    const float levels[5] = { 0.5f, 0.38f, 0.62f, 0.26f, 0.74f };
    for (int t = 0; t < 3; ++t)
    {
        tick();
        ASSERT_EQ (editor->wowChorusView.curves.size(), 5u);
        for (size_t k = 0; k < 5; ++k)
        {
            const auto& wave = editor->wowChorusView.curves[k];
            ASSERT_EQ (wave.size(), 256u);
            EXPECT_TRUE (std::all_of (wave.begin(), wave.end(), [&] (float y) { return y == wave.front(); }));
            EXPECT_FLOAT_EQ (wave.front(), levels[k]);
        }
    }
}

TEST_F (EditorTick, MetersScopeAndAnimatedButtons)
{
    processor.gateLevelDb = -12.0f;
    processor.outputPeakL = 0.25f;
    processor.outputPeakR = 0.5f;
    for (int i = 0; i < 10; ++i)
        processor.scopeCollector.pushSample (1.0f, -1.0f);
    processor.currentBpm = 120.0f;
    const float step = 120.0f * juce::MathConstants<float>::twoPi / 14400.0f;

    tick();
    EXPECT_EQ (editor->gateSlider.inputLevelDb, -12.0f);
    EXPECT_EQ (editor->vuMeter.levelL, 0.25f);
    EXPECT_EQ (editor->vuMeter.levelR, 0.5f);
    ASSERT_GE (editor->scopeView.plots.size(), 2u);
    EXPECT_EQ (editor->scopeView.pointCounts.at (0), 10);
    EXPECT_EQ (editor->scopeView.plots[0][0], 1.0f);
    EXPECT_EQ (editor->scopeView.plots[1][0], 0.0f);
    EXPECT_NEAR (editor->freezeLookAndFeel.rotation, step, 1e-6f);

    // No new samples: the scope keeps its curves. Frozen: the icon stops turning, keeps pulsing.
    set ("freeze", 1.0f);
    tick();
    EXPECT_EQ (editor->scopeView.pointCounts.at (0), 10);
    EXPECT_NEAR (editor->freezeLookAndFeel.rotation, step, 1e-6f);
    EXPECT_NEAR (editor->freezeLookAndFeel.pulsePhase, 2.0f * step, 1e-6f);

    // The resync button lights while a resync waits for its beat.
    processor.resyncTargetBeat = 4.0;
    tick();
    EXPECT_EQ (editor->resyncButton.findColour (juce::TextButton::buttonColourId), QWPalette::accent1);
    processor.resyncTargetBeat = std::numeric_limits<double>::quiet_NaN();
    tick();
    EXPECT_EQ (editor->resyncButton.findColour (juce::TextButton::buttonColourId), QWPalette::bgLight);
}

TEST_F (EditorTick, AnUnchangedTickRepaintsNoView)
{
    set ("wow_flutter", 0.5f);
    tick();
    tick();
    gui::RepaintCounter low (editor->lowPassView), sat (editor->saturationView), wow (editor->wowChorusView);
    tick();
    EXPECT_EQ (low.count(), 0);
    EXPECT_EQ (sat.count(), 0);
    EXPECT_GT (wow.count(), 0) << "the wow waves drift every tick";

    set ("lp_cut", 3000.0f);
    set ("lpf_lfo_depth", 0.5f);
    tick();
    EXPECT_GT (low.count(), 0);
}

TEST_F (EditorTick, GalleryOfAModulatedFrame)
{
    // Every LFO at half depth on both targets, somewhere in its cycle; the wave-fold,
    // flanger and phaser pages up, the Grind LFO row on: markers, ghosts and captions for
    // a person to look at.
    modulateEveryLfo();
    int i = 12;
    for (auto* lfo : processor.allLfos())
    {
        ++i;
        setLfo (*lfo, 0.1f * (float) (i % 10), 0.0f, i % 5);
    }
    for (auto [id, v] :
         { std::pair { "wf_mode", 1.0f }, std::pair { "flanger_mode", 1.0f }, std::pair { "phaser_wow_mode", 1.0f },
           std::pair { "wf_fold", 0.4f }, std::pair { "grind", 0.5f }, std::pair { "lp_cut", 2000.0f },
           std::pair { "grind_lfo_enable", 1.0f }, std::pair { "delay_free", 1.0f },
           std::pair { "bypass_comb", 1.0f } })
        set (id, v);
    for (int k = 0; k < 1000; ++k)
        processor.scopeCollector.pushSample (0.6f * std::sin ((float) k * 0.05f), 0.4f * std::cos ((float) k * 0.03f));
    tick();
    tick();
    EXPECT_TRUE (editor->wfFoldKnob.showMod);
    EXPECT_FALSE (editor->waveFoldView.envelopeLow.empty());
    gui::toGallery (gui::render (*editor), "editor-tick-modulated");
}

namespace
{
// Pixels where a picture painted over the marked areas differs from one painted whole by
// more than the renderer itself leaves between the two: it blends the first pixel of a
// run of a row apart from the rest, and resamples a scaled picture by where each span
// starts and ends, either of which can come out a level or two apart where an area cuts
// through. Anything that changed but was not marked shows far more.
int paintedApart (const juce::Image& partial, const juce::Image& whole)
{
    int apart = 0;
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
        {
            const auto a = partial.getPixelAt (x, y), b = whole.getPixelAt (x, y);
            const int levels = std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                                           std::abs ((int) a.getBlue() - (int) b.getBlue()),
                                           std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
            if (levels > 2)
                ++apart;
        }
    return apart;
}

// The editor in a window that only collects what is marked for repainting, with the
// views' clock standing still between frames.
struct MarkedWindow
{
    explicit MarkedWindow (juce::Component& editorIn) : editor (editorIn)
    {
        window.setSize (editor.getWidth(), editor.getHeight());
        window.addAndMakeVisible (editor);
        window.setVisible (true);
        window.setCachedComponentImage (new gui::MarkedAreas (marked));
    }

    ~MarkedWindow()
    {
        window.setCachedComponentImage (nullptr);
        window.removeChildComponent (&editor);
    }

    juce::Image whole()
    {
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
        gui::paintWithin (window, image, window.getLocalBounds());
        return image;
    }

    // The next frame's time, as between two refreshes.
    void nextFrame() { now += 1000.0 / 60.0; }

    juce::Component& editor;
    juce::Component window;
    juce::RectangleList<int> marked;
    double now = 1000.0;
    const QWClock::ScopedSource clock { [this] { return now; } };
};
}   // namespace

// What a tick marks is all that changed: painting only the marked areas over the last
// picture leaves the window as painting all of it would, frame after frame, with every
// LFO, the meters, the scope and the frame animations moving.
TEST_F (EditorTick, PaintingWhatATickMarksLeavesTheWholePicture)
{
    modulateEveryLfo();
    int k = 0;
    for (auto* lfo : processor.allLfos())
    {
        setLfo (*lfo, 0.07f * (float) k, 0.0f, (k + 1) % 5, 0.5f + 0.3f * (float) (k + 1));
        ++k;
    }

    MarkedWindow w (*editor);
    tick();
    auto shown = w.whole();
    for (int frame = 0; frame < 8; ++frame)
    {
        SCOPED_TRACE (frame);
        w.nextFrame();
        for (auto* lfo : processor.allLfos())
            lfo->phase.store (std::fmod (lfo->phase.load() + lfo->rateHz.load() / 60.0f, 1.0f));
        for (int i = 0; i < 800; ++i)
            processor.scopeCollector.pushSample (0.5f * std::sin ((float) (frame * 800 + i) * 0.05f), 0.0f);
        processor.outputPeakL = 0.2f + 0.1f * (float) frame;
        processor.outputPeakR = 0.9f - 0.1f * (float) frame;
        processor.gateLevelDb = -30.0f + 3.0f * (float) frame;
        w.marked.clear();
        tick();
        EXPECT_FALSE (w.marked.isEmpty());
        gui::paintWithin (w.window, shown, w.marked);
        const auto all = w.whole();
        EXPECT_EQ (paintedApart (shown, all), 0);
        shown = all;
    }
}

// At rest the speed marker travels on every frame: over the bar's kept picture its move
// marks only the columns it leaves and enters, and painting just what is marked leaves
// every pixel as a whole paint would.
TEST_F (EditorTick, AtRestTheSpeedMarkerMarksOnlyItsOwnColumns)
{
    MarkedWindow w (*editor);
    tick();
    auto shown = w.whole();
    ASSERT_TRUE (editor->speedSlider.isOpaque());
    const auto bar = w.window.getLocalArea (&editor->speedSlider, editor->speedSlider.getLocalBounds());
    for (int frame = 0; frame < 30; ++frame)
    {
        SCOPED_TRACE (frame);
        w.nextFrame();
        w.marked.clear();
        tick();
        juce::RectangleList<int> onBar (w.marked);
        onBar.clipTo (bar);
        ASSERT_FALSE (onBar.isEmpty());
        EXPECT_LT (onBar.getBounds().getWidth(), bar.getWidth() / 4);
        gui::paintWithin (w.window, shown, w.marked);
        const auto all = w.whole();
        EXPECT_TRUE (gui::samePixels (shown, all));
        shown = all;
    }
}
