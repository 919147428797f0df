/*
 * Shrinks a picture by averaging two by two until one more halving would fall below the asked
 * size, then interpolates only what is left; fittedSize gives the proportion-kept size to ask for.
 */
#include "QWReduce.h"

namespace
{
// Each pixel the mean of the two by two block it stands for (premultiplied, so the
// colour of a transparent pixel weighs nothing).
juce::Image halved (const juce::Image& source)
{
    // Integer halves: an odd side drops its last column or row, e.g. 125 wide gives 62 columns
    // from source columns 0 to 123.
    const int w = source.getWidth() / 2, h = source.getHeight() / 2;
    juce::Image out (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            juce::uint32 sum[4] {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto p =
                        *reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (2 * x + dx, 2 * y + dy));
                    sum[0] += p.getAlpha();
                    sum[1] += p.getRed();
                    sum[2] += p.getGreen();
                    sum[3] += p.getBlue();
                }
            auto* d = reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (x, y));
            // Adding 2 before dividing by 4 rounds the mean to nearest, e.g. a sum of 510 gives
            // 128 where plain division gives 127.
            d->setARGB ((juce::uint8) ((sum[0] + 2) / 4), (juce::uint8) ((sum[1] + 2) / 4),
                        (juce::uint8) ((sum[2] + 2) / 4), (juce::uint8) ((sum[3] + 2) / 4));
        }
    }
    return out;
}
}   // namespace

namespace QWReduce
{
juce::Image to (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};

    auto image = source.convertedToFormat (juce::Image::ARGB);
    // Halves only while both halves stay at or above the target: 1000 x 800 to 100 x 80 goes 500 x
    // 400, 250 x 200, 125 x 100 and stops at 62 < 100; the last step then stretches 125 x 100 to
    // 100 x 80.
    while (image.getWidth() / 2 >= width && image.getHeight() / 2 >= height)
        image = halved (image);
    if (image.getWidth() == width && image.getHeight() == height)
        return image;

    juce::Image out (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (out);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, out.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    return out;
}

juce::Rectangle<int> fittedSize (const juce::Image& source, juce::Rectangle<int> area)
{
    if (! source.isValid() || area.isEmpty())
        return {};
    // The smaller ratio keeps both sides inside, e.g. 400 x 200 into 100 x 100 gives scale 0.25
    // and 100 x 50.
    const double scale =
        juce::jmin ((double) area.getWidth() / source.getWidth(), (double) area.getHeight() / source.getHeight());
    return { juce::jmax (1, juce::roundToInt (source.getWidth() * scale)),
             juce::jmax (1, juce::roundToInt (source.getHeight() * scale)) };
}
}   // namespace QWReduce
