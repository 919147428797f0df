/*
 * Tests LfoFilterVisualizer in two ways: its static mappings (cutoffToNorm, shapeHeights,
 * peakHeight) are called directly with worked numbers, and its paint output is recorded with
 * gui::record and picked apart by exact colour or draw kind. A live shape moved by the LFO is
 * checked by comparing it with the shape of a second, unmodulated view set to the cutoff and
 * resonance the LFO should reach. The fixture fixes the window at 1280 x 960, and asInEditor sizes
 * each view to 256 x 128, so every pixel constant below depends on calling asInEditor before
 * recording. The last two tests fill gallery sheets and check that a view reusing outlines from
 * earlier paints renders the same pixels as a freshly built one.
 */
#include "ViewChecks.h"
#include "visualizers/LfoFilterVisualizer.h"

#include <algorithm>
#include <cmath>

using gui::DrawOp;

namespace
{
class LfoFilterViewTest : public gui::GuiTest
{
protected:
    // At this window size 20 vw is 256 px and 1 vh is 9.6 px; plotTop, plotHeight and the 14 px
    // side margins below hold only for this size.
    gui::ScopedViewSize size { 1280, 960 };

    // The main colour decides which stroke livePath treats as the live shape, so tests that count
    // other colours pass a main colour that differs from those colours.
    static void asInEditor (LfoFilterVisualizer& view, juce::Colour main = QWPalette::accent2)
    {
        view.setSize ((int) QWUI::vw (20.0f), (int) QWUI::vw (10.0f));
        view.mainColour = main;
        view.borderColour = QWPalette::bgLight;
        view.gridColour = QWPalette::bgLighter;
    }

    // Gives an empty path when the main colour is drawn zero times or more than once, so the
    // stroke count is part of every comparison that uses this.
    static juce::Path livePath (LfoFilterVisualizer& view)
    {
        const auto live = gui::record (view).withColour (view.mainColour);
        return live.size() == 1 ? live[0].path : juce::Path();
    }

    // The live shape of a view without LFO at the given cutoff and resonance.
    static juce::Path plainPath (float cutoff, float resonance, bool highPass = false)
    {
        // Only cutoff, resonance and the filter type are set; the LFO fields keep the view's
        // defaults, and that unmoved shape is the reference the modulated views are compared
        // against.
        LfoFilterVisualizer plain;
        asInEditor (plain);
        plain.cutoff = cutoff;
        plain.resonance = resonance;
        plain.highPass = highPass;
        return livePath (plain);
    }

    // Ops are selected by exact colour, alpha included, so these must match the alphas the view
    // paints with: 0.75 for span lines and 0.5 for envelopes.
    static const juce::Colour spanLine;
    static const juce::Colour envelope;
};

const juce::Colour LfoFilterViewTest::spanLine = QWPalette::accent3.withAlpha (0.75f);
const juce::Colour LfoFilterViewTest::envelope = QWPalette::accent3.withAlpha (0.5f);

// Plot geometry of a 256 x 128 view in a 1280 x 960 window.
const float plotTop = 14.0f + 9.6f;
// 0.9 x (128 - 28 - 9.6) = 81.36 px, starting at y = 23.6.
const float plotHeight = 0.9f * (128.0f - 28.0f - 9.6f);

// The plot is 228 px wide between 14 px margins: t = 0 is x 14 and t = 1 is x 242. plotY measures
// down from the plot top, so callers pass 1 minus a height.
float plotX (float t) { return 14.0f + 228.0f * t; }
float plotY (float v) { return plotTop + plotHeight * v; }

// The phase step divides by n - 1, so the last sample ends exactly on the last cycle; n must be at
// least 2. For example, sineCurve (256, 1, 0.5, 0.5) runs 0.5, up to 1, down to 0 and back to 0.5,
// filling the whole 0..1 range.
std::vector<float> sineCurve (int n, float cycles, float centre, float swing, float phase = 0.0f)
{
    std::vector<float> v ((size_t) n);
    for (int j = 0; j < n; ++j)
        v[(size_t) j] =
            centre
            + swing * std::sin (juce::MathConstants<float>::twoPi * (cycles * (float) j / (float) (n - 1) + phase));
    return v;
}

// The saturation transfer curve as the editor builds it.
std::vector<float> saturationCurve (float drive)
{
    // u sweeps -1..1, scaled by 1 + 23 drive²; drive 0.35 stretches it by 3.8175.
    std::vector<float> v (256);
    for (int j = 0; j < 256; ++j)
    {
        const auto u = (2.0f * (float) j / 255.0f - 1.0f) * (1.0f + 23.0f * drive * drive);
        // sign times u² equals u times |u|, which keeps the extra bend odd, so the curve stays
        // point-symmetric about 0.5 at the middle sample.
        const auto sign = u < 0.0f ? -1.0f : 1.0f;
        v[(size_t) j] = 0.5f + 0.5f * std::tanh (u + sign * 0.15f * drive * u * u);
    }
    return v;
}

// A sine period scaled, offset and folded back into -1..1, as the editor's wave-fold plot.
std::vector<float> foldCurve (float fold, float symmetry)
{
    // The amplitude is 1 + 23 fold²; fold 0.3 with symmetry 0.2 peaks at 3.27 before folding.
    std::vector<float> v (256);
    for (int j = 0; j < 256; ++j)
    {
        auto x =
            std::sin (juce::MathConstants<float>::twoPi * (float) j / 255.0f) * (1.0f + 23.0f * fold * fold) + symmetry;
        // Each pass reflects at ±1 until the value lands inside: 3.27 becomes -1.27, then -0.73. A
        // single reflection would leave large amplitudes outside the range.
        while (x > 1.0f || x < -1.0f)
            x = x > 1.0f ? 2.0f - x : -2.0f - x;
        v[(size_t) j] = 0.5f + 0.5f * x;
    }
    return v;
}

// A 64 x 64 transparent picture in the text colour: a sun is a disc of radius 14 with eight rays
// from 18 to 29 px out, 45° apart; a moon is a disc of radius 24 with every pixel within 22 px of
// (44, 24) cleared back to transparent.
juce::Image icon (bool sun)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    g.setColour (QWPalette::text);
    if (sun)
    {
        g.fillEllipse (18.0f, 18.0f, 28.0f, 28.0f);
        for (int i = 0; i < 8; ++i)
        {
            const auto a = (float) i * juce::MathConstants<float>::pi / 4.0f;
            g.drawLine (32.0f + 18.0f * std::cos (a), 32.0f + 18.0f * std::sin (a), 32.0f + 29.0f * std::cos (a),
                        32.0f + 29.0f * std::sin (a), 4.0f);
        }
    }
    else
    {
        // A crescent: a disc with an offset disc taken out of it.
        g.fillEllipse (8.0f, 8.0f, 48.0f, 48.0f);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ 44.0f, 24.0f }) < 22.0f)
                    image.setPixelAt (x, y, juce::Colours::transparentBlack);
    }
    return image;
}
}   // namespace

// The position is the log of hz / 20 over the log of 1000, squared and capped at 1. 632.4555 Hz
// gives log position 0.5, which squares to 0.25. 5 Hz gives -0.2007 and 80 Hz gives +0.2007, and
// both square to 0.040274.
TEST_F (LfoFilterViewTest, CutoffAxisIsTheSquareOfTheLogPosition)
{
    struct Case
    {
        float hz, norm;
    };
    const Case cases[] = {
        { 20.0f, 0.0f },      { 20000.0f, 1.0f }, { 632.4555f, 0.25f },   // half way in log: a quarter of the width
        { 40000.0f, 1.0f },   // capped
        { 5.0f, 0.040274f },   // under 20 Hz it rises again
        { 80.0f, 0.040274f },
    };
    for (auto c : cases)
        EXPECT_NEAR (LfoFilterVisualizer::cutoffToNorm (c.hz), c.norm, 1.0e-5f) << c.hz;
}

// Heights run 0..1 over 256 samples: 0.7 in the pass band, 0.35 at the cutoff and 0 in the stop
// band, with a resonance peak added at the cutoff.
TEST_F (LfoFilterViewTest, ShapeHasItsPassBandTransitionAndResonancePeak)
{
    const auto maxOf = [] (const std::array<float, 256>& a) { return *std::max_element (a.begin(), a.end()); };

    // A cutoff whose position falls on sample 51 (t = 0.2), so the peak is sampled at its top.
    const auto onSample = 20.0f * std::pow (1000.0f, std::sqrt (0.2f));
    const auto full = LfoFilterVisualizer::shapeHeights (onSample, 2.0f, false);
    // 0.35 + 1.4 x (1 - e^-0.5) = 0.35 + 1.4 x 0.3935 = 0.9009.
    EXPECT_NEAR (full[51], 0.35f + 1.4f * (1.0f - std::exp (-0.5f)), 1.0e-3f);   // 0.9009
    EXPECT_FLOAT_EQ (full[0], 0.7f);
    EXPECT_FLOAT_EQ (full[255], 0.0f);

    // No peak at resonance 0.1 or below: the pass band is the highest level.
    for (auto r : { 0.1f, 0.05f, -3.0f })
    {
        const auto flat = LfoFilterVisualizer::shapeHeights (onSample, r, false);
        EXPECT_FLOAT_EQ (maxOf (flat), 0.7f) << r;
        EXPECT_NEAR (flat[51], 0.35f, 1.0e-5f) << r;
    }
    EXPECT_NEAR (LfoFilterVisualizer::peakHeight (0.1f), 0.35f, 1.0e-6f);
    // 2 and 9 give the same height, so the peak stops growing at resonance 2.
    EXPECT_NEAR (LfoFilterVisualizer::peakHeight (2.0f), 0.9009f, 1.0e-4f);
    EXPECT_NEAR (LfoFilterVisualizer::peakHeight (9.0f), 0.9009f, 1.0e-4f);

    // index is a sample of the 256: 237 is t = 0.929, just under a band that starts at 0.94, and
    // 16 is t = 0.063, just past a band that ends at 0.06.
    struct Edge
    {
        const char* name;
        float cutoff;
        bool highPass;
        int index;
        float height;
    };
    const Edge edges[] = {
        // Default: the band at 0.94..1.06, so the low-pass still passes at 0.93 and is half down at 1.
        { "default below the band", 20000.0f, false, 237, 0.7f },
        { "default at the top end", 20000.0f, false, 255, 0.35f },
        { "high-pass mirrors it", 20000.0f, true, 237, 0.0f },
        { "high-pass at the top end", 20000.0f, true, 255, 0.35f },
        // 20 Hz: the band is -0.06..0.06, the low-pass drops at the very left edge.
        { "20 Hz low-pass at the edge", 20.0f, false, 0, 0.35f },
        { "20 Hz low-pass past the band", 20.0f, false, 16, 0.0f },
        { "20 Hz high-pass past the band", 20.0f, true, 16, 0.7f },
        { "beyond 20 kHz", 40000.0f, false, 255, 0.35f },
    };
    // Resonance 0.1 is used so that no peak is added and the heights show the bare band edges.
    for (auto& e : edges)
        EXPECT_NEAR (LfoFilterVisualizer::shapeHeights (e.cutoff, 0.1f, e.highPass)[(size_t) e.index], e.height,
                     1.0e-5f)
            << e.name;
}

// Resonance moves by m and the cutoff by 2 x m octaves, where m is the shape value times the
// depth. span lines are 2 per moved target, 4 when both move and 0 when nothing moves.
TEST_F (LfoFilterViewTest, LiveShapeFollowsTheLfoWithItsPhaseOffset)
{
    struct Case
    {
        const char* name;
        float cutoff, resonance, depth;
        int mode;
        float phase, offset;
        int shape;
        float sameCutoff, sameResonance;
        size_t spanLines;
    };
    // The held cases work out as follows. 10 kHz plus two octaves is 40 kHz, held to 20 kHz. 40 Hz
    // at phase 0.5 (cosine -1, so m = -1) goes two octaves down to 10 Hz, held to 20 Hz. Resonance
    // 0.3 - 0.5 = -0.2 is held to 0.1.
    const Case cases[] = {
        { "depth 0", 1000.0f, 1.0f, 0.0f, 0, 0.0f, 0.0f, 0, 1000.0f, 1.0f, 0 },
        { "mode 3", 1000.0f, 1.0f, 0.8f, 3, 0.0f, 0.0f, 0, 1000.0f, 1.0f, 0 },
        // Cosine at 0 is 1: two octaves up at full depth, one at half.
        { "cutoff up", 1000.0f, 1.0f, 0.5f, 0, 0.0f, 0.0f, 0, 2000.0f, 1.0f, 2 },
        { "cutoff held at 20 kHz", 10000.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f, 0, 20000.0f, 1.0f, 2 },
        { "cutoff held at 20 Hz", 40.0f, 1.0f, 1.0f, 0, 0.5f, 0.0f, 0, 20.0f, 1.0f, 2 },
        { "resonance up", 1000.0f, 1.0f, 0.5f, 1, 0.0f, 0.0f, 0, 1000.0f, 1.5f, 2 },
        { "resonance held at 0.1", 1000.0f, 0.3f, 0.5f, 1, 0.5f, 0.0f, 0, 1000.0f, 0.1f, 2 },
        { "both", 1000.0f, 1.0f, 0.5f, 2, 0.0f, 0.0f, 0, 2000.0f, 1.5f, 4 },
        // Phase 0.9 plus offset 0.2 is 0.1: the triangle there is 0.2, so m = -0.6 x depth.
        { "phase plus offset", 1000.0f, 1.0f, 0.5f, 1, 0.9f, 0.2f, 3, 1000.0f, 0.7f, 2 },
        { "shape 7 is the cosine", 1000.0f, 1.0f, 0.5f, 1, 0.0f, 0.0f, 7, 1000.0f, 1.5f, 2 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LfoFilterVisualizer view;
        asInEditor (view);
        view.cutoff = c.cutoff;
        view.resonance = c.resonance;
        view.lfoDepth = c.depth;
        view.lfoMode = c.mode;
        view.lfoPhase = c.phase;
        view.lfoPhaseOffset = c.offset;
        view.lfoShape = c.shape;
        // Both checks run on the same settings: the path must match the target shape, and the
        // count of span lines must match the modes.
        EXPECT_TRUE (gui::pathsClose (livePath (view), plainPath (c.sameCutoff, c.sameResonance)));
        EXPECT_EQ (gui::record (view).withColour (spanLine).size(), c.spanLines);
    }

    // Below the 0.01 threshold the shape still bends, only the span lines stay away.
    LfoFilterVisualizer slight;
    asInEditor (slight);
    slight.cutoff = 1000.0f;
    slight.lfoDepth = 0.005f;
    EXPECT_TRUE (gui::record (slight).withColour (spanLine).empty());
    EXPECT_FALSE (gui::pathsClose (livePath (slight), plainPath (1000.0f, 0.7f), 0));
    EXPECT_TRUE (gui::pathsClose (livePath (slight), plainPath (1000.0f * std::pow (2.0f, 0.01f), 0.7f)));
}

// Resonance 1 at depth 1 spans 0..2, and cutoff 20 Hz spans 5..80 Hz, with the ends left
// unclamped.
TEST_F (LfoFilterViewTest, SpanLinesMarkTheOctavesAndThePeakHeights)
{
    LfoFilterVisualizer view;
    asInEditor (view);
    view.cutoff = 20.0f;
    view.resonance = 1.0f;
    view.lfoDepth = 1.0f;
    view.lfoMode = 2;

    const auto lines = gui::record (view).withColour (spanLine);
    // Two vertical lines for the cutoff ends, then two horizontal lines for the resonance ends.
    ASSERT_EQ (lines.size(), 4u);
    // Two octaves each way, not held to 20 Hz: 5 Hz maps a little right of the left edge,
    // as does 80 Hz.
    EXPECT_NEAR (lines[0].bounds.getCentreX(), plotX (LfoFilterVisualizer::cutoffToNorm (5.0f)), 1.0e-3f);
    EXPECT_NEAR (lines[1].bounds.getCentreX(), plotX (LfoFilterVisualizer::cutoffToNorm (80.0f)), 1.0e-3f);
    EXPECT_GT (lines[0].bounds.getCentreX(), 20.0f);
    EXPECT_FLOAT_EQ (lines[0].bounds.getY(), 0.0f);
    EXPECT_FLOAT_EQ (lines[0].bounds.getBottom(), 128.0f);

    // Resonance 0 and 2: the peak heights 0.35 and 0.9009, inside the side margins.
    EXPECT_NEAR (lines[2].bounds.getCentreY(), plotY (1.0f - 0.35f), 1.0e-3f);
    EXPECT_NEAR (lines[3].bounds.getCentreY(), plotY (1.0f - 0.9009f), 1.0e-2f);
    EXPECT_FLOAT_EQ (lines[2].bounds.getX(), 14.0f);
    EXPECT_FLOAT_EQ (lines[2].bounds.getRight(), 242.0f);
}

TEST_F (LfoFilterViewTest, CurvesEnvelopesAndIcons)
{
    LfoFilterVisualizer view;
    // The main colour is accent1 here, so none of the curve colours checked below collide with a
    // hidden filter stroke.
    asInEditor (view, QWPalette::accent1);
    view.showFilter = false;
    const auto curveLine = QWUI::strokeWidth (128.0f, 6.0f);

    // A curve of one value is skipped; the others span the 12 px curve area, white when
    // they have no colour of their own.
    view.curves = { { 0.5f }, sineCurve (256, 1.0f, 0.5f, 0.5f), std::vector<float> (40, 0.25f) };
    view.curveColours = { juce::Colours::red, juce::Colours::green };
    auto rec = gui::record (view);
    EXPECT_TRUE (rec.withColour (juce::Colours::red).empty());
    const auto green = rec.withColour (juce::Colours::green);
    const auto white = rec.withColour (juce::Colours::white);
    ASSERT_EQ (green.size(), 1u);
    ASSERT_EQ (white.size(), 1u);
    EXPECT_NEAR (green[0].bounds.getY(), 12.0f - curveLine / 2.0f, 0.1f);
    EXPECT_NEAR (green[0].bounds.getBottom(), 116.0f + curveLine / 2.0f, 0.1f);
    EXPECT_NEAR (white[0].bounds.getX(), 12.0f - curveLine / 2.0f, 1.0e-3f);
    EXPECT_NEAR (white[0].bounds.getRight(), 244.0f + curveLine / 2.0f, 1.0e-3f);
    // Curve values grow upward across the 104 px area from y 12 to 116: 0.25 lands at 12 + 104 x
    // 0.75 = 90.
    EXPECT_NEAR (white[0].bounds.getCentreY(), 12.0f + 104.0f * 0.75f, 1.0e-3f);

    // Envelopes: only with a visible depth, a lower curve and a mode that moves the second target.
    struct Case
    {
        float depth;
        int mode;
        bool low, high;
        size_t drawn;
    };
    // Two envelopes need modes 1 or 2 and both curves. The high envelope without the low one draws
    // nothing, and depth 0.01 counts as not visible.
    const Case cases[] = {
        { 0.5f, 1, true, true, 2 },  { 0.5f, 2, true, true, 2 }, { 0.5f, 2, true, false, 1 },
        { 0.5f, 2, false, true, 0 }, { 0.5f, 0, true, true, 0 }, { 0.5f, 3, true, true, 0 },
        { 0.01f, 1, true, true, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.depth) + " mode " + juce::String (c.mode));
        view.lfoDepth = c.depth;
        view.lfoMode = c.mode;
        view.envelopeLow = c.low ? sineCurve (256, 1.0f, 0.4f, 0.3f) : std::vector<float> {};
        view.envelopeHigh = c.high ? sineCurve (256, 1.0f, 0.6f, 0.3f) : std::vector<float> {};
        EXPECT_EQ (gui::record (view).withColour (envelope).size(), c.drawn);
    }

    // Icons: only when asked for and both pictures are there, each at its share of half opacity.
    view.sunIcon = icon (true);
    view.moonIcon = icon (false);
    // With blend 0.25 the moon gets 0.5 x 0.75 = 0.375 alpha and the sun 0.5 x 0.25 = 0.125.
    view.iconBlend = 0.25f;
    EXPECT_TRUE (gui::record (view).of (DrawOp::Kind::drawImage).empty());
    view.showIcons = true;
    auto images = gui::record (view).of (DrawOp::Kind::drawImage);
    ASSERT_EQ (images.size(), 2u);
    // The casts to int drop the fractions: 3.5 vw is 44.8 px and 1 vw is 12.8 px.
    const auto side = (float) (int) QWUI::vw (3.5f);   // 44
    const auto inset = (float) (int) QWUI::vw (1.0f);   // 12
    EXPECT_TRUE (images[0].image == view.moonIcon);
    EXPECT_NEAR (images[0].colour.getFloatAlpha(), 0.375f, 1.0f / 255.0f);
    EXPECT_EQ (images[0].bounds, juce::Rectangle<float> (inset, inset, side, side));
    EXPECT_TRUE (images[1].image == view.sunIcon);
    EXPECT_NEAR (images[1].colour.getFloatAlpha(), 0.125f, 1.0f / 255.0f);
    // The sun starts at int (44 + 1.3 x 12) = 59, after the moon, which is drawn first.
    EXPECT_EQ (images[1].bounds, juce::Rectangle<float> ((float) (int) (side + 1.3f * inset), inset, side, side));

    // An empty sun alone is enough to drop both pictures.
    view.sunIcon = {};
    EXPECT_TRUE (gui::record (view).of (DrawOp::Kind::drawImage).empty());
}

TEST_F (LfoFilterViewTest, FilterSectionStaysUnderTheEditPanesWithoutMarkers)
{
    LfoFilterVisualizer view;
    asInEditor (view);
    view.lfoRate = 4.0f;
    view.lfoDepth = 0.3f;
    // Markers are counted as accent1 ops with 10 x 10 bounds. The view's main colour here is
    // accent2, so the filter shape never adds to the count.
    const auto triangles = [&]
    {
        size_t n = 0;
        for (auto& op : gui::record (view).withColour (QWPalette::accent1))
            n +=
                std::abs (op.bounds.getWidth() - 10.0f) < 1.0e-3f && std::abs (op.bounds.getHeight() - 10.0f) < 1.0e-3f;
        return n;
    };

    EXPECT_EQ (triangles(), 4u);
    EXPECT_EQ (gui::record (view).withColour (view.mainColour).size(), 1u);

    view.phaseEditMode = true;
    EXPECT_EQ (triangles(), 0u);
    const auto rec = gui::record (view);
    ASSERT_EQ (rec.withColour (view.mainColour).size(), 1u);
    // The pane's bar is drawn after the filter shape.
    size_t shapeAt = 0, barAt = 0;
    for (size_t i = 0; i < rec.ops.size(); ++i)
    {
        if (rec.ops[i].colour == view.mainColour)
            shapeAt = i;
        if (rec.ops[i].colour == QWPalette::bgLighter && rec.ops[i].kind == DrawOp::Kind::fillRect)
            barAt = i;
    }
    // The last main-colour op must come before the last bgLighter fill, so the pane covers the
    // shape rather than the reverse.
    EXPECT_GT (barAt, shapeAt);

    view.showFilter = false;
    EXPECT_TRUE (gui::record (view).withColour (view.mainColour).empty());
    // Hiding the filter removes both the live stroke and the faint base stroke at 0.2 alpha.
    EXPECT_TRUE (gui::record (view).withColour (view.mainColour.withAlpha (0.2f)).empty());
}

// Only fills sheets named by window width at three sizes; the test body itself checks nothing.
// Each view sits in its own block, so every look starts from a new view.
TEST_F (LfoFilterViewTest, GalleryOfTheFiveUses)
{
    for (auto [winW, winH] : { std::pair { 640, 480 }, std::pair { 1280, 960 }, std::pair { 2560, 1920 } })
    {
        gui::ScopedViewSize window (winW, winH);
        gui::GallerySheet sheet ("curve-filter-" + juce::String (winW), 3);

        // Shared LFO settings for every use; a fixed phase 0.15 and rate keep the sheets the same
        // from run to run.
        const auto lfo = [] (LfoFilterVisualizer& v, float depth, int mode, const char* label)
        {
            v.lfoDepth = depth;
            v.lfoMode = mode;
            v.lfoPhase = 0.15f;
            v.lfoRate = 9.0f;
            v.lfoLabel = label;
        };

        {
            LfoFilterVisualizer wow;
            asInEditor (wow, QWPalette::accent1);
            wow.showFilter = false;
            wow.curves = { sineCurve (256, 2.0f, 0.5f, 0.3f), sineCurve (256, 5.0f, 0.5f, 0.15f, 0.25f) };
            wow.curveColours = { QWPalette::accent1, QWPalette::accent2 };
            lfo (wow, 0.4f, 2, "wow+chorus");
            sheet.add (wow, "wow-chorus");
        }
        for (auto tone : { 0.1f, 0.85f })
        {
            LfoFilterVisualizer sat;
            asInEditor (sat, QWPalette::accent1);
            sat.showFilter = false;
            sat.curves = { saturationCurve (0.35f) };
            sat.curveColours = { QWPalette::accent2.interpolatedWith (QWPalette::accent1, tone) };
            sat.envelopeLow = saturationCurve (0.2f);
            sat.envelopeHigh = saturationCurve (0.5f);
            sat.sunIcon = icon (true);
            sat.moonIcon = icon (false);
            sat.showIcons = true;
            sat.iconBlend = tone;
            lfo (sat, 0.6f, 1, "tone");
            sheet.add (sat, "saturation-tone-" + juce::String (tone));
        }
        {
            LfoFilterVisualizer fold;
            asInEditor (fold, QWPalette::accent1);
            fold.showFilter = false;
            fold.curves = { foldCurve (0.3f, 0.2f) };
            fold.curveColours = { QWPalette::accent1 };
            fold.envelopeLow = foldCurve (0.2f, 0.2f);
            fold.envelopeHigh = foldCurve (0.4f, 0.2f);
            lfo (fold, 0.5f, 2, "fold+sym");
            fold.hovered = true;
            sheet.add (fold, "wave-fold");
        }
        {
            LfoFilterVisualizer lowPass;
            asInEditor (lowPass, QWPalette::accent2);
            lowPass.cutoff = 2500.0f;
            lowPass.resonance = 1.4f;
            lfo (lowPass, 0.5f, 0, "cut");
            sheet.add (lowPass, "low-pass");
        }
        {
            LfoFilterVisualizer highPass;
            asInEditor (highPass, QWPalette::accent1);
            highPass.cutoff = 300.0f;
            highPass.resonance = 1.9f;
            highPass.highPass = true;
            lfo (highPass, 0.6f, 2, "cut+res");
            sheet.add (highPass, "high-pass");
        }
        {
            LfoFilterVisualizer split;
            asInEditor (split, QWPalette::accent1);
            split.cutoff = 8000.0f;
            split.resonance = 0.1f;
            lfo (split, 0.0f, 3, "");
            split.lfoFree = true;
            split.lfoRateHz = 0.75f;
            sheet.add (split, "split-free");
        }
        {
            LfoFilterVisualizer defaults;
            asInEditor (defaults, QWPalette::accent2);
            sheet.add (defaults, "defaults");
        }
        for (auto [name, phase, shape] :
             { std::tuple { "phase-edit", true, false }, std::tuple { "shape-edit", false, true } })
        {
            LfoFilterVisualizer edit;
            asInEditor (edit, QWPalette::accent2);
            edit.cutoff = 2500.0f;
            edit.resonance = 1.4f;
            lfo (edit, 0.5f, 0, "cut");
            edit.phaseEditMode = phase;
            edit.shapeEditMode = shape;
            edit.lfoPhaseOffset = 0.4f;
            edit.lfoShape = 4;
            edit.editPulse = 0.25f;
            sheet.add (edit, name);
        }
    }
}

// The view keeps the outlines of its curves between paints: whatever changed since the
// last paint (a curve, the live shape, a stroke's width with the size, the pixel scale),
// it must draw exactly what a view painted for the first time draws.
TEST_F (LfoFilterViewTest, RepaintsDrawWhatAFirstPaintDraws)
{
    // The second curve has 64 samples against 256 for the others, so outlines of different lengths
    // are kept side by side.
    const auto setUp = [] (LfoFilterVisualizer& v)
    {
        asInEditor (v);
        v.curves = { sineCurve (256, 1.0f, 0.5f, 0.3f), sineCurve (64, 2.0f, 0.4f, 0.2f) };
        v.envelopeLow = sineCurve (256, 1.0f, 0.3f, 0.2f);
        v.envelopeHigh = sineCurve (256, 1.0f, 0.7f, 0.2f);
        v.lfoDepth = 0.5f;
        v.lfoMode = 2;
    };
    struct Step
    {
        const char* what;
        std::function<void (LfoFilterVisualizer&)> change;
        float scale;
    };
    // Steps are cumulative on the kept view, and "twice the pixels" changes only the render scale,
    // which the next step drops back to 1.
    const Step steps[] = {
        { "first paint", [] (LfoFilterVisualizer&) {}, 1.0f },
        { "nothing changed", [] (LfoFilterVisualizer&) {}, 1.0f },
        { "the LFO moved", [] (LfoFilterVisualizer& v) { v.lfoPhase = 0.3f; }, 1.0f },
        { "a curve changed", [] (LfoFilterVisualizer& v) { v.curves[1][10] = 0.9f; }, 1.0f },
        { "a curve fewer", [] (LfoFilterVisualizer& v) { v.curves.pop_back(); }, 1.0f },
        { "the cutoff moved", [] (LfoFilterVisualizer& v) { v.cutoff = 800.0f; }, 1.0f },
        { "twice the pixels", [] (LfoFilterVisualizer&) {}, 2.0f },
        { "a curve more", [] (LfoFilterVisualizer& v) { v.curves.push_back (sineCurve (32, 3.0f, 0.5f, 0.4f)); },
          1.0f },
        { "taller", [] (LfoFilterVisualizer& v) { v.setSize (v.getWidth(), v.getHeight() + 40); }, 1.0f },
    };

    LfoFilterVisualizer kept;
    setUp (kept);
    std::vector<std::function<void (LfoFilterVisualizer&)>> done;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (kept);
        done.push_back (step.change);
        LfoFilterVisualizer fresh;
        setUp (fresh);
        // The fresh view replays every change so far from scratch, so it is the first-paint
        // reference for the same state.
        for (const auto& change : done)
            change (fresh);
        // Both are rendered at the step's scale, so a kept outline built at another scale would
        // show up as a pixel difference.
        EXPECT_TRUE (gui::samePixels (gui::render (kept, step.scale), gui::render (fresh, step.scale)));
    }
}
