#pragma once

#include <juce_graphics/juce_graphics.h>

// Pictures made much larger than they are shown (the logo, the help pages) shrunk to
// the pixels they cover. JUCE's renderer reads only the four source pixels nearest to
// each drawn one, whatever the quality asked for: at a tenth of the size it skips nine
// pixels in ten, so thin strokes break up or vanish and small text turns ragged. Here
// every source pixel counts: the picture is halved by averaging two by two until less
// than one halving is left, and only that last step is interpolated.
namespace QWReduce
{
// `source` at width x height, as ARGB; a null image when either is not positive or the
// source is null. A picture not larger than asked for is only rescaled.
juce::Image to (const juce::Image& source, int width, int height);

// The size at which `source` fits inside `area` with its proportions kept, each side
// rounded and at least 1 (0 x 0 for a null source or an empty area).
juce::Rectangle<int> fittedSize (const juce::Image& source, juce::Rectangle<int> area);
}   // namespace QWReduce
