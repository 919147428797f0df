// The harness itself: if these fail, no widget test can be trusted.
#include "GuiHarness.h"
#include "kit/QWUI.h"

#include <cstdlib>

// Defined outside the anonymous namespace and taking the address of the palette entry, so
// QWPalette::accent1 must exist as an object with an address, not just as a value folded into
// expressions.
const juce::Colour* accent1SeenElsewhere() { return &QWPalette::accent1; }

namespace
{
// A component whose paint runs whatever the test put in draw; with draw left empty it paints
// nothing.
struct Painter : juce::Component
{
    std::function<void (juce::Graphics&)> draw;
    void paint (juce::Graphics& g) override
    {
        if (draw)
            draw (g);
    }
};

using Kind = gui::DrawOp::Kind;
}   // namespace

class Harness : public gui::GuiTest
{};

TEST_F (Harness, RecordingGivesFillsInImagePixelsWithTheirColours)
{
    Painter parent, child;
    parent.setSize (100, 80);
    child.setBounds (5, 7, 60, 50);
    parent.addAndMakeVisible (child);
    parent.draw = [] (juce::Graphics& g) { g.fillAll (QWPalette::bg); };
    child.draw = [] (juce::Graphics& g)
    {
        g.setColour (QWPalette::accent1);
        g.fillRect (10, 20, 30, 4);
        g.setOpacity (0.5f);
        g.fillRect (juce::Rectangle<float> (1.5f, 2.0f, 3.0f, 4.0f));
        {
            juce::Graphics::ScopedSaveState save (g);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            g.setColour (QWPalette::accent2);
            g.drawLine (0.0f, 0.0f, 10.0f, 0.0f, 2.0f);   // strokes arrive as paths
        }
        g.fillRect (0, 0, 1, 1);   // the save state put the transform and colour back
    };

    // The recording keeps the operations in painting order, parent first, with bounds in the
    // parent's coordinates: the child's rectangle at (10, 20) becomes (15, 27) because the child
    // sits at (5, 7).
    const auto rec = gui::record (parent);
    const auto rects = rec.of (Kind::fillRect);
    ASSERT_EQ (rects.size(), 4u);
    EXPECT_EQ (rects[0].bounds, juce::Rectangle<float> (0, 0, 100, 80));
    EXPECT_EQ (rects[0].colour, QWPalette::bg);
    EXPECT_EQ (rects[1].bounds, juce::Rectangle<float> (15, 27, 30, 4));
    EXPECT_EQ (rects[1].colour, QWPalette::accent1);
    // The float rectangle moves the same way: 1.5 + 5 = 6.5 and 2 + 7 = 9.
    EXPECT_EQ (rects[2].bounds, juce::Rectangle<float> (6.5f, 9.0f, 3.0f, 4.0f));
    EXPECT_EQ (rects[2].colour, QWPalette::accent1.withMultipliedAlpha (0.5f));
    // The opacity was set before the save state, so restoring it keeps the half alpha on this last
    // fill.
    EXPECT_EQ (rects[3].bounds, juce::Rectangle<float> (5, 7, 1, 1));
    EXPECT_EQ (rects[3].colour, QWPalette::accent1.withMultipliedAlpha (0.5f));

    const auto paths = rec.withColour (QWPalette::accent2);
    ASSERT_EQ (paths.size(), 1u);
    EXPECT_EQ (paths[0].kind, Kind::fillPath);
    // A 2-thick line from 0 to 10 spans y -1 to 1; scaled by 2 it is 20 by 4 from y -2, and the
    // child's (5, 7) puts it at (5, 5).
    EXPECT_EQ (paths[0].bounds, juce::Rectangle<float> (5, 5, 20, 4));   // scaled by 2, offset by the child

    // And it still drew: the solid rectangle's pixels carry its colour.
    EXPECT_EQ (rec.image.getPixelAt (20, 28), QWPalette::accent1);
    // The point (90, 70) lies outside the child, which covers x 5 to 65 and y 7 to 57, so only the
    // parent's fill shows there.
    EXPECT_EQ (rec.image.getPixelAt (90, 70), QWPalette::bg);
}

TEST_F (Harness, RenderGivesAnImageOfTheComponentSize)
{
    Painter p;
    p.setSize (40, 30);
    p.draw = [] (juce::Graphics& g) { g.fillAll (QWPalette::accent3); };
    const auto image = gui::render (p);
    EXPECT_EQ (image.getWidth(), 40);
    EXPECT_EQ (image.getHeight(), 30);
    EXPECT_EQ (image.getPixelAt (39, 29), QWPalette::accent3);
    // A scale of 2 doubles the image: 40 pixels wide become 80.
    EXPECT_EQ (gui::render (p, 2.0f).getWidth(), 80);
}

TEST_F (Harness, PumpDeliversPostedMessagesAndAsyncNotifications)
{
    bool called = false;
    // Nothing runs the posted call until messages are pumped; pumpUntil returns true once the
    // condition holds.
    juce::MessageManager::callAsync ([&] { called = true; });
    EXPECT_TRUE (gui::pumpUntil ([&] { return called; }));

    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    int changes = 0;
    struct Counter : juce::Slider::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void sliderValueChanged (juce::Slider*) override { ++n; }
    } counter (changes);
    slider.addListener (&counter);
    // An asynchronous notification reaches the listener only through the message queue, so the
    // count stays 0 until the pump below.
    slider.setValue (0.25, juce::sendNotificationAsync);
    EXPECT_TRUE (gui::pumpUntil ([&] { return changes == 1; }));
    // The counter is declared after the slider and is destroyed first, so it is removed while the
    // slider still exists.
    slider.removeListener (&counter);
}

TEST_F (Harness, MouseEventsReachTheChildUnderThePointInItsOwnCoordinates)
{
    Painter parent;
    parent.setSize (200, 100);
    juce::TextButton button ("press");
    button.setBounds (50, 20, 60, 30);
    parent.addAndMakeVisible (button);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    gui::Mouse mouse (parent);
    // The point (60, 30) lies inside the button's bounds (50..110, 20..50), so the button gets the
    // press.
    EXPECT_EQ (mouse.down ({ 60.0f, 30.0f }), &button);
    mouse.up ({ 60.0f, 30.0f });
    EXPECT_EQ (clicks, 1);

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 60, 200, 20);
    // Without velocity mode the drag maps position to value directly, so ending near the right end
    // of the 200-wide slider gives nearly 1.
    slider.setVelocityBasedMode (false);
    parent.addAndMakeVisible (slider);
    mouse.down ({ 10.0f, 70.0f });
    mouse.drag ({ 190.0f, 70.0f });
    mouse.up ({ 190.0f, 70.0f });
    EXPECT_GT (slider.getValue(), 0.9);

    // The point (5, 5) misses both the button and the slider, so the click count stays at 1.
    mouse.click ({ 5.0f, 5.0f });   // on the parent itself: nothing else happens
    EXPECT_EQ (clicks, 1);
}

TEST (HarnessAssertions, EveryJuceAssertionIsCounted)
{
    const int before = gui::assertionCount();
    jassertfalse;
    EXPECT_EQ (gui::assertionCount(), before + 1);
    // The recorded message names the source file where the assertion fired.
    EXPECT_TRUE (gui::assertionMessages().strings.getLast().contains ("HarnessTest.cpp"));
}

TEST_F (Harness, HomeIsATemporaryFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (home, gui::temporaryHome());
    EXPECT_TRUE (home.isDirectory());
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (home));
}

TEST_F (Harness, GalleryWritesPngsOnlyWhenAFolderIsNamed)
{
    // The variable is restored at the end, so tests that run later see it as it was.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("CG_GALLERY", {});
    const auto folder = gui::temporaryHome().getChildFile ("gallery-check");
    juce::Image image (juce::Image::ARGB, 12, 9, true);

    unsetenv ("CG_GALLERY");
    // With no folder named, nothing is written and an empty File comes back.
    EXPECT_EQ (gui::toGallery (image, "nothing"), juce::File());

    setenv ("CG_GALLERY", folder.getFullPathName().toRawUTF8(), 1);
    const auto file = gui::toGallery (image, "probe");
    EXPECT_EQ (file, folder.getChildFile ("probe.png"));
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getBounds(), image.getBounds());

    if (saved.isEmpty())
        unsetenv ("CG_GALLERY");
    else
        setenv ("CG_GALLERY", saved.toRawUTF8(), 1);
}
