#pragma once

#include <juce_graphics/juce_graphics.h>

// The eight colours of the interface. Inline, so every unit that includes this
// header shares one instance of each; nothing changes them at run time.
namespace QWPalette
{
inline const juce::Colour bg { (juce::uint8) 20, (juce::uint8) 16, (juce::uint8) 32 };
inline const juce::Colour bgLight { (juce::uint8) 38, (juce::uint8) 30, (juce::uint8) 54 };
inline const juce::Colour bgLighter { (juce::uint8) 56, (juce::uint8) 44, (juce::uint8) 76 };
inline const juce::Colour text { (juce::uint8) 220, (juce::uint8) 200, (juce::uint8) 255 };
inline const juce::Colour textMuted { (juce::uint8) 140, (juce::uint8) 120, (juce::uint8) 180 };
inline const juce::Colour accent1 { (juce::uint8) 180, (juce::uint8) 80, (juce::uint8) 255 };
inline const juce::Colour accent2 { (juce::uint8) 120, (juce::uint8) 60, (juce::uint8) 180 };
inline const juce::Colour accent3 { (juce::uint8) 136, (juce::uint8) 50, (juce::uint8) 156 };
}   // namespace QWPalette

// View-relative units. The editor stores its size here at every layout; sizes given in
// percent of the window go through vw/vh when they are laid out or painted. One pair for
// the whole process (message thread only): with two editors open the last layout wins
// until the other lays itself out again.
namespace QWUI
{
void setDimensions (int width, int height);

// percent / 100 of the stored width or height, in single precision.
float vw (float percent);
float vh (float percent);

// A stroke that scales with the thing drawn: weight 1 on a 960 px tall component is
// 6 px wide, and no stroke is ever thinner than one pixel.
float strokeWidth (float size, float weight);

// Every pixel of an icon in one colour, keeping its own alpha; null for a null source.
juce::Image recoloured (const juce::Image& source, juce::Colour colour);

// Draws an image unscaled with its top-left corner at a point, as Graphics::drawImageAt
// does, but hands the renderer only the part inside the clip: it builds its mask over the
// whole image it is given, however little of it the clip lets through. The pixels drawn
// are the same. For contexts that draw one pixel per unit only; others get the whole image.
void drawImageWithinClip (juce::Graphics& g, const juce::Image& image, juce::Point<int> at = {});

// Runs a drawing of a small shape with the clip narrowed to the area it can reach. The
// renderer lays out each filled shape over all rows of the clip's bounds, so a dot in a
// tall component costs as much as a tall shape; narrowed, only its own rows. The area
// must hold every pixel the drawing touches, its smoothed edges included; the pixels
// drawn are then the same.
template <typename Draw>
void drawWithin (juce::Graphics& g, juce::Rectangle<float> reach, Draw&& draw)
{
    const auto area = reach.getSmallestIntegerContainer().expanded (1);
    if (! g.clipRegionIntersects (area))
        return;
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    draw();
}

// A path to fill more than once in different colours, as fillPath within drawWithin would,
// laid out by the renderer only once: its mask, cut to the clip, is kept and filled again.
// The same pixels as filling the path each time, provided each fill runs under the clip the
// shape was laid out in. Contexts other than the software renderer fill the path each time.
class LaidOutShape
{
public:
    LaidOutShape (juce::Graphics& g, juce::Path path, juce::Rectangle<float> reach);
    void fill (juce::Graphics& g, juce::Colour colour) const;

private:
    using Region = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::Base;
    juce::Path path;
    juce::Rectangle<float> reach;
    bool laidOut = false;
    juce::ReferenceCountedObjectPtr<Region> region;   // null where nothing shows
};
}   // namespace QWUI
