#include "QWUI.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Each pixel of a rectangle blended whole, with the renderer's own arithmetic (premultiplied
// source over destination, two channels to a word), written over plain words along each row
// so that the compiler takes several pixels at a time; the renderer's image fill steps pixel
// by pixel through strides it only knows at run time.
namespace rows
{
inline std::uint32_t pairs (std::uint32_t x) { return (x >> 8) & 0x00ff00ffu; }
inline std::uint32_t clamped (std::uint32_t x) { return (x | (0x01000100u - pairs (x))) & 0x00ff00ffu; }

void blendArgb (std::uint32_t* __restrict d, const std::uint32_t* __restrict s, int width)
{
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, a channel to 16 bits: each product is at most 255 x 256, and
    // saturating to a byte is the clamp to 255.
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi32 (0x100), opaque = _mm_set1_epi32 (0xff);
    for (; i + 4 <= width; i += 4)
    {
        const auto src = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i));
        // Clear pixels leave what is below, opaque ones replace it: neither needs it read.
        const auto alpha = _mm_srli_epi32 (src, 24);
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (src, zero)) == 0xffff)
            continue;
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (alpha, opaque)) == 0xffff)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i), src);
            continue;
        }
        const auto dest = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + i));
        const auto keep32 = _mm_sub_epi32 (full, alpha);
        const auto keep16 = _mm_unpacklo_epi16 (_mm_packs_epi32 (keep32, keep32), _mm_packs_epi32 (keep32, keep32));
        const auto keepLow = _mm_unpacklo_epi32 (keep16, keep16), keepHigh = _mm_unpackhi_epi32 (keep16, keep16);
        const auto low = _mm_add_epi16 (_mm_unpacklo_epi8 (src, zero),
                                        _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (dest, zero), keepLow), 8));
        const auto high =
            _mm_add_epi16 (_mm_unpackhi_epi8 (src, zero),
                           _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (dest, zero), keepHigh), 8));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i), _mm_packus_epi16 (low, high));
    }
#endif
    for (; i < width; ++i)
    {
        const auto src = s[i], dest = d[i];
        const auto keep = 0x100u - (src >> 24);
        const auto rb = (src & 0x00ff00ffu) + pairs ((dest & 0x00ff00ffu) * keep);
        const auto ag = ((src >> 8) & 0x00ff00ffu) + pairs (((dest >> 8) & 0x00ff00ffu) * keep);
        d[i] = clamped (rb) | (clamped (ag) << 8);
    }
}

// Opaque pixels, stored blue, green, red, replace what is below. Each is read as a word
// that takes the next pixel's first byte along, but for the last, which may end the image.
void copyRgb (std::uint32_t* __restrict d, const std::uint8_t* __restrict s, int width)
{
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time from two reads of eight bytes (the first two pixels, and the
    // next two with two bytes beyond them, so the fifth pixel must still be there).
    const auto pixel = _mm_set1_epi64x (0x00ffffff);
    const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
    for (; i + 5 <= width; i += 4)
    {
        const auto first = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + 3 * i));
        const auto second = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + 3 * i + 6));
        const auto bytes = _mm_unpacklo_epi64 (first, second);
        const auto even = _mm_and_si128 (bytes, pixel);
        const auto odd = _mm_slli_epi64 (_mm_and_si128 (_mm_srli_epi64 (bytes, 24), pixel), 32);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i), _mm_or_si128 (_mm_or_si128 (even, odd), opaque));
    }
#endif
    for (; i < width - 1; ++i)
    {
        std::uint32_t word;
        std::memcpy (&word, s + 3 * i, sizeof (word));
        d[i] = 0xff000000u | (word & 0x00ffffffu);
    }
    const auto* last = s + 3 * (width - 1);
    d[width - 1] = 0xff000000u | ((std::uint32_t) last[2] << 16) | ((std::uint32_t) last[1] << 8) | last[0];
}
}   // namespace rows

// The words above hold a pixel's bytes in the order they are stored only on such machines.
constexpr bool littleEndian = std::endian::native == std::endian::little;

template <class Dest, class Src>
struct RowsCopied
{
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    juce::Point<int> origin;

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) const noexcept
    {
        for (int row = y; row < y + height; ++row)
        {
            auto* d = dest.getPixelPointer (x, row);
            const auto* s = src.getPixelPointer (x - origin.x, row - origin.y);
            if constexpr (std::is_same_v<Dest, juce::PixelRGB> && std::is_same_v<Src, juce::PixelRGB>)
                std::memcpy (d, s, (size_t) width * sizeof (Src));
            else if constexpr (littleEndian
                               && std::is_same_v<Dest, juce::PixelARGB> && std::is_same_v<Src, juce::PixelARGB>)
                rows::blendArgb (reinterpret_cast<std::uint32_t*> (d), reinterpret_cast<const std::uint32_t*> (s),
                                 width);
            else if constexpr (littleEndian
                               && std::is_same_v<Dest, juce::PixelARGB> && std::is_same_v<Src, juce::PixelRGB>)
                rows::copyRgb (reinterpret_cast<std::uint32_t*> (d), s, width);
            else
                for (int i = 0; i < width; ++i)
                    reinterpret_cast<Dest*> (d)[i].blend (reinterpret_cast<const Src*> (s)[i]);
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
    if (area.isEmpty())
        return true;
    ClipRectangles iterator { rectangles->clip, area };
    const juce::Image::BitmapData destData (state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData srcData (image, juce::Image::BitmapData::readOnly);
    const auto copy = [&] (auto* destPixel, const auto* srcPixel)
    {
        using Dest = std::remove_pointer_t<decltype (destPixel)>;
        using Src = std::remove_const_t<std::remove_pointer_t<decltype (srcPixel)>>;
        if (destData.pixelStride != (int) sizeof (Dest) || srcData.pixelStride != (int) sizeof (Src))
            return false;
        RowsCopied<Dest, Src> rows { destData, srcData, origin };
        iterator.iterate (rows);
        return true;
    };
    const auto rgb = juce::Image::RGB, argb = juce::Image::ARGB;
    const auto formats = std::pair (destData.pixelFormat, srcData.pixelFormat);
    const bool copied =
        formats == std::pair (argb, argb)  ? copy ((juce::PixelARGB*) nullptr, (const juce::PixelARGB*) nullptr)
        : formats == std::pair (argb, rgb) ? copy ((juce::PixelARGB*) nullptr, (const juce::PixelRGB*) nullptr)
        : formats == std::pair (rgb, argb) ? copy ((juce::PixelRGB*) nullptr, (const juce::PixelARGB*) nullptr)
        : formats == std::pair (rgb, rgb)  ? copy ((juce::PixelRGB*) nullptr, (const juce::PixelRGB*) nullptr)
                                           : false;
    if (! copied)
        state.renderImageUntransformed (iterator, image, 255, origin.x, origin.y, false);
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

QWUI::LaidOutShape::LaidOutShape (juce::Graphics& g, juce::Path shape, juce::Rectangle<float> within)
    : path (std::move (shape)), reach (within)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return;
    laidOut = true;
    // As drawWithin narrows the clip and fillPath hands the path to the renderer.
    const auto area = reach.getSmallestIntegerContainer().expanded (1);
    if (! g.clipRegionIntersects (area))
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    if (g.isClipEmpty() || path.isEmpty())
        return;
    auto& state = SoftwareRendererState::of (*renderer);
    const auto transform = state.transform.getTransformWith ({});
    const auto clipBounds = state.clip->getClipBounds();
    if (path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (clipBounds))
        region = state.clip->applyClipTo (*new SoftwareClips::EdgeTableRegion (clipBounds, path, transform));
}

void QWUI::LaidOutShape::fill (juce::Graphics& g, juce::Colour colour) const
{
    g.setColour (colour);   // left set, as a fill of the path leaves it
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (! laidOut || renderer == nullptr)
        drawWithin (g, reach, [&] { g.fillPath (path); });
    else if (region != nullptr)
        region->fillAllWithColour (SoftwareRendererState::of (*renderer), colour.getPixelARGB(), false);
}
