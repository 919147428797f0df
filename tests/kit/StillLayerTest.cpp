#include "GuiHarness.h"
#include "kit/QWGrid.h"
#include "kit/QWImgAni.h"
#include "kit/QWStillLayer.h"

// A view that keeps what lies beneath it as a picture must leave the pixels a view drawn
// in place leaves, however the window repaints it: after its own change, after a
// change of a frame animation, a label or an unknown component below it, and while faded.
namespace
{
struct Backdrop : juce::Component
{
    Backdrop() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (20, 30, 60)); }
};

// Something below the view that changes without saying how.
struct Patch : juce::Component
{
    juce::Colour colour { juce::Colours::orange.withAlpha (0.6f) };
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
};

// A translucent grid that stands still and a dot that moves: in place, or over the kept picture.
struct View : juce::Component
{
    explicit View (bool keep) : keepsPicture (keep)
    {
        if (keepsPicture)
            still.attach (*this);
    }
    void alphaChanged() override { still.viewAlphaChanged(); }
    void paint (juce::Graphics& g) override
    {
        const auto grid = [this] (juce::Graphics& gg) { QWGrid::draw (gg, getLocalBounds(), gridColour); };
        if (keepsPicture)
            still.paint (g, gridColour.getARGB(), grid);
        else
            grid (g);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.fillEllipse (dotX, 20.0f, 13.5f, 13.5f);
    }

    bool keepsPicture;
    QWStillLayer still;
    juce::Colour gridColour { juce::Colours::grey.withAlpha (0.45f) };
    float dotX = 10.0f;
};

std::vector<juce::Image> frames()
{
    std::vector<juce::Image> out;
    for (int i = 0; i < 3; ++i)
    {
        juce::Image im (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (im);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.3f + 0.2f * (float) i), 0, 0,
                                                 juce::Colours::green.withAlpha (0.5f), 40, 30, false));
        g.fillAll();
        out.push_back (im);
    }
    return out;
}

struct Scene
{
    explicit Scene (bool keep) : view (keep)
    {
        parent.setSize (200, 150);
        animation.setFrames (frames());
        animation.setCaching (true);
        animation.setBounds (0, 0, 200, 150);
        label.setText ("CAPTION", juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::yellow);
        label.setBounds (30, 30, 90, 30);
        patch.setBounds (170, 0, 25, 15);   // beside the view until a step moves it under
        view.setBounds (40, 20, 120, 100);
        for (juce::Component* c : { (juce::Component*) &animation, (juce::Component*) &label, (juce::Component*) &patch,
                                    (juce::Component*) &view })
            parent.addAndMakeVisible (c);
        image = juce::Image (juce::Image::ARGB, 200, 150, true, juce::SoftwareImageType());
        repaint (parent.getLocalBounds());
    }

    // What a window does with one marked area: the hierarchy painted, clipped to it.
    void repaint (juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        parent.paintEntireComponent (g, false);
    }

    Backdrop parent;
    QWImgAni animation;
    juce::Label label;
    Patch patch;
    View view;
    juce::Image image;
};

// The largest difference of one channel between two pictures. Pictures scaled into the
// window may round by one level where the view's opaque area splits the spans they are
// drawn in; anything the picture got wrong (a stale backdrop, a moved dot) is far more.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (auto [u, v] : { std::pair { p.getRed(), q.getRed() }, std::pair { p.getGreen(), q.getGreen() },
                                 std::pair { p.getBlue(), q.getBlue() }, std::pair { p.getAlpha(), q.getAlpha() } })
                most = std::max (most, std::abs ((int) u - (int) v));
        }
    return most;
}
}   // namespace

class StillLayer : public gui::GuiTest
{};

TEST_F (StillLayer, RepaintsLeaveThePixelsOfAViewDrawnInPlace)
{
    struct Step
    {
        const char* what;
        std::function<void (Scene&)> change;
        std::function<juce::Rectangle<int> (Scene&)> marked;
    };
    const auto viewArea = [] (Scene& s) { return s.view.getBounds(); };
    const Step steps[] = {
        { "first paint", [] (Scene&) {}, [] (Scene& s) { return s.parent.getLocalBounds(); } },
        { "the dot moved", [] (Scene& s) { s.view.dotX = 70.0f; }, viewArea },
        { "the animation's frame", [] (Scene& s) { s.animation.setFrame (1.0f); },
          [] (Scene& s) { return s.animation.getBounds(); } },
        { "the label's text", [] (Scene& s) { s.label.setText ("OTHER", juce::dontSendNotification); },
          [] (Scene& s) { return s.label.getBounds(); } },
        { "the grid's colour", [] (Scene& s) { s.view.gridColour = juce::Colours::pink.withAlpha (0.3f); }, viewArea },
        { "the view faded", [] (Scene& s) { s.view.setAlpha (0.5f); }, viewArea },
        { "the view shown again and moved",
          [] (Scene& s)
          {
              s.view.setAlpha (1.0f);
              s.view.setTopLeftPosition (50, 25);
          },
          [] (Scene& s) { return s.parent.getLocalBounds(); } },
        { "the dot moved back", [] (Scene& s) { s.view.dotX = 10.0f; }, viewArea },
        { "something unknown moved under the view",
          [] (Scene& s)
          {
              s.patch.setBounds (100, 90, 60, 40);
              s.view.setTopLeftPosition (40, 20);
          },
          [] (Scene& s) { return s.parent.getLocalBounds(); } },
        { "its colour changed", [] (Scene& s) { s.patch.colour = juce::Colours::cyan.withAlpha (0.5f); },
          [] (Scene& s) { return s.patch.getBounds(); } },
    };

    Scene kept (true), inPlace (false);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        for (auto* scene : { &kept, &inPlace })
        {
            step.change (*scene);
            scene->repaint (step.marked (*scene));
        }
        // The kept picture is used only over what it knows to stay still.
        EXPECT_EQ (kept.view.isOpaque(),
                   kept.view.getAlpha() >= 1.0f && ! kept.patch.getBounds().intersects (kept.view.getBounds()));
        EXPECT_LE (largestDifference (kept.image, inPlace.image), 1);
    }
}

TEST_F (StillLayer, AViewOnItsOwnStaysSeeThrough)
{
    View view (true);
    view.setSize (50, 40);
    EXPECT_FALSE (view.isOpaque());
    const auto snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (snapshot.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (snapshot.getPixelAt (0, 0).getAlpha(), 0);

    Backdrop parent;
    parent.addAndMakeVisible (view);
    EXPECT_TRUE (view.isOpaque());
    parent.removeChildComponent (&view);
    EXPECT_FALSE (view.isOpaque());
}

// A picture that is used again is kept without its alpha channel where it is wholly
// opaque: every later paint must leave exactly the pixels of the first, over an opaque
// backdrop and over one that lets the window below show through (where the alpha stays).
TEST_F (StillLayer, AKeptPictureLeavesTheSamePixelsOnEveryPaint)
{
    struct SeeThrough : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::teal.withAlpha (0.4f)); }
    };

    for (const bool opaqueBackdrop : { true, false })
    {
        SCOPED_TRACE (opaqueBackdrop ? "opaque backdrop" : "see-through backdrop");
        Backdrop opaque;
        SeeThrough seeThrough;
        juce::Component& parent = opaqueBackdrop ? (juce::Component&) opaque : seeThrough;
        parent.setSize (120, 90);
        View view (true);
        view.setBounds (10, 15, 90, 60);
        parent.addAndMakeVisible (view);
        ASSERT_TRUE (view.isOpaque());

        juce::Image first;
        for (int paint = 0; paint < 3; ++paint)
        {
            juce::Image image (juce::Image::ARGB, 120, 90, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                g.reduceClipRegion (view.getBounds());
                parent.paintEntireComponent (g, false);
            }
            if (paint == 0)
                first = image;
            else
                EXPECT_TRUE (gui::samePixels (image, first)) << "paint " << paint;
        }
        EXPECT_EQ (first.getPixelAt (12, 17).getAlpha(), opaqueBackdrop ? 0xff : 0x66);
    }
}
