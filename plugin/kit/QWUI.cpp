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

void QWUI::drawImageWithinClip (juce::Graphics& g, const juce::Image& image, juce::Point<int> at)
{
    const auto whole = image.getBounds() + at;
    const auto area = g.getClipBounds().getIntersection (whole);
    if (area.isEmpty())
        return;
    if (area == whole || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.drawImageAt (image, at.x, at.y);
        return;
    }
    g.drawImageAt (image.getClippedImage (area - at), area.getX(), area.getY());
}
