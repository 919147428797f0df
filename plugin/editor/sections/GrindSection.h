#pragma once

#include "editor/ReadoutKey.h"
#include "editor/sections/SectionSupport.h"
#include "editor/widgets/EditorWidgets.h"
#include "kit/QWSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CGAPE;

namespace cgeditor
{
// The Grind block: the big GRIND knob, the crusher's eight algorithms, quantize, slew and
// anti-alias, and the Grind LFO, which has no view of its own: while it is on it borrows
// the gate bar (for its depth) and the wow speed bar (for its rate, phase or shape).
//
// Not a component: its controls are the editor's children, added in the editor's
// back-to-front order by the add calls.
class GrindSection
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using Listener = juce::AudioProcessorValueTreeState::Listener;

    explicit GrindSection (CGAPE& owner) : editor (owner) {}

    void addAlgorithmRow();
    void addKnob();
    void addSlewBar();
    void addAntiAliasSwitch();
    void addQuantizeSwitch();
    // The gate and speed bars with their captions, then the Grind LFO's buttons and
    // readout; the bars are bound as the stored LFO state has them.
    void addBarsAndLfoControls();
    void listenToParameters();
    // Before the editor's members go: no listener may reach it afterwards.
    void stopListening();

    // Where the pair of switches over the knob sits; the second place is the editor's.
    struct SwitchPair
    {
        float x, y, width, height, partnerX;
    };
    // The knob and its caption at top T, size K, the quantize switch and the algorithm grid.
    SwitchPair layOutColumn (float T, float K);
    // The right edge of the algorithm grid, which the anti-alias switch reaches to.
    static float algorithmGridRight (float K);
    void layOutSwitchRow (const LowerBlock& block, float K);
    // The bottom-left bars, anchored to the window's current height Hc.
    void layOutBars (float Hc);

    // The Grind LFO's switch, and its readout while it is on.
    void tick();
    // The input level and threshold on the gate bar.
    void tickGateMeter();
    // The speed bar's running marker, shown while the bars are not the Grind LFO's.
    void tickBarMarkers();

    void updateAlgorithmRow();
    // Binds the two bars to the Grind LFO (enabled) or to their own parameters.
    void bindBars (bool enabled, int editMode);

    QWSlider grindKnob;
    juce::Label grindLabel;
    juce::TextButton algoButtons[8];
    juce::TextButton quantizeButton, antiAliasButton;
    SlewSlider slewSlider;
    juce::Label gateLabel, speedLabel;
    GateSlider gateSlider;
    SpeedSlider speedSlider;
    juce::TextButton grindLfoButton { "K" }, grindLfoFreeButton { "f" }, grindLfoEditButton;
    juce::Label grindLfoLabel;

    std::unique_ptr<SliderAttachment> grindKnobAttachment, slewSliderAttachment;
    std::unique_ptr<ButtonAttachment> quantizeButtonAttachment, antiAliasButtonAttachment;
    // Emptied and bound again by the Grind LFO view.
    std::unique_ptr<SliderAttachment> wowSpeedAttachment, gateAttachment, grindRateAttachment, grindDepthAttachment,
        grindPhaseShapeAttachment;
    std::unique_ptr<Listener> bitcrushAlgoListener, grindLfoEnableListener, grindLfoEditListener;
    std::function<void (bool enabled, int editMode)> applyGrindLfoView;
    ReadoutKey grindLfoShown;

private:
    void wireLfoControls();

    CGAPE& editor;
};
}   // namespace cgeditor
