#pragma once

#include "editor/ReadoutKey.h"
#include "editor/sections/SectionSupport.h"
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
