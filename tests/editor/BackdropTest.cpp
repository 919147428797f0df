#include "OverlayFixture.h"

#include "BinaryData.h"

namespace
{
class Backdrop : public overlays::EditorFixture
{};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;
    return true;
}

// How much neighbouring pixels differ, summed over the picture: a blur lowers it.
double roughness (const juce::Image& image)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 1; x < image.getWidth(); ++x)
            sum += std::abs (d.getPixelColour (x, y).getBrightness() - d.getPixelColour (x - 1, y).getBrightness());
    return sum;
}

std::vector<juce::Component*> overlaysOf (CGAPE& e)
{
    return { &e.settingsOverlay, &e.helpOverlay,   &e.chainOverlay,
             &e.splashOverlay,   &e.updateOverlay, &e.bgAnimWarningOverlay };
}
}   // namespace

// Only what is shown is decoded, and only the first frame of a still picture.
TEST_F (Backdrop, DecodesOnlyTheFramesTheSettingsShow)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorSettings&)> set;
        int decoded;
        size_t canvas, dark, light, pinkBlue;
    };
    const Case cases[] = {
        { "defaults", [] (EditorSettings&) {}, 61, 60, 1, 0, 0 },
        { "nothing shown", [] (EditorSettings& s) { s.bgEnabled = s.canEnabled = false; }, 0, 0, 0, 0, 0 },
        { "still canvas", [] (EditorSettings& s) { s.canAnimEnabled = false; }, 2, 1, 1, 0, 0 },
        { "moving background", [] (EditorSettings& s) { s.bgAnimEnabled = true; }, 90, 60, 30, 0, 0 },
        { "light", [] (EditorSettings& s) { s.themeMode = 1; }, 61, 60, 0, 1, 0 },
        { "pink-blue", [] (EditorSettings& s) { s.themeMode = 2; }, 61, 60, 0, 0, 1 },
        { "unknown theme", [] (EditorSettings& s) { s.themeMode = 7; }, 61, 60, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = overlays::quietSettings();
        c.set (s);
        auto editor = open (s);
        EXPECT_EQ (editor->framesDecoded, c.decoded);
        EXPECT_EQ (editor->canvasFrames.size(), c.canvas);
        EXPECT_EQ (editor->darkFrames.size(), c.dark);
        EXPECT_EQ (editor->lightFrames.size(), c.light);
        EXPECT_EQ (editor->pinkBlueFrames.size(), c.pinkBlue);
        EXPECT_EQ (editor->canvasAnimator.frames.size(), c.canvas);
        for (const auto& frame : editor->canvasFrames)
            EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (320, 900));
    }
}

// A theme number the file should not hold shows the dark pictures.
TEST_F (Backdrop, UnknownThemeShowsTheDarkFrames)
{
    auto s = overlays::quietSettings();
    s.themeMode = 7;
    auto editor = open (s);
    const auto dark =
        juce::ImageFileFormat::loadFrom (BinaryData::bgdark_0001_png, (size_t) BinaryData::bgdark_0001_pngSize);

    ASSERT_EQ (editor->bgAnimator.frames.size(), 1u);
    EXPECT_TRUE (editor->bgAnimator.frames[0] == editor->darkFrames[0]);
    EXPECT_TRUE (samePixels (editor->darkFrames[0], dark));

    editor->settingsOverlay.refreshButtonStates();
    editor->saveSettings();
    EXPECT_EQ (overlays::savedValue ("themeMode"), "7");
}

// Frames are decoded once per theme and count and kept; switching back reuses them.
TEST_F (Backdrop, ThemeSwitchesKeepDecodedFrames)
{
    auto s = overlays::quietSettings();
    s.shownBgAnimWarning = true;
    auto editor = open (s);
    auto& e = *editor;
    auto& o = e.settingsOverlay;
    showSettings (e);
    gui::Mouse mouse (e);
    const auto click = [&] (juce::TextButton& b) { mouse.click (centreOf (b)); };
    const auto firstDark = e.darkFrames.at (0);

    click (o.lightButton);
    EXPECT_EQ (e.framesDecoded, 62);
    EXPECT_TRUE (e.bgAnimator.frames.at (0) == e.lightFrames.at (0));
    click (o.darkButton);
    EXPECT_EQ (e.framesDecoded, 62);
    EXPECT_TRUE (e.darkFrames.at (0) == firstDark);
    EXPECT_TRUE (e.bgAnimator.frames.at (0) == firstDark);

    // Animation on decodes the whole current theme; off again goes back to one fresh frame.
    click (o.bgAnimButton);
    EXPECT_EQ (e.framesDecoded, 92);
    EXPECT_EQ (e.darkFrames.size(), 30u);
    EXPECT_EQ (e.bgAnimator.frames.size(), 30u);
    EXPECT_EQ (e.lightFrames.size(), 1u);
    click (o.bgAnimButton);
    EXPECT_EQ (e.framesDecoded, 93);
    EXPECT_EQ (e.darkFrames.size(), 1u);

    // A theme chosen while the background is off is the one that comes back.
    click (o.bgButton);
    click (o.pinkBlueButton);
    EXPECT_FALSE (e.bgAnimator.isVisible());
    click (o.bgButton);
    EXPECT_TRUE (e.bgAnimator.isVisible());
    EXPECT_TRUE (e.bgAnimator.frames.at (0) == e.pinkBlueFrames.at (0));
    EXPECT_EQ (e.framesDecoded, 94);
}

// A canvas switched on in the settings follows the knob like one shown at opening.
TEST_F (Backdrop, CanvasSwitchedOnLaterMatchesTheOneShownAtOpening)
{
    auto shownAtOpening = open (overlays::quietSettings());
    const float curve = shownAtOpening->canvasAnimator.curvePower;
    shownAtOpening.reset();

    auto s = overlays::quietSettings();
    s.canEnabled = false;
    auto editor = open (s);
    showSettings (*editor);
    EXPECT_EQ (editor->framesDecoded, 1);
    gui::Mouse (*editor).click (centreOf (editor->settingsOverlay.canButton));

    EXPECT_TRUE (editor->canvasAnimator.isVisible());
    EXPECT_EQ (editor->canvasAnimator.frames.size(), 60u);
    EXPECT_EQ (editor->canvasAnimator.curvePower, curve);
    EXPECT_EQ (editor->framesDecoded, 61);
}

// The backdrop is the editor at a third of its size, blurred, and never shows an overlay;
// the overlays that were open are open again afterwards, the others stay closed.
TEST_F (Backdrop, ShowsTheEditorWithoutItsOverlays)
{
    auto editor = open (overlays::quietSettings());
    auto& e = *editor;

    e.refreshBlurredBg();
    const auto bare = e.blurredBackground.createCopy();
    ASSERT_EQ (bare.getBounds(), juce::Rectangle<int> (426, 320));
    const auto unblurred = e.createComponentSnapshot (e.getLocalBounds()).rescaled (426, 320);
    EXPECT_LT (roughness (bare), 0.8 * roughness (unblurred));
    EXPECT_GT (roughness (bare), 0.0);

    e.settingsOverlay.setVisible (true);
    e.bgAnimWarningOverlay.setVisible (true);
    e.refreshBlurredBg();
    EXPECT_TRUE (samePixels (e.blurredBackground, bare));

    for (auto* o : overlaysOf (e))
        EXPECT_EQ (o->isVisible(), o == &e.settingsOverlay || o == &e.bgAnimWarningOverlay);

    // An editor with no area keeps the picture it had, and its overlays.
    const auto kept = e.blurredBackground;
    e.setBounds (0, 0, 0, 0);
    e.refreshBlurredBg();
    EXPECT_TRUE (e.blurredBackground == kept);
    EXPECT_TRUE (e.settingsOverlay.isVisible() && e.bgAnimWarningOverlay.isVisible());

    gui::toGallery (bare, "backdrop-1280");
}

// A look changed in the open settings reaches the backdrop at once.
TEST_F (Backdrop, FollowsTheLookChosenInTheSettings)
{
    auto editor = open (overlays::quietSettings());
    auto& e = *editor;
    showSettings (e);
    const auto before = e.blurredBackground.createCopy();

    gui::Mouse (e).click (centreOf (e.settingsOverlay.lightButton));
    EXPECT_FALSE (samePixels (e.blurredBackground, before));
    EXPECT_TRUE (e.settingsOverlay.isVisible());

    e.settingsOverlay.setVisible (false);
    e.refreshBlurredBg();
    const auto bare = e.blurredBackground.createCopy();
    showSettings (e);
    EXPECT_TRUE (samePixels (e.blurredBackground, bare));
}

// With the blur on the overlay lies on the backdrop, enlarged and veiled as the renderer
// would stretch it and fill the veil over it; with the blur off, on a plain veil.
TEST_F (Backdrop, OverlayDrawsTheBackdropOnlyWithTheBlurOn)
{
    auto editor = open (overlays::quietSettings());
    auto& e = *editor;
    showSettings (e);
    const auto area = e.getLocalBounds();

    const auto drawsBackdrop = [&]
    {
        for (const auto& op : gui::record (e.settingsOverlay).of (gui::DrawOp::Kind::drawImage))
            if (op.bounds == area.toFloat() && op.image.getBounds() == area)
                return true;
        return false;
    };
    EXPECT_TRUE (drawsBackdrop());

    juce::Image expected (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.drawImage (e.blurredBackground, area.toFloat(), juce::RectanglePlacement::stretchToFit, false);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (area);
    }
    juce::Image drawn (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (drawn);
        e.paintOverlayBackdrop (g, area.toFloat(), juce::Colours::red);
    }
    int worst = 0;
    for (int y = 3; y < area.getHeight() - 3; ++y)
        for (int x = 3; x < area.getWidth() - 3; ++x)
        {
            const auto a = expected.getPixelAt (x, y), b = drawn.getPixelAt (x, y);
            worst = juce::jmax (worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                std::abs (a.getBlue() - b.getBlue()));
            worst = juce::jmax (worst, std::abs (a.getAlpha() - b.getAlpha()));
        }
    EXPECT_LE (worst, 3);

    e.blurEnabled = false;
    EXPECT_FALSE (drawsBackdrop());
    const auto veil = gui::record (e.settingsOverlay).withColour (juce::Colours::black.withAlpha (0.85f));
    EXPECT_FALSE (veil.empty());
}
