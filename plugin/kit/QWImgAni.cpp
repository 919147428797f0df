#include "QWImgAni.h"

#include "QWUI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A frame stretched over the animation's bounds by JUCE's software renderer, computed here
// for the pixels asked for only. The renderer steps through the source in 1/256 pixel with
// an integer interpolator that starts anew at each span it fills, and blends 4 (or, at
// the edges, 2) source pixels; for a picture filled whole, each row is one span of its
// first pixel and one of the rest. Copying those steps exactly keeps every pixel as the
// renderer leaves it, so the ink can be scaled without the empty rest of the frame.
namespace StretchedFrame
{
// The renderer's interpolator along a span, step for step.
struct Steps
{
    Steps (int n1, int n2, int steps, int offset)
    {
        numSteps = steps;
        step = (n2 - n1) / numSteps;
        remainder = modulo = (n2 - n1) % numSteps;
        n = n1 + offset;
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }
        modulo -= numSteps;
    }

    void next()
    {
        modulo += remainder;
        n += step;
        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }
    }

    int n, numSteps, step, modulo, remainder;
};

struct Span
{
    int x1, x2, y1, y2;   // the source positions at its ends, in 1/256 pixel
};

// Where the renderer's span starting at (x, y) with count pixels begins and ends in the
// source (bilinear filtering samples at pixel centres, half a pixel in).
Span spanEnds (const juce::AffineTransform& inverse, int x, int y, int count)
{
    float sx = (float) x + 0.5f, sy = (float) y + 0.5f;
    auto x1 = sx, y1 = sy;
    sx += (float) count;
    inverse.transformPoints (x1, y1, sx, sy);
    return { (int) (x1 * 256.0f), (int) (sx * 256.0f), (int) (y1 * 256.0f), (int) (sy * 256.0f) };
}

// A column's two rows blended, per channel: the high bytes of the four sums, then the low.
constexpr int columnStride = 8;

inline std::uint32_t columnSum (const std::int16_t* v, int channel)
{
    return ((std::uint32_t) v[channel] << 8) + (std::uint32_t) v[4 + channel];
}

// Columns first to last of two rows of packed pixels, each channel weighted by 256 - subY
// and subY.
void blendRows (const juce::uint8* top, const juce::uint8* bottom, juce::uint32 subY, int first, int last,
                std::int16_t* column)
{
    int col = first;
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto lowByte = _mm_set1_epi16 (255);
    const auto topWeight = _mm_set1_epi16 ((short) (256 - subY)), bottomWeight = _mm_set1_epi16 ((short) subY);
    for (; col < last; col += 2)
    {
        // Two columns at a time; each sum is at most 65280, exact in 16 bits without sign.
        const auto t = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (top + col * 4)), zero);
        const auto b = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (bottom + col * 4)), zero);
        const auto sum = _mm_add_epi16 (_mm_mullo_epi16 (t, topWeight), _mm_mullo_epi16 (b, bottomWeight));
        const auto high = _mm_srli_epi16 (sum, 8), low = _mm_and_si128 (sum, lowByte);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (column + col * columnStride), _mm_unpacklo_epi64 (high, low));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (column + (col + 1) * columnStride),
                          _mm_unpackhi_epi64 (high, low));
    }
#endif
    for (; col <= last; ++col)
        for (int c = 0; c < 4; ++c)
        {
            const auto sum = (256 - subY) * top[col * 4 + c] + subY * bottom[col * 4 + c];
            column[col * columnStride + c] = (std::int16_t) (sum >> 8);
            column[col * columnStride + 4 + c] = (std::int16_t) (sum & 255);
        }
}

// Pixels from to to of a row inside the frame: each blends its column and the next with
// the weights 256 - subX and subX, packed in a word as (subX << 16) | (256 - subX). The
// sum over the high bytes, times 256, plus that over the low ones is the renderer's sum.
void blendColumns (const std::int16_t* column, const int* loResX, const std::int32_t* weights, int from, int to,
                   juce::uint8* out)
{
    int x = from;
#if defined(__SSE2__)
    const auto half = _mm_set1_epi32 (1 << 15);
    const auto pixel = [&] (int at)
    {
        const auto* v = column + loResX[at] * columnStride;
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (v));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (v + columnStride));
        const auto w = _mm_set1_epi32 (weights[at]);
        const auto high = _mm_madd_epi16 (_mm_unpacklo_epi16 (a, b), w);
        const auto low = _mm_madd_epi16 (_mm_unpackhi_epi16 (a, b), w);
        return _mm_srli_epi32 (_mm_add_epi32 (_mm_add_epi32 (_mm_slli_epi32 (high, 8), low), half), 16);
    };
    for (; x + 1 < to; x += 2, out += 8)
    {
        const auto both = _mm_packs_epi32 (pixel (x), pixel (x + 1));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out), _mm_packus_epi16 (both, both));
    }
#endif
    for (; x < to; ++x, out += 4)
    {
        const auto* v = column + loResX[x] * columnStride;
        const auto subX = (std::uint32_t) (weights[x] >> 16);
        for (int c = 0; c < 4; ++c)
            out[c] = (juce::uint8) (
                (256 * 128 + (256 - subX) * columnSum (v, c) + subX * columnSum (v + columnStride, c)) >> 16);
    }
}

bool draw (const juce::Image::BitmapData& src, juce::Image::BitmapData& dest, juce::Rectangle<int> bounds,
           const juce::RectangleList<int>& area)
{
    const int W = bounds.getWidth(), H = bounds.getHeight();
    if (W < 3 || H < 1 || src.width < 1 || src.height < 1 || dest.width < W || dest.height < H)
        return false;

    // As the component's paint and the renderer build it for a picture of the bounds.
    const auto t = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                       .getTransformToFit (juce::Rectangle<int> (src.width, src.height).toFloat(),
                                           bounds.withZeroOrigin().toFloat())
                       .translated (0.0f, 0.0f);
    // Near 1:1 the renderer copies instead of filtering; a turn or shear steps y along a row.
    const auto nearOne = [] (float v) { return std::abs (v - 1.0f) < 0.002f; };
    if ((nearOne (t.mat00) && nearOne (t.mat11)) || t.mat01 != 0.0f || t.mat10 != 0.0f || t.isSingularity())
        return false;
    const auto inverse = t.inverted();

    // The renderer's mask of the picture: its right edge lands a 256th inside the last
    // column, so each row is filled as its first pixel, a run to the last column, and the
    // last pixel at 254 of 255. A frame whose edges land elsewhere is left to the renderer.
    const auto edge = [&t] (float x, float y, bool horizontal)
    {
        float ex = x, ey = y;
        t.transformPoint (ex, ey);
        return juce::roundToInt (256.0f * (horizontal ? ex : ey));
    };
    const auto sw = (float) src.width, sh = (float) src.height;
    if (edge (0.0f, 0.0f, true) > 0 || edge (sw, 0.0f, true) < 256 * W - 1 || edge (0.0f, 0.0f, false) != 0
        || edge (0.0f, sh, false) != 256 * H)
        return false;

    // Along a row the source x never depends on the row, and the source y stays put.
    struct Run
    {
        int from, count;
    };
    const Run runs[] = { { 0, 1 }, { 1, W - 2 }, { W - 1, 1 } };
    std::vector<int> hiResX ((size_t) W);
    Span firstRow[3];
    for (int i = 0; i < 3; ++i)
    {
        firstRow[i] = spanEnds (inverse, runs[i].from, 0, runs[i].count);
        Steps xs (firstRow[i].x1, firstRow[i].x2, runs[i].count, -128);
        for (int x = runs[i].from; x < runs[i].from + runs[i].count; ++x, xs.next())
            hiResX[(size_t) x] = xs.n;
    }

    const int maxX = src.width - 1, maxY = src.height - 1;
    const auto inside = [] (int v, int upper) { return v >= 0 && v < upper; };
    if (src.pixelStride != 4 || dest.pixelStride != 4)
        return false;

    // Along a row each pixel blends the same two columns with the same weights, so both are
    // found once. The columns that lie inside the frame are one run, as the source x grows.
    std::vector<int> loResX ((size_t) W);
    std::vector<std::int32_t> weights ((size_t) W);
    int insideFrom = W, insideTo = 0;
    for (int x = 0; x < W; ++x)
    {
        const int hx = hiResX[(size_t) x];
        const auto subX = hx & 255;
        loResX[(size_t) x] = hx >> 8;
        weights[(size_t) x] = (std::int32_t) ((subX << 16) | (256 - subX));
        if (inside (hx >> 8, maxX))
        {
            insideFrom = std::min (insideFrom, x);
            insideTo = x + 1;
        }
    }

    // Two source rows blended, per column and channel: a sum of at most 256 x 255, kept as
    // its high and its low byte so that the blend along the row multiplies in 16 bits.
    std::vector<std::int16_t> column ((size_t) src.width * columnStride);
    for (auto r : area)
    {
        r = r.getIntersection ({ W, H });
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            int rowY = 0;
            for (int i = 0; i < 3; ++i)
            {
                const auto e = spanEnds (inverse, runs[i].from, y, runs[i].count);
                if (e.x1 != firstRow[i].x1 || e.x2 != firstRow[i].x2 || e.y1 != e.y2 || (i > 0 && e.y1 != rowY))
                    return false;
                rowY = e.y1;
            }
            const int hiResY = rowY - 128;
            const int loResY = hiResY >> 8;
            const auto subY = (juce::uint32) (hiResY & 255);
            const bool rowInside = inside (loResY, maxY);

            auto* out = dest.getLinePointer (y) + r.getX() * dest.pixelStride;
            if (rowInside)
            {
                // Inside the frame the filter is 4 source pixels weighted by the products of
                // the fractions; the same sum taken as the two rows blended first (exact in
                // integers) costs a blend per source column and two products per pixel.
                const int first = juce::jlimit (0, maxX, loResX[(size_t) r.getX()]);
                const int last = juce::jlimit (0, maxX, loResX[(size_t) r.getRight() - 1] + 1);
                blendRows (src.getLinePointer (loResY), src.getLinePointer (loResY + 1), subY, first, last,
                           column.data());

                const int from = juce::jlimit (r.getX(), r.getRight(), insideFrom);
                const int to = juce::jlimit (from, r.getRight(), insideTo);
                // Left or right of the frame: its edge column, blended down the rows.
                const auto edgePixel = [&] (int x)
                {
                    const auto* v = column.data() + (x < from ? 0 : maxX) * columnStride;
                    for (int c = 0; c < 4; ++c)
                        out[(x - r.getX()) * 4 + c] = (juce::uint8) ((128 + columnSum (v, c)) >> 8);
                };
                for (int x = r.getX(); x < from; ++x)
                    edgePixel (x);
                blendColumns (column.data(), loResX.data(), weights.data(), from, to, out + (from - r.getX()) * 4);
                for (int x = to; x < r.getRight(); ++x)
                    edgePixel (x);
            }
            else
            {
                // Above or below the frame: its edge row, blended along; the nearest pixel
                // beyond its corners.
                const int edgeRow = loResY < 0 ? 0 : maxY;
                for (int x = r.getX(); x < r.getRight(); ++x, out += dest.pixelStride)
                {
                    const int col = loResX[(size_t) x];
                    const auto subX = (juce::uint32) (weights[(size_t) x] >> 16);
                    if (inside (col, maxX))
                    {
                        const auto* p = src.getPixelPointer (col, edgeRow);
                        for (int c = 0; c < 4; ++c)
                            out[c] = (juce::uint8) ((128 + (256 - subX) * p[c] + subX * p[src.pixelStride + c]) >> 8);
                    }
                    else
                    {
                        const auto* p = src.getPixelPointer (juce::jlimit (0, maxX, col), edgeRow);
                        for (int c = 0; c < 4; ++c)
                            out[c] = p[c];
                    }
                }
            }

            // The last column is covered by 255 of 256 in the renderer's mask.
            if (r.getRight() == W)
            {
                auto* lastPixel = dest.getPixelPointer (W - 1, y);
                for (int c = 0; c < 4; ++c)
                    lastPixel[c] = (juce::uint8) ((254u * lastPixel[c]) >> 8);
            }
        }
    }
    return true;
}
}   // namespace StretchedFrame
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

        // An opaque frame scaled onto a cleared picture without an alpha channel gets the
        // colours it gets on one with, and every pixel of it is then copied, not blended.
        const auto imageBounds = bounds * scale;
        const auto format = plain && owner.frames[(size_t) owner.currentFrame].getFormat() == juce::Image::RGB
                                ? juce::Image::RGB
                                : juce::Image::ARGB;
        if (picture.isNull() || picture.getBounds() != imageBounds || picture.getFormat() != format)
        {
            picture = juce::Image (format, juce::jmax (1, imageBounds.getWidth()),
                                   juce::jmax (1, imageBounds.getHeight()), true);
            valid = false;
        }
        if (! valid || (partial && ! plain))
        {
            // Only the ink is ever copied out of the picture here, so only the ink is scaled.
            partial = plain && scaleInk();
            if (! partial)
            {
                picture.clear (picture.getBounds());
                juce::Graphics pg (picture);
                pg.addTransform (juce::AffineTransform::scale (scale));
                owner.paintEntireComponent (pg, true);
            }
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
    // The frame scaled into the picture within the ink's bands only, with the pixels JUCE's
    // renderer would give the whole picture; the rest of the picture is left as it was.
    // False where the frame is drawn some other way (another pixel format, a transform that
    // is not a plain stretch), which the renderer then draws whole.
    bool scaleInk()
    {
        const auto& frame = owner.frames[(size_t) owner.currentFrame];
        if (frame.getFormat() != juce::Image::ARGB || owner.getNumChildComponents() > 0)
            return false;
        const auto& ink = owner.inkInBounds (owner.currentFrame);
        const juce::Image::BitmapData src (frame, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dest (picture, juce::Image::BitmapData::readWrite);
        return StretchedFrame::draw (src, dest, owner.getLocalBounds(), ink);
    }

    QWImgAni& owner;
    juce::Image picture;
    bool valid = false;
    bool partial = false;   // only the ink of the current frame is in the picture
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
        // splits the clip of everything painted in that frame. Each strip's rectangle
        // bounds the bands of both frames within it, gathered in one pass over each.
        constexpr int strip = 64;
        const int strips = (getHeight() + strip - 1) / strip;
        std::vector<juce::Rectangle<int>> inStrip ((size_t) std::max (0, strips));
        const auto mark = [&] (const juce::RectangleList<int>& bands)
        {
            for (auto band : bands)
                for (int k = std::max (0, band.getY() / strip); k < strips && k * strip < band.getBottom(); ++k)
                {
                    const auto piece = band.getIntersection ({ 0, k * strip, getWidth(), strip });
                    auto& joined = inStrip[(size_t) k];
                    if (! piece.isEmpty())
                        joined = joined.isEmpty() ? piece : joined.getUnion (piece);
                }
        };
        if (framesValid && currentFrame >= 0 && currentFrame < (int) frames.size())
            mark (inkInBounds (currentFrame));
        else
            mark (juce::RectangleList<int> (getLocalBounds()));
        currentFrame = index;
        if (framesValid)
            mark (inkInBounds (index));
        for (const auto& area : inStrip)
            if (! area.isEmpty())
                repaint (area);
    }
}

void QWImgAni::setCurvePower (float power) { curvePower = power > 0.01f ? power : 0.01f; }

void QWImgAni::setCaching (bool shouldCache)
{
    if (shouldCache == (getCachedComponentImage() != nullptr))
        return;
    setCachedComponentImage (shouldCache ? new FrameCache (*this) : nullptr);
}

const juce::RectangleList<int>& QWImgAni::inkInBounds (int index)
{
    static const juce::RectangleList<int> none;
    const auto& frame = frames[(size_t) index];
    if (! frame.isValid())
        return none;
    const auto& found = inkOf (index);
    if (frame.getBounds() == getLocalBounds())
        return found;

    auto& kept = ink[(size_t) index];
    if (kept.scaledFor == getLocalBounds())
        return kept.scaled;
    const auto sx = (float) getWidth() / (float) frame.getWidth();
    const auto sy = (float) getHeight() / (float) frame.getHeight();
    const auto reach = (int) std::ceil (2.0f * juce::jmax (1.0f, sx, sy)) + 3;
    kept.scaled.clear();
    for (auto r : found)
        kept.scaled.add (juce::Rectangle<int>::leftTopRightBottom (
            (int) std::floor ((float) r.getX() * sx) - reach, (int) std::floor ((float) r.getY() * sy) - reach,
            (int) std::ceil ((float) r.getRight() * sx) + reach, (int) std::ceil ((float) r.getBottom() * sy) + reach));
    kept.scaled.clipTo (getLocalBounds());
    kept.scaledFor = getLocalBounds();
    return kept.scaled;
}

const juce::RectangleList<int>& QWImgAni::inkOf (int index)
{
    if (ink.size() != frames.size())
        ink.assign (frames.size(), {});
    auto& known = ink[(size_t) index];
    const auto& frame = frames[(size_t) index];
    if (known.foundIn != frame.getPixelData())
        known = { frame.getPixelData(), findInk (frame), std::nullopt, {} };
    return known.bands;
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

    // Scaled, the frame's picture (kept without an alpha channel) is copied over every pixel.
    const auto& frame = frames[(size_t) currentFrame];
    return frame.isValid() && frame.getFormat() == juce::Image::RGB
           && (frame.getBounds() == getLocalBounds()
               || dynamic_cast<FrameCache*> (getCachedComponentImage()) != nullptr)
           && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
}
