/*
 * Tests the LFO overlay view in two ways: pointer events must produce the expected rate, depth,
 * phase offset, shape, callbacks and repaints, and painted output must land in the expected
 * places. Drawing checks record the paint calls through gui::record and filter them by colour or
 * kind, so each layer is told apart by the colour it uses. OverlayProbe paints only the overlay's
 * layers in a fixed order. CallLog turns callbacks into strings so that both which callbacks fire
 * and their order can be compared. The fixture fixes the window size, which sets the margins and
 * stroke widths that every expected number here depends on.
 */
#include "ViewTesting.h"
#include "visualizers/LfoOverlay.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using gui::DrawOp;

namespace
{
// A view with nothing but the overlay, drawn in the phaser's and flanger's order.
class OverlayProbe final : public LfoOverlayComponent
{
public:
    // Defaults to the plot depth axis; the pointer test passes frame to check depth measured over
    // the view's margins instead.
    explicit OverlayProbe (DepthAxis axis = DepthAxis::plot) : LfoOverlayComponent (axis) {}

    // Markers come after grid and border, so they are painted over them; the ops recorded for each
    // layer keep this order.
    void paint (juce::Graphics& g) override
    {
        drawGrid (g);
        drawBorder (g);
        drawStandardMarkers (g);
        drawPhasePane (g);
        drawShapePane (g);
        drawCaptions (g);
    }
};

// Every callback of a view, written down as "rate 7", "depth 0.5", ... in call order.
struct CallLog
{
    // One entry per callback, in the order the view fired them.
    std::vector<std::string> calls;

    // Replaces all four callbacks of the view; the lambdas capture this, so the log must outlive
    // any event sent to the view.
    void attach (LfoOverlayComponent& v)
    {
        v.onRateChange = [this] (float r) { add ("rate", r); };
        v.onDepthChange = [this] (float d) { add ("depth", d); };
        v.onPhaseChange = [this] (float p) { add ("phase", p); };
        // The shape is logged as a float, so shape 3 prints as "shape 3", the same as the other
        // values.
        v.onShapeChange = [this] (int s) { add ("shape", (float) s); };
    }

    void add (const char* what, float value)
    {
        std::ostringstream s;
        // Default stream formatting prints 7.0f as "7", 0.5f as "0.5" and 1.0f as "1", matching
        // the strings the tests expect.
        s << what << ' ' << value;
        calls.push_back (s.str());
    }
};

// Ignores alpha, so a colour whose alpha pulses can still be found by its hue.
bool sameRgb (juce::Colour a, juce::Colour b)
{
    return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
}

// Button sets for synthetic events; shiftLeft is a left press with shift held.
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto right = juce::ModifierKeys::rightButtonModifier;
const juce::ModifierKeys shiftLeft { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };

// Every test in this fixture runs at the window size set below.
class LfoOverlayTest : public gui::GuiTest
{
protected:
    // At 1200 x 900 one percent of the height is 9 px: the plot of a view 137 px high
    // starts at y = 23 and is 90 px tall, so depth is (y - 23) / 90.
    gui::ScopedViewSize size { 1200, 900 };
};
}   // namespace

//==============================================================================
TEST_F (LfoOverlayTest, PointerMapsToRateAndDepthOverTheMargins)
{
    // View size, depth axis, synced or free rate, pointer position, and the rate and depth
    // expected after a press there.
    struct Case
    {
        int w, h;
        LfoOverlayComponent::DepthAxis axis;
        bool free;
        int x, y;
        float rate, depth;
    };
    const auto plot = LfoOverlayComponent::DepthAxis::plot;
    const auto frame = LfoOverlayComponent::DepthAxis::frame;
    // Worked example on the plot axis: x = 89 gives (89 - 14) / 160 = 0.46875 of the width, times
    // 16 = 7.5, which a synced rate cuts to 7 and a free one keeps. y = 68 gives (68 - 23) / 90 =
    // 0.5, and y = 50 gives 0.3. Points past either margin clamp to 0 and 16 for rate and to 0 and
    // 1 for depth. On the frame axis, y = 99 gives (99 - 14) / 170 = 0.5.
    const Case cases[] = {
        // Usable width 160: synced rates are cut to whole steps, free ones are not.
        { 188, 137, plot, false, 14, 23, 0.0f, 0.0f },
        { 188, 137, plot, false, 89, 68, 7.0f, 0.5f },
        { 188, 137, plot, false, 174, 113, 16.0f, 1.0f },
        { 188, 137, plot, false, 0, 0, 0.0f, 0.0f },
        { 188, 137, plot, false, 188, 137, 16.0f, 1.0f },
        { 188, 137, plot, true, 89, 50, 7.5f, 0.3f },
        { 188, 137, plot, false, -40, -40, 0.0f, 0.0f },
        { 188, 137, plot, false, 400, 400, 16.0f, 1.0f },
        // Depth over 85 % of the height inside the margins, no window term: 200 px -> 170.
        { 188, 228, frame, false, 89, 14, 7.0f, 0.0f },
        { 188, 228, frame, false, 89, 99, 7.0f, 0.5f },
        { 188, 228, frame, false, 89, 184, 7.0f, 1.0f },
        // Too small for the margins: the usable size counts as one pixel.
        { 20, 20, plot, false, 14, 23, 0.0f, 0.0f },
        { 20, 20, plot, false, 15, 24, 16.0f, 1.0f },
        { 20, 20, frame, true, 13, 14, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " at " + juce::String (c.x) + ","
                      + juce::String (c.y) + (c.free ? " free" : " synced"));
        // A fresh view per case, so no rate or depth carries over from the case before.
        OverlayProbe view (c.axis);
        view.setSize (c.w, c.h);
        view.lfoFree = c.free;
        // A single press with no drag already sets both rate and depth.
        view.mouseDown (gui::eventAt (view, { (float) c.x, (float) c.y }));
        EXPECT_FLOAT_EQ (view.lfoRate, c.rate);
        // Depth is compared with a tolerance because it comes from a division by the pane height.
        EXPECT_NEAR (view.lfoDepth, c.depth, 1.0e-6f);
    }
}

// widthFraction puts x over the width, and the tremolo scale spans 0 to 10 over it. Synced rates
// round to nearest with halves going to even: 25 / 200 = 0.125 gives 1.25, so 1, and 50 / 200
// gives 2.5, so 2. Positions outside the width clamp to 0 and 10.
TEST_F (LfoOverlayTest, TremoloScaleRoundsHalvesToEvenOverTheWholeWidth)
{
    struct Case
    {
        int x, width;
        bool free;
        float rate;
    };
    const Case cases[] = {
        { 25, 200, false, 1.0f },   // 1.25
        { 50, 200, false, 2.0f },   // 2.5 goes to the even neighbour
        { 70, 200, false, 4.0f },   // 3.5
        { 125, 200, false, 6.0f },   // 6.25
        { 125, 200, true, 6.25f },  { -10, 200, false, 0.0f },
        { 210, 200, false, 10.0f }, { 0, 0, false, 0.0f },   // no width: one pixel, never a division by zero
        { 3, 0, true, 10.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + " of " + juce::String (c.width));
        // A zero width counts as one pixel, so x = 3 of width 0 clamps to the full scale, giving
        // 10 when free.
        const auto t = LfoOverlay::widthFraction (c.x, c.width);
        // A zero width must not produce an infinity or NaN.
        EXPECT_TRUE (std::isfinite (t));
        EXPECT_FLOAT_EQ (LfoOverlay::tremoloRateFromFraction (t, c.free), c.rate);
    }
}

TEST_F (LfoOverlayTest, EachGestureFiresOnlyTheCallbacksOfWhatItEdits)
{
    enum class Mode { none, phase, shape };
    // Rules the table checks: without an edit mode, a plain left click or drag sets rate and
    // depth, while shift or the right button sets only depth. In phase mode, only a plain left
    // press edits, and it sets just the phase offset, for example (134 - 14) / 160 = 0.75. In
    // shape mode, a press steps the shape by one, with or without shift, and a drag does nothing.
    struct Case
    {
        const char* name;
        Mode mode;
        juce::ModifierKeys mods;
        bool drag;
        float x, y;
        std::vector<std::string> calls;
        float rate, depth, phase;
        int shape;
    };
    // Starting values: rate 3, depth 0.25, phase offset 0.5, shape 2.
    const Case cases[] = {
        { "click", Mode::none, left, false, 89, 68, { "rate 7", "depth 0.5" }, 7, 0.5f, 0.5f, 2 },
        { "drag", Mode::none, left, true, 174, 113, { "rate 16", "depth 1" }, 16, 1, 0.5f, 2 },
        { "shift-drag", Mode::none, shiftLeft, true, 174, 68, { "depth 0.5" }, 3, 0.5f, 0.5f, 2 },
        { "right-drag", Mode::none, right, true, 174, 68, { "depth 0.5" }, 3, 0.5f, 0.5f, 2 },
        { "right click", Mode::none, right, false, 14, 113, { "depth 1" }, 3, 1, 0.5f, 2 },
        { "phase click", Mode::phase, left, false, 14, 113, { "phase 0" }, 3, 0.25f, 0, 2 },
        { "phase drag", Mode::phase, left, true, 134, 113, { "phase 0.75" }, 3, 0.25f, 0.75f, 2 },
        { "phase shift-click", Mode::phase, shiftLeft, false, 14, 113, {}, 3, 0.25f, 0.5f, 2 },
        { "phase right-drag", Mode::phase, right, true, 14, 113, {}, 3, 0.25f, 0.5f, 2 },
        { "shape click", Mode::shape, left, false, 14, 113, { "shape 3" }, 3, 0.25f, 0.5f, 3 },
        { "shape shift-click", Mode::shape, shiftLeft, false, 14, 113, { "shape 3" }, 3, 0.25f, 0.5f, 3 },
        { "shape drag", Mode::shape, left, true, 14, 113, {}, 3, 0.25f, 0.5f, 2 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Known starting values, so any field that ends unchanged shows that its callback did not
        // fire.
        OverlayProbe view;
        view.setSize (188, 137);
        view.lfoRate = 3;
        view.lfoDepth = 0.25f;
        view.lfoPhaseOffset = 0.5f;
        view.lfoShape = 2;
        view.phaseEditMode = c.mode == Mode::phase;
        view.shapeEditMode = c.mode == Mode::shape;
        CallLog log;
        log.attach (view);

        const auto event = gui::eventAt (view, { c.x, c.y }, c.mods);
        // A drag event alone, with no preceding press, is enough to edit.
        if (c.drag)
            view.mouseDrag (event);
        else
            view.mouseDown (event);

        // Comparing whole lists checks the order too: rate is always reported before depth.
        EXPECT_EQ (log.calls, c.calls);
        EXPECT_FLOAT_EQ (view.lfoRate, c.rate);
        EXPECT_FLOAT_EQ (view.lfoDepth, c.depth);
        EXPECT_FLOAT_EQ (view.lfoPhaseOffset, c.phase);
        EXPECT_EQ (view.lfoShape, c.shape);
    }
}

// Shape starts at 0, each press advances by one and wraps from 4 back to 0, so five clicks visit
// all five shapes and end where they began.
TEST_F (LfoOverlayTest, ClicksInShapeModeCycleThroughTheFiveShapes)
{
    OverlayProbe view;
    view.setSize (188, 137);
    view.shapeEditMode = true;
    CallLog log;
    log.attach (view);

    gui::Mouse mouse (view);
    std::vector<int> shapes;
    for (int i = 0; i < 5; ++i)
    {
        // The position of the click plays no part in shape mode.
        mouse.click ({ 100.0f, 60.0f });
        shapes.push_back (view.lfoShape);
    }
    EXPECT_EQ (shapes, (std::vector<int> { 1, 2, 3, 4, 0 }));
    EXPECT_EQ (log.calls, (std::vector<std::string> { "shape 1", "shape 2", "shape 3", "shape 4", "shape 0" }));

    // A press that turns into a drag still steps once, on the press.
    mouse.down ({ 10.0f, 10.0f });
    mouse.drag ({ 150.0f, 100.0f });
    mouse.up ({ 150.0f, 100.0f });
    EXPECT_EQ (view.lfoShape, 1);
    EXPECT_EQ (log.calls.size(), 6u);
}

// With no callbacks assigned, edits must still update the values and must not try to call an empty
// callback.
TEST_F (LfoOverlayTest, WithoutCallbacksTheValuesStillFollowThePointer)
{
    OverlayProbe view;
    view.setSize (188, 137);
    gui::Mouse mouse (view);
    mouse.down ({ 89.0f, 68.0f });
    // The drag moves to x = 134, which gives (134 - 14) / 160 = 0.75 of 16 = 12, and to y = 23,
    // the top of the plot, which gives depth 0.
    mouse.drag ({ 134.0f, 23.0f });
    EXPECT_FLOAT_EQ (view.lfoRate, 12.0f);
    EXPECT_FLOAT_EQ (view.lfoDepth, 0.0f);

    view.shapeEditMode = true;
    mouse.click ({ 10.0f, 10.0f });
    EXPECT_EQ (view.lfoShape, 1);
}

// Entering, leaving and any press that reaches an edit path repaint once, even a phase-mode
// shift-click that changes no value. A move and a shape-mode drag do not repaint.
TEST_F (LfoOverlayTest, HoverAndEveryEditRepaintButAMoveOnlySetsTheCursor)
{
    OverlayProbe view;
    view.setSize (188, 137);
    gui::RepaintCounter repaints (view);

    struct Step
    {
        const char* name;
        std::function<void()> act;
        int repaints;
    };
    const Step steps[] = {
        { "enter",
          [&] {
              view.mouseEnter (gui::eventAt (view, { 5, 5 }, {}));
          },
          1 },
        { "move",
          [&] {
              view.mouseMove (gui::eventAt (view, { 6, 6 }, {}));
          },
          0 },
        { "click",
          [&] {
              view.mouseDown (gui::eventAt (view, { 50, 50 }));
          },
          1 },
        { "phase shift-click",
          [&]
          {
              view.phaseEditMode = true;
              view.mouseDown (gui::eventAt (view, { 50, 50 }, shiftLeft));
          },
          1 },
        { "shape click",
          [&]
          {
              view.phaseEditMode = false;
              view.shapeEditMode = true;
              view.mouseDown (gui::eventAt (view, { 50, 50 }));
          },
          1 },
        { "shape drag",
          [&] {
              view.mouseDrag (gui::eventAt (view, { 60, 50 }));
          },
          0 },
        { "exit",
          [&] {
              view.mouseExit (gui::eventAt (view, { 200, 5 }, {}));
          },
          1 },
    };
    for (auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        // Counted per step; the steps share one view, so the edit modes set in one step stay in
        // force for the next.
        const auto before = repaints.count();
        s.act();
        EXPECT_EQ (repaints.count() - before, s.repaints);
    }
}

//==============================================================================
TEST_F (LfoOverlayTest, GridHasNineSquareSpacedLinesEachWay)
{
    // On a 200 x 100 view the grid spacing is a tenth of the width, 20 px, for both directions, so
    // lines lie at 20, 40, ... 180 both ways.
    OverlayProbe view;
    view.setSize (200, 100);
    view.gridColour = juce::Colours::green;
    const auto rec = gui::record (view);
    const auto lines = rec.withColour (juce::Colours::green);
    ASSERT_EQ (lines.size(), 18u);

    std::vector<float> xs, ys;
    for (auto& op : lines)
    {
        // A line narrower than it is tall is vertical.
        if (op.bounds.getWidth() < op.bounds.getHeight())
            xs.push_back (op.bounds.getCentreX());
        else
            ys.push_back (op.bounds.getCentreY());
    }
    ASSERT_EQ (xs.size(), 9u);
    ASSERT_EQ (ys.size(), 9u);
    for (int j = 1; j <= 9; ++j)
    {
        EXPECT_FLOAT_EQ (xs[(size_t) j - 1], 20.0f * (float) j);
        // Spaced by the width: j = 5 lies on the bottom edge, the rest below fall outside.
        EXPECT_FLOAT_EQ (ys[(size_t) j - 1], 20.0f * (float) j);
    }
    for (auto& op : lines)
        EXPECT_NEAR (juce::jmin (op.bounds.getWidth(), op.bounds.getHeight()), 1.0f, 1.0e-4f);

    OverlayProbe empty;
    empty.gridColour = juce::Colours::green;
    // A zero-width view draws no grid at all.
    empty.setSize (0, 100);
    EXPECT_TRUE (gui::record (empty).withColour (juce::Colours::green).empty());
}

// Border thickness is 0.0375 of the view height, cut to a whole pixel and never below one. For
// example, 137 x 0.0375 = 5.1375 gives 5. The first two recorded rectangles are the top and bottom
// edges, both inside the view.
TEST_F (LfoOverlayTest, BorderIsDrawnInwardsAtTheViewsStrokeWidth)
{
    struct Case
    {
        int w, h;
        float thickness;
    };
    const Case cases[] = {
        { 188, 137, 5.0f },   // 5.1375 cut to 5
        { 512, 256, 9.0f },   // 9.6
        { 20, 20, 1.0f },   // never below one pixel
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        OverlayProbe view;
        view.setSize (c.w, c.h);
        view.borderColour = juce::Colours::orange;
        const auto rects = gui::record (view).withColour (juce::Colours::orange);
        ASSERT_EQ (rects.size(), 4u);
        EXPECT_EQ (rects[0].bounds, juce::Rectangle<float> (0.0f, 0.0f, (float) c.w, c.thickness));
        EXPECT_EQ (rects[1].bounds, juce::Rectangle<float> (0.0f, (float) c.h - c.thickness, (float) c.w, c.thickness));
    }
}

TEST_F (LfoOverlayTest, MarkersShowRateAlwaysAndDepthOnlyWhileHovered)
{
    OverlayProbe view;
    view.setSize (188, 137);
    view.lfoRate = 8.0f;   // x = 14 + 0.5 x 160
    view.lfoDepth = 0.5f;   // y = 23 + 0.5 x 90
    gui::Mouse mouse (view);

    // Records afresh on each call, so the result follows the view's current state.
    const auto markers = [&]
    {
        std::vector<DrawOp> out;
        for (auto& op : gui::record (view).withColour (QWPalette::accent1))
            if (op.kind == DrawOp::Kind::fillPath)
                out.push_back (op);
        return out;
    };
    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        return std::abs (a.getX() - b.getX()) < 1.0e-3f && std::abs (a.getY() - b.getY()) < 1.0e-3f
               && std::abs (a.getRight() - b.getRight()) < 1.0e-3f
               && std::abs (a.getBottom() - b.getBottom()) < 1.0e-3f;
    };

    auto resting = markers();
    ASSERT_EQ (resting.size(), 2u);
    // Rate 8 of 16 puts the centre at x = 94, so each 10 px triangle spans 89 to 99, one at the
    // top edge and one at the bottom.
    EXPECT_TRUE (near (resting[0].bounds, { 89.0f, 4.0f, 10.0f, 10.0f }));
    EXPECT_TRUE (near (resting[1].bounds, { 89.0f, 123.0f, 10.0f, 10.0f }));

    view.mouseEnter (gui::eventAt (view, { 50.0f, 50.0f }, {}));
    EXPECT_TRUE (view.hovered);
    // Hover lines are as thick as QWUI::strokeWidth gives for the view height.
    const auto line = QWUI::strokeWidth (137.0f, 2.0f);
    auto hoveredOps = markers();
    ASSERT_EQ (hoveredOps.size(), 6u);
    // Hovered order: rate line first, the depth line fourth, then the left and right depth
    // triangles centred on y = 68.
    EXPECT_TRUE (near (hoveredOps[0].bounds, { 94.0f - line / 2, 0.0f, line, 137.0f }));   // rate line
    EXPECT_TRUE (near (hoveredOps[3].bounds, { 0.0f, 68.0f - line / 2, 188.0f, line }));   // depth line
    EXPECT_TRUE (near (hoveredOps[4].bounds, { 4.0f, 63.0f, 10.0f, 10.0f }));
    EXPECT_TRUE (near (hoveredOps[5].bounds, { 174.0f, 63.0f, 10.0f, 10.0f }));

    mouse.move ({ 60.0f, 60.0f });
    // A move while hovered shows the pointing hand; leaving restores the normal cursor.
    EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Leaving hides the lines and the depth triangles at once.
    view.mouseExit (gui::eventAt (view, { 200.0f, 50.0f }, {}));
    EXPECT_FALSE (view.hovered);
    EXPECT_EQ (markers().size(), 2u);
    EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Either edit mode takes the markers away, hovered or not.
    view.mouseEnter (gui::eventAt (view, { 50.0f, 50.0f }, {}));
    view.phaseEditMode = true;
    EXPECT_TRUE (markers().empty());
    view.phaseEditMode = false;
    view.shapeEditMode = true;
    EXPECT_TRUE (markers().empty());
}

TEST_F (LfoOverlayTest, PhasePaneShowsTheOffsetAsBarAndDial)
{
    // On a view 300 px high one stroke unit is 1.875 px and the bar is 11.25 px thick.
    OverlayProbe view;
    // Stroke unit: 300 x 0.00625 = 1.875 px. The bar is inset 12 units at the sides and ends 8
    // units above the bottom edge, so its width is 400 - 45 = 355 and it runs down to 285.
    view.setSize (400, 300);
    view.phaseEditMode = true;
    view.lfoPhaseOffset = 0.25f;
    view.editPulse = 0.25f;   // the pulse at its height: the disc is opaque
    const auto rec = gui::record (view);

    const auto bar = rec.withColour (QWPalette::bgLighter);
    ASSERT_EQ (bar.size(), 2u);   // the bar, then the part of the dial the offset cuts out
    EXPECT_EQ (bar[0].bounds, juce::Rectangle<float> (22.5f, 273.75f, 355.0f, 11.25f));
    // The dial has a 30 px radius centred at x = 343.75 and y = 56.25. The cut-out quarter spans
    // from the centre to the right edge and from the top to the centre.
    EXPECT_NEAR (bar[1].bounds.getX(), 343.75f, 1.0e-3f);   // a quarter: twelve to three o'clock
    EXPECT_NEAR (bar[1].bounds.getY(), 26.25f, 1.0e-3f);
    EXPECT_NEAR (bar[1].bounds.getRight(), 373.75f, 1.0e-3f);
    EXPECT_NEAR (bar[1].bounds.getBottom(), 56.25f, 1.0e-3f);

    const auto filled = rec.withColour (QWPalette::accent1);
    ASSERT_EQ (filled.size(), 2u);
    // The filled part of the bar is 0.25 x 355 = 88.75 px long.
    EXPECT_EQ (filled[0].bounds, juce::Rectangle<float> (22.5f, 273.75f, 88.75f, 11.25f));
    EXPECT_NEAR (filled[1].bounds.getCentreX(), 343.75f, 1.0e-3f);
    EXPECT_NEAR (filled[1].bounds.getWidth(), 60.0f, 1.0e-3f);

    // The disc pulses between alpha 0.3 and 1.
    view.editPulse = 0.75f;
    // Matched by hue alone, because the disc's alpha changes with the pulse.
    std::vector<DrawOp> discs;
    for (auto& op : gui::record (view).of (DrawOp::Kind::fillPath))
        if (sameRgb (op.colour, QWPalette::accent1))
            discs.push_back (op);
    ASSERT_EQ (discs.size(), 1u);
    EXPECT_NEAR (discs[0].colour.getFloatAlpha(), 0.3f, 1.0f / 255.0f);
}

TEST_F (LfoOverlayTest, ShapePaneDrawsOneCycleOfTheShape)
{
    OverlayProbe view;
    view.setSize (400, 300);
    view.shapeEditMode = true;
    view.editPulse = 0.0f;   // pulse 0.5: fill alpha 0.125, line alpha 0.75
    const auto fillColour = QWPalette::accent1.withAlpha (0.125f);
    const auto lineColour = QWPalette::accent1.withAlpha (0.75f);

    // Records the pane for one shape and expects exactly one fill and one line. It returns an
    // empty path if the fill is missing, so a later comparison fails instead of indexing an empty
    // list.
    const auto paneFor = [&] (int shape)
    {
        view.lfoShape = shape;
        const auto rec = gui::record (view);
        const auto fill = rec.withColour (fillColour);
        const auto line = rec.withColour (lineColour);
        EXPECT_EQ (fill.size(), 1u);
        EXPECT_EQ (line.size(), 1u);
        return fill.empty() ? juce::Path() : fill[0].path;
    };

    // Cosine: from the top-left corner of the pane, down to its floor, closed along it.
    const auto cosine = paneFor (0);
    const auto b = cosine.getBounds();
    // The pane is inset six stroke units, 11.25 px, on every side of the 400 x 300 view.
    EXPECT_NEAR (b.getX(), 11.25f, 1.0e-3f);
    EXPECT_NEAR (b.getY(), 11.25f, 1.0e-3f);
    EXPECT_NEAR (b.getRight(), 388.75f, 1.0e-3f);
    EXPECT_NEAR (b.getBottom(), 288.75f, 1.0e-3f);

    // Each shape its own curve; one outside 0..4 draws as the cosine.
    EXPECT_EQ (paneFor (7).toString(), cosine.toString());
    for (int shape = 1; shape <= 4; ++shape)
        EXPECT_NE (paneFor (shape).toString(), cosine.toString()) << shape;

    // A square starts low: its first point lies on the floor of the pane.
    view.lfoShape = 4;
    const auto square = gui::record (view).withColour (lineColour);
    ASSERT_EQ (square.size(), 1u);
    // A point one pixel above the floor at the pane's left edge lies inside the square's line.
    EXPECT_TRUE (square[0].path.contains (11.25f, 288.75f - 1.0f));
}

// A synced rate is rounded, with halves going away from zero, then clamped to 0..16 and named as a
// division: 2.5 becomes 3, "4 bars", and -0.3 clamps to 0, "16 bars". A free rate shows its Hz
// with three decimals for 0.5 and 0.25, one decimal for 6 and 9.5, and as a whole number for 12.7,
// which is cut to "12".
TEST_F (LfoOverlayTest, RateCaptionNamesTheDivisionOrTheFreeRate)
{
    struct Case
    {
        bool free;
        float rate, hz;
        const char* text;
    };
    const Case cases[] = {
        { false, 2.5f, 0, "4 bars" },   // halves away from zero
        { false, 16.4f, 0, "1/128" },   { false, -0.3f, 0, "16 bars" },   { false, 8.0f, 0, "1/4" },
        { false, 1.0e9f, 0, "1/128" },  { true, 8.0f, 0.5f, "0.500 Hz" }, { true, 8.0f, 0.25f, "0.250 Hz" },
        { true, 8.0f, 6.0f, "6.0 Hz" }, { true, 8.0f, 9.5f, "9.5 Hz" },   { true, 8.0f, 12.7f, "12 Hz" },
    };
    for (auto& c : cases)
        EXPECT_EQ (LfoOverlay::rateCaption (c.free, c.rate, c.hz), juce::String (c.text)) << c.text;
}

// The target caption appears only once lfoLabel is set; the rate caption is drawn either way. The
// two are told apart by their text alpha, 0.4 against 0.6.
TEST_F (LfoOverlayTest, TargetCaptionOnlyWhenThereIsOneRateCaptionAlways)
{
    OverlayProbe view;
    view.setSize (256, 128);
    const auto label = QWPalette::text.withAlpha (0.4f);
    const auto rate = QWPalette::text.withAlpha (0.6f);
    const auto glyphs = [&] (juce::Colour colour)
    {
        int n = 0;
        for (auto& op : gui::record (view).of (DrawOp::Kind::glyph))
            n += op.colour == colour ? 1 : 0;
        return n;
    };

    EXPECT_EQ (glyphs (label), 0);
    EXPECT_GT (glyphs (rate), 0);

    view.lfoLabel = "rate+depth";
    EXPECT_GT (glyphs (label), 0);

    // Both sit in the 28 px band above the bottom edge, the target left, the rate right.
    for (auto& op : gui::record (view).of (DrawOp::Kind::glyph))
    {
        // Every glyph must lie within 42 px above the bottom edge, with a pixel of slack at either
        // end.
        EXPECT_GE (op.bounds.getY(), 128.0f - 42.0f - 1.0f);
        EXPECT_LE (op.bounds.getBottom(), 128.0f + 1.0f);
        if (op.colour == label)
        {
            // The target caption starts left of the view's centre, x = 128, and the rate caption
            // right of it.
            EXPECT_LT (op.bounds.getX(), 128.0f);
        }
        else if (op.colour == rate)
        {
            EXPECT_GT (op.bounds.getX(), 128.0f);
        }
    }
}
