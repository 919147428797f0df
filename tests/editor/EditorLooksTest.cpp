/*
 * Tests the editor's looks: the LED bar drawn for bar-style sliders, the fonts and shared pictures
 * of the file dialog's look, the two typefaces, and text drawn again after the default face
 * changes. readBar drives vuLaf's drawLinearSlider on a throwaway slider and records the drawing
 * operations through the GUI harness. It then sorts the rectangle fills by colour and containment
 * into whole segments and partly lit ones. The bar tests check those readings against worked
 * counts and exact geometry, while the gallery test renders real sliders and writes them out.
 */
#include "editor/EditorLooks.h"
#include "GuiHarness.h"
#include "kit/QWUI.h"

#include <cmath>
#include <functional>

namespace
{
// What the LED bar lit: whole segments, and how far the current one is filled (0..1).
struct BarReading
{
    // Counts every dark fill, including the one under a partial fill, so a reading with a partial
    // has as many dark cells as segments not wholly lit.
    int unlitCells = 0;
    int litCells = 0;
    float partial = 0.0f;
    std::vector<juce::Rectangle<float>> cells;   // every segment in drawing order
    std::vector<juce::Rectangle<float>> parts;   // partly lit fills
};

// The same two colours are set on the slider and used below to tell lit fills from dark ones, so a
// reading only works if the look paints with the slider's track and background colours.
const auto lit = QWPalette::accent1;
const auto unlit = QWPalette::bgLight;

BarReading readBar (double maximum, double value, juce::Slider::SliderStyle style, int w, int h)
{
    juce::Slider slider (style, juce::Slider::NoTextBox);
    // A positive maximum gives the range 0..maximum; otherwise 0..1 is set first and then
    // replaced, so maximum 0 gives −1..0 and maximum −2 gives −3..−2.
    slider.setRange (0.0, maximum > 0.0 ? maximum : 1.0);
    if (maximum <= 0.0)
        slider.setRange (maximum - 1.0, maximum);   // a range whose top is not above 0
    slider.setColour (juce::Slider::trackColourId, lit);
    slider.setColour (juce::Slider::backgroundColourId, unlit);
    // The slider clamps its own value; the look must cope with whatever it holds.
    slider.getValueObject().setValue (value);

    // The slider positions passed to the look are all 0, so the bar must take its level from the
    // slider's value and range alone.
    const auto rec = gui::record (
        w, h, [&] (juce::Graphics& g) { vuLaf().drawLinearSlider (g, 0, 0, w, h, 0.0f, 0.0f, 0.0f, style, slider); });

    const bool horizontal = style == juce::Slider::LinearBar;
    // A cell's full length in the direction a partial fill grows: 20 for the 21-high horizontal
    // bar, whose cells span y 0.5 to 20.5.
    const float fullSize = horizontal ? (float) h - 1.0f : (float) w - 1.0f;
    // Each segment is one fill, lit or dark; the current one is a dark fill followed by a
    // lit fill inside it.
    BarReading r;
    // Only the fill just before is compared, so a lit fill counts as partial only when drawn right
    // after the dark fill that contains it.
    const gui::DrawOp* previous = nullptr;
    for (auto& op : rec.ops)
    {
        if (op.kind != gui::DrawOp::Kind::fillRect)
            continue;
        const bool insidePrevious =
            previous != nullptr && previous->colour == unlit && previous->bounds.contains (op.bounds);
        if (op.colour == lit && insidePrevious)
        {
            // Value 0.53 of 1 is 8.48 sixteenths: the ninth cell's lit fill is 9.6 high in a
            // 20-high cell, giving 0.48. A later partial would overwrite an earlier one.
            r.partial = (horizontal ? op.bounds.getHeight() : op.bounds.getWidth()) / fullSize;
            r.parts.push_back (op.bounds);
        }
        else
        {
            (op.colour == lit ? r.litCells : r.unlitCells) += 1;
            r.cells.push_back (op.bounds);
        }
        // Points into rec.ops, which lives until the function returns.
        previous = &op;
    }
    return r;
}
}   // namespace

class EditorLooks : public gui::GuiTest
{};

TEST_F (EditorLooks, LedBarLightsSixteenthsOfTheRange)
{
    struct Case
    {
        double maximum, value;
        int lit;
        float partial;
        const char* what;
    };
    // The rows follow 16 equal steps of the range: maximum 7 gives steps of 0.4375, so 1.5125
    // lights 3 and fills the fourth to 0.2 / 0.4375 ≈ 0.457. A value at or above the top lights 15
    // whole plus a partial of 1.0, not 16 whole, and every top at or below 0 reads all dark.
    const Case cases[] = {
        { 1.0, 0.0, 0, 0.0f, "empty" },
        { 1.0, 0.5, 8, 0.0f, "half: the ninth segment is not lit at all" },
        { 1.0, 0.53, 8, 0.48f, "0.53: the ninth filled to 0.48" },
        { 7.0, 0.4375 * 3 + 0.2, 3, 0.2f / 0.4375f, "maximum 7: steps of 0.4375" },
        { 7.0, 7.0, 15, 1.0f, "at the maximum all sixteen are lit (the last one filled whole)" },
        { 1.0, 1.7, 15, 1.0f, "above the maximum still sixteen" },
        { 1.0, -0.3, 0, 0.0f, "negative: none" },
        { 0.0, 0.0, 0, 0.0f, "maximum 0: all dark, no division by zero" },
        { 0.0, -0.5, 0, 0.0f, "maximum 0 with a negative value" },
        { -2.0, -2.0, 0, 0.0f, "maximum below 0" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 160 × 21 gives 16 cells 10 pixels apart.
        const auto r = readBar (c.maximum, c.value, juce::Slider::LinearBar, 160, 21);
        EXPECT_EQ (r.cells.size(), 16u);
        EXPECT_EQ (r.litCells, c.lit);
        EXPECT_NEAR (r.partial, c.partial, 1.0e-5f);
        const bool hasPart = c.partial > 0.0f;
        EXPECT_EQ (r.unlitCells, 16 - c.lit);   // the partly lit segment is first drawn dark
        // A partial of 0 draws no lit fill at all, so an exact multiple of a sixteenth leaves
        // parts empty.
        EXPECT_EQ (r.parts.size(), hasPart ? 1u : 0u);
    }
}

TEST_F (EditorLooks, LedBarGeometryHorizontalRisesFromTheBottomVerticalFillsFromTheLeft)
{
    const auto h = readBar (1.0, 0.53, juce::Slider::LinearBar, 160, 21);
    ASSERT_EQ (h.cells.size(), 16u);
    // Cell j starts at x = 10j and is 9 wide, leaving a one-pixel gap, and spans y 0.5 to 20.5.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ (h.cells[(size_t) j], juce::Rectangle<float> (10.0f * (float) j, 0.5f, 9.0f, 20.0f)) << j;
    ASSERT_EQ (h.parts.size(), 1u);
    // The ninth cell (j = 8, x 80) holds the partial, 0.48 × 20 = 9.6 high and sharing the cell's
    // bottom edge.
    EXPECT_FLOAT_EQ (h.parts[0].getX(), 80.0f);
    EXPECT_FLOAT_EQ (h.parts[0].getWidth(), 9.0f);
    EXPECT_FLOAT_EQ (h.parts[0].getBottom(), 20.5f);   // anchored at the bottom of the cell
    EXPECT_NEAR (h.parts[0].getHeight(), 0.48f * 20.0f, 1.0e-4f);

    // Vertically the same 16 cells are stacked, cell j spanning 9 pixels from y = 160 − 10(j + 1),
    // so the ninth starts at y 70.
    const auto v = readBar (1.0, 0.53, juce::Slider::LinearBarVertical, 21, 160);
    ASSERT_EQ (v.cells.size(), 16u);
    for (int j = 0; j < 16; ++j)   // from the bottom up
        EXPECT_EQ (v.cells[(size_t) j], juce::Rectangle<float> (0.5f, 160.0f - 10.0f * (float) (j + 1), 20.0f, 9.0f))
            << j;
    ASSERT_EQ (v.parts.size(), 1u);
    // The partial shares the cell's left edge at x 0.5 and grows rightwards to 9.6 of 20.
    EXPECT_EQ (v.parts[0].getPosition(), juce::Point<float> (0.5f, 70.0f));
    EXPECT_NEAR (v.parts[0].getWidth(), 0.48f * 20.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (v.parts[0].getHeight(), 9.0f);
}

// Only the two bar styles get segments: a plain horizontal slider must be drawn with paths and no
// rectangle fills.
TEST_F (EditorLooks, OtherSliderStylesKeepTheStandardLook)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::backgroundColourId, unlit);
    // Slider position 80 within 0..160 puts the thumb mid-track.
    const auto rec = gui::record (
        160, 21,
        [&] (juce::Graphics& g)
        { vuLaf().drawLinearSlider (g, 0, 0, 160, 21, 80.0f, 0.0f, 160.0f, juce::Slider::LinearHorizontal, slider); });
    EXPECT_TRUE (rec.of (gui::DrawOp::Kind::fillRect).empty());
    EXPECT_FALSE (rec.of (gui::DrawOp::Kind::fillPath).empty());
}

// Renders real sliders at scale 2 through the installed look; only the image's validity is checked
// before it goes to the gallery.
TEST_F (EditorLooks, BarSlidersInTheGallery)
{
    struct Bar
    {
        double max, value;
        juce::Slider::SliderStyle style;
        int w, h;
        const char* name;
    };
    const Bar bars[] = {
        { 1.0, 0.53, juce::Slider::LinearBar, 240, 18, "led-bar-horizontal-053" },
        { 7.0, 7.0, juce::Slider::LinearBar, 240, 18, "led-bar-horizontal-full" },
        { 1.0, 0.3, juce::Slider::LinearBarVertical, 18, 160, "led-bar-vertical-030" },
    };
    for (auto& b : bars)
    {
        juce::Slider slider (b.style, juce::Slider::NoTextBox);
        slider.setRange (0.0, b.max);
        slider.setValue (b.value, juce::dontSendNotification);
        slider.setColour (juce::Slider::trackColourId, QWPalette::accent1);
        slider.setColour (juce::Slider::backgroundColourId, QWPalette::bgLight);
        slider.setLookAndFeel (&vuLaf());
        slider.setBounds (0, 0, b.w, b.h);
        const auto image = gui::render (slider, 2.0f);
        slider.setLookAndFeel (nullptr);
        EXPECT_TRUE (image.isValid());
        gui::toGallery (image, b.name);
    }
}

TEST_F (EditorLooks, FileDialogUsesTheDialogFaceAtItsSizes)
{
    FileDialogLookAndFeel laf;
    // Every font checked below must carry this same face name.
    const auto dialogName = getDialogTypeface()->getName();

    juce::Label label;
    const auto labelFont = laf.getLabelFont (label);
    EXPECT_EQ (labelFont.getTypefaceName(), dialogName);
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 14.0f);

    struct Case
    {
        int height;
        float combo, button;
    };
    // The rows fit a combo-box font of min(16, 0.85 × height) and a button font of min(16, 0.6 ×
    // height): 10 gives 8.5 and 6, 20 gives 16 (capped from 17) and 12, and 40 caps both at 16.
    const Case cases[] = { { 10, 8.5f, 6.0f }, { 20, 16.0f, 12.0f }, { 40, 16.0f, 16.0f } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        juce::ComboBox box;
        // The combo font follows the box's own height; the button font follows the height passed
        // to getTextButtonFont.
        box.setSize (100, c.height);
        juce::TextButton button;
        EXPECT_FLOAT_EQ (laf.getComboBoxFont (box).getHeight(), c.combo);
        EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, c.height).getHeight(), c.button);
        EXPECT_EQ (laf.getComboBoxFont (box).getTypefaceName(), dialogName);
        EXPECT_EQ (laf.getTextButtonFont (button, c.height).getTypefaceName(), dialogName);
    }
}

// Each default picture is made on the first request and the same pointer is returned afterwards;
// the folder image is the one held in folderImage, and the two pictures are different objects.
TEST_F (EditorLooks, FileDialogBuildsEachPictureOnceAndSharesIt)
{
    FileDialogLookAndFeel laf;
    const auto* folder = laf.getDefaultFolderImage();
    ASSERT_NE (folder, nullptr);
    EXPECT_EQ (laf.getDefaultFolderImage(), folder);
    EXPECT_EQ (laf.folderImage.get(), folder);

    const auto* document = laf.getDefaultDocumentFileImage();
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (laf.getDefaultDocumentFileImage(), document);
    EXPECT_NE (document, folder);
}

// Both getters return the same object on every call; the dialog face must give narrow and wide
// glyphs equal advance at height 20, and the display face unequal ones.
TEST_F (EditorLooks, TypefacesAreBuiltOnceAndTheDialogFaceIsMonospaced)
{
    auto display = getTypeface();
    auto dialog = getDialogTypeface();
    ASSERT_NE (display, nullptr);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (getTypeface(), display);
    EXPECT_EQ (getDialogTypeface(), dialog);

    const juce::Font mono = juce::Font (dialog).withHeight (20.0f);
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("iiii"), mono.getStringWidthFloat ("WWWW"));
    EXPECT_GT (mono.getStringWidthFloat ("iiii"), 0.0f);

    const juce::Font face = juce::Font (display).withHeight (20.0f);
    EXPECT_LT (face.getStringWidthFloat ("iiii"), face.getStringWidthFloat ("WWWW"));
}

// JUCE reuses the layout of a text drawn before with the same words, place and font
// name, whatever face that name stood for then: every way of drawing a text must show
// the face that is the default now, in both directions of a change.
TEST_F (EditorLooks, ATextDrawnAgainAfterTheDefaultFaceChangedIsInTheNewFace)
{
    struct Way
    {
        const char* name;
        std::function<void (juce::Graphics&)> draw;
    };
    const Way ways[] = {
        { "one line", [] (juce::Graphics& g) { g.drawSingleLineText ("1/4", 10, 40); } },
        { "several lines", [] (juce::Graphics& g) { g.drawMultiLineText ("1/4", 10, 40, 100); } },
        { "in a box",
          [] (juce::Graphics& g) { g.drawText ("1/4", 10, 10, 100, 40, juce::Justification::centred, false); } },
        { "fitted to a box", [] (juce::Graphics& g)
          { g.drawFittedText ("1/4", 10, 10, 100, 40, juce::Justification::bottomRight, 1, 0.5f); } },
    };
    // Records the text in white on a 120 × 60 image with the given font set, returning only the
    // image.
    const auto picture = [] (const Way& way, const juce::Font& font)
    {
        return gui::record (120, 60,
                            [&] (juce::Graphics& g)
                            {
                                g.setColour (juce::Colours::white);
                                g.setFont (font);
                                way.draw (g);
                            })
            .image;
    };

    // Clears the default face however the test leaves, so later tests see no override.
    const juce::ScopeGuard noFaceAfter { [] { useDefaultTypeface (nullptr); } };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        // Display, dialog, display: a change in each direction, so a layout cached under the first
        // face cannot pass on the third.
        for (const auto& face : { getTypeface(), getDialogTypeface(), getTypeface() })
        {
            SCOPED_TRACE (face->getName());
            useDefaultTypeface (face);
            // A font that names the face itself is laid out apart from the default one.
            EXPECT_TRUE (gui::samePixels (picture (way, juce::Font (28.0f, juce::Font::bold)),
                                          picture (way, juce::Font (face).withHeight (28.0f))));
        }
    }
}
