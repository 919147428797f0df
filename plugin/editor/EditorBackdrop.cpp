// The background and canvas frame sequences, decoded only when shown and kept, and the
// blurred snapshot of the editor that the overlays lie on.
#include "PluginEditor.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
struct Resource
{
    const char* data;
    int size;
};

#define CG_FRAME(seq, n) \
    Resource { BinaryData::seq##_##n##_png, BinaryData::seq##_##n##_pngSize }
#define CG_FRAMES_1_TO_9(seq) \
    CG_FRAME (seq, 0001), CG_FRAME (seq, 0002), CG_FRAME (seq, 0003), CG_FRAME (seq, 0004), CG_FRAME (seq, 0005), \
        CG_FRAME (seq, 0006), CG_FRAME (seq, 0007), CG_FRAME (seq, 0008), CG_FRAME (seq, 0009)
#define CG_FRAMES_DECADE(seq, d) \
    CG_FRAME (seq, 00##d##0), CG_FRAME (seq, 00##d##1), CG_FRAME (seq, 00##d##2), CG_FRAME (seq, 00##d##3), \
        CG_FRAME (seq, 00##d##4), CG_FRAME (seq, 00##d##5), CG_FRAME (seq, 00##d##6), CG_FRAME (seq, 00##d##7), \
        CG_FRAME (seq, 00##d##8), CG_FRAME (seq, 00##d##9)
#define CG_THEME(seq) \
    { \
        CG_FRAMES_1_TO_9 (seq), CG_FRAMES_DECADE (seq, 1), CG_FRAMES_DECADE (seq, 2), CG_FRAME (seq, 0030) \
    }

const Resource darkSequence[30] = CG_THEME (bgdark);
const Resource lightSequence[30] = CG_THEME (bglight);
const Resource pinkBlueSequence[30] = CG_THEME (bgpb);
const Resource canvasSequence[60] = { CG_FRAMES_1_TO_9 (can),    CG_FRAMES_DECADE (can, 1), CG_FRAMES_DECADE (can, 2),
                                      CG_FRAMES_DECADE (can, 3), CG_FRAMES_DECADE (can, 4), CG_FRAMES_DECADE (can, 5),
                                      CG_FRAME (can, 0060) };

#undef CG_THEME
#undef CG_FRAMES_DECADE
#undef CG_FRAMES_1_TO_9
#undef CG_FRAME

// The list holds nothing, the first frame alone (the still picture) or the whole
// sequence; it is decoded again only when the count it should hold changes.
template <size_t N>
void decodeFrames (std::vector<juce::Image>& frames, const Resource (&sequence)[N], bool animated, int& decodedCount)
{
    const size_t wanted = animated ? N : 1;
    if (frames.size() == wanted)
        return;

    // A frame that does not decode stays in the list as a null image, drawn as nothing.
    frames.assign (wanted, juce::Image());
    const auto decode = [&frames, &sequence] (size_t first, size_t stride)
    {
        for (size_t k = first; k < frames.size(); k += stride)
            frames[k] = juce::ImageFileFormat::loadFrom (sequence[k].data, (size_t) sequence[k].size);
    };

    // A whole sequence is most of the time it takes to open the editor: its frames are
    // independent pictures, so they are decoded side by side, each into its own slot.
    const size_t workers =
        std::min<size_t> ({ wanted, (size_t) std::max (1u, std::thread::hardware_concurrency()), 8 });
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < workers; ++t)
        helpers.emplace_back (decode, t, workers);
    decode (0, workers);
    for (auto& h : helpers)
        h.join();
    decodedCount += (int) wanted;
}

// Gaussian weights exp(-d^2 / 32) for d = -3..3, summing to 1. The 7 x 7 kernel they
// make is their outer product, so two passes give the same blur at a seventh of the work.
std::array<float, 7> blurWeights()
{
    std::array<float, 7> w {};
    float sum = 0.0f;
    for (int d = -3; d <= 3; ++d)
        sum += (w[(size_t) (d + 3)] = (float) std::exp (-(double) (d * d) / 32.0));
    for (auto& v : w)
        v /= sum;
    return w;
}

// Blurs an ARGB image; pixels outside it count as transparent black, so the edges
// darken a little as a plain 7 x 7 convolution would make them. Both passes read
// unblurred values: nothing already blurred feeds back into its neighbours. The picture
// is worked on as floats with a zero border of three pixels, so no tap needs a test.
void blur (juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    if (w <= 0 || h <= 0)
        return;

    static const auto weights = blurWeights();
    constexpr int border = 3;
    const int pw = w + 2 * border;   // padded row, in pixels
    // Kept between calls (message thread only): fresh buffers of this size cost more in
    // page faults than the blur itself.
    static std::vector<float> padded, across;
    padded.assign ((size_t) (pw * (h + 2 * border) * 4), 0.0f);
    across.assign ((size_t) (w * (h + 2 * border) * 4), 0.0f);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
    {
        const auto* line = data.getLinePointer (y);
        float* to = padded.data() + (size_t) (((y + border) * pw + border) * 4);
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch)
                to[x * 4 + ch] = (float) line[x * data.pixelStride + ch];
    }

    // Along the rows, into the rows of the padded height (the border rows stay zero).
    for (int y = border; y < h + border; ++y)
    {
        const float* from = padded.data() + (size_t) (y * pw * 4);
        float* to = across.data() + (size_t) (y * w * 4);
        for (int i = 0; i < w * 4; ++i)
        {
            float sum = 0.0f;
            for (int k = 0; k < 7; ++k)
                sum += weights[(size_t) k] * from[i + k * 4];
            to[i] = sum;
        }
    }

    // Down the columns, back into the picture.
    for (int y = 0; y < h; ++y)
    {
        auto* line = data.getLinePointer (y);
        const float* from = across.data() + (size_t) (y * w * 4);
        for (int i = 0; i < w * 4; ++i)
        {
            float sum = 0.0f;
            for (int k = 0; k < 7; ++k)
                sum += weights[(size_t) k] * from[i + k * w * 4];
            line[(i / 4) * data.pixelStride + (i % 4)] = (juce::uint8) juce::jmin (255, (int) (sum + 0.5f));
        }
    }
}

// The picture stretched to width x height with bilinear steps (edges held), under black at
// 35 % opacity: what drawing it stretched and filling the veil over it gives, in one pass.
// Writes into `out` when it already has that size and nobody else holds it.
void enlargeUnderVeil (const juce::Image& source, juce::Image& out, int width, int height)
{
    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);
    const int sw = in.width, sh = in.height;
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
    {
        out = {};
        return;
    }

    if (out.getBounds() != juce::Rectangle<int> (width, height) || out.getFormat() != juce::Image::ARGB
        || out.getReferenceCount() > 1)
        out = juce::Image (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);

    struct Step
    {
        int a, b;
        float t;
    };
    const auto steps = [] (int n, int sourceN)
    {
        std::vector<Step> s ((size_t) n);
        const float scale = (float) sourceN / (float) n;
        for (int i = 0; i < n; ++i)
        {
            const float p = juce::jlimit (0.0f, (float) (sourceN - 1), ((float) i + 0.5f) * scale - 0.5f);
            const int a = (int) p;
            s[(size_t) i] = { a, juce::jmin (a + 1, sourceN - 1), p - (float) a };
        }
        return s;
    };
    const auto columns = steps (width, sw), rows = steps (height, sh);

    static std::vector<float> pixels, row;   // kept between calls, as the blur's
    pixels.resize ((size_t) (sw * sh * 4));
    row.resize ((size_t) (sw * 4));
    for (int y = 0; y < sh; ++y)
    {
        const auto* line = in.getLinePointer (y);
        for (int i = 0; i < sw * 4; ++i)
            pixels[(size_t) (y * sw * 4 + i)] = (float) line[(i / 4) * in.pixelStride + (i % 4)];
    }

    // The veil keeps 65 % of every channel and adds its own alpha.
    constexpr float keep = 0.65f;
    float veil[4] = { 0.5f, 0.5f, 0.5f, 0.5f };   // rounding included
    veil[juce::PixelARGB::indexA] += 0.35f * 255.0f;

    for (int y = 0; y < height; ++y)
    {
        const auto r = rows[(size_t) y];
        const float* upper = pixels.data() + (size_t) (r.a * sw * 4);
        const float* lower = pixels.data() + (size_t) (r.b * sw * 4);
        for (int i = 0; i < sw * 4; ++i)
            row[(size_t) i] = (upper[i] + r.t * (lower[i] - upper[i])) * keep;

        auto* line = to.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            const auto c = columns[(size_t) x];
            const float* left = row.data() + c.a * 4;
            const float* right = row.data() + c.b * 4;
            auto* o = line + x * to.pixelStride;
            for (int ch = 0; ch < 4; ++ch)
                o[ch] = (juce::uint8) juce::jmin (255.0f, left[ch] + c.t * (right[ch] - left[ch]) + veil[ch]);
        }
    }
}
}   // namespace

std::vector<juce::Image>& CGAPE::themeFrames (int theme)
{
    return theme == 2 ? pinkBlueFrames : theme == 1 ? lightFrames : darkFrames;
}

void CGAPE::loadBgThemeFrames (int theme)
{
    // A theme number the file should not hold shows the dark theme, and its frames are the
    // dark ones wherever they are kept.
    const auto& sequence = theme == 2 ? pinkBlueSequence : theme == 1 ? lightSequence : darkSequence;
    decodeFrames (themeFrames (theme), sequence, bgAnimEnabled, framesDecoded);
}

void CGAPE::loadCanvasFrames() { decodeFrames (canvasFrames, canvasSequence, canAnimEnabled, framesDecoded); }

void CGAPE::applyThemeFrames()
{
    bgAnimator.setFrames (themeFrames (themeMode));
    bgAnimator.setCaching (true);
    bgAnimator.setFrame (bgAnimEnabled ? (float) grindKnob.getValue() : 0.0f);
}

void CGAPE::applyCanvasFrames()
{
    // The canvas follows the knob on the same curve whether it was shown at opening or
    // switched on later.
    canvasAnimator.setFrames (canvasFrames);
    canvasAnimator.setCaching (true);
    canvasAnimator.setCurvePower (0.5f);
    canvasAnimator.setFrame (canAnimEnabled ? (float) grindKnob.getValue() : 0.0f);
}

void CGAPE::refreshBlurredBg()
{
    // The backdrop shows the editor alone: the overlays step aside for the snapshot and
    // come back however it ends.
    struct HiddenOverlays
    {
        std::vector<juce::Component*> hidden;
        ~HiddenOverlays()
        {
            for (auto* c : hidden)
                c->setVisible (true);
        }
    } overlays;

    for (juce::Component* c : { (juce::Component*) &settingsOverlay, (juce::Component*) &helpOverlay,
                                (juce::Component*) &chainOverlay, (juce::Component*) &splashOverlay,
                                (juce::Component*) &updateOverlay, (juce::Component*) &bgAnimWarningOverlay })
    {
        if (c->isVisible())
        {
            c->setVisible (false);
            overlays.hidden.push_back (c);
        }
    }

    const auto bounds = getLocalBounds();
    const int w = bounds.getWidth() / 3, h = bounds.getHeight() / 3;
    if (w <= 0 || h <= 0)
        return;

    // What createComponentSnapshot does, into a picture kept for the next time: a new one
    // of this size costs more in page faults than painting the editor into it.
    if (backdropSnapshot.getBounds() != bounds.withZeroOrigin())
        backdropSnapshot = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), false);
    if (! backdropSnapshot.isValid())
        return;
    backdropSnapshot.clear (backdropSnapshot.getBounds());
    {
        juce::Graphics g (backdropSnapshot);
        g.setOrigin (-bounds.getPosition());
        paintEntireComponent (g, true);
    }

    auto reduced = backdropSnapshot.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
    if (! reduced.isValid())
        return;
    reduced = reduced.convertedToFormat (juce::Image::ARGB);
    blur (reduced);
    blurredBackground = reduced;
}

void CGAPE::paintOverlayBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour plainFill) const
{
    if (! blurEnabled || ! blurredBackground.isValid())
    {
        g.setColour (plainFill);
        g.fillRect (area);
        return;
    }

    // Stretching the backdrop through the renderer on every paint of a full-window overlay
    // costs more than making the backdrop: keep it enlarged, veil included, until it or
    // the overlay's size changes.
    const auto size = area.getSmallestIntegerContainer();
    if (veiledBackdrop.source != blurredBackground || veiledBackdrop.image.getBounds() != size.withZeroOrigin())
    {
        veiledBackdrop.source = blurredBackground;
        enlargeUnderVeil (blurredBackground, veiledBackdrop.image, size.getWidth(), size.getHeight());
    }
    if (veiledBackdrop.image.isValid())
        g.drawImageAt (veiledBackdrop.image, size.getX(), size.getY());
}
