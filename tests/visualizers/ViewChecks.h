#pragma once

// Checks shared by the effect-view tests: paths compared within a tolerance, and gallery
// sheets on which every look of a view is laid out side by side.

#include "ViewTesting.h"

#include <vector>

namespace gui
{
// Whether two filled paths cover the same pixels, each pixel's coverage within the
// tolerance: the same geometry reached by two float roads may differ by a few joint
// points but not in what it paints.
inline ::testing::AssertionResult pathsClose (const juce::Path& a, const juce::Path& b, int tolerance = 3)
{
    if (a.isEmpty() || b.isEmpty())
        return ::testing::AssertionFailure() << "an empty path";

    const auto area = a.getBounds().getUnion (b.getBounds()).getSmallestIntegerContainer().expanded (2);
    const auto paint = [&] (const juce::Path& p)
    {
        juce::Image image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (p, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
        return image;
    };
    const auto ia = paint (a), ib = paint (b);
    int worst = 0;
    juce::Point<int> at;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto d = std::abs ((int) ia.getPixelAt (x, y).getAlpha() - (int) ib.getPixelAt (x, y).getAlpha());
            if (d > worst)
            {
                worst = d;
                at = { x + area.getX(), y + area.getY() };
            }
        }
    if (worst > tolerance)
        return ::testing::AssertionFailure() << "coverage differs by " << worst << " at " << at.toString();
    return ::testing::AssertionSuccess();
}

class GallerySheet
{
public:
    explicit GallerySheet (juce::String sheetName, int perRow = 4) : name (std::move (sheetName)), columns (perRow) {}

    ~GallerySheet()
    {
        if (tiles.empty())
            return;

        int cellW = 0, cellH = 0;
        for (auto& t : tiles)
        {
            cellW = juce::jmax (cellW, t.image.getWidth());
            cellH = juce::jmax (cellH, t.image.getHeight());
        }
        const int gap = 8, label = 16;
        const int rows = ((int) tiles.size() + columns - 1) / columns;
        juce::Image sheet (juce::Image::ARGB, columns * (cellW + gap) + gap, rows * (cellH + gap + label) + gap, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        g.setFont (12.0f);
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            const int x = gap + (int) (i % (size_t) columns) * (cellW + gap);
            const int y = gap + (int) (i / (size_t) columns) * (cellH + gap + label);
            g.setColour (juce::Colours::lightgrey);
            g.drawText (tiles[i].caption, x, y, cellW, label, juce::Justification::centredLeft);
            g.drawImageAt (tiles[i].image, x, y + label);
        }
        toGallery (sheet, name);
    }

    // Renders the view on the backdrop, writes it as NAME-CAPTION and keeps it for the sheet.
    void add (juce::Component& view, const juce::String& caption)
    {
        auto image = onBackdrop (view, QWPalette::bg);
        toGallery (image, name + "-" + caption);
        tiles.push_back ({ caption, image });
    }

private:
    struct Tile
    {
        juce::String caption;
        juce::Image image;
    };
    ScopedEditorTypeface face;   // captions in the face the editor draws them in
    juce::String name;
    int columns;
    std::vector<Tile> tiles;
};
}   // namespace gui
