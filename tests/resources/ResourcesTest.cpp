/*
 * Checks the embedded resource table against a hand-built expectation: names and original file
 * names in order, PNG header sizes and colour types, decoding, the brightness order of background
 * frames, text contrast over those frames, named lookups that must miss, the embedded fonts and
 * the file dialog icons. expectedTable is the single reference that several tests walk, so adding,
 * removing or reordering a resource means editing it first. decode turns a resource name into a
 * juce::Image, and bigEndian reads fields straight out of a PNG header. The gallery tests only
 * render sheets for people to look at and assert little.
 */
#include "BinaryData.h"
#include "editor/EditorLooks.h"
#include "GuiHarness.h"
#include "kit/QWUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace
{
// One expected row: the width and height are compared with the PNG IHDR fields and with decoded
// image sizes, and colourType with the IHDR colour type byte.
struct Entry
{
    std::string name;   // resource name
    std::string file;   // original file name
    int width = 0, height = 0, colourType = -1;   // colourType -1: not a picture
};

// The table the plug-in relies on, in its order.
std::vector<Entry> expectedTable()
{
    std::vector<Entry> t;
    // Appends count entries numbered from 1 and padded to four digits: numbered ("can", 60, ...)
    // yields can_0001_png with file can_0001.png, up to can_0060_png.
    auto numbered = [&] (const char* stem, int count, int w, int h, int type)
    {
        for (int i = 1; i <= count; ++i)
        {
            const auto n = juce::String (stem) + "_" + juce::String (i).paddedLeft ('0', 4);
            t.push_back ({ (n + "_png").toStdString(), (n + ".png").toStdString(), w, h, type });
        }
    };
    // Sequence order matters because the table test compares by index: 30 + 30 + 30 + 60 = 150
    // frames, then the 16 single entries below, 166 in all.
    numbered ("bgdark", 30, 1280, 960, 2);
    numbered ("bglight", 30, 1280, 960, 2);
    numbered ("bgpb", 30, 1280, 960, 2);
    numbered ("can", 60, 320, 900, 6);
    const Entry rest[] = {
        { "dice_png", "dice.png", 256, 256, 4 },
        { "edit_png", "edit.png", 756, 756, 6 },
        { "eye_png", "eye.png", 742, 406, 6 },
        { "file_png", "file.png", 756, 756, 6 },
        { "folder_png", "folder.png", 756, 756, 6 },
        { "freeze_png", "freeze.png", 756, 756, 6 },
        { "gear_png", "gear.png", 474, 474, 6 },
        { "help1_png", "help1.png", 4838, 3628, 6 },
        { "help2_png", "help2.png", 4838, 3628, 6 },
        { "help3_png", "help3.png", 4838, 3628, 6 },
        { "logo_png", "logo.png", 756, 189, 6 },
        { "logo_alpha_clipped_png", "logo_alpha_clipped.png", 1505, 254, 6 },
        { "moon_png", "moon.png", 256, 256, 6 },
        { "sun_png", "sun.png", 256, 256, 6 },
        { "font2_ttf", "font2.ttf", 0, 0, -1 },
        { "font_ttf", "font.ttf", 0, 0, -1 },
    };
    // The single pictures and the two fonts follow the frames, with font2_ttf ahead of font_ttf as
    // the table lists them.
    t.insert (t.end(), std::begin (rest), std::end (rest));
    return t;
}

// Each byte goes through uint8 first, so bytes of 0x80 and above are not sign-extended; bytes 00
// 00 05 00 read as 1280.
juce::uint32 bigEndian (const char* p)
{
    const auto* b = reinterpret_cast<const juce::uint8*> (p);
    return (juce::uint32) b[0] << 24 | (juce::uint32) b[1] << 16 | (juce::uint32) b[2] << 8 | b[3];
}

// Looks the resource up by name and lets JUCE pick the image format from the bytes; the result is
// an invalid image if they cannot be decoded.
juce::Image decode (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// Samples every fourth pixel in both directions; for a 1280 x 960 frame that is 320 x 240 = 76800
// samples, the same count the divisor uses.
float meanBrightness (const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return (float) (sum / ((image.getHeight() / 4) * (image.getWidth() / 4)));
}
}   // namespace

class Resources : public gui::GuiTest
{};

TEST_F (Resources, TableHoldsEveryEntryInOrderWithItsFileName)
{
    const auto expected = expectedTable();
    // 166 is the 150 sequence frames plus the 16 single entries.
    ASSERT_EQ (expected.size(), 166u);
    ASSERT_EQ (BinaryData::namedResourceListSize, 166);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], expected[i].name.c_str());
        EXPECT_STREQ (BinaryData::originalFilenames[i], expected[i].file.c_str());
    }
}

TEST_F (Resources, EveryPictureHasItsSizeAndPixelFormat)
{
    const char signature[] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n' };
    // Every name must map to its own data pointer, so two names sharing one byte block fail the
    // insert.
    std::set<const char*> seen;
    for (auto& e : expectedTable())
    {
        SCOPED_TRACE (e.name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (e.name.c_str(), size);
        ASSERT_NE (data, nullptr);
        EXPECT_TRUE (seen.insert (data).second);
        if (e.colourType < 0)
            continue;
        // The whole IHDR chunk is 8 signature + 4 length + 4 type + 13 data + 4 CRC = 33 bytes;
        // width sits at offset 16, height at 20, bit depth at 24 and colour type at 25.
        ASSERT_GT (size, 33);
        EXPECT_EQ (std::memcmp (data, signature, 8), 0);
        EXPECT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian (data + 16), (juce::uint32) e.width);
        EXPECT_EQ (bigEndian (data + 20), (juce::uint32) e.height);
        EXPECT_EQ ((int) data[24], 8);   // bits per channel
        EXPECT_EQ ((int) data[25], e.colourType);   // 2 RGB, 4 grey + alpha, 6 RGBA
    }
}

TEST_F (Resources, PicturesDecodeAtTheirSizes)
{
    // The first and last frame of each sequence and every single picture.
    for (auto& e : expectedTable())
    {
        // Only numbered frames contain "_00". The _0001_ and _0030_ checks keep the first and
        // thirtieth frames of every sequence, and can_0060 adds the last can frame, so can_0030 is
        // decoded as well.
        const bool sequence = e.name.find ("_00") != std::string::npos;
        const bool endOfSequence = e.name.find ("_0001_") != std::string::npos
                                   || e.name.find ("_0030_") != std::string::npos
                                   || e.name.find ("can_0060") != std::string::npos;
        // Fonts (colourType -1) are skipped, and single pictures always pass because they are not
        // sequences.
        if (e.colourType < 0 || (sequence && ! endOfSequence))
            continue;
        SCOPED_TRACE (e.name);
        const auto image = decode (e.name.c_str());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
    }
}

TEST_F (Resources, BackgroundsGrowMoreIntenseWithTheFrameIndex)
{
    for (const char* theme : { "bgdark", "bglight", "bgpb" })
    {
        SCOPED_TRACE (theme);
        // Frames 1, 15 and 30 must rise strictly in mean brightness; equal brightness fails.
        const auto first = decode ((juce::String (theme) + "_0001_png").toRawUTF8());
        const auto middle = decode ((juce::String (theme) + "_0015_png").toRawUTF8());
        const auto last = decode ((juce::String (theme) + "_0030_png").toRawUTF8());
        EXPECT_LT (meanBrightness (first), meanBrightness (middle));
        EXPECT_LT (meanBrightness (middle), meanBrightness (last));
    }
}

TEST_F (Resources, EveryThemeKeepsTheLightTextReadable)
{
    // Captions, readouts and the view labels are drawn in the palette's light text colour
    // straight onto the background, whichever theme it shows: over nine tenths of every
    // frame from the smoothest to the roughest, that text must stand out at least 3 : 1,
    // the contrast asked of large text.
    const auto luminance = [] (juce::Colour c)
    {
        // Converts an sRGB channel to linear light, with the straight segment at or below 0.04045,
        // before the weighted relative-luminance sum.
        const auto linear = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double text = luminance (QWPalette::text);
    for (const char* theme : { "bgdark", "bglight", "bgpb" })
        for (const char* frame : { "_0001_png", "_0030_png" })
        {
            SCOPED_TRACE (juce::String (theme) + frame);
            const auto image = decode ((juce::String (theme) + frame).toRawUTF8());
            ASSERT_TRUE (image.isValid());
            std::vector<double> levels;
            for (int y = 0; y < image.getHeight(); y += 4)
                for (int x = 0; x < image.getWidth(); x += 4)
                    levels.push_back (luminance (image.getPixelAt (x, y)));
            std::sort (levels.begin(), levels.end());
            // Takes the 90th-percentile background luminance, so the brightest tenth of samples is
            // ignored. With text at 0.8 and background at 0.2, (0.85) / (0.25) = 3.4 passes; a
            // background of 0.25 gives 2.83 and fails.
            const double background = levels[levels.size() * 9 / 10];
            // The ratio assumes the text is lighter than the background; a brighter background
            // drives it below 1.
            EXPECT_GE ((text + 0.05) / (background + 0.05), 3.0);
        }
}

TEST_F (Resources, NamedLookupFindsKnownNamesOnly)
{
    // Starts at -1 so the check proves the lookup wrote the size.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("freeze_png", size), BinaryData::freeze_png);
    EXPECT_EQ (size, BinaryData::freeze_pngSize);

    struct Case
    {
        const char* name;
        const char* what;
    };
    const Case misses[] = { { "freeze", "unknown" },
                            { "freeze.png", "a file name, not a resource name" },
                            { "", "empty" },
                            { nullptr, "null" } };
    for (auto& c : misses)
    {
        SCOPED_TRACE (c.what);
        // Preset to 123 so each miss must actively reset the size to 0, not just leave it
        // untouched.
        size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (c.name), nullptr);
    }
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("logo_alpha_clipped_png"), "logo_alpha_clipped.png");
}

TEST_F (Resources, FontsComeFromTheEmbeddedFaces)
{
    // Built from the embedded bytes, not looked up on the machine.
    auto display = juce::Typeface::createSystemTypefaceFor (BinaryData::font_ttf, (size_t) BinaryData::font_ttfSize);
    auto dialog = juce::Typeface::createSystemTypefaceFor (BinaryData::font2_ttf, (size_t) BinaryData::font2_ttfSize);
    ASSERT_NE (display, nullptr);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (getTypeface()->getName(), display->getName());
    EXPECT_EQ (getDialogTypeface()->getName(), dialog->getName());
    EXPECT_NE (display->getName(), dialog->getName());
    EXPECT_EQ (getTypeface()->getStyle(), "Bold");   // every style draws this face: it must be the bold one
}

TEST_F (Resources, FileDialogShowsTheEmbeddedFolderAndDocument)
{
    FileDialogLookAndFeel laf;
    // dynamic_cast yields null if the look-and-feel returns a drawable that is not image-based;
    // 756 x 756 matches the folder_png and file_png entries.
    auto* folder = dynamic_cast<const juce::DrawableImage*> (laf.getDefaultFolderImage());
    auto* document = dynamic_cast<const juce::DrawableImage*> (laf.getDefaultDocumentFileImage());
    ASSERT_NE (folder, nullptr);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (folder->getImage().getBounds(), juce::Rectangle<int> (0, 0, 756, 756));
    EXPECT_EQ (document->getImage().getBounds(), juce::Rectangle<int> (0, 0, 756, 756));
}

TEST_F (Resources, Gallery)
{
    // Builds a cleared ARGB image of the given size, fills it with one colour, then runs the
    // caller's drawing on it.
    auto sheet = [] (int w, int h, juce::Colour fill, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (fill);
        draw (g);
        return image;
    };

    // Icons on the editor's background, each tinted the way the editor recolours it.
    const char* icons[] = { "dice_png",   "edit_png", "eye_png",  "file_png", "folder_png",
                            "freeze_png", "gear_png", "moon_png", "sun_png" };
    // Nine 120-pixel tiles at a 140-pixel pitch from x = 20 end at 1260, and a 20-pixel right
    // margin makes the 1280 width.
    const auto iconSheet =
        sheet (9 * 140 + 20, 200, QWPalette::bg,
               [&] (juce::Graphics& g)
               {
                   for (int i = 0; i < 9; ++i)
                   {
                       const auto area = juce::Rectangle<float> (20.0f + (float) i * 140.0f, 20.0f, 120.0f, 120.0f);
                       g.setColour (QWPalette::bgLight);
                       g.fillRoundedRectangle (area, 8.0f);
                       g.setColour (i % 2 == 0 ? QWPalette::text : QWPalette::accent1);
                       // Passing true as the last argument paints the icon's alpha in the current
                       // colour, so even tiles take the text colour and odd ones the accent.
                       g.drawImage (decode (icons[i]), area.reduced (10.0f), juce::RectanglePlacement::centred, true);
                       g.setColour (QWPalette::textMuted);
                       g.setFont (juce::Font (getDialogTypeface()).withHeight (16.0f));
                       // The caption is the resource name cut at its first underscore, so
                       // "dice_png" shows as "dice".
                       g.drawText (juce::String (icons[i]).upToFirstOccurrenceOf ("_", false, false),
                                   area.translated (0.0f, 125.0f).withHeight (30.0f), juce::Justification::centred);
                   }
               });
    gui::toGallery (iconSheet, "resources-icons");

    for (const char* theme : { "bgdark", "bglight", "bgpb" })
        for (const char* frame : { "0001", "0030" })
        {
            const auto name = juce::String (theme) + "_" + frame;
            gui::toGallery (decode ((name + "_png").toRawUTF8()).rescaled (640, 480), "resources-" + name);
        }

    // Two 320 x 900 can frames at x = 20 and x = 360 with 20-pixel margins give 700 x 940.
    const auto canvasSheet = sheet (2 * 340 + 20, 940, QWPalette::bg,
                                    [&] (juce::Graphics& g)
                                    {
                                        g.drawImageAt (decode ("can_0001_png"), 20, 20);
                                        g.drawImageAt (decode ("can_0060_png"), 360, 20);
                                    });
    gui::toGallery (canvasSheet, "resources-canvas-first-last");

    // The 1505-pixel clipped logo plus margins sets the 1545 width; it starts at y = 260 and ends
    // at 514, inside the 540 height.
    const auto logoSheet = sheet (1545, 540, juce::Colours::black,
                                  [&] (juce::Graphics& g)
                                  {
                                      g.drawImageAt (decode ("logo_png"), 20, 20);
                                      g.drawImageAt (decode ("logo_alpha_clipped_png"), 20, 260);
                                  });
    gui::toGallery (logoSheet, "resources-logos");

    // The 4838 x 3628 help pages are scaled down to 1280 x 960 with high-quality resampling before
    // saving.
    for (const char* page : { "help1", "help2", "help3" })
        gui::toGallery (decode ((juce::String (page) + "_png").toRawUTF8())
                            .rescaled (1280, 960, juce::Graphics::highResamplingQuality),
                        juce::String ("resources-") + page + "-at-default-window");

    // The two faces at the sizes the interface uses them.
    const auto fontSheet =
        sheet (900, 220, QWPalette::bg,
               [&] (juce::Graphics& g)
               {
                   g.setColour (QWPalette::text);
                   g.setFont (juce::Font (getTypeface()).withHeight (36.0f));
                   g.drawText ("GRIND 0123456789 Mix Output", 20, 20, 860, 50, juce::Justification::centredLeft);
                   g.setFont (juce::Font (getTypeface()).withHeight (14.0f));
                   g.drawText ("wow + chorus speed   DWIDTH   SLEW   1/16   -12.5 dB", 20, 80, 860, 24,
                               juce::Justification::centredLeft);
                   g.setColour (QWPalette::textMuted);
                   g.setFont (juce::Font (getDialogTypeface()).withHeight (14.0f));
                   g.drawText ("Save preset:  My Patch 01.cndr   [Cancel] [Save]", 20, 130, 860, 24,
                               juce::Justification::centredLeft);
                   g.setFont (juce::Font (getDialogTypeface()).withHeight (16.0f));
                   g.drawText ("iiiiiiiiii|WWWWWWWWWW|", 20, 170, 860, 30, juce::Justification::centredLeft);
               });
    gui::toGallery (fontSheet, "resources-typefaces");
    // Nothing above asserts, so the test passes explicitly once every sheet has been saved.
    SUCCEED();
}

TEST_F (Resources, FileDialogLookInTheGallery)
{
    // Two subfolders plus three preset files make the five entries the wait below expects.
    const auto folder = gui::temporaryHome().getChildFile ("Presets");
    for (auto* sub : { "Bass", "Pads" })
        folder.getChildFile (sub).createDirectory();
    for (auto* preset : { "Crushed Drums.cndr", "Warm Tape.cndr", "Wide Shimmer.cndr" })
        folder.getChildFile (preset).replaceWithText ("<preset/>");

    FileDialogLookAndFeel laf;
    // As while a preset dialog is open: text without a face of its own takes the dialog face.
    useDefaultTypeface (getDialogTypeface());
    // The guard clears the default typeface even when an assertion leaves the test early, so later
    // tests do not inherit the dialog face.
    const juce::ScopeGuard noFaceAfter { [] { useDefaultTypeface (nullptr); } };
    juce::FileBrowserComponent browser (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, folder, nullptr, nullptr);
    browser.setLookAndFeel (&laf);
    browser.setSize (640, 420);

    // The folder is read on a background thread: wait until all five entries are listed.
    auto& list = browser.getDisplayComponent()->directoryContentsList;
    // If the listing never reaches five entries, the assertion ends the test before anything is
    // rendered.
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! list.isStillLoading() && list.getNumFiles() == 5; }));
    gui::pumpPending();

    const auto image = gui::render (browser);
    // The browser is detached from laf right after rendering, while laf still exists.
    browser.setLookAndFeel (nullptr);
    EXPECT_TRUE (image.isValid());
    gui::toGallery (image, "file-dialog-browser");
}
