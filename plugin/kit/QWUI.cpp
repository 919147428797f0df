#include "QWUI.h"

#include <algorithm>

namespace QWUI
{
namespace
{
// The editor's default size, so units used before the first layout already fit it.
int g_viewWidth = 1280;
int g_viewHeight = 960;
}   // namespace

void setDimensions (int width, int height)
{
    g_viewWidth = width;
    g_viewHeight = height;
}

float vw (float percent) { return percent / 100.0f * (float) g_viewWidth; }

float vh (float percent) { return percent / 100.0f * (float) g_viewHeight; }

float strokeWidth (float size, float weight) { return std::max (size / 960.0f * (weight * 6.0f), 1.0f); }

juce::Image recoloured (const juce::Image& source, juce::Colour colour)
{
    if (! source.isValid())
        return {};
    juce::Image out (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            out.setPixelAt (x, y, colour.withAlpha (source.getPixelAt (x, y).getAlpha()));
    return out;
}
}   // namespace QWUI

namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using SoftwareClips = juce::RenderingHelpers::ClipRegions<SoftwareState>;

// The renderer keeps its current state to itself; a member pointer formed through a derived
// class reaches it without touching anything else.
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SoftwareState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&SoftwareRendererState::stack));
    }
};

// Hands an image fill the rectangles of a clip, cut to the area the image covers, each at
// full coverage: what the renderer's own edge table would hand it, without building one.
struct ClipRectangles
{
    const juce::RectangleList<int>& clip;
    juce::Rectangle<int> area;

    template <class Renderer>
    void iterate (Renderer& r) const noexcept
    {
        for (auto& i : clip)
        {
            const auto rect = i.getIntersection (area);
            if (! rect.isEmpty())
                r.handleEdgeTableRectangleFull (rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight());
        }
    }
};

// A marked region reaches a component as a list of rectangles, with its opaque children cut
// out. To draw an image through such a clip the renderer builds an edge table over the
// image's area and cuts every gap between the rectangles out of it row by row, which cost
// more than the drawing itself. Drawn unfaded, each pixel inside a rectangle is copied or
// blended whole either way, so drawing rectangle by rectangle gives the same pixels. False
// where the clip, the transform or the opacity is of another kind, for the renderer to do it.
bool drawThroughClipRectangles (juce::Graphics& g, const juce::Image& image, juce::Point<int> at)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return false;
    auto& state = SoftwareRendererState::of (*renderer);
    const auto* rectangles = dynamic_cast<const SoftwareClips::RectangleListRegion*> (state.clip.get());
    if (rectangles == nullptr || ! state.transform.isOnlyTranslated)
        return false;
    // Faded, the renderer blends the first pixel of each run of its mask a level apart from
    // the rest, and the runs are not the rectangles: left to it.
    if (state.fillType.colour.getAlpha() != 255)
        return false;
    const auto origin = at + state.transform.offset;
    const auto area = (image.getBounds() + origin).getIntersection (state.getMaximumBounds());
    if (! area.isEmpty())
    {
        ClipRectangles iterator { rectangles->clip, area };
        state.renderImageUntransformed (iterator, image, 255, origin.x, origin.y, false);
    }
    return true;
}
}   // namespace

void QWUI::drawImageWithinClip (juce::Graphics& g, const juce::Image& image, juce::Point<int> at)
{
    const auto whole = image.getBounds() + at;
    const auto area = g.getClipBounds().getIntersection (whole);
    if (area.isEmpty() || drawThroughClipRectangles (g, image, at))
        return;
    if (area == whole || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.drawImageAt (image, at.x, at.y);
        return;
    }
    g.drawImageAt (image.getClippedImage (area - at), area.getX(), area.getY());
}
