#pragma once

#include "editor/ReadoutKey.h"
#include "editor/widgets/EditorWidgets.h"
#include "kit/QWButton.h"
#include "kit/QWSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CGAPE;

namespace cgeditor
{
// Where the right-hand lower block sits: everything in it hangs from the mix knob's top,
// and the Grind and output switches share its first row.
struct LowerBlock
{
    float d = 0.0f;   // width of a delay column
    float t = 0.0f;   // width of a tap
    float xL = 0.0f;   // left delay column
    float xR = 0.0f;   // right delay column
    float Yr = 0.0f;   // the row of switches over the delay
    float Yd = 0.0f;   // top of the delay mix knobs
    float D = 0.0f;   // size of a delay mix knob
    float yt = 0.0f;   // top of the tap grids
    float th = 0.0f;   // height of a tap
    float yb = 0.0f;   // bottom of the tap grids

    // The block under a big knob of size K whose integer top is M.
    static LowerBlock under (float M, float K);
};

// The delay block: the eight tap buttons and the free time bar of each channel with its
// rate readout, the two mix knobs, the free switch, slow, link, freeze and the stereo
// width bar. The link button decides which of them carry over to the other channel.
//
// Not a component: its controls are the editor's children, added in the editor's
// back-to-front order by the three add calls.
class DelaySection
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using Listener = juce::AudioProcessorValueTreeState::Listener;

    explicit DelaySection (CGAPE& editor);

    // slow, link, freeze, the two time bars and then their readouts.
    void addTimeControls();
    void addWidthBar();
    // The taps in left and right pairs, the mix knobs and the free switch; then the
    // callbacks, the right-click watch and the listeners on the two times.
    void addTapsAndMixes();
    // Before the editor's members go: no listener may reach it afterwards.
    void stopListening();

    void layOut (const LowerBlock& block);
    // The freeze icon turns with the tempo.
    void tickFreeze();
    // Taps for synchronised times, or the free bars with their rates.
    void tickTimes();

    void updateLinkButton();
    void updateTaps();

    // 0 nothing linked, 1 times and mixes, 2 mixes only, 3 times only.
    int linkState() const;

    // The look outlives the button that uses it: declared first, it dies last.
    QWButton::FreezeButtonLookAndFeel freezeLookAndFeel;
    juce::TextButton slowDelayButton, linkButton, freezeButton;
    juce::Slider delayTimeLSlider, delayTimeRSlider;
    juce::Label delayTimeLLabel, delayTimeRLabel;
    DelayWidthSlider delayWidthSlider;
    juce::TextButton delayTapLButtons[8];
    juce::TextButton delayTapRButtons[8];
    QWSlider delayMixLKnob;   // "DLY L", delay_mix_l
    QWSlider delayMixRKnob;   // "DLY R", delay_mix_r
    juce::Label delayMixLLabel, delayMixRLabel;
    juce::TextButton delayFreeButton { "f" };

    std::unique_ptr<ButtonAttachment> slowDelayButtonAttachment, freezeButtonAttachment, delayFreeButtonAttachment;
    std::unique_ptr<SliderAttachment> delayTimeLSliderAttachment, delayTimeRSliderAttachment,
        delayWidthSliderAttachment, delayMixLKnobAttachment, delayMixRKnobAttachment;
    std::unique_ptr<Listener> linkListener, delayTimeLListener, delayTimeRListener;

    DelayRightClickHandler delayRightClickHandler;
    bool linkSyncGuard = false;   // set while one delay control is copied onto its twin
    std::vector<const juce::Slider*> delayControlsInHand;   // being moved by the user right now
    ReadoutKey delayRateShown[2];

private:
    void wire();

    CGAPE& editor;
};
}   // namespace cgeditor
