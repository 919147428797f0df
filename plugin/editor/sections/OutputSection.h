#pragma once

#include "editor/sections/SectionSupport.h"
#include "editor/widgets/EditorWidgets.h"
#include "kit/QWSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CGAPE;

namespace cgeditor
{
// The output block: the big MIX knob, the output level with its meter, and the switches
// that act on the whole signal (limiter, auto gain, oversampling, bypass of everything).
//
// Not a component: its controls are the editor's children, added in the editor's
// back-to-front order by the add calls.
class OutputSection
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    explicit OutputSection (CGAPE& owner) : editor (owner) {}

    void addKnobs();   // MIX, then OUT
    void addAutoGainAndMeter();
    void addOversampleSwitch();
    void addBypassAndLimiter();

    // MIX beside the Grind knob, at the same integer top; its caption at captionY.
    void layOutMix (float top, float captionY, float K);
    // The bypass switch beside the quantize switch over the Grind knob.
    void layOutBypass (float x, float y, float width, float height);
    // The three switches centred under the mix knob, the output knob at outY beside the
    // algorithm grid, as far left as the right delay mix knob (at x), and the meter.
    void layOutLowerBlock (const LowerBlock& block, float K, float outY, float x);

    void tickMeter();

    QWSlider mixKnob, outputKnob;
    juce::Label mixLabel, outputLabel;
    juce::TextButton limiterButton, autogainButton, oversampleButton, bypassButton;
    VUMeter vuMeter;

    std::unique_ptr<SliderAttachment> mixKnobAttachment, outputKnobAttachment;
    std::unique_ptr<ButtonAttachment> limiterButtonAttachment, autogainButtonAttachment, oversampleButtonAttachment,
        bypassButtonAttachment;

private:
    CGAPE& editor;
};
}   // namespace cgeditor
