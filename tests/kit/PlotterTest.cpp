#include "ViewTesting.h"
#include "kit/QWPlotter.h"

#include <numeric>

using gui::DrawOp;

namespace
{
class PlotterTest : public gui::GuiTest
{
protected:
    // The strokes of the channel lines (grid and border are off unless a test turns them on).
    static std::vector<DrawOp> lines (VisualizerComponent& plot)
    {
        return gui::record (plot).of (DrawOp::Kind::fillPath);
    }

    static void bare (VisualizerComponent& plot)
    {
        plot.setDrawGrid (false);
        plot.setDrawBorder (false);
    }
};

std::vector<float> ramp (int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) i / (float) n;
    return v;
}
}   // namespace

TEST_F (PlotterTest, ChannelsGrowOnDemandAndKeepAtMost2048Points)
{
    VisualizerComponent plot;
    plot.setSize (400, 100);
    bare (plot);
    const auto data = ramp (5000);

    // Naming channel 3 first brings 0 to 2 into being: empty, white and not drawn.
    plot.setPlotData (3, data.data(), 5);
    ASSERT_EQ (plot.plots.size(), 4u);
    ASSERT_EQ (plot.pointCounts.size(), 4u);
    ASSERT_EQ (plot.channelColours.size(), 4u);
    for (size_t c = 0; c < 3; ++c)
    {
        EXPECT_TRUE (plot.plots[c].empty());
        EXPECT_EQ (plot.pointCounts[c], 0);
        EXPECT_EQ (plot.channelColours[c], juce::Colours::white);
    }
    auto drawn = lines (plot);
    ASSERT_EQ (drawn.size(), 1u);
    EXPECT_EQ (drawn[0].colour, juce::Colours::white);

    struct Case
    {
        int count;
        int kept;
        size_t drawnLines;
    };
    const Case cases[] = {
        { 5000, 2048, 1 }, { 2048, 2048, 1 }, { 2, 2, 1 }, { 1, 1, 0 },   // one point is no line
        { 0, 0, 0 },       { -3, 0, 0 },   // outside the contract: taken as nothing
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        plot.setPlotData (3, data.data(), c.count);
        EXPECT_EQ (plot.pointCounts[3], c.kept);
        ASSERT_EQ (plot.plots[3].size(), (size_t) c.kept);
        EXPECT_TRUE (std::equal (plot.plots[3].begin(), plot.plots[3].end(), data.begin()));
        EXPECT_EQ (lines (plot).size(), c.drawnLines);
    }

    // A negative channel changes nothing.
    plot.setPlotData (-1, data.data(), 10);
    plot.setChannelColor (-1, juce::Colours::red);
    EXPECT_EQ (plot.plots.size(), 4u);
    EXPECT_EQ (plot.channelColours.size(), 4u);

    // Equal-sized updates reuse the channel's storage.
    plot.setPlotData (0, data.data(), 2048);
    const auto* storage = plot.plots[0].data();
    plot.setPlotData (0, data.data() + 7, 2048);
    plot.setPlotData (0, data.data(), 1000);
    plot.setPlotData (0, data.data() + 3, 2048);
    EXPECT_EQ (plot.plots[0].data(), storage);
    EXPECT_EQ (plot.plots[0][0], data[3]);
}

TEST_F (PlotterTest, ColoursFollowTheirChannelsUntilClearedWithThem)
{
    VisualizerComponent plot;
    plot.setSize (400, 100);
    bare (plot);

    // A colour for a channel without data grows only the colour list and draws nothing.
    plot.setChannelColor (5, juce::Colours::red);
    EXPECT_EQ (plot.channelColours.size(), 6u);
    EXPECT_TRUE (plot.plots.empty());
    EXPECT_TRUE (plot.pointCounts.empty());
    EXPECT_TRUE (lines (plot).empty());

    const auto data = ramp (64);
    plot.setChannelColor (0, QWPalette::accent1);
    plot.setChannelColor (1, QWPalette::accent2);
    plot.setPlotData (0, data.data(), 64);
    plot.setPlotData (1, data.data(), 64);
    auto drawn = lines (plot);
    ASSERT_EQ (drawn.size(), 2u);
    EXPECT_EQ (drawn[0].colour, QWPalette::accent1);
    EXPECT_EQ (drawn[1].colour, QWPalette::accent2);

    // Clearing forgets the colours too: new data draws white until they are set again.
    plot.clearAllPlots();
    EXPECT_TRUE (plot.plots.empty() && plot.pointCounts.empty() && plot.channelColours.empty());
    EXPECT_TRUE (lines (plot).empty());
    plot.setPlotData (1, data.data(), 64);
    drawn = lines (plot);
    ASSERT_EQ (drawn.size(), 1u);
    EXPECT_EQ (drawn[0].colour, juce::Colours::white);

    plot.testPlot();
    ASSERT_EQ (plot.pointCounts, (std::vector<int> { 2048, 2048 }));
    EXPECT_EQ (plot.channelColours, (std::vector<juce::Colour> { juce::Colours::white, juce::Colours::aqua }));
    EXPECT_FLOAT_EQ (plot.plots[0][0], 0.5f);
    EXPECT_FLOAT_EQ (plot.plots[1][0], 1.0f);
    EXPECT_NEAR (plot.plots[0][2047], 0.5f, 1.0e-5f);
}

TEST_F (PlotterTest, ValuesAndTimeLandWhereTheAxesPutThem)
{
    // A channel of n equal values is one straight line; its stroke (square ends, width
    // w) reaches w / 2 beyond the line's ends on every side.
    struct Case
    {
        bool flip;
        int w, h, n;
        float value;
        juce::Line<float> line;
    };
    const Case cases[] = {
        { false, 400, 100, 2, 0.5f, { 0, 50, 399, 50 } },
        { false, 400, 100, 2, 1.0f, { 0, 10, 399, 10 } },
        { false, 400, 100, 2, 0.0f, { 0, 90, 399, 90 } },
        { false, 400, 100, 2, 1.2f, { 0, 0, 399, 0 } },   // beyond the range: stuck to the edges
        { false, 400, 100, 2, -0.2f, { 0, 100, 399, 100 } },
        { false, 400, 100, 2048, 0.5f, { 0, 50, 399, 50 } },
        // Flipped: time runs down to (w - 1) / w of the height, the value runs across.
        { true, 100, 400, 2048, 1.0f, { 10, 0, 10, 396 } },
        { true, 100, 400, 2048, 0.0f, { 90, 0, 90, 396 } },
        { true, 100, 400, 2, 0.5f, { 50, 0, 50, 396 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.flip ? "flipped " : "") + juce::String (c.w) + "x" + juce::String (c.h)
                      + " value " + juce::String (c.value) + " n " + juce::String (c.n));
        VisualizerComponent plot;
        plot.setSize (c.w, c.h);
        bare (plot);
        plot.setFlipAxis (c.flip);
        const std::vector<float> data ((size_t) c.n, c.value);
        plot.setPlotData (0, data.data(), c.n);

        const auto drawn = lines (plot);
        ASSERT_EQ (drawn.size(), 1u);
        const auto half = QWUI::strokeWidth ((float) c.h, 1.0f) / 2.0f;
        const auto b = drawn[0].bounds;
        EXPECT_NEAR (b.getX(), juce::jmin (c.line.getStartX(), c.line.getEndX()) - half, 1.0e-3f);
        EXPECT_NEAR (b.getRight(), juce::jmax (c.line.getStartX(), c.line.getEndX()) + half, 1.0e-3f);
        EXPECT_NEAR (b.getY(), juce::jmin (c.line.getStartY(), c.line.getEndY()) - half, 1.0e-3f);
        EXPECT_NEAR (b.getBottom(), juce::jmax (c.line.getStartY(), c.line.getEndY()) + half, 1.0e-3f);
    }

    // The first point of a flipped plot is at the top: a rising ramp starts at the right
    // (value 0 lies at 90 % of the width) and ends at the left.
    VisualizerComponent plot;
    plot.setSize (100, 400);
    bare (plot);
    plot.setFlipAxis (true);
    const float twoPoints[] = { 0.0f, 1.0f };
    plot.setPlotData (0, twoPoints, 2);
    const auto drawn = lines (plot);
    ASSERT_EQ (drawn.size(), 1u);
    EXPECT_TRUE (drawn[0].path.contains (90.0f, 1.0f));
    EXPECT_TRUE (drawn[0].path.contains (10.0f, 395.0f));
    EXPECT_FALSE (drawn[0].path.contains (10.0f, 1.0f));
}

TEST_F (PlotterTest, FlippedPlotWithoutAreaDrawsNoChannel)
{
    const std::vector<float> data (16, 0.5f);
    for (auto [w, h] : { std::pair { 0, 100 }, std::pair { 100, 0 }, std::pair { 0, 0 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        VisualizerComponent plot;
        plot.setSize (w, h);
        bare (plot);
        plot.setFlipAxis (true);
        plot.setPlotData (0, data.data(), 16);
        for (auto& op : gui::record (plot).ops)
            EXPECT_TRUE (op.bounds.isFinite());
        EXPECT_TRUE (lines (plot).empty());
    }
}

TEST_F (PlotterTest, GridAndBorderFollowTheirSwitches)
{
    VisualizerComponent plot;
    plot.setSize (100, 400);
    plot.gridColour = juce::Colours::green;
    plot.setBorderColor (juce::Colours::orange);

    auto rec = gui::record (plot);
    EXPECT_EQ (rec.withColour (juce::Colours::green).size(), 18u);
    const auto border = rec.withColour (juce::Colours::orange);
    ASSERT_EQ (border.size(), 4u);
    EXPECT_EQ (border[0].bounds, juce::Rectangle<float> (0, 0, 100, 2));   // 2.5 cut to 2

    plot.setDrawGrid (false);
    plot.setDrawBorder (false);
    rec = gui::record (plot);
    EXPECT_TRUE (rec.withColour (juce::Colours::green).empty());
    EXPECT_TRUE (rec.withColour (juce::Colours::orange).empty());
}

TEST_F (PlotterTest, Gallery)
{
    // The scope as the editor sets it up (flipped, no grid, no border) beside the plot
    // with its defaults, at the smallest, default and largest window.
    for (auto [winW, winH] : { std::pair { 640, 480 }, std::pair { 1280, 960 }, std::pair { 2560, 1920 } })
    {
        gui::ScopedViewSize size (winW, winH);
        const auto scale = (float) winW / 1280.0f;
        std::vector<float> left (2048), right (2048);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const auto t = (float) i / 2048.0f;
            left[i] = 0.5f + 0.45f * std::sin (juce::MathConstants<float>::twoPi * 3.0f * t) * (1.0f - t);
            right[i] = 0.5f + 0.3f * std::sin (juce::MathConstants<float>::twoPi * 7.0f * t + 1.0f);
        }

        VisualizerComponent scope;
        scope.setSize ((int) (QWUI::vw (8.0f)), (int) (QWUI::vh (40.0f)));
        scope.setChannelColor (0, QWPalette::accent1);
        scope.setChannelColor (1, QWPalette::accent2);
        scope.setBorderColor (QWPalette::bgLight);
        scope.gridColour = QWPalette::bgLighter;
        scope.setFlipAxis (true);
        scope.setDrawGrid (false);
        scope.setDrawBorder (false);
        scope.setPlotData (0, left.data(), 2048);
        scope.setPlotData (1, right.data(), 2048);
        gui::toGallery (gui::onBackdrop (scope, QWPalette::bg), "scope-" + juce::String (winW));

        VisualizerComponent plot;
        plot.setSize ((int) (256 * scale), (int) (128 * scale));
        plot.testPlot();
        gui::toGallery (gui::onBackdrop (plot, QWPalette::bg), "plot-defaults-" + juce::String (winW));
    }
}
