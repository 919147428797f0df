#include "editor/EditorReadouts.h"
#include "GuiHarness.h"
#include "StoppedEditor.h"
#include "kit/QWSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

TEST (EditorReadouts, FormattedTexts)
{
    struct Case
    {
        juce::String (*format) (double);
        double value;
        const char* text;
    };
    const Case cases[] = {
        { Readouts::frequency, 999.6, "1000 Hz" },   // the kilohertz form starts at exactly 1000
        { Readouts::frequency, 1000.0, "1.0 kHz" },     { Readouts::frequency, 12345.0, "12.3 kHz" },
        { Readouts::frequency, 1250.0, "1.2 kHz" },   // exact halves of decimals go to even
        { Readouts::frequency, 1350.0, "1.4 kHz" },     { Readouts::frequency, 20000.0, "20.0 kHz" },
        { Readouts::frequency, 20.5, "21 Hz" },   // whole hertz: halves away from zero
        { Readouts::frequency, 20.0, "20 Hz" },         { Readouts::decibels, 1.0, "0.0 dB" },
        { Readouts::decibels, 2.0, "6.0 dB" },          { Readouts::decibels, 0.5, "-6.0 dB" },
        { Readouts::decibels, 0.999, "-0.0 dB" },       { Readouts::decibels, 0.0011, "-59.2 dB" },
        { Readouts::decibels, 0.001, "-inf dB" },       { Readouts::decibels, 0.0, "-inf dB" },
        { Readouts::modulationRate, 0.05, "0.050 Hz" }, { Readouts::modulationRate, 0.01, "0.010 Hz" },
        { Readouts::modulationRate, 0.1, "0.1 Hz" },    { Readouts::modulationRate, 0.5, "0.5 Hz" },
        { Readouts::modulationRate, 9.96, "10.0 Hz" },  { Readouts::modulationRate, 12.7, "12 Hz" },
        { Readouts::modulationRate, 20.0, "20 Hz" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (c.format (c.value), juce::String (c.text));
    }
}

TEST (EditorReadouts, FrequencyParserLimitsToEachKnobsRange)
{
    struct Case
    {
        const char* typed;
        double upper;
        double value;
    };
    const Case cases[] = {
        { "2k", 20000.0, 2000.0 },    { "1.5 kHz", 20000.0, 1500.0 },  { "  1.5KHZ ", 20000.0, 1500.0 },
        { "1,200", 20000.0, 1200.0 }, { "1,200 hz", 20000.0, 1200.0 }, { "440hz", 20000.0, 440.0 },
        { "5", 20000.0, 20.0 },   // lower limit
        { "50k", 20000.0, 20000.0 },  { "50k", 1200.0, 1200.0 },   // the high-pass knob's own top
        { "abc", 20000.0, 20.0 },   // no number reads as 0, then limited
        { "", 1200.0, 20.0 },         { "-300", 20000.0, 20.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_DOUBLE_EQ (Readouts::parseFrequency (c.typed, c.upper), c.value);
    }
}

TEST (EditorReadouts, DecibelParserGivesLinearGain)
{
    struct Case
    {
        const char* typed;
        double gain;
    };
    const Case cases[] = {
        { "0", 1.0 },
        { "-6", 0.501 },
        { "6 dB", 1.995 },
        // The readout's own text for its lowest value, as shown and as typed by hand.
        { "-inf dB", 0.0 },
        { "-inf", 0.0 },
        { "  -INF DB ", 0.0 },
        { "-infdb", 0.0 },
        // Other words are no number: 0 dB.
        { "nothing", 1.0 },
        { "inf", 1.0 },
        { "+inf dB", 1.0 },
        { "-infinity", 1.0 },
        { "-inf x", 1.0 },
        { "dB", 1.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_NEAR (Readouts::parseDecibels (c.typed), c.gain, 0.001);
    }
    // What the readout shows reads back to the same gain within its 0.1 dB resolution.
    EXPECT_NEAR (Readouts::parseDecibels (Readouts::decibels (0.5)), 0.5, 0.5 * 0.006);
    EXPECT_EQ (Readouts::parseDecibels (Readouts::decibels (0.0)), 0.0);
}

TEST (EditorReadouts, HzLabel)
{
    EXPECT_EQ (LfoUtils::hzLabel (0.25f), "0.250 Hz");
    EXPECT_EQ (LfoUtils::hzLabel (0.9999f), "1.000 Hz");
    EXPECT_EQ (LfoUtils::hzLabel (1.0f), "1.0 Hz");
    EXPECT_EQ (LfoUtils::hzLabel (2.345f), "2.3 Hz");
    EXPECT_EQ (LfoUtils::hzLabel (15.9f), "15 Hz");
}

// The percent readout the editor gives most knobs: whole percent, halves away from zero.
TEST (EditorReadouts, PercentKnobRoundsHalvesAway)
{
    QWSlider knob;
    knob.setRange (0.0, 1.0);
    knob.setReadout (true);
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = { { 0.125, "13" }, { 0.506, "51" }, { 0.004, "0" }, { 1.0, "100" } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (knob.getTextFromValue (c.value), juce::String (c.text));
    }
}

// JUCE reads the words nan, inf and infinity as numbers; typed into a readout they are
// text without a number, and a number beyond a double's range is the largest one. No
// parser yields anything but a finite number.
TEST (EditorReadouts, ParsersReadNanAndInfinityAsNoNumber)
{
    for (const char* typed : { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", " +INF kHz", "nan dB" })
    {
        SCOPED_TRACE (typed);
        EXPECT_EQ (QWSlider::leadingNumber (typed), 0.0);
        EXPECT_DOUBLE_EQ (Readouts::parseFrequency (typed, 20000.0), 20.0);
        // "-inf" is the decibel readout's own text for its lowest value.
        EXPECT_DOUBLE_EQ (Readouts::parseDecibels (typed), juce::String (typed) == "-inf" ? 0.0 : 1.0);
    }
    EXPECT_EQ (QWSlider::leadingNumber ("1e999"), std::numeric_limits<double>::max());
    EXPECT_EQ (QWSlider::leadingNumber (" -1e999 Hz"), std::numeric_limits<double>::lowest());
    EXPECT_DOUBLE_EQ (Readouts::parseFrequency ("1e999k", 1200.0), 1200.0);
    EXPECT_DOUBLE_EQ (Readouts::parseFrequency ("1e39", 20000.0), 20000.0);   // beyond a float
    EXPECT_DOUBLE_EQ (Readouts::parseFrequency ("-1e999", 20000.0), 20.0);
    EXPECT_EQ (Readouts::parseDecibels ("1e999"), std::numeric_limits<double>::max());
    EXPECT_EQ (Readouts::parseDecibels ("7000 dB"), std::numeric_limits<double>::max());
    EXPECT_EQ (Readouts::parseDecibels ("-1e999"), 0.0);
}

namespace
{
class TypedReadouts : public gui::StoppedEditor
{
protected:
    void setNormalised (const char* id, float v) { processor.parameters.getParameter (id)->setValueNotifyingHost (v); }
};
}   // namespace

// Every kind of readout through the editor's own knobs: the words read as the kind's
// no-number case, too large a number as the knob's end, and the parameter (so the host)
// only ever gets a finite value.
TEST_F (TypedReadouts, NanAndInfinityNeverReachTheParameter)
{
    struct Knob
    {
        const char* kind;
        QWSlider& knob;
        const char* id;
        std::optional<float> word;   // nothing: the text is refused and the value stays
        std::optional<float> huge, hugeNegative;
        const char* wordText;
    };
    const Knob knobs[] = {
        { "percent", editor->grindKnob, "grind", 0.0f, 1.0f, 0.0f, "0" },
        { "percent", editor->delayMixLKnob, "delay_mix_l", 0.0f, 1.0f, 0.0f, "0" },
        { "frequency", editor->hpCutKnob, "hp_cut", 20.0f, 1200.0f, 20.0f, "20 Hz" },
        { "frequency", editor->splitCutKnob, "split_cut", 20.0f, 20000.0f, 20.0f, "20 Hz" },
        { "frequency", editor->lpCutKnob, "lp_cut", 20.0f, 20000.0f, 20.0f, "20 Hz" },
        { "decibels", editor->outputKnob, "output", 1.0f, 2.0f, 0.0f, "0.0 dB" },
        { "modulation rate", editor->flangerRateKnob, "flanger_rate", {}, {}, {}, nullptr },
        { "default", editor->hpResKnob, "hp_res", {}, {}, {}, nullptr },
    };
    // False when the value went wrong in a way that ends the test: a knob left holding a
    // NaN keeps re-posting its own change, so nothing may pump the messages after it.
    const auto typeInto = [&] (const Knob& k, const char* typed, std::optional<float> expected)
    {
        SCOPED_TRACE (juce::String (k.kind) + " " + k.id + " <- \"" + typed + "\"");
        setNormalised (k.id, 0.37f);
        gui::pumpPending();
        const float start = raw (k.id);
        const auto startText = k.knob.getTextFromValue (k.knob.getValue());

        // The text as it arrives when the readout's text field closes.
        k.knob.valueLabel->setVisible (true);
        k.knob.valueLabel->setText (typed, juce::sendNotificationSync);
        const float now = raw (k.id);
        if (! std::isfinite (now) || ! std::isfinite (k.knob.getValue()))
        {
            ADD_FAILURE() << "not finite: " << now;
            k.knob.setValue (0.5, juce::sendNotificationSync);
            return false;
        }
        gui::pumpPending();
        EXPECT_NEAR (now, expected.value_or (start), 1e-4f * std::max (1.0f, std::abs (now)));
        EXPECT_EQ (k.knob.valueLabel->getText(), expected.has_value() ? k.knob.getTextFromValue (now) : startText);
        return true;
    };
    for (auto& k : knobs)
    {
        for (const char* word : { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", " +INF Hz", "nan dB" })
        {
            if (&k.knob == &editor->outputKnob && juce::String (word) == "-inf")
                continue;   // the decibel readout's own lowest value (below)
            if (! typeInto (k, word, k.word))
                return;
            if (k.wordText != nullptr)
            {
                EXPECT_EQ (k.knob.valueLabel->getText(), k.wordText) << k.id << " <- " << word;
            }
        }
        if (! typeInto (k, "1e999", k.huge) || ! typeInto (k, "-1e999", k.hugeNegative))
            return;
    }
}

// The output readout shows its lowest gain as "-inf dB"; typed back, in the forms a user
// would type it, that is the lowest gain again, not the 0 dB of text without a number.
TEST_F (TypedReadouts, DecibelReadoutReadsItsOwnLowestText)
{
    auto& knob = editor->outputKnob;
    struct Case
    {
        const char* typed;
        float gain;
        const char* shown;
    };
    const Case cases[] = {
        { "-inf dB", 0.0f, "-inf dB" }, { "-inf", 0.0f, "-inf dB" },   { "-INF db", 0.0f, "-inf dB" },
        { "-6", 0.501f, "-6.0 dB" },    { "nothing", 1.0f, "0.0 dB" }, { "inf", 1.0f, "0.0 dB" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        knob.setValue (0.5, juce::sendNotificationSync);   // -6 dB
        gui::pumpPending();
        ASSERT_EQ (knob.valueLabel->getText(), "-6.0 dB");

        knob.valueLabel->setVisible (true);
        knob.valueLabel->setText (c.typed, juce::sendNotificationSync);
        gui::pumpPending();
        EXPECT_NEAR (raw ("output"), c.gain, 0.001f);
        EXPECT_EQ (knob.valueLabel->getText(), c.shown);
    }
}
