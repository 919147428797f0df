/*
 * Marker and curve drawing shared by several views. PlotArea turns fractions into pixel positions
 * inside the overlay's plot, and the plot-style helpers place their lines and triangles from it,
 * while drawFrameMarkers works from the view size alone. Both polyline functions use the same path
 * builder and stroke type, so they draw the same shape. KeptStroke also keeps the last path,
 * thickness, pixel scale and outline between calls, and rebuilds the outline only when one of
 * these changes.
 */
#include "PlotDrawing.h"

#include "LfoOverlay.h"
#include "kit/QWUI.h"

namespace PlotDrawing
{
using LfoOverlay::fillTriangle;
using LfoOverlay::margin;

// The top and height come from the overlay, so these markers line up with what the overlay draws.
PlotArea::PlotArea (float viewWidth, float viewHeight)
    : width (viewWidth), height (viewHeight), top (LfoOverlay::plotTop()), plotWidth (viewWidth - 2.0f * margin),
      plotHeight (LfoOverlay::plotHeight (viewHeight))
{}

float PlotArea::x (float fraction) const noexcept { return margin + plotWidth * fraction; }

float PlotArea::y (float fraction) const noexcept { return top + plotHeight * fraction; }

void drawRateLine (juce::Graphics& g, const PlotArea& area, float x)
{
    g.drawLine (x, 0.0f, x, area.height, QWUI::strokeWidth (area.height, 2.0f));
}

void drawRateTriangles (juce::Graphics& g, const PlotArea& area, float x)
{
    const auto above = 0.6f * area.top;
    // Each apex is the point nearest the plot, and its base lies 10 px further out: with a plot
    // top of 30, the upper apex sits at 18 and its base at 8.
    fillTriangle (g, { x, above }, { x - 5.0f, above - 10.0f }, { x + 5.0f, above - 10.0f });

    // The lower triangle sits 0.4 of the way down the strip below the plot and points up at it.
    const auto below = area.bottom() + 0.4f * (area.height - area.bottom());
    fillTriangle (g, { x, below }, { x - 5.0f, below + 10.0f }, { x + 5.0f, below + 10.0f });
}

void drawDepthLine (juce::Graphics& g, const PlotArea& area, float y)
{
    g.drawLine (4.0f, y, area.width - 4.0f, y, QWUI::strokeWidth (area.height, 2.0f));
}

void drawDepthTriangles (juce::Graphics& g, const PlotArea& area, float y)
{
    const auto w = area.width;
    // The apexes lie on the plot's side edges and the bases 4 px from the view's edges.
    fillTriangle (g, { margin, y }, { 4.0f, y - 5.0f }, { 4.0f, y + 5.0f });
    fillTriangle (g, { w - margin, y }, { w - 4.0f, y - 5.0f }, { w - 4.0f, y + 5.0f });
}

void drawPlotMarkers (juce::Graphics& g, const PlotArea& area, float rate, float depth, bool hovered)
{
    // Neither value is clamped. A rate of 8 lands mid-plot and one above 16 lands beyond the right
    // edge; depth 0 is the plot top and depth 1 its bottom.
    const auto x = area.x (rate / 16.0f);
    const auto y = area.y (depth);

    if (hovered)
    {
        drawRateLine (g, area, x);
        drawDepthLine (g, area, y);
    }

    drawRateTriangles (g, area, x);
    drawDepthTriangles (g, area, y);
}

void drawFrameMarkers (juce::Graphics& g, float w, float h, float rate, float depth, bool hovered)
{
    const auto x = margin + rate / 16.0f * (w - 2.0f * margin);
    // Positions come from the view size rather than the plot: depth 1 lies 0.85 of the way down
    // the inner height, and the triangle apexes below sit a fixed 14 px from each edge.
    const auto y = margin + 0.85f * (h - 2.0f * margin) * depth;

    if (hovered)
    {
        const auto line = QWUI::strokeWidth (h, 2.0f);
        g.drawLine (x, 0.0f, x, h, line);
        g.drawLine (4.0f, y, w - 4.0f, y, line);
    }

    fillTriangle (g, { x, 14.0f }, { x - 5.0f, 4.0f }, { x + 5.0f, 4.0f });
    fillTriangle (g, { x, h - 14.0f }, { x - 5.0f, h - 4.0f }, { x + 5.0f, h - 4.0f });
    fillTriangle (g, { 14.0f, y }, { 4.0f, y - 5.0f }, { 4.0f, y + 5.0f });
    fillTriangle (g, { w - 14.0f, y }, { w - 4.0f, y - 5.0f }, { w - 4.0f, y + 5.0f });
}

namespace
{
juce::Path polyline (int count, const std::function<juce::Point<float> (int)>& pointAt)
{
    juce::Path path;
    path.preallocateSpace (3 * count);
    path.startNewSubPath (pointAt (0));
    for (int i = 1; i < count; ++i)
        path.lineTo (pointAt (i));
    return path;
}

juce::PathStrokeType polylineStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::square };
}
}   // namespace

void strokePolyline (juce::Graphics& g, int count, const std::function<juce::Point<float> (int)>& pointAt,
                     float thickness)
{
    // A single point would start a sub-path with no segment to stroke.
    if (count < 2)
        return;

    g.strokePath (polyline (count, pointAt), polylineStroke (thickness));
}

void KeptStroke::stroke (juce::Graphics& g, int count, const std::function<juce::Point<float> (int)>& pointAt,
                         float thickness)
{
    if (count < 2)
        return;

    // As Graphics::strokePath does it: the outline is made for the context's pixel scale,
    // then filled.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto next = polyline (count, pointAt);
    // The outline is rebuilt on the first call and whenever the path, compared point for point, or
    // the thickness or pixel scale changes. Otherwise the kept outline is filled unchanged.
    if (outline.isEmpty() || next != line || thickness != lineThickness || scale != pixelScale)
    {
        line.swapWithPath (next);
        lineThickness = thickness;
        pixelScale = scale;
        outline.clear();
        polylineStroke (thickness).createStrokedPath (outline, line, {}, scale);
    }
    g.fillPath (outline);
}
}   // namespace PlotDrawing
