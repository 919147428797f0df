#pragma once

#include <juce_graphics/juce_graphics.h>

// The grid behind the plots and effect views: nine lines each way at j x width / 10,
// one pixel thick. The horizontal lines are spaced by the width too, so the cells stay
// square and on a view wider than tall the lower ones fall outside it.
namespace QWGrid
{
void draw (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour);
}   // namespace QWGrid
