#pragma once

#include <juce_graphics/juce_graphics.h>

// A small PNG encoder: JUCE's writer cannot write grey with alpha, and this one picks a
// filter per row and compresses at zlib's best level, which keeps the embedded pictures
// (and the build that compiles them in) small.
namespace resgen
{
enum class PngColour { grey = 0, rgb = 2, greyAlpha = 4, rgba = 6 };

// Image::RGB gives RGB; Image::ARGB gives RGBA, or grey with alpha when asked (the grey
// level is the pixel's luminance).
juce::MemoryBlock encodePng (const juce::Image& image, PngColour colour);
}   // namespace resgen
