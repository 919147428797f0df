/*
 * Checks the reverb view in two ways: its static helpers for ring weight and radius against worked
 * values, and the draw operations recorded from a laid-out view, picked out by colour, centre and
 * stroke width. All rings share the view's centre. Even rings take the channel 0 colour and odd
 * rings the channel 1 colour, so a recording can be split ring by ring. Each test builds its own
 * view, so nothing set in one reaches another. Further tests cover setter clamping and repaints,
 * LFO range rings, markers, captions, pointer input and gallery sheets.
 */
#include "ViewChecks.h"
#include "visualizers/ReverbVisualizer.h"

using gui::DrawOp;

namespace
{
class ReverbViewTest : public gui::GuiTest
{
protected:
    // Holds the window size at 1280 x 960 while each test of the fixture runs; the gallery test
    // sets its own sizes inside that.
    gui::ScopedViewSize size { 1280, 960 };

    // 256 x 128 as in the editor, with ring colours that tell the rings apart.
    static void laidOut (ReverbVisualizer& view)
    {
        view.setSize (256, 128);
        view.setChannelColor (0, juce::Colours::red);
        view.setChannelColor (1, juce::Colours::blue);
        // Yellow markers, a grey border and a dark green grid differ from both ring colours, so a
        // colour filter on a recording catches one kind of element only.
        view.markerColour = juce::Colours::yellow;
        view.borderColour = juce::Colours::grey;
        view.gridColour = juce::Colours::darkgreen;
    }

    // Radii of the rings stroked in a colour (centre at 128, 64), in drawing order.
    static std::vector<float> radii (const gui::Recording& rec, juce::Colour colour, float thickness)
    {
        std::vector<float> out;
        // withColour matches the whole colour, alpha included, so the faint and the full pass of
        // one ring come out of separate calls.
        for (auto& op : rec.withColour (colour))
        {
            // Every stroke of the colour must be centred on the view, 128, 64 for the 256 x 128
            // layout, or the test fails here.
            EXPECT_NEAR (op.bounds.getCentreX(), 128.0f, 1.0e-3f);
            EXPECT_NEAR (op.bounds.getCentreY(), 64.0f, 1.0e-3f);
            // A stroked circle's bounds reach half the line past the radius on each side, so width
            // = 2r + thickness; radius 76.8 gives a width of 153.6 plus the line.
            out.push_back ((op.bounds.getWidth() - thickness) / 2.0f);
        }
        return out;
    }

    // The colours of every stroke of a ring of the given radius, in drawing order.
    static std::vector<juce::Colour> strokesAt (const gui::Recording& rec, float radius, float thickness)
    {
        std::vector<juce::Colour> out;
        // Unlike radii, this looks at every filled path whatever its colour and keeps those whose
        // centre and radius match within 1e-3, so both passes of one ring come out in order.
        for (auto& op : rec.of (DrawOp::Kind::fillPath))
            if (std::abs (op.bounds.getCentreX() - 128.0f) < 1.0e-3f
                && std::abs (op.bounds.getCentreY() - 64.0f) < 1.0e-3f
                && std::abs ((op.bounds.getWidth() - thickness) / 2.0f - radius) < 1.0e-3f)
                out.push_back (op.colour);
        return out;
    }

    // Compares red, green and blue only, so range strokes count at any alpha.
    static bool isAccent3 (juce::Colour c)
    {
        return c.getRed() == QWPalette::accent3.getRed() && c.getGreen() == QWPalette::accent3.getGreen()
               && c.getBlue() == QWPalette::accent3.getBlue();
    }
};
}   // namespace

TEST_F (ReverbViewTest, RingsFillInFromTheCentreAsTheMixGrows)
{
    struct Case
    {
        int ring;
        float mix, weight;
    };
    // The expected weights follow 15 x mix / (ring + 1), held between 0 and 1: ring 1 at mix 1/15
    // gives 1/2, ring 3 at 0.2 gives 3/4, and ring 0 at 0.0001 gives 0.0015. Ring 15 alone stays
    // at 1, even for a negative mix.
    const Case cases[] = {
        { 0, 0.0f, 0.0f },         { 14, 0.0f, 0.0f },
        { 15, 0.0f, 1.0f },   // the outermost ring always shows
        { 15, -1.0f, 1.0f },       { 0, 1.0f / 15.0f, 1.0f },
        { 1, 1.0f / 15.0f, 0.5f }, { 14, 1.0f / 15.0f, 1.0f / 15.0f },
        { 14, 1.0f, 1.0f },        { 3, 0.2f, 0.75f },
        { 0, 0.00005f, 0.0f },   // 15 x mix at or below 0.001: hidden
        { 0, 0.0001f, 0.0015f },   { 2, -0.5f, 0.0f },
    };
    for (auto& c : cases)
        EXPECT_NEAR (ReverbVisualizer::ringWeight (c.ring, c.mix), c.weight, 1.0e-5f) << c.ring << " at " << c.mix;

    // Outer radius 0.4 .. 0.8 of the smaller side; rings from 0.2 of it out to all of it.
    EXPECT_FLOAT_EQ (ReverbVisualizer::outerRadius (0.0f, 256.0f, 128.0f), 51.2f);
    EXPECT_FLOAT_EQ (ReverbVisualizer::outerRadius (1.0f, 256.0f, 128.0f), 102.4f);
    // On a 100 x 300 view the smaller side, 100, counts: room 0.5 gives 0.4 + 0.4 x 0.5 = 0.6 of
    // it, which is 60.
    EXPECT_FLOAT_EQ (ReverbVisualizer::outerRadius (0.5f, 100.0f, 300.0f), 60.0f);
    EXPECT_FLOAT_EQ (ReverbVisualizer::ringRadius (0, 100.0f), 20.0f);
    EXPECT_FLOAT_EQ (ReverbVisualizer::ringRadius (15, 100.0f), 100.0f);
    // Rings step evenly from 0.2 R to R over fifteen steps: ring 5 sits at 0.2 R + 5 x 0.8 R / 15,
    // which is 20 + 80/3 for R 100.
    EXPECT_FLOAT_EQ (ReverbVisualizer::ringRadius (5, 100.0f), 20.0f + 80.0f / 3.0f);
}

TEST_F (ReverbViewTest, DrawsTheVisibleRingsTwiceAndTheInnerCircle)
{
    ReverbVisualizer view;
    laidOut (view);
    // Ring strokes and the inner circle use different line weights, so radii must take off the
    // matching thickness.
    const auto ring = QWUI::strokeWidth (128.0f, 2.0f);
    const auto innerLine = QWUI::strokeWidth (128.0f, 3.0f);

    // Mix 0, room 0.5 (outer radius 76.8): only the outermost ring, faint then full, and
    // the inner circle at 0.1 of the outer radius.
    auto rec = gui::record (view);
    // Ring 15 is odd and so blue. Its first pass has alpha (0.2 + 0.5 x 15/15) x 1 = 0.7, and 76.8
    // is 0.6 x 128 for the room of 0.5 the view starts with.
    EXPECT_EQ (radii (rec, juce::Colours::blue.withAlpha (0.7f), ring), (std::vector<float> { 76.8f }));
    EXPECT_EQ (radii (rec, juce::Colours::blue, ring), (std::vector<float> { 76.8f }));
    // At mix 0 every even ring has weight 0, so no full red stroke may appear; red shows only in
    // the inner circle, at alpha 0.5.
    EXPECT_TRUE (rec.withColour (juce::Colours::red).empty());
    const auto inner = radii (rec, juce::Colours::red.withAlpha (0.5f), innerLine);
    ASSERT_EQ (inner.size(), 1u);
    EXPECT_NEAR (inner[0], 7.68f, 1.0e-3f);

    // Mix 1/15: ring 0 at full weight, ring 1 at half, ring 14 at 1/15; the first pass at
    // alpha (0.2 + 0.5 x i / 15) x weight, the second at the weight.
    view.setMix (1.0f / 15.0f);
    // Room 1 makes the outer radius 0.8 x 128 = 102.4.
    view.setRoomSize (1.0f);
    rec = gui::record (view);
    const auto outer = 102.4f;
    using C = std::vector<juce::Colour>;
    const auto r = [&] (int i) { return ReverbVisualizer::ringRadius (i, outer); };
    EXPECT_EQ (strokesAt (rec, r (0), ring), (C { juce::Colours::red.withAlpha (0.2f), juce::Colours::red }));
    EXPECT_EQ (strokesAt (rec, r (1), ring), (C { juce::Colours::blue.withAlpha ((0.2f + 0.5f / 15.0f) * 0.5f),
                                                  juce::Colours::blue.withAlpha (0.5f) }));
    EXPECT_EQ (strokesAt (rec, r (14), ring), (C { juce::Colours::red.withAlpha ((0.2f + 0.5f * 14.0f / 15.0f) / 15.0f),
                                                   juce::Colours::red.withAlpha (1.0f / 15.0f) }));
    EXPECT_EQ (strokesAt (rec, r (15), ring), (C { juce::Colours::blue.withAlpha (0.7f), juce::Colours::blue }));
    // The inner circle grows and brightens with the mix: at 1/15 its radius is 0.1 R + 0.15 R / 15
    // and its alpha 0.5 + 0.3 / 15.
    EXPECT_EQ (strokesAt (rec, 0.15f * outer / 15.0f + 0.1f * outer, innerLine),
               (C { juce::Colours::red.withAlpha (0.5f + 0.3f / 15.0f) }));

    // Full mix: sixteen rings, each stroked twice.
    view.setMix (1.0f);
    rec = gui::record (view);
    size_t strokes = 0;
    // Full red with no blue matches every red stroke at any alpha, and the yellow markers too.
    // Markers are 10 px wide, so the width bound of 20 keeps them out, while ring 0, at 2 x 20.48
    // plus the line, stays in.
    for (auto& op : rec.ops)
        strokes += op.colour.getRed() == 255 && op.colour.getBlue() == 0 && op.bounds.getWidth() > 20.0f ? 1u : 0u;
    EXPECT_EQ (strokes, 16u + 1u);   // eight even rings twice, and the inner circle
}

TEST_F (ReverbViewTest, SettersClampAndPickTheRingColour)
{
    ReverbVisualizer view;
    {
        // Each of the three setters repaints once, the channel colour included.
        gui::RepaintCounter repaints (view);
        view.setMix (0.5f);
        view.setRoomSize (0.5f);
        view.setChannelColor (0, juce::Colours::red);
        EXPECT_EQ (repaints.count(), 3);
    }
    // Mix and room are clamped to 0..1: 1.5 becomes 1 and -0.2 becomes 0, while 0.4 is kept.
    view.setMix (1.5f);
    view.setRoomSize (-0.2f);
    EXPECT_EQ (view.reverbMix, 1.0f);
    EXPECT_EQ (view.roomSize, 0.0f);
    view.setMix (-3.0f);
    view.setRoomSize (0.4f);
    EXPECT_EQ (view.reverbMix, 0.0f);
    EXPECT_EQ (view.roomSize, 0.4f);

    // Channel 0 sets ring colour A, while 7 and -1 both set B, as channel 1 does in laidOut.
    view.setChannelColor (7, juce::Colours::green);
    EXPECT_EQ (view.ringColourB, juce::Colours::green);
    EXPECT_EQ (view.ringColourA, juce::Colours::red);   // set above, untouched by channel 7
    view.setChannelColor (0, juce::Colours::pink);
    EXPECT_EQ (view.ringColourA, juce::Colours::pink);
    view.setChannelColor (-1, juce::Colours::orange);
    EXPECT_EQ (view.ringColourB, juce::Colours::orange);
}

TEST_F (ReverbViewTest, RangeRingsShowWhatTheLfoSwings)
{
    const auto line = QWUI::strokeWidth (128.0f, 1.5f);
    const auto room = QWPalette::accent3.withAlpha (0.25f);   // outermost ring of a room range
    const auto mix = QWPalette::accent3.withAlpha (0.15f);   // outermost ring of a mix range

    struct Case
    {
        float depth;
        int mode;
        size_t roomRings, mixRings;
    };
    // Depth 0.01 draws no range and 0.02 does. Mode 0 draws the room range, 1 the mix range, 2
    // both and 3 none. With mix 0 each end of a range shows only its outermost ring, so each range
    // drawn counts two strokes.
    const Case cases[] = {
        { 0.01f, 0, 0, 0 }, { 0.02f, 3, 0, 0 }, { 0.02f, 0, 2, 0 }, { 0.02f, 1, 0, 2 }, { 0.02f, 2, 2, 2 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.depth) + " mode " + juce::String (c.mode));
        ReverbVisualizer view;
        laidOut (view);
        view.lfoDepth = c.depth;
        view.lfoMode = c.mode;
        const auto rec = gui::record (view);
        EXPECT_EQ (rec.withColour (room).size(), c.roomRings);
        EXPECT_EQ (rec.withColour (mix).size(), c.mixRings);
    }

    // Room 0.9, depth 0.4: the range runs over room 0.7 and 1.0 (held at the top). With
    // no mix only the outermost ring of each end shows.
    ReverbVisualizer view;
    laidOut (view);
    view.setRoomSize (0.9f);
    view.lfoDepth = 0.4f;
    view.lfoMode = 0;
    auto rec = gui::record (view);
    const auto outerRings = radii (rec, room, line);
    ASSERT_EQ (outerRings.size(), 2u);
    // The range ends are room ± depth / 2, so 0.7 and 1.1, the upper one held at 1.0. Room 0.7
    // gives (0.4 + 0.4 x 0.7) x 128 = 87.04, which is 0.85 x 102.4.
    EXPECT_NEAR (outerRings[0], 0.85f * 102.4f, 1.0e-3f);
    EXPECT_NEAR (outerRings[1], 102.4f, 1.0e-3f);

    // Every stroke in the range hue, at any alpha, in drawing order.
    const auto rangeStrokes = [] (const gui::Recording& r)
    {
        std::vector<juce::Rectangle<float>> out;
        for (auto& op : r.ops)
            if (isAccent3 (op.colour))
                out.push_back (op.bounds);
        return out;
    };
    view.setMix (0.5f);
    // At mix 0.5 even ring 14 has weight 7.5 / 15 = 0.5, so all sixteen rings of both ends show,
    // one stroke each.
    EXPECT_EQ (rangeStrokes (gui::record (view)).size(), 32u);   // every ring of both ends

    // The mix range keeps the current radii; each end shows the rings its mix reaches:
    // mix 0 only the outermost, mix 0.2 all sixteen.
    view.lfoMode = 1;
    // Mix 0.1 with depth 0.2 puts the ends at mix 0 and 0.2. At 0.2 ring 14 gets 3 / 15, above 0,
    // so that end shows all sixteen rings and the other end only its outermost: 17 strokes.
    view.setMix (0.1f);
    view.lfoDepth = 0.2f;
    const auto mixRings = rangeStrokes (gui::record (view));
    ASSERT_EQ (mixRings.size(), 17u);
    // The mix range keeps room 0.9, an outer radius of (0.4 + 0.36) x 128 = 97.28. The first
    // stroke is an outermost ring at that radius and the second is ring 0.
    const auto current = ReverbVisualizer::outerRadius (0.9f, 256.0f, 128.0f);
    EXPECT_NEAR ((mixRings[0].getWidth() - line) / 2.0f, current, 1.0e-3f);
    EXPECT_NEAR ((mixRings[1].getWidth() - line) / 2.0f, ReverbVisualizer::ringRadius (0, current), 1.0e-3f);
}

TEST_F (ReverbViewTest, MarkersOnlyOutsideTheEditModesCaptionsAlways)
{
    ReverbVisualizer view;
    laidOut (view);
    view.lfoRate = 4.0f;
    view.lfoDepth = 0.5f;
    view.lfoLabel = "room+verb";
    // Rate 4 sits a quarter of the way across the 228 px between the 14 px margins. Depth 0.5 sits
    // at half of 85 % of the 100 px inner height, below the top margin.
    const auto xr = 14.0f + 0.25f * 228.0f;
    const auto yd = 14.0f + 0.85f * 100.0f * 0.5f;

    auto markers = gui::record (view).withColour (juce::Colours::yellow);
    ASSERT_EQ (markers.size(), 4u);
    // The four markers are 10 px squares in the margin strips, 4 px from the edge: top and bottom
    // at the rate's x, left and right at the depth's y.
    EXPECT_EQ (markers[0].bounds, juce::Rectangle<float> (xr - 5.0f, 4.0f, 10.0f, 10.0f));
    EXPECT_EQ (markers[1].bounds, juce::Rectangle<float> (xr - 5.0f, 114.0f, 10.0f, 10.0f));
    EXPECT_EQ (markers[2].bounds, juce::Rectangle<float> (4.0f, yd - 5.0f, 10.0f, 10.0f));
    EXPECT_EQ (markers[3].bounds, juce::Rectangle<float> (242.0f, yd - 5.0f, 10.0f, 10.0f));

    // Hovering adds two yellow ops; the second of all six spans x 4 to 252, from the left marker's
    // edge to the right one's.
    view.hovered = true;
    markers = gui::record (view).withColour (juce::Colours::yellow);
    ASSERT_EQ (markers.size(), 6u);
    EXPECT_NEAR (markers[1].bounds.getX(), 4.0f, 1.0e-3f);
    EXPECT_NEAR (markers[1].bounds.getRight(), 252.0f, 1.0e-3f);

    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE (mode);
        // Mode 0 is neither edit mode. Yellow markers show only there, while the label glyphs at
        // alpha 0.4 and the rate glyphs at 0.6 appear in all three modes.
        view.phaseEditMode = mode == 1;
        view.shapeEditMode = mode == 2;
        const auto rec = gui::record (view);
        EXPECT_EQ (rec.withColour (juce::Colours::yellow).empty(), mode != 0);
        size_t label = 0, rate = 0;
        for (auto& op : rec.of (DrawOp::Kind::glyph))
        {
            label += op.colour == QWPalette::text.withAlpha (0.4f);
            rate += op.colour == QWPalette::text.withAlpha (0.6f);
        }
        EXPECT_GT (label, 0u);
        EXPECT_GT (rate, 0u);
    }

    // The pointer measures the depth over 85 % of the height inside the margins.
    ReverbVisualizer mouseView;
    mouseView.setSize (188, 228);
    // A 188 x 228 view leaves 160 x 200 inside the 14 px margins. y 99 is 85 px below the top
    // margin, half of 0.85 x 200, so depth 0.5.
    mouseView.mouseDown (gui::eventAt (mouseView, { 89.0f, 99.0f }));
    EXPECT_FLOAT_EQ (mouseView.lfoRate, 7.0f);
    EXPECT_FLOAT_EQ (mouseView.lfoDepth, 0.5f);
}

TEST_F (ReverbViewTest, Gallery)
{
    // Renders the same eight looks at three window sizes, one sheet per window width.
    for (auto [winW, winH] : { std::pair { 640, 480 }, std::pair { 1280, 960 }, std::pair { 2560, 1920 } })
    {
        gui::ScopedViewSize window (winW, winH);
        gui::GallerySheet sheet ("reverb-" + juce::String (winW), 3);

        struct Look
        {
            const char* name;
            float mix, room, depth;
            int mode;
            bool phaseEdit, shapeEdit, hovered;
        };
        const Look looks[] = {
            { "dry", 0.0f, 0.5f, 0.0f, 3, false, false, false },
            { "small-room", 0.3f, 0.0f, 0.0f, 3, false, false, false },
            { "large-wet", 1.0f, 1.0f, 0.0f, 3, false, false, true },
            { "room-range", 0.5f, 0.6f, 0.5f, 0, false, false, false },
            { "mix-range", 0.4f, 0.7f, 0.5f, 1, false, false, false },
            { "both-ranges", 0.6f, 0.5f, 0.6f, 2, false, false, false },
            { "phase-edit", 0.5f, 0.6f, 0.4f, 2, true, false, false },
            { "shape-edit", 0.5f, 0.6f, 0.4f, 2, false, true, false },
        };
        for (auto& look : looks)
        {
            ReverbVisualizer view;
            view.setSize ((int) QWUI::vw (20.0f), (int) QWUI::vw (10.0f));
            view.markerColour = QWPalette::accent1;
            view.setChannelColor (0, QWPalette::accent1);
            view.setChannelColor (1, QWPalette::accent2);
            view.borderColour = QWPalette::bgLight;
            view.gridColour = QWPalette::bgLighter;
            view.setMix (look.mix);
            view.setRoomSize (look.room);
            view.lfoDepth = look.depth;
            view.lfoMode = look.mode;
            view.lfoRate = 6.0f;
            // The caption names what the mode moves; mode 3, which draws no range, gets none.
            view.lfoLabel = look.mode == 0 ? "room" : look.mode == 1 ? "verb" : look.mode == 2 ? "room+verb" : "";
            view.phaseEditMode = look.phaseEdit;
            view.shapeEditMode = look.shapeEdit;
            view.lfoPhaseOffset = 0.6f;
            view.lfoShape = 1;
            view.editPulse = 0.1f;
            view.hovered = look.hovered;
            sheet.add (view, look.name);
        }
    }
}

// Near no mix the inner rings and the far ends of a range are so faint that their alpha
// rounds to nothing: they change no pixel and are not drawn; the rings that show still are.
TEST_F (ReverbViewTest, RingsTooFaintToShowAreNotDrawn)
{
    // Three tiny mixes with both ranges on. Every recorded op must have an alpha above 0, yet at
    // least two full-hue ring strokes must remain.
    for (const float mix : { 0.0005f, 0.003f, 0.02f })
    {
        SCOPED_TRACE (mix);
        ReverbVisualizer view;
        laidOut (view);
        view.setMix (mix);
        view.lfoDepth = 0.02f;
        view.lfoMode = 2;
        const auto rec = gui::record (view);
        int rings = 0;
        for (const auto& op : rec.ops)
        {
            EXPECT_GT (op.colour.getAlpha(), 0) << op.bounds.toString();
            // Red or blue at a full channel picks ring strokes. The width bound, twice ring 0's
            // radius at the room-0 outer radius of 51.2, keeps the 10 px yellow markers out.
            rings += op.kind == gui::DrawOp::Kind::fillPath
                             && (op.colour.getRed() == 0xff || op.colour.getBlue() == 0xff)
                             && op.bounds.getWidth() > 2.0f * ReverbVisualizer::ringRadius (0, 51.2f)
                         ? 1
                         : 0;
        }
        EXPECT_GE (rings, 2);   // the outermost ring's two passes at least
    }
}
