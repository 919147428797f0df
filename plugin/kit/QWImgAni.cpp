#include "QWImgAni.h"

#include "QWUI.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rows go together in bands this tall: fewer, larger clip rectangles cost less to apply
// than the empty pixels they would leave out.
constexpr int inkBand = 8;

// In each band of rows, the span from the first to the last pixel that is not all zero.
// Drawing a pixel that is all zero changes nothing beneath it, so leaving the rest out
// keeps every pixel as it was. A frame without an alpha channel is all ink.
juce::RectangleList<int> findInk (const juce::Image& frame)
{
    juce::RectangleList<int> bands;
    if (frame.getFormat() != juce::Image::ARGB)
    {
        bands.add (frame.getBounds());
        return bands;
    }

    const juce::Image::BitmapData data (frame, juce::Image::BitmapData::readOnly);
    for (int top = 0; top < data.height; top += inkBand)
    {
        const int bottom = std::min (data.height, top + inkBand);
        int left = data.width, right = 0;
        for (int y = top; y < bottom; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
            int x = 0;
            while (x < left && row[x].getNativeARGB() == 0)
                ++x;
            left = x;
            int end = data.width;
            while (end > right && row[end - 1].getNativeARGB() == 0)
                --end;
            right = end;
        }
        if (left < right)
            bands.addWithoutMerging ({ left, top, right - left, bottom - top });
    }
    return bands;
}
}   // namespace

// Caches like JUCE's own buffering (a picture at the display's pixel scale, redrawn when
// the component is repainted), but draws only the ink of the frame shown, and a frame that
// needs no scaling straight from its pixels, which leaves them as the picture would: a
// frame drawn onto a cleared picture keeps its pixels exactly.
class QWImgAni::FrameCache : public juce::CachedComponentImage
{
public:
    explicit FrameCache (QWImgAni& c) : owner (c) {}

    void paint (juce::Graphics& g) override
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = owner.getLocalBounds();
        const bool shown = owner.framesValid && owner.currentFrame >= 0
                           && owner.currentFrame < (int) owner.frames.size()
                           && owner.frames[(size_t) owner.currentFrame].isValid();
        const bool plain = scale == 1.0f && owner.getAlpha() >= 1.0f && shown;

        if (plain && owner.frames[(size_t) owner.currentFrame].getBounds() == bounds)
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setColour (juce::Colours::black);   // drawn at full opacity, whatever the parent left set
            if (g.reduceClipRegion (owner.inkOf (owner.currentFrame)))
                QWUI::drawImageWithinClip (g, owner.frames[(size_t) owner.currentFrame]);
            return;
        }

        const auto imageBounds = bounds * scale;
        if (picture.isNull() || picture.getBounds() != imageBounds)
        {
            picture = juce::Image (juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()),
                                   juce::jmax (1, imageBounds.getHeight()), true);
            valid = false;
        }
        if (! valid)
        {
            picture.clear (picture.getBounds());
            juce::Graphics pg (picture);
            pg.addTransform (juce::AffineTransform::scale (scale));
            owner.paintEntireComponent (pg, true);
            valid = true;
        }

        const juce::Graphics::ScopedSaveState state (g);
        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
        if (plain)
        {
            if (g.reduceClipRegion (owner.inkInBounds (owner.currentFrame)))
                QWUI::drawImageWithinClip (g, picture);
            return;
        }
        g.drawImageTransformed (
            picture,
            juce::AffineTransform::scale ((float) bounds.getWidth() / (float) imageBounds.getWidth(),
                                          (float) bounds.getHeight() / (float) imageBounds.getHeight()),
            false);
    }

    bool invalidateAll() override
    {
        valid = false;
        return true;
    }

    bool invalidate (const juce::Rectangle<int>&) override
    {
        valid = false;
        return true;
    }

    void releaseResources() override { picture = {}; }

private:
    QWImgAni& owner;
    juce::Image picture;
    bool valid = false;
};

QWImgAni::QWImgAni (std::vector<juce::Image>&& newFrames) { setFrames (std::move (newFrames)); }

QWImgAni::QWImgAni (const std::vector<juce::Image>& newFrames) { setFrames (newFrames); }

QWImgAni::~QWImgAni() = default;

void QWImgAni::setFrames (const std::vector<juce::Image>& newFrames)
{
    if (&newFrames != &frames)
        frames = newFrames;
    framesChanged();
}

void QWImgAni::setFrames (std::vector<juce::Image>&& newFrames)
{
    if (&newFrames != &frames)
        frames = std::move (newFrames);
    framesChanged();
}

void QWImgAni::framesChanged()
{
    framesValid = ! frames.empty() && frames.front().isValid();
    ink.assign (frames.size(), {});
    inkFoundIn.assign (frames.size(), nullptr);
    currentFrame = 0;
    repaint();
}

void QWImgAni::setFrame (float position)
{
    if (frames.empty())
        return;

    const float p = juce::jlimit (0.0f, 1.0f, position);
    const float a = std::pow (p, curvePower);
    const int last = (int) frames.size() - 1;
    const int index = juce::jlimit (0, last, (int) ((float) last * a + 0.5f));

    if (index != currentFrame)
    {
        // Outside the ink of both frames nothing changes on the screen. The bands are
        // joined into a few tall strips: every rectangle the window is asked to repaint
        // splits the clip of everything painted in that frame.
        auto changed = framesValid && currentFrame >= 0 && currentFrame < (int) frames.size()
                           ? inkInBounds (currentFrame)
                           : juce::RectangleList<int> (getLocalBounds());
        currentFrame = index;
        if (framesValid)
            changed.add (inkInBounds (index));
        constexpr int strip = 64;
        for (int top = 0; top < getHeight(); top += strip)
        {
            const auto part = changed.getBounds().getIntersection ({ 0, top, getWidth(), strip });
            juce::RectangleList<int> inStrip (changed);
            inStrip.clipTo (part);
            if (! inStrip.isEmpty())
                repaint (inStrip.getBounds());
        }
    }
}

void QWImgAni::setCurvePower (float power) { curvePower = power > 0.01f ? power : 0.01f; }

void QWImgAni::setCaching (bool shouldCache)
{
    if (shouldCache == (getCachedComponentImage() != nullptr))
        return;
    setCachedComponentImage (shouldCache ? new FrameCache (*this) : nullptr);
}

juce::RectangleList<int> QWImgAni::inkInBounds (int index)
{
    const auto& frame = frames[(size_t) index];
    if (! frame.isValid())
        return {};
    if (frame.getBounds() == getLocalBounds())
        return inkOf (index);

    const auto sx = (float) getWidth() / (float) frame.getWidth();
    const auto sy = (float) getHeight() / (float) frame.getHeight();
    const auto reach = (int) std::ceil (2.0f * juce::jmax (1.0f, sx, sy)) + 3;
    juce::RectangleList<int> out;
    for (auto r : inkOf (index))
        out.add (juce::Rectangle<int>::leftTopRightBottom (
            (int) std::floor ((float) r.getX() * sx) - reach, (int) std::floor ((float) r.getY() * sy) - reach,
            (int) std::ceil ((float) r.getRight() * sx) + reach, (int) std::ceil ((float) r.getBottom() * sy) + reach));
    out.clipTo (getLocalBounds());
    return out;
}

const juce::RectangleList<int>& QWImgAni::inkOf (int index)
{
    if (ink.size() != frames.size())
    {
        ink.assign (frames.size(), {});
        inkFoundIn.assign (frames.size(), nullptr);
    }
    const auto i = (size_t) index;
    const auto* pixels = frames[i].getPixelData();
    if (inkFoundIn[i] != pixels)
    {
        ink[i] = findInk (frames[i]);
        inkFoundIn[i] = pixels;
    }
    return ink[i];
}

void QWImgAni::paint (juce::Graphics& g)
{
    if (! framesValid || currentFrame < 0 || currentFrame >= (int) frames.size())
        return;

    const auto& frame = frames[(size_t) currentFrame];
    if (frame.isValid())
        g.drawImage (frame, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

bool QWImgAni::coversItsBounds (const juce::Graphics& g) const
{
    if (! isVisible() || getAlpha() < 1.0f || isTransformed() || ! framesValid || currentFrame < 0
        || currentFrame >= (int) frames.size())
        return false;

    const auto& frame = frames[(size_t) currentFrame];
    return frame.isValid() && frame.getFormat() == juce::Image::RGB && frame.getBounds() == getLocalBounds()
           && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
}
