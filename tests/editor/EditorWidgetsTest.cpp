// The small widget classes of the editor: framed bar sliders with their markers and
// captions, the level meter, the framed buttons and the delay right-click handler.
#include "GuiHarness.h"
#include "KitFixtures.h"
#include "KitGallery.h"
#include "PluginEditor.h"
#include "kit/QWButton.h"
#include "kit/QWUI.h"

#include <cmath>
#include <functional>

namespace
{
using Kind = gui::DrawOp::Kind;

// Fill ops of one colour that are exactly w wide: the markers.
std::vector<gui::DrawOp> markers (const gui::Recording& rec, float w)
{
    // Keeps fill rectangles whose width matches w within 1e-3 and whose colour is accent1, accent2
    // or text. Callers pass vw(0.6), so fills of those colours that are not marker-wide are
    // dropped. A test that finds no match or more than one fails on its size check.
    std::vector<gui::DrawOp> out;
    for (auto& op : rec.ops)
        if (op.kind == Kind::fillRect && std::abs (op.bounds.getWidth() - w) < 1e-3f
            && (op.colour == QWPalette::accent1 || op.colour == QWPalette::accent2 || op.colour == QWPalette::text))
            out.push_back (op);
    return out;
}

// Puts any juce::Slider subclass into a text-free LinearBar on 0..1 at the given size. The
// expected marker and frame positions below are worked out from the w and h passed here.
template <typename SliderType>
void setUpBar (SliderType& s, int w, int h)
{
    s.setSliderStyle (juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRange (0.0, 1.0);
    s.setSize (w, h);
}

// The 3 px or view-relative frame: four sides in bgLight, the top one as thick as the frame.
float frameThickness (const gui::Recording& rec)
{
    // Returns -1 unless exactly four bgLight ops were recorded, so a missing or extra side fails
    // the caller's EXPECT_NEAR instead of reading a wrong op.
    const auto sides = rec.withColour (QWPalette::bgLight);
    return sides.size() == 4 ? sides[0].bounds.getHeight() : -1.0f;
}
}   // namespace

// Every test here measures in view units through QWUI::vw and QWUI::vh, so each pixel number
// depends on the editor dimensions that kit::EditorSizeTest sets up. Expectations such as 7.68 px
// for vw(0.6) assume a 1280-wide editor, where one vw is 12.8 px.
class EditorWidgets : public kit::EditorSizeTest
{};

//==============================================================================
TEST_F (EditorWidgets, GateMarkerShowsTheInputLevelAgainstTheThreshold)
{
    // 20 vw x 3.5 vw on a 1280 editor: 256 x 44; the marker is 0.6 vw = 7.68 px wide.
    struct Case
    {
        // Input level in dB, before it is mapped onto the bar.
        float db;
        // Normalised 0..1 threshold, compared with the marker's fraction.
        float threshold;
        // Expected marker position as a 0..1 fraction of the travel.
        float n;
        juce::Colour colour;
    };
    // The cases follow n = (db + 40) / 40, held to 0..1. The marker is accent2 when n >= threshold
    // and text otherwise. For example, -20.1 dB gives 19.9 / 40 = 0.4975, which is below 0.5, so
    // the marker is text. -20 dB gives exactly 0.5, so it lights.
    const Case cases[] = {
        { -60.0f, 0.0f, 0.0f, QWPalette::accent2 },   // below -40 dB: the left end; 0 >= 0 lights it
        { -40.0f, 0.1f, 0.0f, QWPalette::text },
        { -20.0f, 0.5f, 0.5f, QWPalette::accent2 },   // at the threshold
        { -20.1f, 0.5f, (-20.1f + 40.0f) / 40.0f, QWPalette::text },
        { -10.0f, 0.5f, 0.75f, QWPalette::accent2 },
        { 0.0f, 1.0f, 1.0f, QWPalette::accent2 },
        { 6.0f, 0.2f, 1.0f, QWPalette::accent2 },   // above 0 dB: the right end
    };
    for (const auto& c : cases)
    {
        // A fresh slider for each case, so no level or threshold carries over between rows.
        CGAPE::GateSlider gate;
        setUpBar (gate, 256, 44);
        gate.inputLevelDb = c.db;
        gate.gateThreshold = c.threshold;
        const auto found = markers (gui::record (gate), QWUI::vw (0.6f));
        ASSERT_EQ (found.size(), 1u) << c.db;
        // The left edge travels over the bar width minus the marker width, 256 - 7.68 = 248.32 px.
        // At -10 dB that is 0.75 × 248.32 = 186.24, and at n = 1 the marker's right edge meets x =
        // 256.
        EXPECT_NEAR (found[0].bounds.getX(), c.n * (256.0f - 7.68f), 1e-3f) << c.db;
        // The marker spans the full bar height, from y 0 to 44.
        EXPECT_EQ (found[0].bounds.getY(), 0.0f);
        EXPECT_EQ (found[0].bounds.getHeight(), 44.0f);
        EXPECT_EQ (found[0].colour, c.colour) << c.db;
    }

    CGAPE::GateSlider hidden;
    setUpBar (hidden, 256, 44);
    // With showMarker off, no marker-wide fill of any of the three colours may appear.
    hidden.showMarker = false;
    EXPECT_TRUE (markers (gui::record (hidden), QWUI::vw (0.6f)).empty());
}

TEST_F (EditorWidgets, SpeedMarkerSwingsWithItsPhase)
{
    struct Case
    {
        float phase;
        float p;
    };
    // The expected positions follow p = 0.5 + 0.5·sin(2π·phase). Phase 0.25 gives the right end
    // (1), 0.75 gives the left end (0), and 0, 0.5 and 1 give the centre.
    const Case cases[] = { { 0.0f, 0.5f }, { 0.25f, 1.0f }, { 0.5f, 0.5f }, { 0.75f, 0.0f }, { 1.0f, 0.5f } };
    for (const auto& c : cases)
    {
        CGAPE::SpeedSlider speed;
        setUpBar (speed, 256, 44);
        speed.markerPhase = c.phase;
        // The expectations depend only on the phase, so the speed value must not move the marker.
        speed.markerSpeed = 0.9f;   // not drawn
        const auto found = markers (gui::record (speed), QWUI::vw (0.6f));
        ASSERT_EQ (found.size(), 1u) << c.phase;
        EXPECT_NEAR (found[0].bounds.getX(), c.p * (256.0f - 7.68f), 1e-3f) << c.phase;
        // Unlike the gate marker, the speed marker keeps one colour at every phase.
        EXPECT_EQ (found[0].colour, QWPalette::accent1);
    }

    CGAPE::SpeedSlider hidden;
    setUpBar (hidden, 256, 44);
    hidden.showMarker = false;
    EXPECT_TRUE (markers (gui::record (hidden), QWUI::vw (0.6f)).empty());
}

TEST_F (EditorWidgets, FramesAndCaptions)
{
    // Declared outside the loop because slew and gate are recorded again after the dimensions
    // change at the end.
    CGAPE::BorderedSlider bordered;
    CGAPE::GateSlider gate;
    CGAPE::SpeedSlider speed;
    CGAPE::DelayWidthSlider width;
    CGAPE::SlewSlider slew;

    struct Case
    {
        juce::Slider* slider;
        float frame;
        int captionGlyphs;
    };
    // At 1280 wide, vw(1) is 12.8 px. So 6.4 is a vw(0.5) frame and the slew bar's 3.84 is
    // vw(0.3). A caption count of 0 means the bar draws no text.
    const Case cases[] = {
        { &bordered, 6.4f, 0 }, { &gate, 6.4f, 0 }, { &speed, 6.4f, 0 }, { &width, 6.4f, 6 },   // "DWIDTH"
        { &slew, 3.84f, 4 },   // "SLEW": a thinner frame
    };
    for (const auto& c : cases)
    {
        setUpBar (*c.slider, 200, 40);
        // Every slider is set to the same mid value, so the recordings differ only in frame and
        // caption.
        c.slider->setValue (0.5, juce::dontSendNotification);
        const auto rec = gui::record (*c.slider);
        EXPECT_NEAR (frameThickness (rec), c.frame, 1e-4f);

        const auto glyphs = rec.of (Kind::glyph);
        // The glyph count is the caption length, which also picks the reference text below.
        ASSERT_EQ ((int) glyphs.size(), c.captionGlyphs);
        for (auto& gl : glyphs)
        {
            EXPECT_EQ (gl.colour, QWPalette::text);
            EXPECT_NEAR (gl.font.getHeight(), QWUI::vh (1.5f), 1e-4f);
            EXPECT_TRUE (gl.font.isBold());
        }
        // A reference recording draws the same caption with the same font through
        // juce::Graphics::drawText, centred in an identical 200x40 box. Glyph codes and positions
        // must then match one for one.
        if (! glyphs.empty())   // centred in the bounds, as JUCE centres the same text
        {
            const auto reference =
                gui::record (200, 40,
                             [&] (juce::Graphics& g)
                             {
                                 g.setFont (glyphs[0].font);
                                 g.drawText (c.captionGlyphs == 4 ? "SLEW" : "DWIDTH",
                                             juce::Rectangle<int> (0, 0, 200, 40), juce::Justification::centred, true);
                             })
                    .of (Kind::glyph);
            ASSERT_EQ (reference.size(), glyphs.size());
            for (size_t i = 0; i < glyphs.size(); ++i)
            {
                EXPECT_EQ (glyphs[i].glyph, reference[i].glyph);
                EXPECT_EQ (glyphs[i].bounds.getPosition(), reference[i].bounds.getPosition());
            }
        }
    }

    // The frame follows the view units: a 2560-wide editor doubles it.
    QWUI::setDimensions (2560, 1920);
    // The bars keep their 200x40 size, yet the frames double with the view units: 3.84 becomes
    // 7.68 and 6.4 becomes 12.8.
    EXPECT_NEAR (frameThickness (gui::record (slew)), 7.68f, 1e-4f);
    EXPECT_NEAR (frameThickness (gui::record (gate)), 12.8f, 1e-4f);
}

//==============================================================================
TEST_F (EditorWidgets, MeterLightsDotsByLevel)
{
    struct Case
    {
        // Linear amplitude written to the left column. 1.0 is 0 dB.
        float level;
        // Expected number of lit dots in the left column, out of 12.
        int lit;
    };
    // The lit count is floor((20·log10(level) + 40) / (40/12)), held to 0..12. For 0.5: -6.02 dB,
    // 33.98 / 3.333 = 10.2, so 10 dots. For 0.015: -36.5 dB, 3.52 / 3.333 = 1.06, so 1 dot. For
    // 0.0145: 3.23 / 3.333 = 0.97, so 0 dots. Zero or negative levels light nothing, and 2.0 tops
    // out at 12.
    const Case cases[] = {
        { 1.0f, 12 }, { 0.5f, 10 }, { 0.01f, 0 },   { 0.0f, 0 },
        { 2.0f, 12 }, { -1.0f, 0 }, { 0.0145f, 0 }, { 0.015f, 1 },   // one dot per 40/12 dB
    };
    // Every unlit dot, in either column, is expected in this one colour. A dot counts as lit
    // simply when its colour differs from it.
    const auto unlit = QWPalette::accent2.withAlpha (0.35f);

    for (const auto& c : cases)
    {
        CGAPE::VUMeter meter;
        meter.setSize (28, 120);
        meter.levelL = c.level;
        const auto dots = gui::record (meter).of (Kind::fillPath);
        // Twelve fillPath dots per column, left column first. The index ranges below rely on that
        // order.
        ASSERT_EQ (dots.size(), 24u);

        int lit = 0;
        for (int i = 0; i < 12; ++i)
            lit += dots[(size_t) i].colour != unlit ? 1 : 0;
        EXPECT_EQ (lit, c.lit) << c.level;
        // levelR is left as constructed, and the test expects that to light none of the right
        // column.
        for (int i = 12; i < 24; ++i)
            EXPECT_EQ (dots[(size_t) i].colour, unlit) << c.level;   // the right column shows levelR
    }
}

TEST_F (EditorWidgets, MeterDotPlacesAndColours)
{
    CGAPE::VUMeter meter;
    meter.setSize (28, 120);
    meter.levelL = 1.0f;
    meter.levelR = 0.5f;
    const auto dots = gui::record (meter).of (Kind::fillPath);
    ASSERT_EQ (dots.size(), 24u);

    // Dot diameter. 14.37 = 12 + 11 × 0.17 + 0.5, so twelve dots, eleven gaps and half a dot of
    // margin fill the 120 px height exactly, with d ≈ 8.351.
    const float d = 120.0f / 14.37f;
    const float g = 0.17f * d;
    // Half the space between the two columns: 0.35·d / 2 ≈ 1.461 px.
    const float s = 0.35f * d * 0.5f;
    // Offset that centres the stack vertically. With the numbers above it comes out at about zero,
    // but it keeps the formula right if the ratio changes.
    const float t = 0.5f * (120.0f - (12.0f * d + 11.0f * g + 0.5f * d));

    for (int i = 0; i < 12; ++i)
    {
        const auto& left = dots[(size_t) i];
        const auto& right = dots[(size_t) (12 + i)];
        EXPECT_NEAR (left.bounds.getWidth(), d, 1e-3f);
        // The columns mirror each other about x = 14, the middle of the 28-px meter.
        EXPECT_NEAR (left.bounds.getX(), 14.0f - d - s, 1e-3f);
        EXPECT_NEAR (right.bounds.getX(), 14.0f + s, 1e-3f);
        // Dot i sits at (11 - i)·(g + d) + d/2 + t. Dot 11 lands at about 4.18 px and dot 0 at
        // about 107.7 px.
        EXPECT_NEAR (left.bounds.getY(), (float) (11 - i) * (g + d) + 0.5f * d + t, 1e-3f)
            << i;   // dot 0 at the bottom
    }

    // From accent2 at the bottom toward accent1, the top three paling toward white.
    EXPECT_EQ (dots[0].colour, QWPalette::accent2);
    // Dot i is accent2 blended toward accent1 by i/11. Dots 9 to 11 are then paled toward white by
    // (i - 8)/3 × 0.8, giving 0.267, 0.533 and 0.8.
    EXPECT_EQ (dots[8].colour, QWPalette::accent2.interpolatedWith (QWPalette::accent1, 8.0f / 11.0f));
    EXPECT_EQ (dots[11].colour, QWPalette::accent1.interpolatedWith (juce::Colours::white, 0.8f));
    EXPECT_EQ (dots[9].colour, QWPalette::accent2.interpolatedWith (QWPalette::accent1, 9.0f / 11.0f)
                                   .interpolatedWith (juce::Colours::white, 1.0f / 3.0f * 0.8f));
    // A lit dot has the same colour in either column. With levelR 0.5 the right column lights dots
    // 0 to 9, so dot 9 is lit and dot 10 stays unlit.
    EXPECT_EQ (dots[12 + 9].colour, dots[9].colour);
    EXPECT_EQ (dots[12 + 10].colour, QWPalette::accent2.withAlpha (0.35f));   // right column: 10 lit
}

//==============================================================================
namespace
{
// The gate and speed bars and the meter over a backdrop that shows through around them, with the
// areas they ask to have repainted collected instead of sent to a window.
struct LevelsOnBackdrop : juce::Component
{
    // Lays the two bars and the meter out inside a 300x200 window, all within its bounds. The gate
    // bar is 256x44 at (20,10), the speed bar 100x44 at (20,140) and the meter 28x120 at (170,70).
    LevelsOnBackdrop()
    {
        setSize (300, 200);
        gate.setLookAndFeel (&vuLaf());
        setUpBar (gate, 256, 44);
        gate.setColour (juce::Slider::trackColourId, QWPalette::accent1);
        gate.setColour (juce::Slider::backgroundColourId, QWPalette::bgLighter);
        gate.setValue (0.45, juce::dontSendNotification);
        // The threshold equals the bar's value, 0.45, so the gate marker lights once the level
        // reaches -22 dB.
        gate.gateThreshold = 0.45f;
        gate.setTopLeftPosition (20, 10);
        speed.setLookAndFeel (&vuLaf());
        setUpBar (speed, 100, 44);
        speed.setColour (juce::Slider::trackColourId, QWPalette::accent2);
        speed.setColour (juce::Slider::backgroundColourId, QWPalette::bgLighter);
        speed.setValue (0.6, juce::dontSendNotification);
        speed.setTopLeftPosition (20, 140);
        meter.setBounds (170, 70, 28, 120);
        // The casts give the initializer list one element type for the three different widget
        // classes.
        for (juce::Component* c : { (juce::Component*) &gate, (juce::Component*) &speed, (juce::Component*) &meter })
            addAndMakeVisible (c);
        setVisible (true);
        // The component takes ownership of the new MarkedAreas. From then on, repaint requests in
        // this tree add rectangles to marked.
        setCachedComponentImage (new gui::MarkedAreas (marked));
    }
    ~LevelsOnBackdrop() override
    {
        // Undoes, before the members are destroyed, what the constructor installed: the cached
        // image and the look-and-feel on both bars.
        setCachedComponentImage (nullptr);
        gate.setLookAndFeel (nullptr);
        speed.setLookAndFeel (nullptr);
    }
    void paint (juce::Graphics& g) override
    {
        // A gradient backdrop makes any pixel that a partial repaint gets wrong differ from a full
        // repaint.
        g.setGradientFill (
            juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::darkred, 300, 200, false));
        g.fillAll();
    }
    juce::Image whole()
    {
        // A transparent ARGB image painted in full. This is the reference each partial repaint is
        // compared with.
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        gui::paintWithin (*this, image, getLocalBounds());
        return image;
    }

    juce::RectangleList<int> marked;
    CGAPE::GateSlider gate;
    CGAPE::SpeedSlider speed;
    CGAPE::VUMeter meter;
};

int pixelsIn (const juce::RectangleList<int>& areas)
{
    // Sums the area of each rectangle in the list. Overlapping rectangles would be counted once
    // for each rectangle.
    int n = 0;
    for (auto r : areas)
        n += r.getWidth() * r.getHeight();
    return n;
}
}   // namespace

// A new level marks only what it changes on the screen: a bar as far as the marker's old
// and new columns, the dots that light up or go dark, nothing at all when what is drawn
// stays. Painting just the marked areas leaves the picture a whole repaint would.
TEST_F (EditorWidgets, LevelsRepaintOnlyWhatTheyChange)
{
    LevelsOnBackdrop window;
    // From here on, shown is only updated inside the marked areas. Any area a step forgets to mark
    // leaves stale pixels behind.
    juce::Image shown = window.whole();

    struct Step
    {
        const char* what;
        std::function<void (LevelsOnBackdrop&)> apply;
        bool marks;
    };
    // Gate numbers: the fraction is (db + 40) / 40. -25 dB gives 0.375, and -21 dB gives 0.475,
    // lit against 0.45 but dark against 0.5 and 0.55. Moving the threshold from 0.5 to 0.55
    // therefore changes nothing visible. 3 dB and 9 dB both clamp to the right end, so the second
    // of those marks nothing.
    const auto gate = [] (float db, float threshold)
    { return [=] (LevelsOnBackdrop& w) { w.gate.setLevel (db, threshold); }; };
    // Meter numbers with 40/12 dB per dot: 0.5 lights 10 dots and 0.3 (-10.5 dB) lights 8. 0.51
    // and 0.31 stay on 10 and 8, so nothing is marked. 0.05 (-26 dB) drops to 4, 1.5 tops out at
    // 12, and 0.001 or -1 stays at 0 after silence.
    const auto meter = [] (float l, float r) { return [=] (LevelsOnBackdrop& w) { w.meter.setLevels (l, r); }; };
    // Each phase step moves the speed marker, so each of these steps is expected to mark
    // something.
    const auto speed = [] (float phase) { return [=] (LevelsOnBackdrop& w) { w.speed.setMarkerPhase (phase); }; };
    const Step steps[] = {
        { "gate level below the scale moves within it", gate (-80.0f, 0.45f), false },
        { "gate level up the scale", gate (-25.0f, 0.45f), true },
        { "a small step", gate (-24.5f, 0.45f), true },
        { "past the threshold: the marker lights", gate (-21.0f, 0.45f), true },
        { "the threshold passes the marker: it goes dark", gate (-21.0f, 0.5f), true },
        { "the threshold moves, the marker stays dark", gate (-21.0f, 0.55f), false },
        { "beyond 0 dB and further", gate (3.0f, 0.55f), true },
        { "still beyond", gate (9.0f, 0.55f), false },
        { "a jump to the left end", gate (-40.0f, 0.0f), true },
        { "meter: both columns light", meter (0.5f, 0.3f), true },
        { "peaks within the same dots", meter (0.51f, 0.31f), false },
        { "one column falls", meter (0.51f, 0.05f), true },
        { "the other rises to the top", meter (1.5f, 0.05f), true },
        { "silence", meter (0.0f, 0.0f), true },
        { "below the scale", meter (0.001f, -1.0f), false },
        { "speed marker a small step", speed (0.02f), true },
        { "and on", speed (0.03f), true },
        { "swung to the left", speed (0.7f), true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Cleared before each step so marked holds only that step's requests.
        window.marked.clear();
        step.apply (window);
        EXPECT_EQ (! window.marked.isEmpty(), step.marks);
        // 256 × 44 = 11264 px is the gate bar's area. It is the largest widget here, against 4400
        // for the speed bar and 3360 for the meter.
        EXPECT_LE (pixelsIn (window.marked), 256 * 44);   // never beyond the bar
        // Painting only the marked areas over the previous picture must give the same pixels as a
        // fresh whole repaint.
        gui::paintWithin (window, shown, window.marked);
        EXPECT_TRUE (gui::samePixels (shown, window.whole()));
    }

    // A marker near the left end marks little of the bar.
    window.gate.setLevel (-39.0f, 0.45f);
    window.marked.clear();
    // -39 dB puts the marker at 0.025 × 248.32 ≈ 6.2 px, and -38.8 dB at 0.03 × 248.32 ≈ 7.4 px.
    // Old and new columns together are about 9 px wide, well under the 20-column bound.
    window.gate.setLevel (-38.8f, 0.45f);
    EXPECT_LT (pixelsIn (window.marked), 20 * 44);

    // While the marker is hidden a new level marks nothing.
    window.gate.showMarker = false;
    window.marked.clear();
    // The level is still stored while hidden, as the next check shows, so the marker is right once
    // it is shown again.
    window.gate.setLevel (-5.0f, 0.45f);
    EXPECT_TRUE (window.marked.isEmpty());
    EXPECT_EQ (window.gate.inputLevelDb, -5.0f);
}

//==============================================================================
TEST_F (EditorWidgets, FramedTextButton)
{
    CGAPE::BorderedTextButton help;
    help.setButtonText ("?");
    help.setSize (36, 36);
    // Distinct colours let each recorded op be traced to the colour id that produced it. The
    // on-text colour equals onFill, so a single search for onFill catches either on-state colour.
    const juce::Colour fill { (juce::uint8) 30, (juce::uint8) 20, (juce::uint8) 40 };
    const juce::Colour onFill { (juce::uint8) 200, (juce::uint8) 0, (juce::uint8) 0 };
    const juce::Colour textOff { (juce::uint8) 230, (juce::uint8) 210, (juce::uint8) 250 };
    help.setColour (juce::TextButton::buttonColourId, fill);
    help.setColour (juce::TextButton::buttonOnColourId, onFill);
    help.setColour (juce::TextButton::textColourOffId, textOff);
    help.setColour (juce::TextButton::textColourOnId, onFill);

    for (bool on : { false, true })   // the toggle state changes nothing
    {
        help.setToggleState (on, juce::dontSendNotification);
        const auto rec = gui::record (help);
        const auto fills = rec.withColour (fill);
        // A single fill covers the whole 36x36 button.
        ASSERT_EQ (fills.size(), 1u);
        EXPECT_EQ (fills[0].bounds, juce::Rectangle<float> (0, 0, 36, 36));
        // The button frame is a fixed colour with 3-px sides, whatever colours the button was
        // given.
        const auto frame = rec.withColour (juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 60));
        ASSERT_EQ (frame.size(), 4u);
        EXPECT_EQ (frame[0].bounds.getHeight(), 3.0f);
        const auto glyphs = rec.of (Kind::glyph);
        ASSERT_EQ (glyphs.size(), 1u);
        EXPECT_EQ (glyphs[0].colour, textOff);
        // The caption is 2.2 vh tall and bold, in the off-state text colour even when toggled on.
        EXPECT_NEAR (glyphs[0].font.getHeight(), QWUI::vh (2.2f), 1e-4f);
        EXPECT_TRUE (glyphs[0].font.isBold());
        EXPECT_TRUE (rec.withColour (onFill).empty());
    }
}

TEST_F (EditorWidgets, FramedImageButtonDrawsOnlyItsIcon)
{
    CGAPE::BorderedImageButton gear;
    gear.setSize (40, 60);
    const juce::Colour fill { (juce::uint8) 30, (juce::uint8) 20, (juce::uint8) 40 };
    gear.setColour (juce::TextButton::buttonColourId, fill);

    juce::Image normal (juce::Image::ARGB, 8, 8, true);
    normal.clear (normal.getBounds(), juce::Colours::red);
    // Red images are set as the button's own normal, over and down images. None of them may appear
    // in the recording.
    gear.setImages (false, true, true, normal, 1.0f, {}, normal, 1.0f, {}, normal, 1.0f, {});

    auto rec = gui::record (gear);
    EXPECT_EQ (rec.withColour (fill).size(), 1u);
    EXPECT_EQ (rec.withColour (juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 60)).size(), 4u);
    EXPECT_TRUE (rec.of (Kind::drawImage).empty());   // no icon yet, and the button's own images never

    // An icon image in the text colour, recognised below by its pixel value.
    gear.iconImage = juce::Image (juce::Image::ARGB, 16, 16, true);
    gear.iconImage.clear (gear.iconImage.getBounds(), QWPalette::text);
    rec = gui::record (gear);
    const auto images = rec.of (Kind::drawImage);
    ASSERT_EQ (images.size(), 1u);
    // The icon takes half the button in each direction and is centred. On 40x60 it is 20x30, at
    // (40 - 20)/2 = 10 and (60 - 30)/2 = 15.
    EXPECT_EQ (images[0].bounds, juce::Rectangle<float> (10, 15, 20, 30));
    EXPECT_NEAR (images[0].colour.getFloatAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (images[0].image.getPixelAt (0, 0), QWPalette::text);
}

//==============================================================================
namespace
{
// An editor with its two delay mix knobs on 0..1, as their parameters give them.
struct DelayControls
{
    // C++ initialises the members in declaration order. The editor needs the processor and the
    // handler needs the editor, so this order cannot change.
    CGAP processor;
    CGAPE editor { processor };
    CGAPE::DelayRightClickHandler handler { editor };

    DelayControls()
    {
        // Both mix knobs are put on 0..1, which the copied values 0.2, 0.4, 0.7 and 0.9 below rely
        // on.
        for (auto* knob : { &editor.delayMixLKnob, &editor.delayMixRKnob })
            knob->setRange (0.0, 1.0);
    }

    void setLink (int state)
    {
        // Maps link states 0..3 onto the normalised values 0, 1/3, 2/3 and 1.
        processor.parameters.getParameter ("link")->setValueNotifyingHost ((float) state / 3.0f);
    }

    // A press as the watched component's listener hears it.
    void press (juce::Component& on, bool right)
    {
        const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        const auto now = juce::Time::getCurrentTime();
        // Builds a single-click press at (5,5) on the given component and hands it straight to the
        // handler's mouseDown. Only the handler's reaction is exercised.
        handler.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods,
                                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, now, { 5.0f, 5.0f }, now, 1,
                                             false));
    }
};
}   // namespace

TEST_F (EditorWidgets, DelayRightClicksOverLinkStatesControlsAndButtons)
{
    DelayControls d;
    auto& e = d.editor;

    struct Control
    {
        juce::Component* component;
        const char* name;
    };
    const Control controls[] = {
        { &e.delayMixLKnob, "mix L" },
        { &e.delayMixRKnob, "mix R" },
        { &e.delayTapLButtons[0], "tap L1" },
        { &e.delayTapRButtons[7], "tap R8" },
    };

    // 4 link states × 4 controls × 2 buttons gives 32 presses, each from a freshly reset state.
    for (int link = 0; link < 4; ++link)
        for (const auto& control : controls)
            for (bool right : { false, true })
            {
                d.setLink (link);
                e.delayMixLKnob.setValue (0.2, juce::sendNotificationSync);
                e.delayMixRKnob.setValue (0.7, juce::sendNotificationSync);
                // Preset to the opposite of the expected value, so the check below proves the
                // handler wrote it.
                e.rightClickPending = ! right;

                d.press (*control.component, right);

                const auto what =
                    juce::String ("link ") + juce::String (link) + ", " + control.name + (right ? ", right" : ", left");
                EXPECT_EQ (e.rightClickPending, right) << what;
                EXPECT_FALSE (e.linkSyncGuard) << what;

                // A copy happens only on a right-press on a mix knob while the link state is 1 or
                // 2. Mix L copies 0.2 onto R, and mix R copies 0.7 onto L. Tap buttons and the
                // other link states leave both knobs alone.
                const bool mixesLinked = link == 1 || link == 2;
                const bool copies = right && mixesLinked && control.component == &e.delayMixLKnob;
                const bool copiesBack = right && mixesLinked && control.component == &e.delayMixRKnob;
                EXPECT_FLOAT_EQ ((float) e.delayMixLKnob.getValue(), (float) (copiesBack ? 0.7 : 0.2)) << what;
                EXPECT_FLOAT_EQ ((float) e.delayMixRKnob.getValue(), (float) (copies ? 0.2 : 0.7)) << what;
            }
}

TEST_F (EditorWidgets, DelayRightClickCopyNotifiesAndRespectsTheGuard)
{
    DelayControls d;
    auto& e = d.editor;
    d.setLink (2);
    e.delayMixLKnob.setValue (0.4, juce::sendNotificationSync);
    e.delayMixRKnob.setValue (0.9, juce::sendNotificationSync);

    // While another copy is running the press only records the button.
    e.linkSyncGuard = true;
    e.rightClickPending = false;
    d.press (e.delayMixLKnob, true);
    EXPECT_TRUE (e.rightClickPending);
    EXPECT_FLOAT_EQ ((float) e.delayMixRKnob.getValue(), (float) 0.9);
    EXPECT_TRUE (e.linkSyncGuard);   // not the handler's to clear

    // Without it the copy goes out with a notification, so the twin's own callback (and
    // its attachment) hears of it, after the guard is down again.
    e.linkSyncGuard = false;
    bool guardSeenByCallback = true;
    int heard = 0;
    // Installed after the setup values were written, so the only change this callback hears is the
    // copy.
    e.delayMixRKnob.onValueChange = [&]
    {
        guardSeenByCallback = e.linkSyncGuard;
        ++heard;
    };
    d.press (e.delayMixLKnob, true);
    EXPECT_FLOAT_EQ ((float) e.delayMixRKnob.getValue(), (float) 0.4);
    EXPECT_FALSE (e.linkSyncGuard);
    // The message loop is pumped until the callback has run once. By then the guard must already
    // be down.
    ASSERT_TRUE (gui::pumpUntil ([&] { return heard == 1; }));
    EXPECT_FALSE (guardSeenByCallback);
}

//==============================================================================

TEST_F (EditorWidgets, Gallery)
{
    // The rest of this test renders each widget at every editor width into the gallery.
    kit::ScopedEditorTypeface face;
    const auto gear = kit::recoloured (BinaryData::gear_png, BinaryData::gear_pngSize, QWPalette::text);
    const auto dice = kit::recoloured (BinaryData::dice_png, BinaryData::dice_pngSize, QWPalette::text);

    for (int width : kit::editorWidths)
    {
        QWUI::setDimensions (width, width * 3 / 4);
        // One vw, used as the unit for the gaps in the sheet layout.
        const int gap = (int) QWUI::vw (1.0f);

        CGAPE::GateSlider gateLow, gateHigh;
        CGAPE::SpeedSlider speed;
        CGAPE::DelayWidthSlider delayWidth;
        CGAPE::SlewSlider slew;
        CGAPE::VUMeter loud, quiet;
        CGAPE::BorderedTextButton help;
        CGAPE::BorderedImageButton settings, dicer;

        // Like setUpBar, plus the look-and-feel and colours. No size is set here because put gives
        // each bar its bounds.
        auto bar = [] (juce::Slider& s, juce::Colour c, double v)
        {
            s.setLookAndFeel (&vuLaf());
            s.setSliderStyle (juce::Slider::LinearBar);
            s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            s.setRange (0.0, 1.0);
            s.setColour (juce::Slider::trackColourId, c);
            s.setColour (juce::Slider::thumbColourId, c);
            s.setColour (juce::Slider::backgroundColourId, QWPalette::bgLighter);
            s.setValue (v, juce::dontSendNotification);
        };
        bar (gateLow, QWPalette::accent1, 0.45);
        // -30 dB is 0.25 on the scale, below the 0.45 threshold, so the marker is dark. gateHigh's
        // -12 dB is 0.7, so its marker lights.
        gateLow.inputLevelDb = -30.0f;
        gateLow.gateThreshold = 0.45f;
        bar (gateHigh, QWPalette::accent1, 0.45);
        gateHigh.inputLevelDb = -12.0f;
        gateHigh.gateThreshold = 0.45f;
        bar (speed, QWPalette::accent2, 0.6);
        speed.markerPhase = 0.1f;
        bar (delayWidth, QWPalette::accent1, 0.7);
        bar (slew, QWPalette::accent1, 0.3);
        loud.levelL = 1.0f;
        loud.levelR = 0.5f;
        quiet.levelL = 0.05f;
        quiet.levelR = 0.0f;
        QWButton::styleDefault (help, QWPalette::bgLight, QWPalette::text, QWPalette::accent1);
        help.setButtonText ("?");
        settings.setColour (juce::TextButton::buttonColourId, QWPalette::bgLight);
        settings.iconImage = gear;
        dicer.setColour (juce::TextButton::buttonColourId, QWPalette::bgLight);
        dicer.iconImage = dice;

        kit::Sheet sheet;
        const int bigGap = 2 * gap;
        int x = gap, y = gap;
        // Places a widget at the cursor and moves the cursor right by its width plus a double gap.
        auto put = [&] (juce::Component& c, int w, int h)
        {
            sheet.place (c, x, y, w, h);
            x += w + bigGap;
        };
        // At 1280 wide, vw(20) × vw(3.5) truncates to 256 × 44, the bar size used in the tests
        // above.
        put (gateLow, (int) QWUI::vw (20.0f), (int) QWUI::vw (3.5f));
        put (gateHigh, (int) QWUI::vw (20.0f), (int) QWUI::vw (3.5f));
        put (speed, (int) QWUI::vw (20.0f), (int) QWUI::vw (3.5f));
        // The first row's end, trailing gap included, so the sheet is wide enough for the longer
        // of the two rows.
        const int rowWidth = x;
        x = gap;
        y += (int) QWUI::vw (3.5f) + bigGap;
        put (delayWidth, (int) QWUI::vw (6.75f), (int) QWUI::vw (3.0f));
        put (slew, (int) QWUI::vw (7.0f), (int) QWUI::vh (3.8f));
        put (loud, (int) QWUI::vw (2.25f), (int) QWUI::vh (12.6f));
        put (quiet, (int) QWUI::vw (2.25f), (int) QWUI::vh (12.6f));
        put (help, (int) QWUI::vh (3.8f), (int) QWUI::vh (3.8f));
        put (settings, (int) QWUI::vh (3.8f), (int) QWUI::vh (3.8f));
        put (dicer, (int) QWUI::vh (3.8f), (int) QWUI::vh (3.8f));
        // The height adds the meters' vh(12.6) to the second row's top. The meters are the tallest
        // widgets in that row.
        sheet.setSize (juce::jmax (rowWidth, x), y + (int) QWUI::vh (12.6f) + gap);

        kit::toGallery (gui::render (sheet), "editor-widgets-" + juce::String (width), width);

        // Clears the look-and-feel on the widgets that were given one, before they go out of scope
        // at the end of the iteration.
        for (juce::Component* c :
             std::initializer_list<juce::Component*> { &gateLow, &gateHigh, &speed, &delayWidth, &slew, &help })
            c->setLookAndFeel (nullptr);
    }
}
