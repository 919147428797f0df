/*
 * Creates the output block's controls through the editor, places them using measures the editor
 * passes in, and feeds the meter from the processor's output peaks. The add calls must run in the
 * editor's stacking order.
 */
#include "editor/sections/OutputSection.h"

#include "PluginEditor.h"
#include "editor/EditorReadouts.h"
#include "editor/EditorTickSupport.h"
#include "kit/QWUI.h"

namespace cgeditor
{
namespace
{
using namespace layout;
}   // namespace

void OutputSection::addKnobs()
{
    editor.setUpKnob (mixKnob, mixLabel, mixKnobAttachment, "mix"_p, "MIX");
    CGAPE::showPercent (mixKnob);
    editor.setUpKnob (outputKnob, outputLabel, outputKnobAttachment, "output"_p, "OUT");
    // setUpKnob has already written the readout with the default formatter, so once the decibel
    // formatter and parser are set, the value label is written again.
    outputKnob.formatter = [] (double v) { return Readouts::decibels (v); };
    outputKnob.parser = [] (juce::String t) { return Readouts::parseDecibels (t); };
    if (outputKnob.valueLabel != nullptr)
        outputKnob.valueLabel->setText (outputKnob.getTextFromValue (outputKnob.getValue()),
                                        juce::dontSendNotification);
}

void OutputSection::addAutoGainAndMeter()
{
    editor.setUpToggle (autogainButton, autogainButtonAttachment, "AG", "autogain"_p, "Auto gain compensation");
    editor.addAndMakeVisible (vuMeter);
}

void OutputSection::addOversampleSwitch()
{
    editor.setUpToggle (oversampleButton, oversampleButtonAttachment, "OS", "oversample"_p, "Oversample");
}

void OutputSection::addBypassAndLimiter()
{
    editor.setUpToggle (bypassButton, bypassButtonAttachment, "PASS", "bypass"_p, "Bypass all processing");
    editor.setUpToggle (limiterButton, limiterButtonAttachment, "LM", "limiter"_p, "Output limiter");
}

void OutputSection::layOutMix (float top, float captionY, float K)
{
    place (mixKnob, vw (82.0f), top, K, K);
    place (mixLabel, vw (82.0f), captionY, K, vh (2.5f));
    mixLabel.setFont (captionFont (vh (2.92f)));
}

void OutputSection::layOutBypass (float x, float y, float width, float height)
{
    place (bypassButton, x, y, width, height);
}

void OutputSection::layOutLowerBlock (const LowerBlock& block, float K, float outY, float x)
{
    const float Yr = block.Yr, D = block.D;
    // x3 centres the switch strip's width, vw(4) + vw(0.25) + vw(7), under a knob of size K. u is
    // a third of that width, so the three switches fill the strip edge to edge.
    const float x3 = vw (82.0f) + (K - (vw (7.0f) + vw (0.25f) + vw (4.0f))) / 2.0f;
    const float u = (vw (4.0f) + vw (0.25f) + vw (7.0f)) / 3.0f;
    place (limiterButton, x3, Yr, u, vh (3.8f));
    place (autogainButton, x3 + u, Yr, u, vh (3.8f));
    place (oversampleButton, u + u + x3, Yr, u, vh (3.8f));

    place (outputKnob, x, outY, D, D);
    place (outputLabel, x, outY + (D - vh (2.5f)) / 2.0f, D, vh (2.5f));
    outputLabel.setFont (captionFont (vh (1.46f)));
    place (vuMeter, vw (82.0f) + vw (3.25f) - vw (2.25f) / 2.0f - vw (0.528f),
           Yr - vh (8.0f) - vh (12.6f) / 2.0f - vh (0.192f), vw (2.25f), vh (12.6f));
}

void OutputSection::tickMeter()
{
    const auto& processor = editor.processorRef;
    // The processor's peak values are read with atomic loads, left channel then right.
    vuMeter.setLevels (processor.outputPeakL.load(), processor.outputPeakR.load());
}
}   // namespace cgeditor
