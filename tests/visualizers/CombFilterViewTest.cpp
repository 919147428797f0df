#include "ViewChecks.h"
#include "visualizers/CombFilterVisualizer.h"

#include <algorithm>

using gui::DrawOp;

namespace
{
class CombFilterViewTest : public gui::GuiTest
{
protected:
    gui::ScopedViewSize size { 1280, 960 };

    // Laid out and coloured the way the editor does it.
    static void asInEditor (CombFilterVisualizer& view)
    {
        view.setSize ((int) QWUI::vw (20.0f), (int) QWUI::vw (10.0f));
        view.mainColour = QWPalette::accent2;
        view.borderColour = QWPalette::bgLight;
        view.gridColour = QWPalette::bgLighter;
    }

    // The strokes drawn in one colour, in drawing order.
    static std::vector<DrawOp> strokes (CombFilterVisualizer& view, juce::Colour colour)
    {
        return gui::record (view).withColour (colour);
    }

    // The stroke of the live curve (the base curve is the faint one).
    static juce::Path livePath (CombFilterVisualizer& view)
    {
        const auto live = strokes (view, view.mainColour);
        return live.size() == 1 ? live[0].path : juce::Path();
    }

    // The live curve of a view without LFO at the given knob values.
    static juce::Path plainPath (float frequency, float feedback)
    {
        CombFilterVisualizer plain;
        asInEditor (plain);
        plain.frequency = frequency;
        plain.feedback = feedback;
        return livePath (plain);
    }

    static const juce::Colour spanLine;
    static const juce::Colour spanCurve;
};

const juce::Colour CombFilterViewTest::spanLine = QWPalette::accent3.withAlpha (0.75f);
const juce::Colour CombFilterViewTest::spanCurve = QWPalette::accent3.withAlpha (0.4f);
}   // namespace

TEST_F (CombFilterViewTest, DelayAndResponseFormulas)
{
    struct Delay
    {
        float x, ms;
    };
    for (auto c : { Delay { 0.0f, 30.0f }, Delay { 1.0f, 0.1f }, Delay { 0.5f, 15.05f }, Delay { 2.0f, -29.8f } })
        EXPECT_NEAR (CombFilterVisualizer::freqToDelayMs (c.x), c.ms, 1.0e-5f) << c.x;

    struct Response
    {
        float f, g, d, mag;
    };
    const Response cases[] = {
        { 1000.0f, 0.0f, 0.001f, 1.0f },   // no loop gain: flat
        { 1000.0f, -0.5f, 0.001f, 1.0f },      { 1000.0f, 0.5f, 0.001f, 2.0f },   // on a peak: 1 / (1 - g)
        { 500.0f, 0.5f, 0.001f, 1.0f / 1.5f },   // half way between peaks: 1 / (1 + g)
        { 1000.0f, 1.0f, 0.001f, 10.0f },   // the denominator vanishes
        { 0.0f, 1.0f, 0.03f, 10.0f },          { 250.0f, 0.5f, 0.001f, 1.0f / std::sqrt (1.25f) },
    };
    for (auto& c : cases)
        EXPECT_NEAR (CombFilterVisualizer::computeCombResponse (c.f, c.g, c.d), c.mag, 1.0e-4f)
            << c.f << " Hz, g " << c.g;

    // 30 ms puts the peaks 33.3 Hz apart, 0.1 ms puts the first at 10 kHz.
    const auto d0 = CombFilterVisualizer::freqToDelayMs (0.0f) / 1000.0f;
    const auto d1 = CombFilterVisualizer::freqToDelayMs (1.0f) / 1000.0f;
    EXPECT_NEAR (CombFilterVisualizer::computeCombResponse (100.0f, 0.5f, d0), 2.0f, 1.0e-3f);
    EXPECT_NEAR (CombFilterVisualizer::computeCombResponse (10000.0f, 0.5f, d1), 2.0f, 1.0e-3f);
    EXPECT_NEAR (CombFilterVisualizer::computeCombResponse (5000.0f, 0.5f, d1), 1.0f / 1.5f, 1.0e-3f);
}

TEST_F (CombFilterViewTest, CurvesAreFlatWithoutFeedbackAndTouchTheTopAtFull)
{
    CombFilterVisualizer view;
    asInEditor (view);   // 256 x 128: plot from y = 23.6, 81.36 high
    const auto top = 14.0f + QWUI::vh (1.0f);
    const auto plotH = 0.9f * (128.0f - 28.0f - QWUI::vh (1.0f));
    const auto live = QWUI::strokeWidth (128.0f, 6.0f);
    const auto base = QWUI::strokeWidth (128.0f, 4.0f);

    for (auto frequency : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (frequency);
        view.frequency = frequency;
        view.feedback = 0.0f;
        const auto rec = gui::record (view);
        const auto liveOps = rec.withColour (view.mainColour);
        const auto baseOps = rec.withColour (view.mainColour.withAlpha (0.2f));
        ASSERT_EQ (liveOps.size(), 1u);
        ASSERT_EQ (baseOps.size(), 1u);
        // A straight line along 85 % of the plot, 14 px in from each side (square ends stick out).
        EXPECT_NEAR (liveOps[0].bounds.getCentreY(), top + 0.85f * plotH, 1.0e-3f);
        EXPECT_NEAR (liveOps[0].bounds.getHeight(), live, 1.0e-3f);
        EXPECT_NEAR (liveOps[0].bounds.getX(), 14.0f - live / 2.0f, 1.0e-3f);
        EXPECT_NEAR (liveOps[0].bounds.getRight(), 242.0f + live / 2.0f, 1.0e-3f);
        EXPECT_NEAR (baseOps[0].bounds.getHeight(), base, 1.0e-3f);

        // Full feedback: the peaks reach the top of the plot and no further.
        view.feedback = 1.0f;
        const auto peaks = strokes (view, view.mainColour);
        ASSERT_EQ (peaks.size(), 1u);
        EXPECT_NEAR (peaks[0].bounds.getY(), top - live / 2.0f, 0.1f);
        EXPECT_NEAR (peaks[0].bounds.getBottom(), top + 0.85f * plotH + live / 2.0f, 0.05f);
    }

    const auto heights = CombFilterVisualizer::responseHeights (0.5f, 0.03f);
    EXPECT_FLOAT_EQ (*std::max_element (heights.begin(), heights.end()), 0.85f);   // dips cut at the 85 % line
    EXPECT_GT (*std::min_element (heights.begin(), heights.end()), 0.0f);
}

TEST_F (CombFilterViewTest, LfoBendsTheLiveCurveOnlyAboveTheDepthThresholdAndOutsideModeThree)
{
    struct Case
    {
        float depth;
        int mode;
        bool bent;
    };
    const Case cases[] = {
        { 0.0f, 0, false }, { 0.01f, 0, false }, { 0.01f, 2, false }, { 0.5f, 3, false },
        { 0.02f, 0, true }, { 0.5f, 1, true },   { 0.5f, 2, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.depth) + " mode " + juce::String (c.mode));
        CombFilterVisualizer view;
        asInEditor (view);
        view.frequency = 0.4f;
        view.feedback = 0.6f;
        view.lfoPhase = 0.0f;   // cosine at its top: the full positive swing
        view.lfoDepth = c.depth;
        view.lfoMode = c.mode;

        const auto rec = gui::record (view);
        EXPECT_EQ (! gui::pathsClose (livePath (view), plainPath (0.4f, 0.6f)), c.bent);
        if (! c.bent)
        {
            EXPECT_TRUE (rec.withColour (spanLine).empty());
            EXPECT_TRUE (rec.withColour (spanCurve).empty());
        }
    }
}

TEST_F (CombFilterViewTest, SpansShowWhatTheModeMoves)
{
    struct Case
    {
        int mode;
        float frequency, depth;
        size_t lines, curves;
        float lowX, highX;
    };
    const Case cases[] = {
        // Lines on the knob's 0..1 scale across the 228 px plot: frequency -+ depth / 2.
        { 0, 0.5f, 0.4f, 2, 0, 14.0f + 0.3f * 228.0f, 14.0f + 0.7f * 228.0f },
        { 1, 0.5f, 0.4f, 0, 2, 0, 0 },
        { 2, 0.5f, 0.4f, 2, 2, 14.0f + 0.3f * 228.0f, 14.0f + 0.7f * 228.0f },
        // Held to the ends of the scale.
        { 0, 0.1f, 0.6f, 2, 0, 14.0f, 14.0f + 0.4f * 228.0f },
        { 2, 0.9f, 1.0f, 2, 2, 14.0f + 0.4f * 228.0f, 242.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " frequency " + juce::String (c.frequency));
        CombFilterVisualizer view;
        asInEditor (view);
        view.frequency = c.frequency;
        view.feedback = 0.5f;
        view.lfoDepth = c.depth;
        view.lfoMode = c.mode;

        const auto rec = gui::record (view);
        const auto lines = rec.withColour (spanLine);
        const auto curves = rec.withColour (spanCurve);
        ASSERT_EQ (lines.size(), c.lines);
        ASSERT_EQ (curves.size(), c.curves);
        if (c.lines == 2)
        {
            const auto thickness = QWUI::strokeWidth (128.0f, 2.0f);
            EXPECT_NEAR (lines[0].bounds.getCentreX(), c.lowX, 1.0e-3f);
            EXPECT_NEAR (lines[1].bounds.getCentreX(), c.highX, 1.0e-3f);
            EXPECT_NEAR (lines[0].bounds.getWidth(), thickness, 1.0e-3f);
            EXPECT_FLOAT_EQ (lines[0].bounds.getY(), 0.0f);
            EXPECT_FLOAT_EQ (lines[0].bounds.getBottom(), 128.0f);
        }
        if (c.curves == 2)
        {
            // The feedback span at the base delay: lower feedback first, with lower peaks.
            EXPECT_GT (curves[0].bounds.getY(), curves[1].bounds.getY());
        }
    }
}

TEST_F (CombFilterViewTest, LiveCurveMatchesTheSettingTheLfoReaches)
{
    // Each modulated view must draw the live curve of a plain view with the values it reaches.
    struct Case
    {
        const char* name;
        float frequency, feedback, depth;
        int mode;
        float phase, offset;
        int shape;
        float sameFrequency, sameFeedback;
    };
    const Case cases[] = {
        // Cosine at phase 0 is 1: m = depth; the frequency moves by depth / 2.
        { "frequency up", 0.4f, 0.6f, 0.5f, 0, 0.0f, 0.0f, 0, 0.65f, 0.6f },
        { "frequency down", 0.4f, 0.6f, 0.5f, 0, 0.5f, 0.0f, 0, 0.15f, 0.6f },
        { "feedback up", 0.4f, 0.6f, 0.5f, 1, 0.0f, 0.0f, 0, 0.4f, 0.85f },
        { "both", 0.4f, 0.6f, 0.5f, 2, 0.0f, 0.0f, 0, 0.65f, 0.85f },
        { "feedback held at 1", 0.4f, 0.9f, 0.8f, 1, 0.0f, 0.0f, 0, 0.4f, 1.0f },
        // Pushed past the ends, the delay stops at 0.1 ms and 30 ms.
        { "past the top", 0.9f, 0.6f, 1.0f, 0, 0.0f, 0.0f, 0, 1.0f, 0.6f },
        { "past the bottom", 0.1f, 0.6f, 1.0f, 0, 0.5f, 0.0f, 0, 0.0f, 0.6f },
        // The phase wraps; a shape outside 0..4 is the cosine; the offset plays no part here.
        { "phase 1.25", 0.4f, 0.6f, 0.5f, 0, 1.25f, 0.0f, 0, 0.4f, 0.6f },
        { "phase -0.25", 0.4f, 0.6f, 0.5f, 0, -0.25f, 0.0f, 0, 0.4f, 0.6f },
        { "shape 7", 0.4f, 0.6f, 0.5f, 0, 0.0f, 0.0f, 7, 0.65f, 0.6f },
        { "offset ignored", 0.4f, 0.6f, 0.5f, 0, 0.0f, 0.5f, 0, 0.65f, 0.6f },
        { "triangle", 0.4f, 0.6f, 0.5f, 0, 0.25f, 0.0f, 3, 0.4f, 0.6f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CombFilterVisualizer view;
        asInEditor (view);
        view.frequency = c.frequency;
        view.feedback = c.feedback;
        view.lfoDepth = c.depth;
        view.lfoMode = c.mode;
        view.lfoPhase = c.phase;
        view.lfoPhaseOffset = c.offset;
        view.lfoShape = c.shape;
        EXPECT_TRUE (gui::pathsClose (livePath (view), plainPath (c.sameFrequency, c.sameFeedback)));
    }
}

TEST_F (CombFilterViewTest, MarkersInNormalModePanesUnderTheBorderInEditModes)
{
    CombFilterVisualizer view;
    asInEditor (view);
    view.lfoRate = 8.0f;
    view.lfoDepth = 0.5f;
    const auto top = 14.0f + QWUI::vh (1.0f);
    const auto plotH = 0.9f * (128.0f - 28.0f - QWUI::vh (1.0f));
    const auto bottom = top + plotH;
    const auto xr = 14.0f + 0.5f * 228.0f;
    const auto yd = top + 0.5f * plotH;

    const auto markers = [&] { return gui::record (view).withColour (QWPalette::accent1); };
    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        return a.getTopLeft().getDistanceFrom (b.getTopLeft()) < 1.0e-3f
               && a.getBottomRight().getDistanceFrom (b.getBottomRight()) < 1.0e-3f;
    };

    // Not hovered: the four triangles, just outside the plot and on the margins.
    auto resting = markers();
    ASSERT_EQ (resting.size(), 4u);
    EXPECT_TRUE (near (resting[0].bounds, { xr - 5.0f, 0.6f * top - 10.0f, 10.0f, 10.0f }));
    const auto below = bottom + 0.4f * (128.0f - bottom);
    EXPECT_TRUE (near (resting[1].bounds, { xr - 5.0f, below, 10.0f, 10.0f }));
    EXPECT_TRUE (near (resting[2].bounds, { 4.0f, yd - 5.0f, 10.0f, 10.0f }));
    EXPECT_TRUE (near (resting[3].bounds, { 242.0f, yd - 5.0f, 10.0f, 10.0f }));

    // Hovered: the rate line over the full height and the depth line 4 px inside each side first.
    view.hovered = true;
    auto hovered = markers();
    ASSERT_EQ (hovered.size(), 6u);
    const auto line = QWUI::strokeWidth (128.0f, 2.0f);
    EXPECT_TRUE (near (hovered[0].bounds, { xr - line / 2.0f, 0.0f, line, 128.0f }));
    EXPECT_TRUE (near (hovered[1].bounds, { 4.0f, yd - line / 2.0f, 248.0f, line }));

    // Edit modes: no markers; the border goes on top of the panes, the captions on top of that.
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE (mode);
        view.phaseEditMode = mode == 0 || mode == 2;
        view.shapeEditMode = mode == 1 || mode == 2;
        const auto rec = gui::record (view);
        size_t lastPane = 0, firstBorder = rec.ops.size(), firstGlyph = rec.ops.size();
        for (size_t i = 0; i < rec.ops.size(); ++i)
        {
            const auto& op = rec.ops[i];
            if (op.colour.getRed() == QWPalette::accent1.getRed()
                && op.colour.getBlue() == QWPalette::accent1.getBlue())
                lastPane = i;
            if (op.colour == QWPalette::bgLight)
                firstBorder = juce::jmin (firstBorder, i);
            if (op.kind == DrawOp::Kind::glyph)
                firstGlyph = juce::jmin (firstGlyph, i);
        }
        EXPECT_GT (lastPane, 0u);
        EXPECT_LT (lastPane, firstBorder);
        EXPECT_LT (firstBorder, firstGlyph);
        EXPECT_LT (firstGlyph, rec.ops.size());
        // Neither a marker triangle nor a marker line is left.
        for (auto& op : rec.withColour (QWPalette::accent1))
            EXPECT_FALSE (near (op.bounds, { xr - 5.0f, 0.6f * top - 10.0f, 10.0f, 10.0f }));
    }
}

TEST_F (CombFilterViewTest, RepaintsItselfWithoutTheEditor)
{
    CombFilterVisualizer view;
    asInEditor (view);
    gui::RepaintCounter repaints (view);
    // Its own timer asks again and again; nothing else touches the view here.
    EXPECT_TRUE (gui::pumpUntil ([&] { return repaints.count() >= 3; }));
}

TEST_F (CombFilterViewTest, GalleryOfTheModes)
{
    struct Look
    {
        const char* name;
        float frequency, feedback, depth;
        int mode;
        float phase;
        bool phaseEdit, shapeEdit, hovered;
    };
    const Look looks[] = {
        { "flat", 0.5f, 0.0f, 0.0f, 3, 0.0f, false, false, false },
        { "resting", 0.3f, 0.7f, 0.0f, 3, 0.0f, false, false, false },
        { "frequency-lfo", 0.3f, 0.7f, 0.6f, 0, 0.2f, false, false, true },
        { "feedback-lfo", 0.6f, 0.5f, 0.6f, 1, 0.7f, false, false, false },
        { "both", 0.8f, 0.95f, 0.8f, 2, 0.4f, false, false, true },
        { "phase-edit", 0.3f, 0.7f, 0.5f, 2, 0.1f, true, false, false },
        { "shape-edit", 0.3f, 0.7f, 0.5f, 2, 0.1f, false, true, false },
    };
    for (auto [winW, winH] : { std::pair { 640, 480 }, std::pair { 1280, 960 }, std::pair { 2560, 1920 } })
    {
        gui::ScopedViewSize window (winW, winH);
        gui::GallerySheet sheet ("comb-" + juce::String (winW));
        for (auto& look : looks)
        {
            CombFilterVisualizer view;
            asInEditor (view);
            view.frequency = look.frequency;
            view.feedback = look.feedback;
            view.lfoDepth = look.depth;
            view.lfoMode = look.mode;
            view.lfoPhase = look.phase;
            view.lfoShape = 3;
            view.lfoPhaseOffset = 0.3f;
            view.editPulse = 0.2f;
            view.phaseEditMode = look.phaseEdit;
            view.shapeEditMode = look.shapeEdit;
            view.hovered = look.hovered;
            view.lfoRate = 11.0f;
            view.lfoLabel = look.mode == 0 ? "freq" : look.mode == 1 ? "feed" : look.mode == 2 ? "freq+feed" : "";
            sheet.add (view, look.name);
        }
    }
}

// The view keeps the outlines of its curves between paints: whatever changed since the
// last paint, it must draw exactly what a view painted for the first time draws.
TEST_F (CombFilterViewTest, RepaintsDrawWhatAFirstPaintDraws)
{
    const auto setUp = [] (CombFilterVisualizer& v)
    {
        asInEditor (v);
        v.frequency = 0.4f;
        v.feedback = 0.6f;
        v.lfoDepth = 0.5f;
        v.lfoMode = 2;
    };
    const std::pair<const char*, std::function<void (CombFilterVisualizer&)>> steps[] = {
        { "first paint", [] (CombFilterVisualizer&) {} },
        { "nothing changed", [] (CombFilterVisualizer&) {} },
        { "the LFO moved", [] (CombFilterVisualizer& v) { v.lfoPhase = 0.3f; } },
        { "the feedback moved", [] (CombFilterVisualizer& v) { v.feedback = 0.8f; } },
        { "the depth moved", [] (CombFilterVisualizer& v) { v.lfoDepth = 0.2f; } },
        { "only the frequency is moved", [] (CombFilterVisualizer& v) { v.lfoMode = 0; } },
        { "both again, taller",
          [] (CombFilterVisualizer& v)
          {
              v.lfoMode = 2;
              v.setSize (v.getWidth(), v.getHeight() + 40);
          } },
    };

    CombFilterVisualizer kept;
    setUp (kept);
    std::vector<std::function<void (CombFilterVisualizer&)>> done;
    for (const auto& [what, change] : steps)
    {
        SCOPED_TRACE (what);
        change (kept);
        done.push_back (change);
        CombFilterVisualizer fresh;
        setUp (fresh);
        for (const auto& c : done)
            c (fresh);
        EXPECT_TRUE (gui::samePixels (gui::render (kept), gui::render (fresh)));
    }
}
