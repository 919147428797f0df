#include "EditorReadouts.h"

#include "kit/QWSlider.h"

#include <cmath>
#include <limits>

namespace
{
// Halves away from zero; juce::roundToInt takes them to the even neighbour.
juce::int64 roundAway (double v) { return (juce::int64) std::llround (v); }
}   // namespace

namespace Readouts
{
juce::String frequency (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";
    return juce::String (roundAway (hz)) + " Hz";
}

double parseFrequency (const juce::String& text, double upperHz)
{
    auto t = text.trim().toLowerCase().removeCharacters ("hz, ");
    double value = 0.0;
    if (t.endsWithChar ('k'))
        value = QWSlider::leadingNumber (t.dropLastCharacters (1)) * 1000.0;
    else
        value = QWSlider::leadingNumber (t);

    // Limited before the step to single precision, as the knob's parameter holds it, so
    // that a huge number cannot overflow the float; the limits are exact in both.
    return (double) (float) juce::jlimit (20.0, upperHz, value);
}

juce::String decibels (double gain)
{
    if (gain <= 0.001)
        return "-inf dB";
    const float db = 20.0f * std::log10 ((float) gain);
    return juce::String ((double) db, 1) + " dB";
}

double parseDecibels (const juce::String& text)
{
    // The readout's own text for its lowest gain reads back as that gain; any other word
    // reads as no number.
    auto word = text.trim().toLowerCase();
    if (word.endsWith ("db"))
        word = word.dropLastCharacters (2).trimEnd();
    if (word == "-inf")
        return 0.0;

    // A number of decibels too large for a double's gain gives the largest gain; the
    // knob then limits it to its range.
    return juce::jmin (std::pow (10.0, QWSlider::leadingNumber (text) / 20.0), std::numeric_limits<double>::max());
}

juce::String modulationRate (double hz)
{
    if (hz < 0.1)
        return juce::String (hz, 3) + " Hz";
    if (hz < 10.0)
        return juce::String (hz, 1) + " Hz";
    return juce::String ((juce::int64) hz) + " Hz";
}
}   // namespace Readouts

namespace LfoUtils
{
juce::String hzLabel (float hz)
{
    if (hz < 1.0f)
        return juce::String ((double) hz, 3) + " Hz";
    if (hz < 10.0f)
        return juce::String ((double) hz, 1) + " Hz";
    return juce::String ((juce::int64) hz) + " Hz";
}
}   // namespace LfoUtils
