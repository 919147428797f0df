/*
 * Checks the stereo view from its recorded draw operations. It draws two circles in the channel
 * colours that move apart with the width, spokes from their rims whose lengths come from the noise
 * level and a clock, faint previews at the unmoved knob values, and markers, captions and a
 * border. The fixture swaps the view's clock for nowMs, so spoke shapes depend on that member
 * alone and a test can move time by hand. The static helpers spokeFactors and spokeTime are
 * checked directly for their ranges and their precision over long runs. Setters are checked for
 * clamping and repaints, and gallery sheets are rendered at three window sizes.
 */
#include "ViewChecks.h"
#include "kit/QWClock.h"
#include "visualizers/StereoVisualizerComponent.h"

#include <cmath>

using gui::DrawOp;

namespace
{
class StereoViewTest : public gui::GuiTest
{
protected:
    gui::ScopedViewSize size { 1280, 960 };

    // The time the view's clock reads, in milliseconds. It is declared before clock, so it holds
    // its value before the lambda can run.
    double nowMs = 123456.0;
    // Captures this, so a test that changes nowMs changes what the view sees at its next paint.
    QWClock::ScopedSource clock { [this] { return nowMs; } };

    static void laidOut (StereoVisualizerComponent& view)
    {
        view.setSize (256, 128);
        // Red and blue for left and right, apart from the yellow markers, grey border and dark
        // green grid, so each kind can be filtered by colour.
        view.setChannelColors (juce::Colours::red, juce::Colours::blue);
        view.markerColour = juce::Colours::yellow;
        view.borderColour = juce::Colours::grey;
        view.gridColour = juce::Colours::darkgreen;
    }

    // Centre and radius of the circle outlines in a colour (thickness taken off); diagonal
    // spokes have square bounds too, but far smaller than a circle of a 128 px high view.
    struct Circle
    {
        float x, y, r;
    };
    // Radius is half of the width less the line: a width of 2 x 44.8 plus the line gives 44.8.
    static std::vector<Circle> circles (const gui::Recording& rec, juce::Colour colour, float thickness)
    {
        std::vector<Circle> out;
        for (auto& op : rec.withColour (colour))
            if (std::abs (op.bounds.getWidth() - op.bounds.getHeight()) < 1.0e-3f && op.bounds.getWidth() > 80.0f)
                out.push_back (
                    { op.bounds.getCentreX(), op.bounds.getCentreY(), (op.bounds.getWidth() - thickness) / 2.0f });
        return out;
    }
};
}   // namespace

TEST_F (StereoViewTest, CirclesMoveApartWithTheWidth)
{
    StereoVisualizerComponent view;
    laidOut (view);
    // Circle outlines use weight 6, and circles takes this line off to get the radius.
    const auto line = QWUI::strokeWidth (128.0f, 6.0f);

    // Width 1 on 256 x 128: centres at 38.4 and 217.6, radius 44.8.
    view.setValues (1.0f, 0.0f);
    auto rec = gui::record (view);
    auto left = circles (rec, juce::Colours::red, line);
    auto right = circles (rec, juce::Colours::blue, line);
    ASSERT_EQ (left.size(), 1u);
    ASSERT_EQ (right.size(), 1u);
    // Centres sit 0.35 x 256 x width from the middle, 89.6 at width 1. The radius is 0.35 x 128 =
    // 44.8, both here and at width 0.5 further on.
    EXPECT_NEAR (left[0].x, 38.4f, 1.0e-3f);
    EXPECT_NEAR (right[0].x, 217.6f, 1.0e-3f);
    EXPECT_NEAR (left[0].y, 64.0f, 1.0e-3f);
    EXPECT_NEAR (left[0].r, 44.8f, 1.0e-3f);
    EXPECT_NEAR (right[0].r, 44.8f, 1.0e-3f);

    // Width 0: both in the middle, the right one drawn over the left.
    view.setValues (0.0f, 0.0f);
    rec = gui::record (view);
    left = circles (rec, juce::Colours::red, line);
    right = circles (rec, juce::Colours::blue, line);
    ASSERT_EQ (left.size(), 1u);
    ASSERT_EQ (right.size(), 1u);
    EXPECT_FLOAT_EQ (left[0].x, 128.0f);
    EXPECT_FLOAT_EQ (right[0].x, 128.0f);
    // Keeps the last index drawn in each opaque channel colour; blue coming later means the right
    // circle is painted on top.
    size_t leftAt = 0, rightAt = 0;
    for (size_t i = 0; i < rec.ops.size(); ++i)
    {
        leftAt = rec.ops[i].colour == juce::Colours::red ? i : leftAt;
        rightAt = rec.ops[i].colour == juce::Colours::blue ? i : rightAt;
    }
    EXPECT_GT (rightAt, leftAt);

    {
        gui::RepaintCounter repaints (view);
        view.setValues (0.3f, 0.3f);
        view.setChannelColors (juce::Colours::red, juce::Colours::blue);
        // setValues and setChannelColors each repaint once, even though the colours are the ones
        // already set.
        EXPECT_EQ (repaints.count(), 2);
    }

    // setValues clamps both.
    view.setValues (2.0f, -1.0f);
    // Width and noise are clamped to 0..1 independently: 2 becomes 1 and -1 becomes 0.
    EXPECT_EQ (view.stereoWidth, 1.0f);
    EXPECT_EQ (view.noiseLevel, 0.0f);
    view.setValues (-0.5f, 7.0f);
    EXPECT_EQ (view.stereoWidth, 0.0f);
    EXPECT_EQ (view.noiseLevel, 1.0f);
}

TEST_F (StereoViewTest, SpokesStayWithinTheirBoundsAndFollowTheNoise)
{
    // At any time each spoke is between 0 and about 2.06 radii long at full noise.
    for (int k = 0; k < 2000; ++k)
        for (auto a : StereoVisualizerComponent::spokeFactors ((float) k * 0.0137f))
        {
            // 2000 steps of 0.0137 s sample the first 27.4 s of spoke time; 2.07 leaves a little
            // room above the 2.06 stated above.
            ASSERT_GE (a, 0.0f);
            ASSERT_LE (a, 2.07f);
        }

    StereoVisualizerComponent view;
    laidOut (view);
    view.setValues (0.5f, 0.0f);
    const auto spokeLine = QWUI::strokeWidth (128.0f, 4.0f);
    // Left spokes are the left colour at alpha 0.5, drawn with line weight 4.
    const auto leftSpokes = juce::Colours::red.withAlpha (0.5f);
    EXPECT_TRUE (gui::record (view).withColour (leftSpokes).empty());   // no noise, no spokes

    view.setValues (0.5f, 1.0f);
    // Reads the same clock the view reads while painting, so a holds the factors of this very
    // paint. Spokes whose factor is 0 are not drawn, which sets the count.
    const auto a = StereoVisualizerComponent::spokeFactors (StereoVisualizerComponent::spokeTime (nowMs));
    const auto spokes = gui::record (view).withColour (leftSpokes);
    size_t expected = 0;
    for (auto f : a)
        expected += f > 0.0f ? 1 : 0;
    ASSERT_EQ (spokes.size(), expected);
    ASSERT_GT (a[0], 0.0f);
    // Spoke 0 points right from the rim of the left circle (centre 83.2, radius 44.8).
    EXPECT_NEAR (spokes[0].bounds.getX(), 83.2f + 44.8f, 1.0e-3f);
    // At noise 1 a spoke's length is the radius times its factor: 44.8 x a[0] beyond the rim at x
    // 128.
    EXPECT_NEAR (spokes[0].bounds.getRight(), 83.2f + 44.8f + 44.8f * a[0], 1.0e-3f);
    EXPECT_NEAR (spokes[0].bounds.getHeight(), spokeLine, 1.0e-3f);
}

TEST_F (StereoViewTest, SpokesDependOnlyOnTheClock)
{
    StereoVisualizerComponent view;
    laidOut (view);
    view.setValues (0.7f, 0.8f);

    // Collects the right circle's spokes as path strings, so any change in their shape or length
    // shows.
    const auto spokePaths = [&]
    {
        juce::StringArray out;
        for (auto& op : gui::record (view).withColour (juce::Colours::blue.withAlpha (0.5f)))
            out.add (op.path.toString());
        return out;
    };

    const auto first = spokePaths();
    EXPECT_EQ (spokePaths(), first);   // the same clock, the same spokes
    // 40 ms later the spokes have moved. Stepping back gives the same paths again, so nothing
    // builds up between paints.
    nowMs += 40.0;
    EXPECT_NE (spokePaths(), first);
    nowMs -= 40.0;
    EXPECT_EQ (spokePaths(), first);

    // The fixed offsets never change: at time 0 only the offsets are left besides the phases.
    EXPECT_EQ (StereoVisualizerComponent::spokeFactors (0.0f), StereoVisualizerComponent::spokeFactors (0.0f));
}

TEST_F (StereoViewTest, SpokeTimeStaysSmoothOverLongRuns)
{
    // Reduced in double before it becomes seconds in float: a millisecond is still a
    // millisecond after 49.7 days (where a 32-bit counter wraps) and after a year.
    for (auto start : { 0.0, 3600.0e3, 4294967296.0, 365.0 * 86400.0e3 })
    {
        SCOPED_TRACE (start);
        // Each 1 ms step must move the time by 0.001 s within 1e-4. Just below 1000 a float's
        // spacing is about 6.1e-5, so the tolerance holds even at the top of the range.
        for (double ms = start; ms < start + 50.0; ms += 1.0)
        {
            const auto a = StereoVisualizerComponent::spokeTime (ms);
            const auto b = StereoVisualizerComponent::spokeTime (ms + 1.0);
            if (b < a)
                continue;   // the one step where the period starts again
            EXPECT_NEAR (b - a, 0.001f, 1.0e-4f);
        }
        // The result stays from 0 to under 1000 even when the start is a year in.
        EXPECT_GE (StereoVisualizerComponent::spokeTime (start), 0.0f);
        EXPECT_LT (StereoVisualizerComponent::spokeTime (start), 1000.0f);
    }
}

TEST_F (StereoViewTest, PreviewsShowTheUnmovedKnobsPerMode)
{
    // Previews use the marker colour at alpha 0.2 and line weight 2.
    const auto preview = juce::Colours::yellow.withAlpha (0.2f);
    const auto line = QWUI::strokeWidth (128.0f, 2.0f);

    struct Case
    {
        float depth;
        int mode;
        size_t circles, spokes;
    };
    // Depth 0.001 draws no preview, and neither does mode 3. Mode 0 gives 32 preview spokes, mode
    // 1 two preview circles, and mode 2 both.
    const Case cases[] = {
        { 0.001f, 2, 0, 0 }, { 0.5f, 3, 0, 0 }, { 0.5f, 0, 0, 32 }, { 0.5f, 1, 2, 0 }, { 0.5f, 2, 2, 32 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.depth) + " mode " + juce::String (c.mode));
        StereoVisualizerComponent view;
        laidOut (view);
        // The current values differ from the base ones, so the previews at width 0.4 and noise 0.3
        // are drawn away from the live circles and spokes.
        view.setValues (0.8f, 0.6f);
        view.baseStereoWidth = 0.4f;
        view.baseNoiseLevel = 0.3f;
        view.lfoDepth = c.depth;
        view.lfoMode = c.mode;

        const auto rec = gui::record (view);
        const auto rings = circles (rec, preview, line);
        EXPECT_EQ (rings.size(), c.circles);
        // Every op in the preview colour that is not a circle is counted as a spoke.
        EXPECT_EQ (rec.withColour (preview).size() - rings.size(), c.spokes);
        if (rings.size() == 2)
        {
            // At the unmoved width: 0.35 x 256 x 0.4 either side of the middle.
            EXPECT_NEAR (rings[0].x, 128.0f - 35.84f, 1.0e-3f);
            EXPECT_NEAR (rings[1].x, 128.0f + 35.84f, 1.0e-3f);
        }
    }
}

TEST_F (StereoViewTest, MarkersAndCaptionsOnlyOutsideTheEditModesBorderLast)
{
    StereoVisualizerComponent view;
    laidOut (view);
    view.setValues (0.5f, 0.5f);
    view.lfoRate = 12.0f;
    view.lfoDepth = 1.0f;
    // Mode 3 still shows markers and captions here; only the edit modes hide them.
    view.lfoMode = 3;
    view.lfoLabel = "noise+width";

    auto rec = gui::record (view);
    auto markers = rec.withColour (juce::Colours::yellow);
    ASSERT_EQ (markers.size(), 4u);
    // Rate 12 sits at 0.75 of the 228 px between the margins. Depth 1 sits 85 px below the top
    // margin, the whole of 0.85 x 100.
    EXPECT_EQ (markers[0].bounds, juce::Rectangle<float> (14.0f + 0.75f * 228.0f - 5.0f, 4.0f, 10.0f, 10.0f));
    EXPECT_EQ (markers[2].bounds, juce::Rectangle<float> (4.0f, 14.0f + 85.0f - 5.0f, 10.0f, 10.0f));
    EXPECT_FALSE (rec.of (DrawOp::Kind::glyph).empty());

    for (int mode = 1; mode <= 2; ++mode)
    {
        SCOPED_TRACE (mode);
        view.phaseEditMode = mode == 1;
        view.shapeEditMode = mode == 2;
        rec = gui::record (view);
        // In either edit mode the markers and caption glyphs go, but the circles and spokes stay
        // and the grey border is the very last op.
        EXPECT_TRUE (rec.withColour (juce::Colours::yellow).empty());
        EXPECT_TRUE (rec.of (DrawOp::Kind::glyph).empty());
        EXPECT_FALSE (rec.withColour (juce::Colours::red).empty());   // the circles stay
        EXPECT_FALSE (rec.withColour (juce::Colours::red.withAlpha (0.5f)).empty());   // and the spokes
        ASSERT_FALSE (rec.ops.empty());
        EXPECT_EQ (rec.ops.back().colour, juce::Colours::grey);   // the border on top
    }

    // The pointer measures the depth over 85 % of the height inside the margins.
    StereoVisualizerComponent mouseView;
    mouseView.setSize (188, 228);
    // On 188 x 228, y 184 is 170 px below the 14 px margin, all of 0.85 x 200, so depth 1.
    mouseView.mouseDown (gui::eventAt (mouseView, { 89.0f, 184.0f }));
    EXPECT_FLOAT_EQ (mouseView.lfoDepth, 1.0f);
}

TEST_F (StereoViewTest, Gallery)
{
    for (auto [winW, winH] : { std::pair { 640, 480 }, std::pair { 1280, 960 }, std::pair { 2560, 1920 } })
    {
        gui::ScopedViewSize window (winW, winH);
        // Eight looks at three window widths. Where an LFO is on, the current and base values
        // differ, so the previews show beside the live drawing.
        gui::GallerySheet sheet ("stereo-" + juce::String (winW), 3);

        struct Look
        {
            const char* name;
            float width, noise, baseWidth, baseNoise, depth;
            int mode;
            bool phaseEdit, shapeEdit, hovered;
        };
        const Look looks[] = {
            { "mono-silent", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3, false, false, false },
            { "wide-noisy", 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 3, false, false, false },
            { "half", 0.5f, 0.4f, 0.5f, 0.4f, 0.0f, 3, false, false, true },
            { "noise-lfo", 0.6f, 0.7f, 0.6f, 0.4f, 0.6f, 0, false, false, false },
            { "width-lfo", 0.8f, 0.3f, 0.5f, 0.3f, 0.6f, 1, false, false, false },
            { "both-lfo", 0.3f, 0.6f, 0.6f, 0.3f, 0.6f, 2, false, false, false },
            { "phase-edit", 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 2, true, false, false },
            { "shape-edit", 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 2, false, true, false },
        };
        for (auto& look : looks)
        {
            StereoVisualizerComponent view;
            view.setSize ((int) QWUI::vw (20.0f), (int) QWUI::vw (10.0f));
            view.markerColour = QWPalette::accent1;
            view.setChannelColors (QWPalette::accent1, QWPalette::accent2);
            view.borderColour = QWPalette::bgLight;
            view.gridColour = QWPalette::bgLighter;
            view.setValues (look.width, look.noise);
            view.baseStereoWidth = look.baseWidth;
            view.baseNoiseLevel = look.baseNoise;
            view.lfoDepth = look.depth;
            view.lfoMode = look.mode;
            view.lfoRate = 10.0f;
            // The caption names what the mode moves; mode 3 gets none.
            view.lfoLabel = look.mode == 0 ? "noise" : look.mode == 1 ? "width" : look.mode == 2 ? "noise+width" : "";
            view.phaseEditMode = look.phaseEdit;
            view.shapeEditMode = look.shapeEdit;
            view.lfoPhaseOffset = 0.8f;
            view.lfoShape = 2;
            view.editPulse = 0.3f;
            view.hovered = look.hovered;
            sheet.add (view, look.name);
        }
    }
}
