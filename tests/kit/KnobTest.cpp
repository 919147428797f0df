// The knob: dial geometry and colours through the recording context, the readout box,
// typed entry and the way clicks are shared between the box and the dial.
#include "GuiHarness.h"
#include "KitFixtures.h"
#include "KitGallery.h"
#include "kit/QWSlider.h"
#include "kit/QWUI.h"

#include <cmath>

namespace
{
using Kind = gui::DrawOp::Kind;
constexpr float pi = juce::MathConstants<float>::pi;

const juce::Colour startColour { (juce::uint8) 250, (juce::uint8) 20, (juce::uint8) 10 };
const juce::Colour endColour { (juce::uint8) 10, (juce::uint8) 40, (juce::uint8) 240 };
const juce::Colour unlitColour { (juce::uint8) 90, (juce::uint8) 90, (juce::uint8) 90 };
const juce::Colour fillColour { (juce::uint8) 0, (juce::uint8) 200, (juce::uint8) 100 };
const juce::Colour thumbColour { (juce::uint8) 200, (juce::uint8) 200, (juce::uint8) 0 };
const juce::Colour boxColour { (juce::uint8) 40, (juce::uint8) 40, (juce::uint8) 50 };
const juce::Colour boxOutline { (juce::uint8) 60, (juce::uint8) 60, (juce::uint8) 70 };
const juce::Colour boxText { (juce::uint8) 220, (juce::uint8) 220, (juce::uint8) 230 };

// A 0..1 knob with every colour distinct, so each drawn part can be told by its colour.
struct TestKnob : QWSlider
{
    explicit TestKnob (int size = 200, int dots = 16)
    {
        setRange (0.0, 1.0);
        setSliderStyle (juce::Slider::RotaryVerticalDrag);
        dotColourStart = startColour;
        dotColourEnd = endColour;
        dotCount = dots;
        setColour (juce::Slider::rotarySliderOutlineColourId, unlitColour);
        setColour (juce::Slider::rotarySliderFillColourId, fillColour);
        setColour (juce::Slider::thumbColourId, thumbColour);
        setColour (juce::Slider::textBoxBackgroundColourId, boxColour);
        setColour (juce::Slider::textBoxOutlineColourId, boxOutline);
        setColour (juce::Slider::textBoxTextColourId, boxText);
        setSize (size, size);
    }
};

// The dial's filled shapes in drawing order: the dots first, then the thumb, the pointer,
// and with the marker on its ring and its triangle.
std::vector<gui::DrawOp> dialShapes (QWSlider& knob) { return gui::record (knob).of (Kind::fillPath); }

// Where the formula puts a point of the ring on a 200 px knob of a 1280-wide editor:
// bounds inset by 10 px, radius 90, line width 8, so the arc runs at radius 86.
juce::Point<float> onArc200 (float angleFromTwelve)
{
    const float a = angleFromTwelve - pi / 2.0f;
    return { 100.0f + 86.0f * std::cos (a), 100.0f + 86.0f * std::sin (a) };
}

void expectNear (juce::Point<float> actual, juce::Point<float> expected, const juce::String& what)
{
    EXPECT_NEAR (actual.x, expected.x, 0.02f) << what;
    EXPECT_NEAR (actual.y, expected.y, 0.02f) << what;
}

// What the label reports when its text field closes on new text. (Opening the field
// itself needs a window on the screen to take the keyboard focus.)
void type (QWSlider& knob, const juce::String& text)
{
    knob.valueLabel->setVisible (true);
    knob.valueLabel->setText (text, juce::sendNotification);
}
}   // namespace

class Knob : public kit::EditorSizeTest
{};

//==============================================================================
TEST_F (Knob, ReadoutBoxFollowsTheEditorSizeAndTheKnob)
{
    struct Case
    {
        int editorW, editorH, w, h;
        bool inside;
        juce::Rectangle<int> box;
    };
    const Case cases[] = {
        // 60 px wide and 25 px high on a 1280 x 960 editor (vh(2.708) is 25.9968).
        { 1280, 960, 100, 100, false, { 20, 79, 60, 25 } },
        { 1280, 960, 115, 115, false, { 27, 94, 60, 25 } },   // the editor's small knobs
        { 1280, 960, 40, 40, false, { 0, 16, 40, 25 } },   // limited to the knob's width
        { 1280, 960, 192, 192, true, { 66, 167, 60, 25 } },   // big knob: bottom edge on the knob's
        { 1280, 960, 192, 192, false, { 66, 174, 60, 25 } },
        { 640, 480, 57, 57, false, { 13, 47, 30, 12 } },
        { 2560, 1920, 230, 230, false, { 55, 188, 120, 51 } },
        // Below 20 px the box keeps 20 x 10, even on a knob narrower than that.
        { 400, 300, 10, 10, false, { -5, 0, 20, 10 } },
        { 400, 300, 10, 8, true, { -5, -2, 20, 10 } },
    };

    for (const auto& c : cases)
    {
        QWUI::setDimensions (c.editorW, c.editorH);
        TestKnob knob;
        knob.readoutInside = c.inside;
        knob.setSize (c.w, c.h);
        const auto what =
            juce::String (c.editorW) + " wide editor, knob " + juce::String (c.w) + " x " + juce::String (c.h);

        EXPECT_EQ (knob.readoutBounds(), c.box) << what;

        // Painted there (the part below the knob is clipped, but the fill is issued whole),
        // and the label takes the same place.
        const auto fills = gui::record (knob).withColour (boxColour);
        ASSERT_FALSE (fills.empty()) << what;
        EXPECT_EQ (fills.front().bounds, c.box.toFloat()) << what;
        EXPECT_EQ (knob.valueLabel->getBounds(), c.box) << what;
    }
}

TEST_F (Knob, LitDotsAndTheirColours)
{
    // value, dots, lit
    struct Case
    {
        double value;
        int dots;
        int lit;
    };
    const Case cases[] = {
        { 0.0, 16, 0 },  { 1.0, 16, 16 },       { 0.5, 16, 8 },   // 16 x 0.5 lands exactly on the eighth dot
        { 0.49, 16, 7 }, { 7.0 / 16.0, 16, 7 }, { 7.0 / 16.0 - 1e-6, 16, 6 },
        { 1.0, 24, 24 }, { 0.0, 36, 0 },
    };

    for (const auto& c : cases)
    {
        TestKnob knob (200, c.dots);
        knob.setValue (c.value, juce::dontSendNotification);
        const auto shapes = dialShapes (knob);
        const auto what = juce::String (c.value) + " with " + juce::String (c.dots) + " dots";

        ASSERT_EQ ((int) shapes.size(), c.dots + 2) << what;   // dots, thumb, pointer
        for (int k = 0; k < c.dots; ++k)
        {
            const float t = (float) k / (float) (c.dots - 1);
            const auto expected = k < c.lit ? startColour.interpolatedWith (endColour, t) : unlitColour;
            EXPECT_EQ (shapes[(size_t) k].colour, expected) << what << ", dot " << k;
            EXPECT_NEAR (shapes[(size_t) k].bounds.getWidth(), 9.0f, 0.01f) << what;   // 3 px x 1.5
        }
    }

    // The ends are exactly the two colours and sit on the arc's ends.
    TestKnob knob;
    knob.setValue (1.0, juce::dontSendNotification);
    const auto shapes = dialShapes (knob);
    EXPECT_EQ (shapes[0].colour, startColour);
    EXPECT_EQ (shapes[15].colour, endColour);
    expectNear (shapes[0].bounds.getCentre(), onArc200 (-0.72f * pi), "first dot");
    expectNear (shapes[15].bounds.getCentre(), onArc200 (0.72f * pi), "last dot");
    expectNear (shapes[8].bounds.getCentre(), onArc200 (-0.72f * pi + 8.0f / 15.0f * 1.44f * pi), "ninth dot");
}

TEST_F (Knob, ThumbAndPointerStandAtTheValue)
{
    TestKnob knob;
    knob.pointerScale = 2.0f;
    knob.setValue (0.25, juce::dontSendNotification);
    const auto shapes = dialShapes (knob);
    ASSERT_EQ (shapes.size(), 18u);

    const float angle = -0.72f * pi + 0.25f * 1.44f * pi;
    const auto& thumb = shapes[16];
    EXPECT_EQ (thumb.colour, thumbColour);
    expectNear (thumb.bounds.getCentre(), onArc200 (angle), "thumb");
    EXPECT_NEAR (thumb.bounds.getWidth(), 16.0f, 0.01f);   // twice the line width

    // A triangle with its apex on the 0.75 radius pointing at the centre, and its two other
    // corners 2 x 8 x 2 px from the 0.8 radius, 30 degrees to each side of the outward line.
    const auto& pointer = shapes[17];
    EXPECT_EQ (pointer.colour, fillColour);
    std::vector<juce::Point<float>> corners;
    for (juce::Path::Iterator it (pointer.path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            corners.emplace_back (it.x1, it.y1);
    ASSERT_EQ (corners.size(), 3u);

    const juce::Point<float> centre (100.0f, 100.0f);
    const juce::Point<float> outward (std::cos (angle - pi / 2.0f), std::sin (angle - pi / 2.0f));
    const auto tip = centre + outward * (0.8f * 86.0f);
    expectNear (corners[0], centre + outward * (0.75f * 86.0f), "apex");
    for (size_t i : { 1u, 2u })
    {
        EXPECT_NEAR (corners[i].getDistanceFrom (tip), 32.0f, 0.01f);
        const auto side = corners[i] - tip;
        EXPECT_NEAR (side.getDotProduct (outward) / 32.0f, std::cos (pi / 6.0f), 1e-4f);
    }
}

TEST_F (Knob, FewerThanTwoDotsDrawAsTwo)
{
    for (int dots : { 1, 0, -3 })
    {
        TestKnob knob (200, dots);
        knob.setValue (1.0, juce::dontSendNotification);
        const auto shapes = dialShapes (knob);
        ASSERT_EQ (shapes.size(), 4u) << dots;
        EXPECT_EQ (shapes[0].colour, startColour) << dots;
        EXPECT_EQ (shapes[1].colour, endColour) << dots;
        expectNear (shapes[1].bounds.getCentre(), onArc200 (0.72f * pi), "last of two dots");
    }
}

TEST_F (Knob, KnobBelowTwentyUnitsCollapsesOntoItsCentre)
{
    // 10 px of inset on each side leave nothing: radius 0, so every dot, the thumb and the
    // pointer sit on one point and nothing is drawn outside it.
    TestKnob knob (15);
    knob.setValue (0.6, juce::dontSendNotification);
    knob.showMod = true;
    knob.modValue = 0.2;
    const auto shapes = dialShapes (knob);
    ASSERT_GE (shapes.size(), 18u);   // the marker's zero-width strokes leave nothing to fill
    for (size_t i = 0; i < 16; ++i)
        EXPECT_LT (shapes[i].bounds.getCentre().getDistanceFrom ({ 10.0f, 10.0f }), 1e-4f) << i;
    for (auto& s : shapes)
        EXPECT_TRUE (s.bounds.isEmpty() || s.bounds.getCentre().getDistanceFrom ({ 10.0f, 10.0f }) < 2.0f);
}

TEST_F (Knob, ModulationMarkerFollowsModValueEvenBeyondTheArc)
{
    // modValue, angle from twelve o'clock
    struct Case
    {
        double mod;
        float angle;
    };
    const Case cases[] = {
        { 0.5, 0.0f },
        { 1.0, 0.72f * pi },
        { -0.25, -0.72f * pi - 0.25f * 1.44f * pi },   // below the minimum: before the arc's start
        { 1.25, 0.72f * pi + 0.25f * 1.44f * pi },   // above the maximum: past its end
    };

    for (const auto& c : cases)
    {
        TestKnob knob;
        knob.setValue (0.1, juce::dontSendNotification);
        knob.showMod = true;
        knob.modValue = c.mod;
        const auto shapes = dialShapes (knob);
        ASSERT_EQ (shapes.size(), 20u) << c.mod;

        const auto& ring = shapes[18];
        EXPECT_EQ (ring.colour, fillColour.withAlpha (0.45f)) << c.mod;
        expectNear (ring.bounds.getCentre(), onArc200 (c.angle), "marker ring at " + juce::String (c.mod));
        // Outline of a 13.6 px circle, 2.8 px thick.
        EXPECT_NEAR (ring.bounds.getWidth(), 0.85f * 16.0f + 2.8f, 0.05f) << c.mod;

        EXPECT_EQ (shapes[19].colour, fillColour.withAlpha (0.45f)) << c.mod;
    }

    TestKnob knob;
    knob.modValue = 0.5;
    EXPECT_EQ (dialShapes (knob).size(), 18u);   // no marker until it is asked for
}

namespace
{
// A knob over a backdrop, painted as a window paints: only what was marked, or all of it.
struct KnobOnBackdrop : juce::Component
{
    KnobOnBackdrop()
    {
        setSize (240, 240);
        knob.setTopLeftPosition (20, 20);
        knob.setValue (0.4, juce::dontSendNotification);
        addAndMakeVisible (knob);
        setVisible (true);
        setCachedComponentImage (new gui::MarkedAreas (marked));
        marked.clear();
    }
    ~KnobOnBackdrop() override { setCachedComponentImage (nullptr); }
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (
            juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::darkred, 240, 240, false));
        g.fillAll();
    }

    juce::RectangleList<int> marked;
    TestKnob knob;
};
}   // namespace

TEST_F (Knob, MovingTheMarkerRepaintsOnlyWhereItWasAndGoes)
{
    KnobOnBackdrop window;
    juce::Image shown (juce::Image::ARGB, 240, 240, true);
    gui::paintWithin (window, shown, window.getLocalBounds());

    struct Step
    {
        bool show;
        double value;
    };
    // On, a small step, a jump, beyond both ends of the arc, off, and on again elsewhere.
    const Step steps[] = { { true, 0.2 },  { true, 0.21 }, { true, 0.8 }, { true, 1.3 },
                           { true, -0.3 }, { false, 0.5 }, { true, 0.6 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.show ? "on at " : "off, ") + juce::String (step.value));
        window.marked.clear();
        window.knob.setModMarker (step.show, step.value);
        EXPECT_EQ (window.knob.showMod, step.show);
        ASSERT_FALSE (window.marked.isEmpty());
        // Far less than the knob: the dial stands still.
        int pixels = 0;
        for (auto r : window.marked)
            pixels += r.getWidth() * r.getHeight();
        EXPECT_LT (pixels, 200 * 200 / 6);
        gui::paintWithin (window, shown, window.marked);

        juce::Image whole (juce::Image::ARGB, 240, 240, true);
        gui::paintWithin (window, whole, window.getLocalBounds());
        EXPECT_TRUE (gui::samePixels (shown, whole));
    }

    // Nothing that shows changed: no repaint, and a hidden marker keeps its value.
    window.marked.clear();
    window.knob.setModMarker (true, 0.6);
    window.knob.setModMarker (false, 0.1);
    EXPECT_EQ (window.knob.modValue, 0.6);
    window.marked.clear();
    window.knob.setModMarker (false, 0.2);
    EXPECT_TRUE (window.marked.isEmpty());
}

TEST_F (Knob, TextFromValue)
{
    TestKnob knob;
    knob.setRange (-100.0, 100.0);
    const std::pair<double, const char*> plain[] = {
        { 3.002, "3" },    { 2.5, "2.50" },  { -0.004, "0" },       { 7.0, "7" },       { -2.5, "-2.50" },
        { 2.999, "3.00" }, { 0.42, "0.42" }, { -12.996, "-13.00" }, { -13.004, "-13" },
    };
    for (auto [value, text] : plain)
        EXPECT_EQ (knob.getTextFromValue (value), juce::String (text)) << value;

    knob.setReadout (true);
    const std::pair<double, const char*> percent[] = {
        { 0.506, "51" }, { 0.004, "0" }, { 0.125, "13" }, { 0.005, "1" },   // halves away from zero
        { 1.2, "100" },  { -0.1, "0" },  { 1.0, "100" },
    };
    for (auto [value, text] : percent)
        EXPECT_EQ (knob.getTextFromValue (value), juce::String (text)) << value;

    knob.formatter = [] (double v) { return "f" + juce::String (v, 3); };
    EXPECT_EQ (knob.getTextFromValue (0.5), "f0.500");
}

TEST_F (Knob, TypedEntryInEachMode)
{
    enum class Mode { plain, percent, parser };
    struct Case
    {
        Mode mode;
        double min, max, start;
        const char* typed;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        { Mode::percent, 0, 1, 0.5, "150", 1.0, "100" },
        { Mode::percent, 0, 1, 0.5, "-5", 0.0, "0" },
        { Mode::percent, 0, 1, 0.5, "33.6", 0.34, "34" },
        { Mode::percent, 0, 1, 0.5, "12.5", 0.13, "13" },
        { Mode::percent, 0, 1, 0.5, "  42 ", 0.42, "42" },
        { Mode::percent, 0, 1, 0.5, "abc", 0.0, "0" },   // the number read from no number is 0
        { Mode::percent, 0, 1, 0.5, "", 0.5, "50" },
        { Mode::percent, 0, 1, 1.0, "150", 1.0, "100" },   // already at the top: the text still comes back
        { Mode::parser, 0, 10, 1.0, "3", 6.0, "6" },
        { Mode::parser, 0, 10, 1.0, "abc", 0.0, "0" },
        { Mode::parser, 0, 10, 1.0, "", 1.0, "1" },
        { Mode::plain, 0, 10, 2.5, "7.25", 7.25, "7.25" },
        { Mode::plain, 0, 10, 2.5, " 4 ", 4.0, "4" },
        { Mode::plain, 0, 10, 2.5, "-1", 0.0, "0" },
        { Mode::plain, 0, 10, 2.5, "abc", 2.5, "2.50" },
        { Mode::plain, 0, 10, 2.5, "1e3", 2.5, "2.50" },
        { Mode::plain, 0, 10, 2.5, "2.5", 2.5, "2.50" },
        { Mode::plain, 0, 10, 2.5, "4x", 2.5, "2.50" },
        { Mode::plain, 0, 10, 2.5, "", 2.5, "2.50" },
        { Mode::plain, 0, 10, 10.0, "12", 10.0, "10" },   // limited by the range to where it was
    };

    for (const auto& c : cases)
    {
        TestKnob knob;
        knob.setRange (c.min, c.max);
        if (c.mode == Mode::percent)
            knob.setReadout (true);
        if (c.mode == Mode::parser)
            knob.parser = [] (juce::String s) { return s.getDoubleValue() * 2.0; };
        knob.setValue (c.start, juce::sendNotificationSync);

        type (knob, c.typed);
        const auto what = juce::String ("typed \"") + c.typed + "\" from " + juce::String (c.start);
        EXPECT_NEAR (knob.getValue(), c.value, 1e-12) << what;
        EXPECT_EQ (knob.valueLabel->getText(), juce::String (c.shown)) << what;
    }
}

TEST_F (Knob, TypedValueReachesListenersAndTheLabelFollowsTheValue)
{
    TestKnob knob;
    int notified = 0;
    knob.onValueChange = [&] { ++notified; };
    knob.setReadout (true);
    EXPECT_EQ (knob.valueLabel->getText(), "0");   // set at once, without a value change

    type (knob, "75");
    EXPECT_TRUE (gui::pumpUntil ([&] { return notified == 1; }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.75);

    knob.setValue (0.2, juce::dontSendNotification);
    EXPECT_EQ (knob.valueLabel->getText(), "75");   // the label is only written on a change it hears of
    knob.setValue (0.3);
    EXPECT_EQ (knob.valueLabel->getText(), "30");
}

TEST_F (Knob, ClickInTheBoxOpensTheLabelAndLeavesTheValue)
{
    juce::Component root;
    root.setSize (300, 300);
    TestKnob knob (100);
    knob.setTopLeftPosition (50, 50);
    root.addAndMakeVisible (knob);
    knob.setValue (0.3, juce::dontSendNotification);   // a value the label never heard of
    gui::Mouse mouse (root);

    // The box is (20, 79, 60, 25) in the knob: press inside it and drag upward.
    EXPECT_EQ (mouse.down ({ 50.0f + 50.0f, 50.0f + 85.0f }), &knob);
    mouse.drag ({ 100.0f, 50.0f });
    mouse.up ({ 100.0f, 50.0f });
    EXPECT_TRUE (knob.valueLabel->isVisible());
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
    EXPECT_EQ (knob.valueLabel->getText(), "0.30");   // not the empty text it was made with

    // The label now lies over the box and draws the readout; the knob no longer does.
    EXPECT_TRUE (gui::record (100, 100, [&] (juce::Graphics& g) { knob.paint (g); }).withColour (boxColour).empty());
    EXPECT_EQ (root.getComponentAt (100, 135), knob.valueLabel.get());

    // One click on the label opens its text field.
    EXPECT_TRUE (knob.valueLabel->isEditableOnSingleClick());
    EXPECT_FALSE (knob.valueLabel->isEditableOnDoubleClick());
}

TEST_F (Knob, DragFromTheBoxNeverMovesTheValue)
{
    juce::Component root;
    root.setSize (300, 300);
    TestKnob knob (100);
    knob.setTopLeftPosition (50, 50);
    root.addAndMakeVisible (knob);
    knob.setValue (0.3, juce::dontSendNotification);
    gui::Mouse mouse (root);

    // An ordinary drag on the dial first, which leaves the slider's drag state behind...
    mouse.down ({ 100.0f, 100.0f });
    mouse.drag ({ 100.0f, 60.0f });
    mouse.up ({ 100.0f, 60.0f });
    const double afterDrag = knob.getValue();
    ASSERT_GT (afterDrag, 0.3);

    // ...then a press in the box that wanders off: the label opens, the value stays.
    mouse.down ({ 100.0f, 135.0f });
    mouse.drag ({ 100.0f, 40.0f });
    mouse.drag ({ 160.0f, 20.0f });
    mouse.up ({ 160.0f, 20.0f });
    EXPECT_TRUE (knob.valueLabel->isVisible());
    EXPECT_DOUBLE_EQ (knob.getValue(), afterDrag);
}

TEST_F (Knob, PressOutsideTheBoxReachesTheSlider)
{
    juce::Component root;
    root.setSize (300, 300);
    TestKnob knob (100);
    knob.setTopLeftPosition (50, 50);
    root.addAndMakeVisible (knob);
    knob.setValue (0.3, juce::dontSendNotification);
    gui::Mouse mouse (root);

    // Just above the box and just left of it: both are the dial.
    for (auto at : { juce::Point<float> (100.0f, 50.0f + 78.0f), juce::Point<float> (50.0f + 19.0f, 50.0f + 90.0f) })
    {
        knob.setValue (0.3, juce::dontSendNotification);
        mouse.down (at);
        mouse.drag (at - juce::Point<float> (0.0f, 60.0f));
        mouse.up (at - juce::Point<float> (0.0f, 60.0f));
        EXPECT_GT (knob.getValue(), 0.3) << at.toString();
        EXPECT_FALSE (knob.valueLabel->isVisible()) << at.toString();
    }
}

TEST_F (Knob, ColoursReachTheLabel)
{
    TestKnob knob;
    auto& label = *knob.valueLabel;
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), boxColour);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), boxText);
    EXPECT_EQ (label.findColour (juce::Label::outlineColourId), boxOutline);

    const juce::Colour other { (juce::uint8) 1, (juce::uint8) 2, (juce::uint8) 3 };
    knob.setColour (juce::Slider::textBoxTextColourId, other);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), other);

    // Colours that come from a look (nothing set on the knob itself) get there too.
    QWSlider plain;
    juce::LookAndFeel_V4 look;
    look.setColour (juce::Slider::textBoxBackgroundColourId, other);
    plain.setLookAndFeel (&look);
    EXPECT_EQ (plain.valueLabel->findColour (juce::Label::backgroundColourId), other);
    plain.setLookAndFeel (nullptr);
}

TEST_F (Knob, LabelTakesTheReadoutFont)
{
    QWUI::setDimensions (2560, 1920);
    TestKnob knob (230);
    knob.fontScale = 0.8f;
    knob.resized();
    EXPECT_NEAR (knob.valueLabel->getFont().getHeight(), QWUI::vh (1.46f) * 0.8f, 1e-4f);
    EXPECT_TRUE (knob.valueLabel->getFont().isBold());
}

//==============================================================================
namespace
{
// A knob dressed as the editor dresses it.
void dressLikeTheEditor (QWSlider& knob, bool big)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRange (0.0, 1.0);
    knob.setColour (juce::Slider::rotarySliderFillColourId, QWPalette::accent1);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, QWPalette::bgLighter);
    knob.setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxBackgroundColourId,
                    juce::Colour ((juce::uint8) 40, (juce::uint8) 40, (juce::uint8) 50));
    knob.setColour (juce::Slider::textBoxOutlineColourId,
                    juce::Colour ((juce::uint8) 60, (juce::uint8) 60, (juce::uint8) 70));
    knob.setColour (juce::Slider::textBoxTextColourId,
                    juce::Colour ((juce::uint8) 220, (juce::uint8) 220, (juce::uint8) 230));
    knob.dotColourStart = QWPalette::accent1;
    knob.dotColourEnd = QWPalette::accent2;
    knob.dotCount = 16;
    if (big)
    {
        knob.dotCount = 24;
        knob.dotScale = 2.25f;
        knob.pointerScale = 2.0f;
        knob.setReadout (true);
        knob.readoutInside = true;
    }
}
}   // namespace

TEST_F (Knob, Gallery)
{
    kit::ScopedEditorTypeface face;

    for (int width : kit::editorWidths)
    {
        QWUI::setDimensions (width, width * 3 / 4);
        const int small = (int) QWUI::vw (9.0f), big = (int) QWUI::vw (15.0f), mix = (int) QWUI::vw (10.125f);
        const int gap = (int) QWUI::vw (1.5f);

        QWSlider knobs[9];
        for (int i = 0; i < 9; ++i)
            dressLikeTheEditor (knobs[i], i >= 7);

        knobs[0].setReadout (true);   // at the minimum
        knobs[1].setReadout (true);
        knobs[1].setValue (0.37);
        knobs[1].showMod = true;   // with its modulation marker
        knobs[1].modValue = 0.62;
        knobs[2].setReadout (true);
        knobs[2].setValue (1.0);   // at the maximum
        knobs[3].setRange (20.0, 20000.0);   // a unit readout
        knobs[3].formatter = [] (double v)
        { return v >= 1000.0 ? juce::String (v / 1000.0, 1) + " kHz" : juce::String (juce::roundToInt (v)) + " Hz"; };
        knobs[3].setValue (12345.0);
        knobs[4].setRange (0.0, 1.0);   // plain number, opened for typing
        knobs[4].setValue (0.7);
        knobs[4].valueLabel->setVisible (true);
        knobs[5].fontScale = 0.8f;   // smaller readout font
        knobs[5].formatter = [] (double v)
        { return juce::String (20.0 * std::log10 (juce::jmax (v, 0.001) * 2.0), 1) + " dB"; };
        knobs[5].setValue (0.25);
        knobs[5].resized();
        knobs[6].setReadout (true);   // a delay mix knob
        knobs[6].setValue (0.55);
        knobs[7].setValue (0.5);   // the two big knobs
        knobs[8].setValue (0.2);
        knobs[8].showMod = true;
        knobs[8].modValue = 0.45;

        kit::Sheet sheet;
        int x = gap;
        const int sizes[] = { small, small, small, small, small, small, mix, big, big };
        for (int i = 0; i < 9; ++i)
        {
            sheet.place (knobs[i], x, gap, sizes[i], sizes[i]);
            x += sizes[i] + gap;
        }
        sheet.setSize (x, big + 2 * gap);

        const auto image = gui::render (sheet);
        kit::toGallery (image, "knob-" + juce::String (width), width);
        EXPECT_EQ (image.getWidth(), x);
    }
}
