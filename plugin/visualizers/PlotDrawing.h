#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Drawing shared by the views that draw their own markers and curves: the plot-style
// markers of the comb, curve and tremolo views (rate triangles just outside the plot
// area, depth triangles on the side margins), the frame-style markers of the reverb and
// stereo views (everything at a fixed distance from the edges) and stroked polylines.
// Everything draws in the colour set on the graphics context; marker lines appear only
// while the pointer is over the view.
namespace PlotDrawing
{
// The plot area of the comb, curve and tremolo views, in view pixels.
struct PlotArea
{
    float width, height;
    float top, plotWidth, plotHeight;

    explicit PlotArea (float viewWidth, float viewHeight);

    float bottom() const noexcept { return top + plotHeight; }
    float x (float fraction) const noexcept;   // 14 px in, across the plot width
    float y (float fraction) const noexcept;   // from the top of the plot down
};

// A vertical line through the rate position over the whole height (when hovered), and
// the two triangles above and below the plot pointing at it.
void drawRateLine (juce::Graphics& g, const PlotArea& area, float x);
void drawRateTriangles (juce::Graphics& g, const PlotArea& area, float x);

// A horizontal line at the depth position 4 px inside each side (when hovered), and the
// two triangles on the side margins pointing inwards.
void drawDepthLine (juce::Graphics& g, const PlotArea& area, float y);
void drawDepthTriangles (juce::Graphics& g, const PlotArea& area, float y);

// Both lines while hovered, then the four triangles: the marker set of the comb and
// curve views, for a rate 0..16 and a depth 0..1.
void drawPlotMarkers (juce::Graphics& g, const PlotArea& area, float rate, float depth, bool hovered);

// The reverb's and stereo view's markers: the rate across the width inside the 14 px
// margins, the depth down 85 % of the height inside them.
void drawFrameMarkers (juce::Graphics& g, float width, float height, float rate, float depth, bool hovered);

// A polyline through count points, stroked with curved joints and square ends in the
// colour set on the graphics context. Fewer than two points draw nothing.
void strokePolyline (juce::Graphics& g, int count, const std::function<juce::Point<float> (int)>& pointAt,
                     float thickness);

// The same stroke for a curve that often stands still between paints: the outline of the
// last polyline stroked through it is kept, and a polyline equal to it point for point is
// filled from the kept outline instead of being stroked again. Filling the same outline
// gives the same pixels.
class KeptStroke
{
public:
    void stroke (juce::Graphics& g, int count, const std::function<juce::Point<float> (int)>& pointAt, float thickness);

private:
    juce::Path line, outline;
    float lineThickness = 0.0f, pixelScale = 0.0f;
};
}   // namespace PlotDrawing
