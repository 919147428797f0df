#include "ViewTesting.h"
#include "kit/QWPlotter.h"
#include "visualizers/CombFilterVisualizer.h"
#include "visualizers/FlangerVisualizer.h"
#include "visualizers/PhaserVisualizer.h"

#include <cmath>
#include <functional>

using gui::DrawOp;

// One tick of a view's own timer, without waiting for the timer.
struct VisualizerTestAccess
{
    template <class View>
    static void step (View& view)
    {
        view.timerCallback();
    }

    template <class View>
    static bool animating (const View& view)
    {
        return view.isTimerRunning();
    }
};

namespace
{
constexpr auto twoPi = juce::MathConstants<float>::twoPi;

// A colour no part of the overlay uses, so the effect's own drawing can be told apart.
const juce::Colour effectColour = juce::Colours::orange;

bool sameRgb (juce::Colour a, juce::Colour b)
{
    return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
}

// The effect's fills in drawing order, each with its alpha.
std::vector<DrawOp> effectOps (juce::Component& view)
{
    std::vector<DrawOp> out;
    for (auto& op : gui::record (view).of (DrawOp::Kind::fillPath))
        if (sameRgb (op.colour, effectColour))
            out.push_back (op);
    return out;
}

std::vector<DrawOp> withAlpha (const std::vector<DrawOp>& ops, float alpha)
{
    std::vector<DrawOp> out;
    for (auto& op : ops)
        if (std::abs (op.colour.getFloatAlpha() - alpha) < 0.6f / 255.0f)
            out.push_back (op);
    return out;
}

class SweepViewsTest : public gui::GuiTest
{};

// Both views share the setters and the rotor clock.
template <class View>
void checkSettersAndRotor()
{
    View view;
    struct Clamp
    {
        float in, depth, sweep;
    };
    const Clamp clamps[] = {
        { -1.0f, 0.0f, 0.01f }, { 0.0f, 0.0f, 0.01f },      { 0.4f, 0.4f, 0.4f },    { 1.0f, 1.0f, 1.0f },
        { 2.0f, 1.0f, 2.0f },   { 10.005f, 1.0f, 10.005f }, { 100.0f, 1.0f, 20.0f },
    };
    for (auto& c : clamps)
    {
        SCOPED_TRACE (c.in);
        view.setDepth (c.in);
        view.setPhase (c.in);
        view.setSweepRate (c.in);
        EXPECT_FLOAT_EQ (view.depth, c.depth);
        EXPECT_FLOAT_EQ (view.phase, c.depth);
        EXPECT_FLOAT_EQ (view.sweepRate, c.sweep);
    }

    // The setters of what the editor feeds each tick repaint; the sweep rate waits for the tick.
    {
        gui::RepaintCounter repaints (view);
        view.setDepth (0.5f);
        EXPECT_EQ (repaints.count(), 1);
        view.setPhase (0.5f);
        EXPECT_EQ (repaints.count(), 2);
        view.setSweepRate (3.0f);
        EXPECT_EQ (repaints.count(), 2);
        VisualizerTestAccess::step (view);
        EXPECT_EQ (repaints.count(), 3);
    }

    struct Step
    {
        float sweep, from, to;
    };
    const Step steps[] = {
        { 0.0f, 0.0f, 0.002f },   // stored as 0.01 Hz: the slowest turn
        { 20.0f, 0.0f, 0.062f },   { 100.0f, 0.0f, 0.062f },
        { 10.005f, 0.0f, 0.032f }, { 20.0f, 0.99f, 0.052f },   // wraps at a whole turn
    };
    for (auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.sweep) + " Hz from " + juce::String (s.from));
        view.setSweepRate (s.sweep);
        view.rotorPhase = s.from;
        VisualizerTestAccess::step (view);
        EXPECT_NEAR (view.rotorPhase, s.to, 1.0e-6f);
    }
}

// The views as the editor lays them out and feeds them, for the gallery.
template <class View>
void styleLikeTheEditor (View& view, int winW)
{
    const auto scale = (float) winW / 1280.0f;
    view.setSize ((int) (256 * scale), (int) (128 * scale));
    view.mainColour = QWPalette::accent1;
    view.borderColour = QWPalette::bgLight;
    view.gridColour = QWPalette::bgLighter;
    view.lfoRate = 9.0f;
    view.lfoDepth = 0.6f;
    view.lfoPhaseOffset = 0.3f;
    view.lfoShape = 3;
    view.editPulse = 0.2f;
    view.setDepth (0.55f);
    view.setSweepRate (1.5f);
}

template <class View>
void renderGallery (const juce::String& name, const std::function<void (View&)>& settle)
{
    gui::ScopedEditorTypeface face;
    for (int winW : { 640, 1280, 2560 })
    {
        gui::ScopedViewSize size (winW, winW * 3 / 4);
        struct State
        {
            const char* name;
            std::function<void (View&)> set;
        };
        const State states[] = {
            { "rest", [] (View&) {} },
            { "hovered",
              [] (View& v) {
                  v.mouseEnter (gui::eventAt (v, { 10.0f, 10.0f }, {}));
              } },
            { "phase-edit", [] (View& v) { v.phaseEditMode = true; } },
            { "shape-edit", [] (View& v) { v.shapeEditMode = true; } },
            { "lowest",
              [] (View& v)
              {
                  v.setDepth (0.0f);
                  v.setSweepRate (0.0f);
                  v.lfoRate = 0.0f;
                  v.lfoDepth = 0.0f;
                  v.lfoLabel = "";
                  v.mouseEnter (gui::eventAt (v, { 10.0f, 10.0f }, {}));
              } },
            { "highest",
              [] (View& v)
              {
                  v.setDepth (1.0f);
                  v.setSweepRate (20.0f);
                  v.lfoRate = 16.0f;
                  v.lfoDepth = 1.0f;
                  v.lfoFree = true;
                  v.lfoRateHz = 64.0f;
                  v.lfoLabel = "rate+depth";
                  v.mouseEnter (gui::eventAt (v, { 10.0f, 10.0f }, {}));
              } },
        };
        for (auto& s : states)
        {
            View view;
            styleLikeTheEditor (view, winW);
            view.lfoLabel = "depth";
            settle (view);
            s.set (view);
            gui::toGallery (gui::onBackdrop (view, QWPalette::bg), name + "-" + s.name + "-" + juce::String (winW));
        }
    }
}
}   // namespace

template <class View>
void checkDefaults()
{
    View view;
    EXPECT_FALSE (view.onRateChange || view.onDepthChange || view.onPhaseChange || view.onShapeChange);
    EXPECT_EQ (view.lfoRateHz, 6.0f);
    EXPECT_EQ (view.lfoRate, 8.0f);
    EXPECT_EQ (view.lfoDepth, 0.0f);
    EXPECT_EQ (view.borderColour, juce::Colours::white);
    EXPECT_EQ (view.gridColour, juce::Colour (75, 75, 75));
    EXPECT_FALSE (view.hovered || view.lfoFree || view.phaseEditMode || view.shapeEditMode);
    EXPECT_EQ (view.lfoPhaseOffset, 0.0f);
    EXPECT_EQ (view.lfoShape, 0);
    EXPECT_EQ (view.editPulse, 0.0f);
    EXPECT_TRUE (view.lfoLabel.isEmpty());
    EXPECT_EQ (view.lfoMode, 0);
    EXPECT_EQ (view.depth, 0.0f);
    EXPECT_EQ (view.phase, 0.0f);
    EXPECT_EQ (view.sweepRate, 0.5f);
    EXPECT_EQ (view.rotorPhase, 0.0f);
    EXPECT_EQ (view.mainColour, juce::Colours::white);
}

//==============================================================================
TEST_F (SweepViewsTest, StartAtTheirDefaults)
{
    checkDefaults<PhaserVisualizer>();
    checkDefaults<FlangerVisualizer>();
    PhaserVisualizer phaser;
    EXPECT_EQ (phaser.unwrappedPhase, 0.0f);
    EXPECT_EQ (phaser.lastPhase, 0.0f);
    FlangerVisualizer flanger;
    EXPECT_EQ (flanger.driftPhase, 0.0f);

    VisualizerComponent plot;
    EXPECT_TRUE (plot.plots.empty() && plot.pointCounts.empty() && plot.channelColours.empty());
    EXPECT_EQ (plot.borderColour, juce::Colours::white);
    EXPECT_EQ (plot.gridColour, juce::Colour (75, 75, 75));
    EXPECT_FALSE (plot.flipAxis);
    EXPECT_TRUE (plot.drawGrid && plot.drawBorder);
}

TEST_F (SweepViewsTest, SettersClampAndTheRotorStepFollowsTheSweepRate)
{
    {
        SCOPED_TRACE ("phaser");
        checkSettersAndRotor<PhaserVisualizer>();
    }
    {
        SCOPED_TRACE ("flanger");
        checkSettersAndRotor<FlangerVisualizer>();
    }
}

TEST_F (SweepViewsTest, PhaserSumsTheLfoStepsAcrossTheWrap)
{
    struct Case
    {
        float last, now, delta;
    };
    const Case cases[] = {
        { 0.95f, 0.05f, 0.1f },   // forwards across the wrap
        { 0.05f, 0.95f, -0.1f },   // backwards across it
        { 0.2f, 0.5f, 0.3f },    { 0.5f, 0.5f, 0.0f }, { 0.0f, 0.5f, 0.5f },   // half a turn is taken as it comes
        { 0.6f, 0.1f, -0.5f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.last) + " -> " + juce::String (c.now));
        PhaserVisualizer view;
        view.unwrappedPhase = 1.0f;
        view.lastPhase = c.last;
        view.setPhase (c.now);
        VisualizerTestAccess::step (view);
        EXPECT_NEAR (view.unwrappedPhase, 1.0f + c.delta, 1.0e-6f);
        EXPECT_FLOAT_EQ (view.lastPhase, c.now);
    }

    // A run of forward steps counts on across whole turns, reduced by the 2.5 LFO turns in
    // which the ring comes round: 12 turns leave 2.
    PhaserVisualizer view;
    for (int i = 1; i <= 40; ++i)
    {
        view.setPhase (std::fmod (0.3f * (float) i, 1.0f));
        VisualizerTestAccess::step (view);
    }
    EXPECT_NEAR (view.unwrappedPhase, 2.0f, 1.0e-4f);
}

TEST_F (SweepViewsTest, PhaserRingKeepsItsStepAfterHoursOfAFastLfo)
{
    // How far the ring turns in one tick, in turns: 0.4 of the LFO's step, taken the
    // shorter way round.
    const auto ringStep = [] (PhaserVisualizer& view, float nextPhase)
    {
        const auto before = view.unwrappedPhase;
        view.setPhase (nextPhase);
        VisualizerTestAccess::step (view);
        auto turn = std::fmod (0.4f * (view.unwrappedPhase - before), 1.0f);
        if (turn > 0.5f)
            turn -= 1.0f;
        if (turn < -0.5f)
            turn += 1.0f;
        return turn;
    };

    // An LFO at 18 Hz moves 0.45 of a turn per 40 Hz tick; four hours are 576000 ticks.
    PhaserVisualizer view;
    float phase = 0.0f;
    const auto next = [&phase] { return phase = std::fmod (phase + 0.45f, 1.0f); };
    const auto atStart = ringStep (view, next());
    EXPECT_NEAR (atStart, 0.18f, 1.0e-6f);

    for (int tick = 0; tick < 4 * 3600 * 40; ++tick)
        ringStep (view, next());

    for (int tick = 0; tick < 10; ++tick)
    {
        SCOPED_TRACE (tick);
        EXPECT_NEAR (ringStep (view, next()), atStart, 1.0e-5f);
    }
    EXPECT_LT (std::abs (view.unwrappedPhase), PhaserVisualizer::ringTurnInLfoTurns);
}

TEST_F (SweepViewsTest, PhaserRingGeometry)
{
    // At the default window (1 % of the height is 9.6 px) a view 800 px square has a plot
    // 772 wide and 686.16 high around (400, 366.68); a tall one takes its radius from the width.
    struct Case
    {
        int w, h;
        float cx, cy, R;
    };
    const Case cases[] = {
        { 800, 800, 400.0f, 23.6f + 686.16f / 2.0f, 0.44f * 686.16f },
        { 300, 800, 150.0f, 23.6f + 686.16f / 2.0f, 0.44f * 272.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        PhaserVisualizer view;
        view.setSize (c.w, c.h);
        view.mainColour = effectColour;
        const auto ops = effectOps (view);
        const auto sw = [&] (float k) { return QWUI::strokeWidth ((float) c.h, k); };

        // Depth 0: the ticks, the spokes and their dots, the centre.
        ASSERT_EQ (withAlpha (ops, 0.35f).size(), 6u);   // arcs
        const auto ticks = withAlpha (ops, 0.25f);
        ASSERT_EQ (ticks.size(), 12u);
        const auto spokes = withAlpha (ops, 0.4f);   // 0.35 + 0.25 x 0.2
        ASSERT_EQ (spokes.size(), 6u);
        const auto dots = withAlpha (ops, 0.66f);   // 0.6 + 0.3 x 0.2
        ASSERT_EQ (dots.size(), 6u);
        const auto centre = withAlpha (ops, 0.5f);
        ASSERT_EQ (centre.size(), 1u);

        EXPECT_NEAR (centre[0].bounds.getCentreX(), c.cx, 1.0e-3f);
        EXPECT_NEAR (centre[0].bounds.getCentreY(), c.cy, 1.0e-3f);
        EXPECT_NEAR (centre[0].bounds.getWidth(), 2.0f * sw (3.0f), 1.0e-3f);

        // The first tick, at three o'clock, is one of the long ones: from 0.75 R to R.
        EXPECT_NEAR (ticks[0].bounds.getX(), c.cx + 0.75f * c.R, 1.0e-2f);
        EXPECT_NEAR (ticks[0].bounds.getRight(), c.cx + c.R, 1.0e-2f);
        EXPECT_NEAR (ticks[1].bounds.getCentreX(), c.cx + (1.0f - 0.06f) * c.R * std::cos (twoPi / 12.0f), 0.5f);

        // The first spoke points right too, from 0.5 R to 0.95 R, its dot at 0.9 R.
        EXPECT_NEAR (spokes[0].bounds.getX(), c.cx + 0.5f * c.R, 1.0e-2f);
        EXPECT_NEAR (spokes[0].bounds.getRight(), c.cx + 0.95f * c.R, 1.0e-2f);
        EXPECT_NEAR (dots[0].bounds.getCentreX(), c.cx + 0.9f * c.R, 1.0e-2f);
        EXPECT_NEAR (dots[0].bounds.getCentreY(), c.cy, 1.0e-2f);

        // The rotor hand at phase 0 points right: its discs sit on the ring at three o'clock.
        const auto rec = gui::record (view);
        const auto hand = rec.withColour (QWPalette::accent1);
        ASSERT_EQ (hand.size(), 3u);   // the two rate triangles and the hand's middle disc
        const auto& middle = hand[0];
        EXPECT_NEAR (middle.bounds.getCentreX(), c.cx + c.R, 1.0e-2f);
        EXPECT_NEAR (middle.bounds.getCentreY(), c.cy, 1.0e-2f);
        EXPECT_NEAR (middle.bounds.getWidth(), 2.0f * sw (4.5f), 1.0e-3f);
    }
}

TEST_F (SweepViewsTest, PhaserDepthOpensTheGapsAndGrowsTheDots)
{
    gui::ScopedViewSize size (1280, 960);
    struct Case
    {
        float depth, gap, dotWeight, spokeAlpha, dotAlpha;
    };
    const Case cases[] = {
        { 0.0f, 0.03f, 2.5f, 0.4f, 0.66f },
        { 1.0f, 0.07f, 4.5f, 0.55f, 0.84f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.depth);
        PhaserVisualizer view;
        view.setSize (800, 800);
        view.mainColour = effectColour;
        view.setDepth (c.depth);
        const auto ops = effectOps (view);
        const auto cx = 400.0f, cy = 23.6f + 686.16f / 2.0f, R = 0.44f * 686.16f;

        ASSERT_EQ (withAlpha (ops, c.spokeAlpha).size(), 6u);
        const auto dots = withAlpha (ops, c.dotAlpha);
        ASSERT_EQ (dots.size(), 6u);
        EXPECT_NEAR (dots[0].bounds.getWidth(), 2.0f * QWUI::strokeWidth (800.0f, c.dotWeight), 1.0e-3f);

        // The arcs start g radians after each sixth of the circle counted from twelve
        // o'clock: just inside g the ring is open, just beyond it is drawn.
        const auto arcs = withAlpha (ops, 0.35f);
        ASSERT_EQ (arcs.size(), 6u);
        const auto onRing = [&] (float angleFromTwelve)
        { return juce::Point<float> (cx + R * std::sin (angleFromTwelve), cy - R * std::cos (angleFromTwelve)); };
        const auto drawnAt = [&] (juce::Point<float> p)
        {
            for (auto& arc : arcs)
                if (arc.path.contains (p))
                    return true;
            return false;
        };
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE (i);
            const auto start = twoPi * (float) i / 6.0f;
            EXPECT_FALSE (drawnAt (onRing (start + c.gap - 0.01f)));
            EXPECT_FALSE (drawnAt (onRing (start - c.gap + 0.01f)));
            EXPECT_TRUE (drawnAt (onRing (start + c.gap + 0.01f)));
            EXPECT_TRUE (drawnAt (onRing (start - c.gap - 0.01f)));
        }
    }
}

TEST_F (SweepViewsTest, PhaserRingTurnsWithRotorAndLfoButTheHandOnlyWithTheRotor)
{
    PhaserVisualizer view;
    view.setSize (800, 800);
    view.mainColour = effectColour;
    const auto cx = 400.0f, cy = 23.6f + 686.16f / 2.0f, R = 0.44f * 686.16f;

    // 0.625 LFO turns turn the ring by a quarter: the first dot moves to six o'clock.
    view.unwrappedPhase = 0.625f;
    auto dots = withAlpha (effectOps (view), 0.66f);
    ASSERT_EQ (dots.size(), 6u);
    EXPECT_NEAR (dots[0].bounds.getCentreX(), cx, 1.0e-2f);
    EXPECT_NEAR (dots[0].bounds.getCentreY(), cy + 0.9f * R, 1.0e-2f);
    auto hand = gui::record (view).withColour (QWPalette::accent1);
    ASSERT_EQ (hand.size(), 3u);
    EXPECT_NEAR (hand[0].bounds.getCentreX(), cx + R, 1.0e-2f);

    // A quarter of the rotor turns both, on top of the LFO's quarter.
    view.rotorPhase = 0.25f;
    dots = withAlpha (effectOps (view), 0.66f);
    EXPECT_NEAR (dots[0].bounds.getCentreX(), cx - 0.9f * R, 1.0e-2f);
    EXPECT_NEAR (dots[0].bounds.getCentreY(), cy, 1.0e-2f);
    hand = gui::record (view).withColour (QWPalette::accent1);
    EXPECT_NEAR (hand[0].bounds.getCentreX(), cx, 1.0e-2f);
    EXPECT_NEAR (hand[0].bounds.getCentreY(), cy + R, 1.0e-2f);
}

//==============================================================================
TEST_F (SweepViewsTest, FlangerDriftRunsAtAQuarterOfTheSweepRate)
{
    struct Case
    {
        float sweep, from, to;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0000625f },   // 0.01 Hz
        { 4.0f, 0.25f, 0.275f },
        { 20.0f, 0.9f, 0.025f },   // wraps
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.sweep);
        FlangerVisualizer view;
        view.setSweepRate (c.sweep);
        view.driftPhase = c.from;
        VisualizerTestAccess::step (view);
        EXPECT_NEAR (view.driftPhase, c.to, 1.0e-6f);
    }
}

TEST_F (SweepViewsTest, FlangerTracesFollowDepthSweepAndDrift)
{
    // 800 x 400 at the default window: plot 772 x 326.16 from y 23.6, centre line at 186.68.
    const auto plotW = 772.0f, plotH = 326.16f, yc = 23.6f + plotH / 2.0f;
    const auto traces = [&] (FlangerVisualizer& view)
    {
        const auto ops = effectOps (view);
        EXPECT_EQ (ops.size(), 5u);
        return ops;
    };
    // Is the point of trace n at s on the wave the view is meant to draw?
    const auto onTrace = [&] (const DrawOp& op, int n, float depth, float cycles, float lag, float s)
    {
        const auto u = (float) n / 5.0f;
        const auto a = (1.0f - 0.75f * u) * depth * plotH * 0.45f;
        return op.path.contains (14.0f + s * plotW, yc + a * std::sin (twoPi * (cycles * s - lag * u)));
    };

    // Depth 0: five flat lines on the centre line, oldest first, thinner and fainter.
    {
        FlangerVisualizer view;
        view.setSize (800, 400);
        view.mainColour = effectColour;
        const auto ops = traces (view);
        const float alphas[] = { 0.32f, 0.44f, 0.56f, 0.68f, 0.8f };
        const float weights[] = { 2.0f, 2.5f, 3.0f, 3.5f, 4.0f };
        for (size_t i = 0; i < ops.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_NEAR (ops[i].colour.getFloatAlpha(), alphas[i], 0.6f / 255.0f);
            EXPECT_NEAR (ops[i].bounds.getCentreY(), yc, 1.0e-3f);
            EXPECT_NEAR (ops[i].bounds.getHeight(), QWUI::strokeWidth (400.0f, weights[i]), 1.0e-3f);
        }
    }

    // Periods across the view follow the sweep rate: half a period at the slowest, eight
    // at the fastest.
    struct Case
    {
        float sweep, cycles;
    };
    for (auto c : { Case { 0.01f, 0.5f }, Case { 10.005f, 4.25f }, Case { 20.0f, 8.0f } })
    {
        SCOPED_TRACE (c.sweep);
        FlangerVisualizer view;
        view.setSize (800, 400);
        view.mainColour = effectColour;
        view.setDepth (1.0f);
        view.setSweepRate (c.sweep);
        view.driftPhase = 0.5f;   // no spread: every copy in step with the wave
        const auto ops = traces (view);
        for (float s : { 0.03f, 0.27f, 0.5f, 0.61f, 0.88f })
        {
            SCOPED_TRACE (s);
            EXPECT_TRUE (onTrace (ops[4], 0, 1.0f, c.cycles, 0.0f, s));
            EXPECT_TRUE (onTrace (ops[0], 4, 1.0f, c.cycles, 0.0f, s));
        }
    }

    // With the drift at 0 the spread is the depth: the oldest copy lags 0.8 x depth periods.
    FlangerVisualizer view;
    view.setSize (800, 400);
    view.mainColour = effectColour;
    view.setDepth (0.5f);
    view.setSweepRate (0.01f);
    const auto ops = traces (view);
    for (float s : { 0.1f, 0.45f, 0.9f })
    {
        SCOPED_TRACE (s);
        EXPECT_TRUE (onTrace (ops[0], 4, 0.5f, 0.5f, 0.5f, s));
        EXPECT_TRUE (onTrace (ops[2], 2, 0.5f, 0.5f, 0.5f, s));
    }
    EXPECT_FALSE (onTrace (ops[0], 4, 0.5f, 0.5f, 0.0f, 0.45f));
}

TEST_F (SweepViewsTest, FlangerDrawsNothingFromTheLfoPhase)
{
    FlangerVisualizer view;
    view.setSize (256, 128);
    view.setDepth (0.7f);
    view.setSweepRate (3.0f);
    const auto before = gui::record (view).ops;
    view.setPhase (0.73f);
    const auto after = gui::record (view).ops;
    ASSERT_EQ (before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (before[i].bounds, after[i].bounds);
        EXPECT_EQ (before[i].colour, after[i].colour);
    }
}

TEST_F (SweepViewsTest, NothingIsDrawnWithoutArea)
{
    for (auto [w, h] : { std::pair { 0, 128 }, std::pair { 256, 0 } })
    {
        PhaserVisualizer phaser;
        phaser.setSize (w, h);
        EXPECT_TRUE (gui::record (phaser).ops.empty());
        FlangerVisualizer flanger;
        flanger.setSize (w, h);
        EXPECT_TRUE (gui::record (flanger).ops.empty());
    }

    // Smaller than its margins the plot turns inside out; it must still draw without fault.
    PhaserVisualizer phaser;
    phaser.setSize (20, 20);
    phaser.setDepth (1.0f);
    EXPECT_FALSE (gui::record (phaser).ops.empty());
    FlangerVisualizer flanger;
    flanger.setSize (20, 20);
    flanger.setDepth (1.0f);
    EXPECT_FALSE (gui::record (flanger).ops.empty());
}

TEST_F (SweepViewsTest, TheViewsOwnTimersAnimateThem)
{
    PhaserVisualizer phaser;
    FlangerVisualizer flanger;
    phaser.setVisible (true);   // the timers run while the views are shown
    flanger.setVisible (true);
    phaser.setSweepRate (20.0f);
    flanger.setSweepRate (20.0f);
    EXPECT_TRUE (gui::pumpUntil ([&] { return phaser.rotorPhase > 0.0f && flanger.driftPhase > 0.0f; }));
}

TEST_F (SweepViewsTest, Gallery)
{
    renderGallery<PhaserVisualizer> ("phaser",
                                     [] (PhaserVisualizer& v)
                                     {
                                         v.rotorPhase = 0.1f;
                                         v.unwrappedPhase = 0.3f;
                                     });
    renderGallery<FlangerVisualizer> ("flanger",
                                      [] (FlangerVisualizer& v)
                                      {
                                          v.rotorPhase = 0.1f;
                                          v.driftPhase = 0.15f;
                                      });
}

// A page that is not shown animates nothing: the views' own timers run only while they are
// visible, and the comb's, which only looks for members written without a repaint,
// repaints only when one of them changed since its last whole paint.
TEST_F (SweepViewsTest, OwnTimersRunOnlyWhileVisibleAndTheCombRepaintsOnlyForAChange)
{
    PhaserVisualizer phaser;
    FlangerVisualizer flanger;
    CombFilterVisualizer comb;
    const std::vector<std::pair<juce::Component*, std::function<bool()>>> views {
        { &phaser, [&] { return VisualizerTestAccess::animating (phaser); } },
        { &flanger, [&] { return VisualizerTestAccess::animating (flanger); } },
        { &comb, [&] { return VisualizerTestAccess::animating (comb); } },
    };
    for (const auto& [view, animating] : views)
    {
        EXPECT_FALSE (animating());   // created hidden
        view->setVisible (true);
        EXPECT_TRUE (animating());
        view->setVisible (false);
        EXPECT_FALSE (animating());

        // An owner that animates the view from its own tick keeps the timer off, shown
        // or not, and hands it back when it stops.
        auto& overlay = dynamic_cast<LfoOverlayComponent&> (*view);
        overlay.setAnimatedByOwner (true);
        view->setVisible (true);
        EXPECT_FALSE (animating());
        overlay.setAnimatedByOwner (false);
        EXPECT_TRUE (animating());
        view->setVisible (false);
    }

    comb.setSize (200, 100);
    juce::Image picture (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (picture);
        comb.paint (g);
    }
    gui::RepaintCounter repaints (comb);
    VisualizerTestAccess::step (comb);
    EXPECT_EQ (repaints.count(), 0);
    comb.feedback = 0.5f;   // written without a repaint
    VisualizerTestAccess::step (comb);
    EXPECT_EQ (repaints.count(), 1);
    comb.frequency = 0.5f;   // the owner's tick takes the same look
    comb.animate (1.0f / 60.0f);
    EXPECT_EQ (repaints.count(), 2);
}

// Animated from a 60 Hz tick instead of their 40 Hz timers, the views move as far in a
// second: three ticks of the owner take them where two of the timer's do.
TEST_F (SweepViewsTest, AnOwnersTickMovesThemAsFastAsTheirTimers)
{
    for (float rate : { 0.01f, 0.5f, 7.0f, 20.0f })
    {
        SCOPED_TRACE (rate);
        PhaserVisualizer byTimer, byOwner;
        FlangerVisualizer flangerByTimer, flangerByOwner;
        for (auto* v : { &byTimer, &byOwner })
            v->setSweepRate (rate);
        for (auto* v : { &flangerByTimer, &flangerByOwner })
            v->setSweepRate (rate);

        for (int second = 0; second < 2; ++second)
        {
            for (int i = 0; i < 40; ++i)
            {
                VisualizerTestAccess::step (byTimer);
                VisualizerTestAccess::step (flangerByTimer);
            }
            for (int i = 0; i < 60; ++i)
            {
                byOwner.animate (1.0f / 60.0f);
                flangerByOwner.animate (1.0f / 60.0f);
            }
            // Compared round the wrap: 0.9999 and 0.0001 lie close together.
            const auto apart = [] (float a, float b) { return std::abs (std::remainder (a - b, 1.0f)); };
            EXPECT_LT (apart (byOwner.rotorPhase, byTimer.rotorPhase), 1.0e-4f);
            EXPECT_LT (apart (flangerByOwner.rotorPhase, flangerByTimer.rotorPhase), 1.0e-4f);
            EXPECT_LT (apart (flangerByOwner.driftPhase, flangerByTimer.driftPhase), 1.0e-4f);
        }
        EXPECT_GT (byOwner.rotorPhase + flangerByOwner.driftPhase, 0.0f);
    }
}
