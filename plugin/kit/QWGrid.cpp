/*
 * Strokes nine vertical and nine horizontal one-pixel lines over the bounds in the given colour,
 * and draws nothing for empty bounds.
 */
#include "QWGrid.h"

namespace QWGrid
{
void draw (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    g.setColour (colour);

    const auto x = (float) bounds.getX();
    const auto y = (float) bounds.getY();
    const auto w = (float) bounds.getWidth();
    const auto h = (float) bounds.getHeight();

    for (int j = 1; j <= 9; ++j)
    {
        // For a width of 200, d runs 20, 40 … 180 for both sets of lines.
        const auto d = (float) j * w / 10.0f;
        g.drawLine (x + d, y, x + d, y + h, 1.0f);
        g.drawLine (x, y + d, x + w, y + d, 1.0f);
    }
}
}   // namespace QWGrid
