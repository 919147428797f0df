/*
 * Keeps each channel's points, point count and colour in parallel vectors and repaints after every
 * change. paint lets the still layer draw the grid, then strokes each channel as a path across the
 * width and the middle 80% of the height, swapped between the axes when flipped, and then draws
 * the border.
 */
#include "QWPlotter.h"

#include "QWGrid.h"
#include "QWUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

// Only grows: shorter vectors are extended with empty point lists, zero counts and white colours,
// and longer ones are left alone.
void VisualizerComponent::growTo (int channels)
{
    const auto n = (size_t) channels;
    if (plots.size() < n)
        plots.resize (n);
    if (pointCounts.size() < n)
        pointCounts.resize (n, 0);
    if (channelColours.size() < n)
        channelColours.resize (n, juce::Colours::white);
}

void VisualizerComponent::setPlotData (int channel, const float* data, int count)
{
    if (channel < 0)
        return;

    growTo (channel + 1);

    // A negative count stores nothing, and more than maxPoints values keeps only the first
    // maxPoints.
    const auto m = juce::jlimit (0, maxPoints, count);
    auto& points = plots[(size_t) channel];
    points.resize ((size_t) m);   // keeps its storage when it shrinks or stays
    // data is read only when at least one point is kept.
    if (m > 0)
        std::memcpy (points.data(), data, (size_t) m * sizeof (float));
    pointCounts[(size_t) channel] = m;
    repaint();
}

void VisualizerComponent::setChannelColor (int channel, juce::Colour colour)
{
    if (channel < 0)
        return;

    // Only the colours grow here, so a colour can be set before its channel has any points.
    if (channelColours.size() < (size_t) channel + 1)
        channelColours.resize ((size_t) channel + 1, juce::Colours::white);
    channelColours[(size_t) channel] = colour;
    repaint();
}

void VisualizerComponent::setBorderColor (juce::Colour colour)
{
    borderColour = colour;
    repaint();
}

void VisualizerComponent::setFlipAxis (bool shouldFlip)
{
    flipAxis = shouldFlip;
    repaint();
}

void VisualizerComponent::setDrawGrid (bool shouldDraw)
{
    drawGrid = shouldDraw;
    repaint();
}

void VisualizerComponent::setDrawBorder (bool shouldDraw)
{
    drawBorder = shouldDraw;
    repaint();
}

void VisualizerComponent::clearAllPlots()
{
    plots.clear();
    pointCounts.clear();
    channelColours.clear();
    repaint();
}

void VisualizerComponent::testPlot()
{
    clearAllPlots();

    std::vector<float> sine ((size_t) maxPoints), cosine ((size_t) maxPoints);
    for (int i = 0; i < maxPoints; ++i)
    {
        // One full turn over the points, so the first and last points coincide; both curves are
        // lifted into 0..1.
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) (maxPoints - 1);
        sine[(size_t) i] = 0.5f + 0.5f * std::sin (angle);
        cosine[(size_t) i] = 0.5f + 0.5f * std::cos (angle);
    }
    setPlotData (0, sine.data(), maxPoints);
    setPlotData (1, cosine.data(), maxPoints);
    setChannelColor (0, juce::Colours::white);
    setChannelColor (1, juce::Colours::aqua);
    repaint();
}

void VisualizerComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // What lies beneath and the grid stand still while the traces move.
    stillLayer.paint (g, drawGrid ? gridColour.getARGB() : 0u,
                      [&] (juce::Graphics& still)
                      {
                          if (drawGrid)
                              QWGrid::draw (still, bounds, gridColour);
                      });

    // Flipped, a point is scaled by the ratio of the sides: with a side of zero there is
    // no line to draw.
    const bool canDrawChannels = ! flipAxis || (w > 0.0f && h > 0.0f);

    for (size_t j = 0; canDrawChannels && j < plots.size(); ++j)
    {
        if (j >= pointCounts.size())
            continue;

        // A single point draws no line, so channels with fewer than two points are skipped.
        const auto n = std::min (pointCounts[j], (int) plots[j].size());
        if (n <= 1)
            continue;

        juce::Path line;
        for (int k = 0; k < n; ++k)
        {
            const auto v = plots[j][(size_t) k];
            // With n = 5 and w = 101 the points land at x = 0, 25, 50, 75, 100.
            auto x = (float) k / (float) (n - 1) * (w - 1.0f);
            // v = 1 sits at 0.1h and v = 0 at 0.9h; with h = 100 and v = 0.5, y = 50, and values
            // far outside 0..1 are clamped to the edges.
            auto y = juce::jlimit (0.0f, h, 0.1f * h + (1.0f - v) * 0.8f * h);
            // With w = 200 and h = 100, the point (50, 30) becomes (60, 25).
            if (flipAxis)
                std::tie (x, y) = std::make_pair (y / h * w, x / w * h);

            if (k == 0)
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }

        g.setColour (j < channelColours.size() ? channelColours[j] : juce::Colours::white);
        g.strokePath (line, juce::PathStrokeType (QWUI::strokeWidth (h, 1.0f), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::square));
    }

    if (drawBorder)
    {
        g.setColour (borderColour);
        g.drawRect (bounds, (int) QWUI::strokeWidth (h, 1.0f));
    }
}
