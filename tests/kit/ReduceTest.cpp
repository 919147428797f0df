#include "GuiHarness.h"
#include "kit/QWReduce.h"

namespace
{
// White one-pixel lines every `period` pixels across a clear picture: the strokes of a
// logo or of small text, seen very much larger than they are shown.
juce::Image lines (int width, int height, int period)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += period)
            data.setPixelColour (x, y, juce::Colours::white);
    return image;
}
}   // namespace

TEST (Reduce, EveryStrokeCountsHoweverFarThePictureShrinks)
{
    // Lines every 4th pixel cover a quarter of the picture: shrunk by 10 or 15, every pixel
    // holds a quarter of white, give or take a line. Read from four neighbours only, most
    // pixels would miss every line and the rest land on one.
    struct Case
    {
        int width, height, toWidth, toHeight;
    };
    for (auto c : { Case { 1500, 250, 100, 17 }, Case { 4800, 3600, 480, 360 }, Case { 640, 480, 63, 47 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " to " + juce::String (c.toWidth));
        const auto small = QWReduce::to (lines (c.width, c.height, 4), c.toWidth, c.toHeight);
        ASSERT_EQ (small.getBounds(), juce::Rectangle<int> (c.toWidth, c.toHeight));
        float least = 1.0f, most = 0.0f;
        for (int y = 0; y < c.toHeight; ++y)
            for (int x = 0; x < c.toWidth; ++x)
            {
                const float alpha = small.getPixelAt (x, y).getFloatAlpha();
                least = juce::jmin (least, alpha);
                most = juce::jmax (most, alpha);
            }
        EXPECT_GT (least, 0.15f);
        EXPECT_LT (most, 0.35f);
    }
}

TEST (Reduce, SizesAndNothingToShrink)
{
    const auto picture = lines (200, 100, 4);
    EXPECT_FALSE (QWReduce::to ({}, 10, 10).isValid());
    EXPECT_FALSE (QWReduce::to (picture, 0, 10).isValid());
    EXPECT_EQ (QWReduce::to (picture, 300, 150).getBounds(), juce::Rectangle<int> (300, 150));
    EXPECT_EQ (QWReduce::to (picture, 200, 100).getPixelAt (4, 7), juce::Colours::white);

    // Proportions kept inside the area, whichever side limits.
    EXPECT_EQ (QWReduce::fittedSize (picture, { 5, 5, 50, 50 }), juce::Rectangle<int> (50, 25));
    EXPECT_EQ (QWReduce::fittedSize (picture, { 0, 0, 400, 20 }), juce::Rectangle<int> (40, 20));
    EXPECT_EQ (QWReduce::fittedSize (picture, { 0, 0, 1, 1 }), juce::Rectangle<int> (1, 1));
    EXPECT_TRUE (QWReduce::fittedSize ({}, { 0, 0, 40, 40 }).isEmpty());
    EXPECT_TRUE (QWReduce::fittedSize (picture, {}).isEmpty());
}
