#include "GuiHarness.h"
#include "kit/QWUI.h"

namespace
{
// Puts the default window size back, so tests after this one see the defaults again.
struct ViewSize
{
    ViewSize (int w, int h) { QWUI::setDimensions (w, h); }
    ~ViewSize() { QWUI::setDimensions (1280, 960); }
};
}   // namespace

// Defined in another unit: the palette must be one object per colour, not one per unit.
const juce::Colour* accent1SeenElsewhere();

TEST (Palette, EightOpaqueColoursOfTheInterface)
{
    struct Case
    {
        const juce::Colour& colour;
        int r, g, b;
        const char* name;
    };
    const Case cases[] = {
        { QWPalette::bg, 20, 16, 32, "bg" },
        { QWPalette::bgLight, 38, 30, 54, "bgLight" },
        { QWPalette::bgLighter, 56, 44, 76, "bgLighter" },
        { QWPalette::text, 220, 200, 255, "text" },
        { QWPalette::textMuted, 140, 120, 180, "textMuted" },
        { QWPalette::accent1, 180, 80, 255, "accent1" },
        { QWPalette::accent2, 120, 60, 180, "accent2" },
        { QWPalette::accent3, 136, 50, 156, "accent3" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.colour.getRed(), c.r);
        EXPECT_EQ (c.colour.getGreen(), c.g);
        EXPECT_EQ (c.colour.getBlue(), c.b);
        EXPECT_TRUE (c.colour.isOpaque());
    }
    EXPECT_EQ (&QWPalette::accent1, accent1SeenElsewhere());
}

// Run on its own by CTest (one process per test), and every test that changes the size
// puts the default back, so this sees the values the process starts with.
TEST (ViewUnits, DefaultsMatchTheDefaultWindowBeforeAnyLayout)
{
    EXPECT_EQ (QWUI::vw (100), 1280.0f);
    EXPECT_EQ (QWUI::vh (100), 960.0f);
    EXPECT_EQ (QWUI::vw (50), 640.0f);
    EXPECT_EQ (QWUI::vw (0), 0.0f);
}

TEST (ViewUnits, FollowTheStoredSize)
{
    struct Case
    {
        int w, h;
        float percent;
        float vw, vh;
    };
    const Case cases[] = {
        { 640, 480, 10.0f, 64.0f, 48.0f },
        { 640, 480, 100.0f, 640.0f, 480.0f },
        { 2560, 1920, 25.0f, 640.0f, 480.0f },
        { 1280, 960, 2.708f, 34.6624f, 25.9968f },   // the knob readout box: 25 px once truncated
        { 0, 0, 50.0f, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " at " + juce::String (c.percent));
        ViewSize size (c.w, c.h);
        EXPECT_FLOAT_EQ (QWUI::vw (c.percent), c.vw);
        EXPECT_FLOAT_EQ (QWUI::vh (c.percent), c.vh);
    }
    ViewSize size (1280, 960);
    EXPECT_EQ ((int) QWUI::vh (2.708f), 25);
}

TEST (ViewUnits, StrokeWidthScalesWithTheDrawnSizeAndNeverGoesBelowOnePixel)
{
    struct Case
    {
        float size, weight, expected;
    };
    const Case cases[] = {
        { 960.0f, 1.0f, 6.0f }, { 480.0f, 2.0f, 6.0f },  { 1920.0f, 0.5f, 6.0f },
        { 320.0f, 1.5f, 3.0f }, { 100.0f, 1.0f, 1.0f },   // 0.625 by the formula: floored
        { 0.0f, 3.0f, 1.0f },   { -200.0f, 1.0f, 1.0f }, { 960.0f, -1.0f, 1.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size) + " / " + juce::String (c.weight));
        EXPECT_FLOAT_EQ (QWUI::strokeWidth (c.size, c.weight), c.expected);
    }
    // Stroke widths do not follow the window size.
    ViewSize size (640, 480);
    EXPECT_FLOAT_EQ (QWUI::strokeWidth (960.0f, 1.0f), 6.0f);
}

// An image drawn through a clip of many rectangles, as a marked region with opaque
// children cut out reaches a component, is drawn without the renderer's mask and must
// leave exactly the pixels Graphics::drawImageAt leaves: translucent and opaque pictures,
// onto pictures with and without alpha, moved by an origin, faded by the opacity, within a
// faded layer, and through a clip the renderer keeps as a mask rather than as rectangles.
TEST (ImageWithinClip, LeavesThePixelsOfDrawImageAt)
{
    juce::Random random (7);
    // Runs of clear and of opaque pixels, then every level of alpha.
    const auto noise = [&random] (juce::Image::PixelFormat format)
    {
        juce::Image image (format, 97, 61, true);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto alpha = x < 20 ? 0 : x < 40 ? 255 : (x * 5 + y * 3) % 256;
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) alpha));
            }
        return image;
    };
    const auto rgb = juce::Image::RGB, argb = juce::Image::ARGB;
    struct Case
    {
        juce::Image::PixelFormat source, target;
        float opacity;
        bool maskedClip, inLayer;
        const char* name;
    };
    const Case cases[] = {
        { argb, argb, 1.0f, false, false, "translucent onto alpha" },
        { argb, rgb, 1.0f, false, false, "translucent onto opaque" },
        { rgb, rgb, 1.0f, false, false, "opaque onto opaque" },
        { rgb, argb, 1.0f, false, false, "opaque onto alpha" },
        { argb, argb, 0.5f, false, false, "faded" },
        { rgb, rgb, 0.0f, false, false, "invisible" },
        { argb, argb, 1.0f, true, false, "through a mask" },
        { argb, rgb, 1.0f, false, true, "in a faded layer, as a faded component paints" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = noise (c.source);
        const auto background = noise (c.target);
        const auto draw = [&] (bool withinClip)
        {
            auto target = background.createCopy();
            juce::Graphics g (target);
            g.setOrigin ({ 5, 3 });
            g.reduceClipRegion ({ 2, 2, 85, 50 });
            for (auto hole :
                 { juce::Rectangle<int> (10, 8, 12, 30), { 40, 0, 7, 7 }, { 30, 20, 40, 5 }, { 60, 30, 3, 3 } })
                g.excludeClipRegion (hole);
            if (c.maskedClip)
            {
                juce::Path p;
                p.addEllipse (5.5f, 4.25f, 70.0f, 40.0f);
                g.reduceClipRegion (p);
            }
            if (c.inLayer)
                g.beginTransparencyLayer (0.6f);
            g.setOpacity (c.opacity);
            if (withinClip)
                QWUI::drawImageWithinClip (g, source, { 7, -4 });
            else
                g.drawImageAt (source, 7, -4);
            if (c.inLayer)
                g.endTransparencyLayer();
            return target;
        };
        EXPECT_TRUE (gui::samePixels (draw (true), draw (false)));
    }
}

// A shape laid out once and filled in several colours leaves the pixels of filling its
// path each time, through a clip of many rectangles, moved and scaled, with the fills of
// overlapping shapes interleaved.
TEST (LaidOutShape, FillsAsFillingThePathEachTime)
{
    const auto ring = [] (float cx, float cy, float r, float line)
    {
        juce::Path p;
        p.addEllipse (juce::Rectangle<float> (cx - r, cy - r, 2 * r, 2 * r).expanded (line * 0.5f));
        p.addEllipse (juce::Rectangle<float> (cx - r, cy - r, 2 * r, 2 * r).reduced (line * 0.5f));
        p.setUsingNonZeroWinding (false);
        return p;
    };
    const juce::Path shapes[] = { ring (40.3f, 30.7f, 20.2f, 2.5f), ring (41.0f, 31.0f, 22.0f, 3.0f),
                                  ring (70.0f, 50.0f, 9.6f, 1.2f) };
    const juce::Colour colours[] = { juce::Colours::red.withAlpha (0.3f), juce::Colours::cyan.withAlpha (0.8f),
                                     juce::Colours::yellow };
    for (float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto draw = [&] (bool laidOut)
        {
            juce::Image target (juce::Image::ARGB, 160, 120, true);
            juce::Graphics g (target);
            g.fillAll (juce::Colours::darkslateblue.withAlpha (0.6f));
            g.setOrigin ({ 3, 2 });
            g.addTransform (juce::AffineTransform::scale (scale));
            g.excludeClipRegion ({ 30, 0, 6, 100 });
            g.excludeClipRegion ({ 0, 28, 100, 4 });
            std::vector<QWUI::LaidOutShape> kept;
            if (laidOut)
                for (auto& shape : shapes)
                    kept.emplace_back (g, shape, shape.getBounds());
            for (auto colour : colours)
                for (size_t i = 0; i < std::size (shapes); ++i)
                {
                    if (laidOut)
                        kept[i].fill (g, colour);
                    else
                    {
                        g.setColour (colour);
                        QWUI::drawWithin (g, shapes[i].getBounds(), [&] { g.fillPath (shapes[i]); });
                    }
                }
            return target;
        };
        EXPECT_TRUE (gui::samePixels (draw (true), draw (false)));
    }
}
