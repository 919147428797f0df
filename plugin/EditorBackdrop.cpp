// The background and canvas frame sequences, decoded only when shown and kept, and the
// blurred snapshot of the editor that the overlays lie on.
#include "PluginEditor.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
struct Resource
{
    const char* data;
    int size;
};

#define CG_FRAME(seq, n) Resource { BinaryData::seq##_##n##_png, BinaryData::seq##_##n##_pngSize }
#define CG_FRAMES_1_TO_9(seq)                                                                                  \
    CG_FRAME (seq, 0001), CG_FRAME (seq, 0002), CG_FRAME (seq, 0003), CG_FRAME (seq, 0004), CG_FRAME (seq, 0005), \
        CG_FRAME (seq, 0006), CG_FRAME (seq, 0007), CG_FRAME (seq, 0008), CG_FRAME (seq, 0009)
#define CG_FRAMES_DECADE(seq, d)                                                                                 \
    CG_FRAME (seq, 00##d##0), CG_FRAME (seq, 00##d##1), CG_FRAME (seq, 00##d##2), CG_FRAME (seq, 00##d##3),      \
        CG_FRAME (seq, 00##d##4), CG_FRAME (seq, 00##d##5), CG_FRAME (seq, 00##d##6), CG_FRAME (seq, 00##d##7), \
        CG_FRAME (seq, 00##d##8), CG_FRAME (seq, 00##d##9)
#define CG_THEME(seq) \
    { CG_FRAMES_1_TO_9 (seq), CG_FRAMES_DECADE (seq, 1), CG_FRAMES_DECADE (seq, 2), CG_FRAME (seq, 0030) }

const Resource darkSequence[30] = CG_THEME (bgdark);
const Resource lightSequence[30] = CG_THEME (bglight);
const Resource pinkBlueSequence[30] = CG_THEME (bgpb);
const Resource canvasSequence[60] = {
    CG_FRAMES_1_TO_9 (can),     CG_FRAMES_DECADE (can, 1), CG_FRAMES_DECADE (can, 2), CG_FRAMES_DECADE (can, 3),
    CG_FRAMES_DECADE (can, 4), CG_FRAMES_DECADE (can, 5), CG_FRAME (can, 0060)
};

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

    frames.clear();
    frames.reserve (wanted);
    for (size_t k = 0; k < wanted; ++k)
    {
        // A frame that does not decode stays in the list as a null image, drawn as nothing.
        frames.push_back (juce::ImageFileFormat::loadFrom (sequence[k].data, (size_t) sequence[k].size));
        ++decodedCount;
    }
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
// unblurred values: nothing already blurred feeds back into its neighbours.
void blur (juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    if (w <= 0 || h <= 0)
        return;

    static const auto weights = blurWeights();
    std::vector<float> rows ((size_t) (w * h * 4));

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
    {
        const auto* line = data.getLinePointer (y);
        for (int x = 0; x < w; ++x)
        {
            float c[4] {};
            for (int d = -3; d <= 3; ++d)
            {
                const int sx = x + d;
                if (sx < 0 || sx >= w)
                    continue;
                const auto* p = line + sx * data.pixelStride;
                const float k = weights[(size_t) (d + 3)];
                for (int ch = 0; ch < 4; ++ch)
                    c[ch] += k * (float) p[ch];
            }
            std::copy (c, c + 4, rows.begin() + (ptrdiff_t) ((y * w + x) * 4));
        }
    }

    for (int y = 0; y < h; ++y)
    {
        auto* line = data.getLinePointer (y);
        for (int x = 0; x < w; ++x)
        {
            float c[4] {};
            for (int d = -3; d <= 3; ++d)
            {
                const int sy = y + d;
                if (sy < 0 || sy >= h)
                    continue;
                const float* p = rows.data() + (size_t) ((sy * w + x) * 4);
                const float k = weights[(size_t) (d + 3)];
                for (int ch = 0; ch < 4; ++ch)
                    c[ch] += k * p[ch];
            }
            auto* out = line + x * data.pixelStride;
            for (int ch = 0; ch < 4; ++ch)
                out[ch] = (juce::uint8) juce::jmin (255, (int) std::lround (c[ch]));
        }
    }
}
} // namespace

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

void CGAPE::loadCanvasFrames()
{
    decodeFrames (canvasFrames, canvasSequence, canAnimEnabled, framesDecoded);
}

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

    const auto snapshot = createComponentSnapshot (bounds, true, 1.0f);
    if (! snapshot.isValid())
        return;

    auto reduced = snapshot.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
    if (! reduced.isValid())
        return;
    reduced = reduced.convertedToFormat (juce::Image::ARGB);
    blur (reduced);
    blurredBackground = reduced;
}

void CGAPE::paintOverlayBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour plainFill) const
{
    if (blurEnabled && blurredBackground.isValid())
    {
        g.drawImage (blurredBackground, area, juce::RectanglePlacement::stretchToFit, false);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (area);
    }
    else
    {
        g.setColour (plainFill);
        g.fillRect (area);
    }
}
