// The LFO buttons beside each view, the views' edits, and the Grind LFO borrowing the
// Grind section's two bars: each control must reach its own block's parameters.
#include "StoppedEditor.h"

#include <map>
#include <vector>

namespace
{
// The tests use the fixture's editor, processor, set, raw and click members.
class LfoControls : public gui::StoppedEditor
{};

struct Block
{
    // Prefix of the block's parameter ids, such as mode, free, rate, depth, phase and shape.
    juce::String prefix;
    juce::TextButton* mode;
    juce::TextButton* free;
    juce::TextButton* edit;
    // View whose LFO overlay the block drives. High-pass and split point at the same view.
    LfoOverlayComponent* view;
    // Whether the view's lfoFree is expected to follow the block's free parameter. It is false for
    // the noise block on the stereo view.
    bool freeShownOnView;
};

std::vector<Block> modulationBlocks (CGAPE& e)
{
    // Eleven blocks. The tremolo and the Grind LFO are not listed and are tested on their own.
    return {
        { "noise_lfo_", &e.noiseLfoModeButton, &e.noiseLfoFreeButton, &e.noiseLfoEditButton, &e.stereoView, false },
        { "hpf_lfo_", &e.hpfLfoModeButton, &e.hpfLfoFreeButton, &e.hpfLfoEditButton, &e.highPassView, true },
        { "split_lfo_", &e.splitLfoModeButton, &e.splitLfoFreeButton, &e.splitLfoEditButton, &e.highPassView, true },
        { "lpf_lfo_", &e.lpfLfoModeButton, &e.lpfLfoFreeButton, &e.lpfLfoEditButton, &e.lowPassView, true },
        { "comb_lfo_", &e.combLfoModeButton, &e.combLfoFreeButton, &e.combLfoEditButton, &e.combView, true },
        { "sat_lfo_", &e.satLfoModeButton, &e.satLfoFreeButton, &e.satLfoEditButton, &e.saturationView, true },
        { "wf_lfo_", &e.wfLfoModeButton, &e.wfLfoFreeButton, &e.wfLfoEditButton, &e.waveFoldView, true },
        { "wow_lfo_", &e.wowLfoModeButton, &e.wowLfoFreeButton, &e.wowLfoEditButton, &e.wowChorusView, true },
        { "reverb_lfo_", &e.reverbLfoModeButton, &e.reverbLfoFreeButton, &e.reverbLfoEditButton, &e.reverbView, true },
        { "flanger_lfo_", &e.flangerLfoModeButton, &e.flangerLfoFreeButton, &e.flangerLfoEditButton, &e.flangerView,
          true },
        { "phaser_lfo_", &e.phaserLfoModeButton, &e.phaserLfoFreeButton, &e.phaserLfoEditButton, &e.phaserView, true },
    };
}
}   // namespace

TEST_F (LfoControls, ModeButtonsStepOnlyTheirOwnBlock)
{
    const auto blocks = modulationBlocks (*editor);
    for (const auto& b : blocks)
    {
        SCOPED_TRACE (b.prefix);
        // Mode 3 is the last of four, so the first click wraps to 0, and five clicks visit 0, 1,
        // 2, 3 and 0.
        set (b.prefix + "mode", 3.0f);   // "X": the next click comes round to the first target
        for (float expected : { 0.0f, 1.0f, 2.0f, 3.0f, 0.0f })
        {
            // Snapshot of every block's mode, taken before each click, to prove the click touched
            // only its own block.
            std::map<juce::String, float> before;
            for (const auto& other : blocks)
                before[other.prefix] = raw (other.prefix + "mode");
            click (*b.mode);
            EXPECT_EQ (raw (b.prefix + "mode"), expected);
            for (const auto& other : blocks)
            {
                if (other.prefix != b.prefix)
                {
                    EXPECT_EQ (raw (other.prefix + "mode"), before[other.prefix]) << other.prefix;
                }
            }
        }
        // After the cycle ends back on 0, the mode button is not left toggled on.
        EXPECT_FALSE (b.mode->getToggleState());
    }
}

TEST_F (LfoControls, LeavingFreeModeSnapsTheRateHalvesToEven)
{
    struct Case
    {
        float rate, snapped;
    };
    // The rate is rounded to the nearest whole step, with halves going to the even neighbour: 8.5
    // becomes 8, 9.5 becomes 10, 12.5 becomes 12 and 0.5 becomes 0. 3.49 rounds down to 3, and 16
    // is already whole.
    for (auto c : { Case { 8.5f, 8.0f }, Case { 9.5f, 10.0f }, Case { 3.49f, 3.0f }, Case { 16.0f, 16.0f },
                    Case { 0.3f, 0.0f }, Case { 12.5f, 12.0f }, Case { 0.5f, 0.0f } })
    {
        SCOPED_TRACE (c.rate);
        set ("hpf_lfo_free", 1.0f);
        set ("hpf_lfo_rate", c.rate);
        click (editor->hpfLfoFreeButton);
        EXPECT_EQ (raw ("hpf_lfo_free"), 0.0f);
        EXPECT_FLOAT_EQ (raw ("hpf_lfo_rate"), c.snapped);
    }

    // The tremolo has eleven divisions.
    for (auto c : { Case { 4.6f, 5.0f }, Case { 9.5f, 10.0f }, Case { 2.5f, 2.0f }, Case { 1.5f, 2.0f },
                    Case { 3.5f, 4.0f }, Case { 0.5f, 0.0f } })
    {
        SCOPED_TRACE (c.rate);
        set ("tremolo_free", 1.0f);
        set ("tremolo_rate", c.rate);
        click (editor->tremoloFreeButton);
        EXPECT_EQ (raw ("tremolo_free"), 0.0f);
        EXPECT_FLOAT_EQ (raw ("tremolo_rate"), c.snapped);
        EXPECT_FALSE (editor->tremoloView.lfoFree);
    }

    // Entering free mode keeps the rate where it is.
    set ("tremolo_rate", 4.6f);
    click (editor->tremoloFreeButton);
    EXPECT_EQ (raw ("tremolo_free"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("tremolo_rate"), 4.6f);
    EXPECT_TRUE (editor->tremoloView.lfoFree);
}

TEST_F (LfoControls, EveryFreeToggleSwitchesItsBlockAndItsView)
{
    auto blocks = modulationBlocks (*editor);
    // The Grind LFO has only a free button here. The loop uses b.free, and checks the view only
    // when it is set.
    blocks.push_back ({ "grind_lfo_", nullptr, &editor->grindLfoFreeButton, nullptr, nullptr, false });
    for (const auto& b : blocks)
    {
        SCOPED_TRACE (b.prefix);
        // 6.5 lies halfway, so leaving free mode must land on the even neighbour, 6.
        set (b.prefix + "rate", 6.5f);

        click (*b.free);   // into free mode: the rate stays
        EXPECT_EQ (raw (b.prefix + "free"), 1.0f);
        EXPECT_FLOAT_EQ (raw (b.prefix + "rate"), 6.5f);
        if (b.view != nullptr)
        {
            EXPECT_EQ (b.view->lfoFree, b.freeShownOnView);
        }

        click (*b.free);   // out again: onto the even neighbour
        EXPECT_EQ (raw (b.prefix + "free"), 0.0f);
        EXPECT_FLOAT_EQ (raw (b.prefix + "rate"), 6.0f);
        if (b.view != nullptr)
        {
            EXPECT_FALSE (b.view->lfoFree);
        }
    }
}

TEST_F (LfoControls, EditButtonsCycleOffPhaseShape)
{
    for (const auto& b : modulationBlocks (*editor))
    {
        SCOPED_TRACE (b.prefix);
        struct Step
        {
            const char* caption;
            bool phase, shape;
        };
        // The edit button cycles off, phase ("p"), shape ("s") and back to off. It is toggled on
        // while either mode is active.
        for (auto s : { Step { "p", true, false }, Step { "s", false, true }, Step { "", false, false } })
        {
            click (*b.edit);
            EXPECT_EQ (b.edit->getButtonText(), s.caption);
            EXPECT_EQ (b.view->phaseEditMode, s.phase);
            EXPECT_EQ (b.view->shapeEditMode, s.shape);
            EXPECT_EQ (b.edit->getToggleState(), s.phase || s.shape);
        }
    }

    // High-pass and split share one view; each button keeps its own caption.
    click (editor->hpfLfoEditButton);
    click (editor->splitLfoEditButton);
    EXPECT_TRUE (editor->highPassView.shapeEditMode);
    EXPECT_EQ (editor->hpfLfoEditButton.getButtonText(), "p");
    EXPECT_EQ (editor->splitLfoEditButton.getButtonText(), "s");

    // The tremolo edits its phase only, and its caption stays empty.
    for (bool on : { true, false })
    {
        click (editor->tremoloEditButton);
        EXPECT_EQ (editor->tremoloView.phaseEditMode, on);
        EXPECT_EQ (editor->tremoloEditButton.getToggleState(), on);
        EXPECT_EQ (editor->tremoloEditButton.getButtonText(), "");
    }
}

TEST_F (LfoControls, ViewEditsWriteTheBlockTheViewShows)
{
    const auto expectEdits =
        [this] (LfoOverlayComponent& view, const juce::String& prefix, const juce::String& untouched)
    {
        SCOPED_TRACE (prefix);
        // The untouched block's rate is read before the edits. An empty prefix means there is no
        // block to compare.
        const float otherRate = untouched.isEmpty() ? 0.0f : raw (untouched + "rate");
        view.onRateChange (5.25f);
        view.onDepthChange (0.25f);
        view.onPhaseChange (0.75f);
        view.onShapeChange (3);
        EXPECT_NEAR (raw (prefix + "rate"), 5.25f, 1e-4f);
        EXPECT_NEAR (raw (prefix + "depth"), 0.25f, 1e-6f);
        EXPECT_NEAR (raw (prefix + "phase"), 0.75f, 1e-6f);
        EXPECT_EQ (raw (prefix + "shape"), 3.0f);
        if (untouched.isNotEmpty())
        {
            EXPECT_EQ (raw (untouched + "rate"), otherRate);
            // The untouched block's depth is expected to stay at 0.
            EXPECT_EQ (raw (untouched + "depth"), 0.0f);
        }
        // getDefaultValue is normalised, as setValueNotifyingHost expects, so each edited
        // parameter returns to its default.
        for (auto* p : { "rate", "depth", "phase", "shape" })   // back to defaults for the next round
            processor.parameters.getParameter (prefix + p)
                ->setValueNotifyingHost (processor.parameters.getParameter (prefix + p)->getDefaultValue());
    };

    // The high-pass view is skipped here because it writes whichever block split_mode selects. It
    // is checked twice below.
    for (const auto& b : modulationBlocks (*editor))
        if (b.view != &editor->highPassView)
            expectEdits (*b.view, b.prefix, {});

    // split_mode 0 routes the view's edits to the hpf block, and 1 routes them to the split block.
    set ("split_mode", 0.0f);
    expectEdits (editor->highPassView, "hpf_lfo_", "split_lfo_");
    set ("split_mode", 1.0f);
    expectEdits (editor->highPassView, "split_lfo_", "hpf_lfo_");

    // The tremolo's rate runs over its eleven divisions.
    editor->tremoloView.onRateChange (4.0f);
    editor->tremoloView.onDepthChange (0.5f);
    editor->tremoloView.onPhaseChange (0.125f);
    EXPECT_NEAR (raw ("tremolo_rate"), 4.0f, 1e-4f);
    EXPECT_NEAR (raw ("tremolo_depth"), 0.5f, 1e-6f);
    EXPECT_NEAR (raw ("tremolo_phase"), 0.125f, 1e-6f);
}

TEST_F (LfoControls, DraggingTheHighPassViewFollowsTheSplitPage)
{
    auto& view = editor->highPassView;
    view.setBounds (0, 0, 400, 300);
    for (bool split : { true, false })
    {
        set ("split_mode", split ? 1.0f : 0.0f);
        const juce::String written = split ? "split_lfo_" : "hpf_lfo_";
        const juce::String other = split ? "hpf_lfo_" : "split_lfo_";
        // Depth is zeroed first, so a depth above 0.5 after the drag must come from this drag.
        set (written + "depth", 0.0f);
        gui::Mouse mouse (view);
        mouse.down ({ 300.0f, 200.0f });   // far right and low: a fast, deep LFO
        mouse.drag ({ 320.0f, 210.0f });
        mouse.up ({ 320.0f, 210.0f });
        EXPECT_GT (raw (written + "depth"), 0.5f) << written;
        EXPECT_GT (raw (written + "rate"), 8.0f) << written;
        // The other block is checked only on the split pass, which runs first. In the hpf pass,
        // the split block already holds the values from the earlier drag.
        if (split)
        {
            EXPECT_EQ (raw (other + "depth"), 0.0f);
            EXPECT_EQ (raw (other + "rate"), 8.0f);
        }
    }
}

namespace
{
// Counts how many of the given attachment slots hold an attachment. The binding checks require
// exactly one per bar.
int boundSlots (const std::initializer_list<const std::unique_ptr<CGAPE::SliderAttachment>*> slots)
{
    int n = 0;
    for (auto* s : slots)
        n += *s != nullptr ? 1 : 0;
    return n;
}
}   // namespace

TEST_F (LfoControls, GrindLfoBorrowsTheTwoBarsAndGivesThemBack)
{
    auto& e = *editor;
    set ("wow_speed", 0.3f);
    set ("gate", 0.2f);
    set ("grind_lfo_rate", 12.0f);
    set ("grind_lfo_depth", 0.7f);

    const auto expectBinding =
        [&] (const char* speedId, const char* speedCaption, const char* gateId, const char* gateCaption)
    {
        SCOPED_TRACE (speedId);
        EXPECT_EQ (e.speedLabel.getText(), speedCaption);
        EXPECT_EQ (e.gateLabel.getText(), gateCaption);
        // The speed bar must be bound to exactly one of wow speed, grind rate or grind
        // phase/shape, and the gate bar to gate or grind depth.
        EXPECT_EQ (boundSlots ({ &e.wowSpeedAttachment, &e.grindRateAttachment, &e.grindPhaseShapeAttachment }), 1);
        EXPECT_EQ (boundSlots ({ &e.gateAttachment, &e.grindDepthAttachment }), 1);
        // The bars show their parameters at once and move them.
        EXPECT_FLOAT_EQ ((float) e.speedSlider.getValue(), raw (speedId));
        EXPECT_FLOAT_EQ ((float) e.gateSlider.getValue(), raw (gateId));
        const auto* speedParam = processor.parameters.getParameter (speedId);
        // Sets the bar to the value whose normalised form is 0.5. The bound parameter must then
        // read about 0.5.
        e.speedSlider.setValue (speedParam->convertFrom0to1 (0.5f), juce::sendNotificationSync);
        EXPECT_NEAR (processor.parameters.getParameter (speedId)->getValue(), 0.5f, 0.01f);
    };

    click (e.grindLfoButton);
    EXPECT_EQ (raw ("grind_lfo_enable"), 1.0f);
    EXPECT_TRUE (e.grindLfoButton.getToggleState());
    expectBinding ("grind_lfo_rate", "grind rate", "grind_lfo_depth", "GRIND DEPTH");
    // Rebinding the bars wrote nothing into wow_speed or gate.
    EXPECT_FLOAT_EQ (raw ("wow_speed"), 0.3f);   // the bar's jump wrote nothing into its old parameter
    EXPECT_FLOAT_EQ (raw ("gate"), 0.2f);

    click (e.grindLfoEditButton);
    EXPECT_EQ (raw ("grind_lfo_edit"), 1.0f);
    EXPECT_EQ (e.grindLfoEditButton.getButtonText(), "p");
    expectBinding ("grind_lfo_phase", "PHASE", "grind_lfo_depth", "GRIND DEPTH");

    click (e.grindLfoEditButton);
    EXPECT_EQ (raw ("grind_lfo_edit"), 2.0f);
    EXPECT_EQ (e.grindLfoEditButton.getButtonText(), "s");
    EXPECT_TRUE (e.grindLfoEditButton.getToggleState());
    // In shape editing the speed bar takes whole steps from 0 to 4.
    EXPECT_EQ (e.speedSlider.getMinimum(), 0.0);   // five shapes
    EXPECT_EQ (e.speedSlider.getMaximum(), 4.0);
    EXPECT_EQ (e.speedSlider.getInterval(), 1.0);
    expectBinding ("grind_lfo_shape", "SHAPE", "grind_lfo_depth", "GRIND DEPTH");

    click (e.grindLfoButton);
    EXPECT_EQ (raw ("grind_lfo_enable"), 0.0f);
    EXPECT_FALSE (e.grindLfoButton.getToggleState());
    EXPECT_FLOAT_EQ (raw ("wow_speed"), 0.3f);
    // With the Grind LFO off, the bars return to wow speed and gate with their old captions.
    expectBinding ("wow_speed", "wow + chorus speed", "gate", "GATE");

    // With the view off the edit button cycles its state and caption only.
    for (auto [state, caption] : { std::pair { 0.0f, "" }, std::pair { 1.0f, "p" } })
    {
        click (e.grindLfoEditButton);
        EXPECT_EQ (raw ("grind_lfo_edit"), state);
        EXPECT_EQ (e.grindLfoEditButton.getButtonText(), caption);
        EXPECT_EQ (e.grindLfoEditButton.getToggleState(), state != 0.0f);
        EXPECT_NE (e.wowSpeedAttachment, nullptr);
        EXPECT_NE (e.gateAttachment, nullptr);
        EXPECT_EQ (e.speedLabel.getText(), "wow + chorus speed");
    }
}

TEST_F (LfoControls, FilterAndCombKnobsFeedTheirViews)
{
    set ("lp_cut", 1234.0f);
    set ("lp_res", 1.5f);
    set ("comb_freq", 0.25f);
    set ("comb_feedback", 0.8f);
    // Pending messages are handled before the views' values are read.
    gui::pumpPending();
    EXPECT_NEAR (editor->lowPassView.cutoff, 1234.0f, 0.5f);
    EXPECT_NEAR (editor->lowPassView.resonance, 1.5f, 1e-4f);
    EXPECT_NEAR (editor->combView.frequency, 0.25f, 1e-6f);
    EXPECT_NEAR (editor->combView.feedback, 0.8f, 1e-6f);
}

TEST_F (LfoControls, GalleryGrindLfoShapeEditAndEditingViews)
{
    auto& e = *editor;
    click (e.grindLfoButton);
    click (e.grindLfoEditButton);
    click (e.grindLfoEditButton);   // shape
    click (e.lpfLfoEditButton);   // phase editing on the low-pass view
    click (e.satLfoEditButton);
    click (e.satLfoEditButton);   // shape editing on the saturation view
    click (e.delayTapLButtons[2]);
    click (e.linkButton);
    click (e.algoButtons[5]);
    // Runs the editor's timer callback once directly, so the label already shows "SHAPE" when the
    // editor is rendered.
    e.timerCallback();
    EXPECT_EQ (e.speedLabel.getText(), "SHAPE");
    gui::toGallery (gui::render (e), "lfo-delay-controls-1280");
}
