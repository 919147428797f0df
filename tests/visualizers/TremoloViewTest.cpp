#include "ViewChecks.h"
#include "kit/QWClock.h"
#include "visualizers/TremoloVisualizer.h"

#include <cmath>
#include <sstream>

using gui::DrawOp;

namespace
{
class TremoloViewTest : public gui::GuiTest
{
protected:
    // At 1200 x 900 one percent of the height is 9 px: the plot of a view 137 px high
    // starts at y = 23 and is 90 px tall.
    gui::ScopedViewSize size { 1200, 900 };

    // The clock the view reads, moved by the test.
    double nowMs = 1000.0;
    QWClock::ScopedSource clock { [this] { return nowMs; } };

    // Pushes a phase after the given number of milliseconds.
    void pushAfter (TremoloVisualizer& view, double ms, float phase)
    {
        nowMs += ms;
        view.pushPhase (phase);
    }

    static constexpr int n = TremoloVisualizer::historySize;
};

// The ring written sample by sample the plain way: n samples from the previous phase,
// each advancing by advance / n.
void writeAll (std::array<float, 384>& ring, int& index, float from, float advance, long long count, float depth,
               float w, float shape)
{
    for (long long j = 0; j < count; ++j)
    {
        auto q = std::fmod ((float) j / (float) count * advance + from, 1.0f);
        if (q < 0.0f)
            q += 1.0f;
        ring[(size_t) index] = (1.0f - depth) + depth * TremoloVisualizer::curveValue (q, w, shape);
        index = (index + 1) % 384;
    }
}

const float w6 = 6.0f * 0.00125f;   // the edge width at 6 Hz
}   // namespace

TEST_F (TremoloViewTest, CurveMorphsFromFallingRampThroughCosineToRisingRamp)
{
    struct Case
    {
        float p, w, s, v;
    };
    const auto t = 0.5f / (1.0f - 0.25f);   // phase 0.5 on the ramp part with w = 0.25
    const auto rise = t * (1.0f + t - t * t);
    const Case cases[] = {
        { 0.0f, 0.25f, 0.5f, 1.0f },   // cosine
        { 0.5f, 0.25f, 0.5f, 0.0f },
        { 0.25f, 0.25f, 0.5f, 0.5f },
        { 0.0f, 0.25f, 1.0f, 0.0f },   // rising ramp starts low
        { 0.5f, 0.25f, 1.0f, rise },
        { 0.75f, 0.25f, 1.0f, 1.0f },   // top of the ramp, where the edge begins
        { 0.875f, 0.25f, 1.0f, 0.5f },   // half way down the edge
        { 0.0f, 0.25f, 0.0f, 1.0f },   // falling ramp starts high
        { 0.5f, 0.25f, 0.0f, 1.0f - rise },
        { 0.875f, 0.25f, 0.0f, 0.5f },   // half way up the edge
        { 0.5f, 0.25f, 0.25f, 0.5f * (1.0f - rise) },   // half way from falling ramp to cosine
        { 0.5f, 0.25f, 0.75f, 0.5f * rise },   // half way from cosine to rising ramp
    };
    for (auto& c : cases)
        EXPECT_NEAR (TremoloVisualizer::curveValue (c.p, c.w, c.s), c.v, 1.0e-5f) << c.p << " " << c.w << " " << c.s;
}

TEST_F (TremoloViewTest, FirstPushOnlyArmsTheClockThenFourSamplesPerTickAtSixHertz)
{
    TremoloVisualizer view;
    view.setDepth (1.0f);
    view.setShape (0.5f);

    view.pushPhase (0.0f);
    EXPECT_EQ (view.historyWriteIndex, 0);
    EXPECT_DOUBLE_EQ (view.lastPushTime, 1.0);
    for (auto v : view.gainHistory)
        ASSERT_EQ (v, 1.0f);

    // A steady 6 Hz LFO seen at 60 Hz moves 0.1 per tick: four samples 0.025 apart, each
    // tick carrying on where the last one ended, across the wrap too.
    float phase = 0.0f;
    for (int tick = 1; tick <= 30; ++tick)
    {
        phase = std::fmod (phase + 0.1f, 1.0f);
        pushAfter (view, 1000.0 / 60.0, phase);
        ASSERT_EQ (view.historyWriteIndex, 4 * tick);
    }
    for (int j = 0; j < 120; ++j)
    {
        SCOPED_TRACE (j);
        const auto expected = TremoloVisualizer::curveValue (std::fmod ((float) j * 0.025f, 1.0f), w6, 0.5f);
        EXPECT_NEAR (view.gainHistory[(size_t) j], expected, 2.0e-3f);
    }
    EXPECT_EQ (view.gainHistory[120], 1.0f);   // nothing written past the samples
}

TEST_F (TremoloViewTest, EachPushEndsAtTheNewPhase)
{
    struct Case
    {
        const char* name;
        float from, to;
        double elapsedMs;
        float rateHz;
        int samples;
        float firstPhase, step;
    };
    const Case cases[] = {
        // A wrap with almost no time elapsed still travels forward to the new phase.
        { "wrap", 0.95f, 0.05f, 1.0, 6.0f, 4, 0.95f, 0.025f },
        // The estimate counts the whole cycles that went by unseen: 1.1 cycles.
        { "skipped cycle", 0.2f, 0.3f, 1100.0 / 6.0, 6.0f, 18, 0.2f, 1.1f / 18.0f },
        // A phase that stepped back holds the curve where it was.
        { "backwards", 0.5f, 0.4f, 1.0, 6.0f, 4, 0.5f, 0.0f },
        { "clock backwards", 0.5f, 0.6f, -5000.0, 6.0f, 4, 0.5f, 0.0f },
        { "standing still", 0.3f, 0.3f, 1000.0 / 60.0, 6.0f, 4, 0.3f, 0.0f },
        { "free at 0.5 Hz", 0.1f, 0.3f, 400.0, 0.5f, 4, 0.1f, 0.05f },
        // Phases outside 0..1 are wrapped first.
        { "wrapped input", 0.2f, 1.3f, 1000.0 / 60.0, 6.0f, 4, 0.2f, 0.025f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        nowMs = 1000.0;
        TremoloVisualizer view;
        view.setDepth (1.0f);
        view.setShape (0.5f);
        view.lfoRateHz = c.rateHz;
        view.pushPhase (c.from);
        view.historyWriteIndex = 100;
        pushAfter (view, c.elapsedMs, c.to);

        EXPECT_EQ (view.historyWriteIndex, 100 + c.samples);
        const auto w = juce::jlimit (0.0001f, 0.25f, c.rateHz * 0.00125f);
        for (int j = 0; j < c.samples; ++j)
        {
            const auto q = std::fmod (c.firstPhase + (float) j * c.step, 1.0f);
            EXPECT_NEAR (view.gainHistory[(size_t) (100 + j)], TremoloVisualizer::curveValue (q, w, 0.5f), 2.0e-3f)
                << j;
        }
        EXPECT_NEAR (view.lastPhase, std::fmod (c.to, 1.0f), 1.0e-6f);
    }
}

TEST_F (TremoloViewTest, LongGapsLeaveTheRingAsIfEverySampleWereWritten)
{
    struct Case
    {
        double gapMs;
        float rateHz, from, to;
    };
    const Case cases[] = {
        { 10000.0, 6.0f, 0.25f, 0.25f },   // 60 cycles: 960 samples, the ring overwritten twice
        { 3217.0, 13.0f, 0.7f, 0.521f },   // 41.82 cycles
        { 60000.0, 64.0f, 0.0f, 0.5f },   // 3840.5 cycles, 61448 samples
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        TremoloVisualizer view;
        view.setDepth (0.8f);
        view.setShape (0.3f);
        view.setVibratoDepth (0.4f);
        view.lfoRateHz = c.rateHz;
        view.pushPhase (c.from);
        view.historyWriteIndex = 17;
        pushAfter (view, c.gapMs, c.to);

        // The reference: every sample, one after the other.
        auto d = c.to - c.from;
        if (d < 0.0f)
            d += 1.0f;
        const auto advance = (float) ((double) d + std::round (c.gapMs * 0.001 * (double) c.rateHz - (double) d));
        const auto count = (long long) std::ceil (16.0 * (double) advance);
        const auto w = juce::jlimit (0.0001f, 0.25f, c.rateHz * 0.00125f);
        std::array<float, 384> gain;
        gain.fill (1.0f);
        int index = 17;
        writeAll (gain, index, c.from, advance, count, 0.8f, w, 0.3f);

        EXPECT_EQ (view.historyWriteIndex, index);
        EXPECT_EQ (view.gainHistory, gain);
        const auto vibratoAt = [&] (int i) { return 0.6f + 0.4f * (gain[(size_t) i] - 0.2f) / 0.8f; };
        EXPECT_NEAR (view.vibratoHistory[(size_t) ((index + 383) % 384)], vibratoAt ((index + 383) % 384), 1.0e-5f);
    }

    // Hours hidden at the top rate: millions of cycles in one push, and the ring is still
    // whole and the write position where all of them would have left it.
    TremoloVisualizer view;
    view.setDepth (1.0f);
    view.lfoRateHz = 64.0f;
    view.pushPhase (0.0f);
    pushAfter (view, 10.0 * 3600.0 * 1000.0, 0.0f);
    const long long samples = 16LL * 64LL * 36000LL;
    EXPECT_EQ (view.historyWriteIndex, (int) (samples % 384));
    for (auto v : view.gainHistory)
        ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
}

TEST_F (TremoloViewTest, SettersClampAndLabelNamesTheDivision)
{
    TremoloVisualizer view;
    {
        // The setters wait for the next pushed phase to show.
        gui::RepaintCounter repaints (view);
        view.setDepth (0.5f);
        view.setVibratoDepth (0.5f);
        view.setShape (0.5f);
        EXPECT_EQ (repaints.count(), 0);
        view.pushPhase (0.3f);
        EXPECT_EQ (repaints.count(), 1);
    }
    struct Clamp
    {
        float in, out;
    };
    for (auto c : { Clamp { 2.0f, 1.0f }, Clamp { -1.0f, 0.0f }, Clamp { 0.3f, 0.3f } })
    {
        view.setDepth (c.in);
        view.setVibratoDepth (c.in);
        view.setShape (c.in);
        EXPECT_EQ (view.lfoDepth, c.out);
        EXPECT_EQ (view.vibratoDepth, c.out);
        EXPECT_EQ (view.shape, c.out);
    }

    struct Label
    {
        bool free;
        float rate, hz;
        const char* text;
    };
    const Label labels[] = {
        { false, 5.0f, 0, "1/16" },   // the initial rate
        { false, 10.5f, 0, "1/128" },     { false, 2.5f, 0, "1/4" },   // halves to even
        { false, 3.5f, 0, "1/12" },       { false, -1.0f, 0, "1 bar" },   { false, 0.0f, 0, "1 bar" },
        { true, 5.0f, 0.5f, "0.500 Hz" }, { true, 5.0f, 6.0f, "6.0 Hz" }, { true, 5.0f, 12.7f, "12 Hz" },
    };
    for (auto& l : labels)
    {
        view.lfoFree = l.free;
        view.lfoRate = l.rate;
        view.lfoRateHz = l.hz;
        EXPECT_EQ (view.rateLabel(), juce::String (l.text)) << l.text;
    }
}

TEST_F (TremoloViewTest, PointerSpansTheWholeWidthAndEditsRateDepthOrPhase)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };
    const auto right = juce::ModifierKeys::rightButtonModifier;

    struct Case
    {
        const char* name;
        bool free, phaseMode, drag;
        juce::ModifierKeys mods;
        float x, y;
        std::vector<std::string> calls;
        float rate, depth, offset;
    };
    // Starting values: rate 3, depth 0.25, offset 0.5. Depth is (y - 23) / 90.
    const Case cases[] = {
        { "x 25", false, false, false, left, 25, 68, { "rate 1", "depth 0.5" }, 1, 0.5f, 0.5f },
        { "x 50 halves to even", false, false, false, left, 50, 68, { "rate 2", "depth 0.5" }, 2, 0.5f, 0.5f },
        { "x 70", false, false, false, left, 70, 23, { "rate 4", "depth 0" }, 4, 0, 0.5f },
        { "x 125", false, false, true, left, 125, 113, { "rate 6", "depth 1" }, 6, 1, 0.5f },
        { "x 125 free", true, false, false, left, 125, 113, { "rate 6.25", "depth 1" }, 6.25f, 1, 0.5f },
        { "right edge", false, false, false, left, 200, 68, { "rate 10", "depth 0.5" }, 10, 0.5f, 0.5f },
        { "left of the view", false, false, true, left, -30, 400, { "rate 0", "depth 1" }, 0, 1, 0.5f },
        { "shift", false, false, true, shift, 180, 68, { "depth 0.5" }, 3, 0.5f, 0.5f },
        { "right button", false, false, false, right, 180, 113, { "depth 1" }, 3, 1, 0.5f },
        { "phase", false, true, false, left, 50, 113, { "phase 0.25" }, 3, 0.25f, 0.25f },
        { "phase drag past the end", false, true, true, left, 260, 113, { "phase 1" }, 3, 0.25f, 1 },
        { "phase shift", false, true, false, shift, 50, 113, {}, 3, 0.25f, 0.5f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TremoloVisualizer view;
        view.setSize (200, 137);
        view.lfoRate = 3.0f;
        view.lfoDepth = 0.25f;
        view.lfoPhaseOffset = 0.5f;
        view.lfoFree = c.free;
        view.phaseEditMode = c.phaseMode;

        std::vector<std::string> calls;
        const auto log = [&calls] (const char* what)
        {
            return [&calls, what] (float v)
            {
                std::ostringstream s;
                s << what << ' ' << v;
                calls.push_back (s.str());
            };
        };
        view.onRateChange = log ("rate");
        view.onDepthChange = log ("depth");
        view.onPhaseChange = log ("phase");

        const auto e = gui::eventAt (view, { c.x, c.y }, c.mods);
        if (c.drag)
            view.mouseDrag (e);
        else
            view.mouseDown (e);

        EXPECT_EQ (calls, c.calls);
        EXPECT_FLOAT_EQ (view.lfoRate, c.rate);
        EXPECT_FLOAT_EQ (view.lfoDepth, c.depth);
        EXPECT_FLOAT_EQ (view.lfoPhaseOffset, c.offset);
    }

    // Hover and cursor follow the pointer.
    TremoloVisualizer view;
    view.setSize (200, 137);
    view.mouseEnter (gui::eventAt (view, { 10, 10 }, {}));
    EXPECT_TRUE (view.hovered);
    view.mouseMove (gui::eventAt (view, { 20, 10 }, {}));
    EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    view.mouseExit (gui::eventAt (view, { 300, 10 }, {}));
    EXPECT_FALSE (view.hovered);
    EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (TremoloViewTest, DrawsTheHistoryUnderMarkersOverThePlot)
{
    TremoloVisualizer view;
    view.setSize (200, 137);
    view.tremoloColour = juce::Colours::orange;
    view.vibratoColour = juce::Colours::cyan;
    view.lfoRate = 5.0f;
    view.lfoDepth = 0.5f;
    const auto gainLine = QWUI::strokeWidth (137.0f, 6.0f);

    // Never pushed: one flat line along the top of the plot; no vibrato while its depth is 0.
    auto rec = gui::record (view);
    auto gain = rec.withColour (juce::Colours::orange);
    ASSERT_EQ (gain.size(), 1u);
    EXPECT_NEAR (gain[0].bounds.getCentreY(), 23.0f, 1.0e-3f);
    EXPECT_NEAR (gain[0].bounds.getHeight(), gainLine, 1.0e-3f);
    EXPECT_NEAR (gain[0].bounds.getX(), 14.0f - gainLine / 2.0f, 1.0e-3f);
    EXPECT_NEAR (gain[0].bounds.getRight(), 186.0f + gainLine / 2.0f, 1.0e-3f);
    EXPECT_TRUE (rec.withColour (juce::Colours::cyan).empty());

    // The marker sits on the plot's span (14 + 172 x rate / 10), though the pointer spans
    // the whole width; the depth triangles mark the lowest point of the gain curve.
    const auto triangles = [&]
    {
        std::vector<juce::Rectangle<float>> out;
        for (auto& op : gui::record (view).withColour (QWPalette::accent1))
            if (std::abs (op.bounds.getWidth() - 10.0f) < 1.0e-3f && std::abs (op.bounds.getHeight() - 10.0f) < 1.0e-3f)
                out.push_back (op.bounds);
        return out;
    };
    auto marks = triangles();
    ASSERT_EQ (marks.size(), 4u);
    EXPECT_NEAR (marks[0].getCentreX(), 100.0f, 1.0e-3f);
    EXPECT_NEAR (marks[0].getBottom(), 0.6f * 23.0f, 1.0e-3f);
    EXPECT_NEAR (marks[1].getY(), 113.0f + 0.4f * 24.0f, 1.0e-3f);
    EXPECT_NEAR (marks[2].getCentreY(), 68.0f, 1.0e-3f);
    EXPECT_NEAR (marks[3].getX(), 186.0f, 1.0e-3f);

    // Phase mode: the marker moves to the offset, the depth marker goes, a bar shows the offset.
    view.phaseEditMode = true;
    view.lfoPhaseOffset = 0.25f;
    view.hovered = true;
    marks = triangles();
    ASSERT_EQ (marks.size(), 2u);
    EXPECT_NEAR (marks[0].getCentreX(), 14.0f + 43.0f, 1.0e-3f);
    rec = gui::record (view);
    EXPECT_EQ (rec.withColour (QWPalette::accent1).size(), 3u);   // two triangles and the bar's filled part, no lines
    const auto s1 = QWUI::strokeWidth (137.0f, 1.0f);
    const auto s6 = QWUI::strokeWidth (137.0f, 6.0f);
    const auto bar = rec.withColour (QWPalette::bgLighter);
    ASSERT_EQ (bar.size(), 1u);
    EXPECT_FLOAT_EQ (bar[0].bounds.getX(), 12.0f);
    EXPECT_FLOAT_EQ (bar[0].bounds.getWidth(), 176.0f);
    EXPECT_NEAR (bar[0].bounds.getY(), 137.0f - 8.0f * s1 - s6, 1.0e-4f);
    EXPECT_NEAR (bar[0].bounds.getHeight(), s6, 1.0e-4f);

    // With a history pushed and a vibrato depth, both curves show; the gain curve dips to
    // 1 - depth.
    view.phaseEditMode = false;
    view.setDepth (0.5f);
    view.setVibratoDepth (0.3f);
    view.setShape (0.5f);
    view.pushPhase (0.0f);
    for (int i = 0; i < 96; ++i)
        pushAfter (view, 1000.0 / 60.0, std::fmod ((float) (i + 1) * 0.1f, 1.0f));
    rec = gui::record (view);
    gain = rec.withColour (juce::Colours::orange);
    ASSERT_EQ (gain.size(), 1u);
    EXPECT_NEAR (gain[0].bounds.getBottom(), 23.0f + 0.5f * 90.0f + gainLine / 2.0f, 0.2f);
    EXPECT_EQ (rec.withColour (juce::Colours::cyan).size(), 1u);
}

TEST_F (TremoloViewTest, Gallery)
{
    for (auto [winW, winH] : { std::pair { 640, 480 }, std::pair { 1280, 960 }, std::pair { 2560, 1920 } })
    {
        gui::ScopedViewSize window (winW, winH);
        gui::GallerySheet sheet ("tremolo-" + juce::String (winW), 3);

        struct Look
        {
            const char* name;
            float depth, vibrato, shape, rateHz;
            bool free, phaseEdit, hovered;
        };
        const Look looks[] = {
            { "never-pushed", 0.0f, 0.0f, 0.5f, 6.0f, false, false, false },
            { "cosine", 0.7f, 0.0f, 0.5f, 6.0f, false, false, false },
            { "falling-ramp", 0.9f, 0.0f, 0.0f, 4.0f, false, false, true },
            { "rising-ramp-vibrato", 0.6f, 0.5f, 1.0f, 8.0f, false, false, false },
            { "free-slow", 0.5f, 0.3f, 0.3f, 0.75f, true, false, false },
            { "phase-edit", 0.7f, 0.2f, 0.7f, 6.0f, false, true, false },
        };
        for (auto& look : looks)
        {
            TremoloVisualizer view;
            view.setSize ((int) QWUI::vw (20.0f), (int) QWUI::vw (10.0f));
            view.tremoloColour = QWPalette::accent2;
            view.vibratoColour = QWPalette::accent1;
            view.borderColour = QWPalette::bgLight;
            view.gridColour = QWPalette::bgLighter;
            view.setDepth (look.depth);
            view.setVibratoDepth (std::pow (look.vibrato, 1.5f));
            view.setShape (look.shape);
            view.lfoRateHz = look.rateHz;
            view.lfoRate = 4.0f;
            view.lfoFree = look.free;
            view.lfoPhaseOffset = 0.35f;
            view.phaseEditMode = look.phaseEdit;
            view.hovered = look.hovered;
            if (look.depth > 0.0f)
            {
                float phase = 0.0f;
                view.pushPhase (phase);
                for (int i = 0; i < 96; ++i)
                {
                    phase = std::fmod (phase + look.rateHz / 60.0f, 1.0f);
                    pushAfter (view, 1000.0 / 60.0, phase);
                }
            }
            sheet.add (view, look.name);
        }
    }
}
