#include "GuiHarness.h"
#include "kit/QWImgAni.h"

namespace
{
// Frames that tell themselves apart: frame i is filled with grey level i.
std::vector<juce::Image> numberedFrames (int n, int w = 8, int h = 6)
{
    std::vector<juce::Image> out;
    for (int i = 0; i < n; ++i)
    {
        juce::Image im (juce::Image::RGB, w, h, false);
        im.clear (im.getBounds(), juce::Colour::greyLevel ((float) i / 255.0f));
        out.push_back (im);
    }
    return out;
}
}   // namespace

class FrameAnimation : public gui::GuiTest
{};

TEST_F (FrameAnimation, PositionPicksTheNearestFrameThroughTheCurve)
{
    struct Case
    {
        int frames;
        float power;
        float position;
        int expected;
    };
    const Case cases[] = {
        { 30, 1.0f, 0.5f, 15 },   // 29 x 0.5 + 0.5 = 15.0
        { 30, 0.5f, 0.5f, 21 },   // 29 x 0.7071 + 0.5 = 21.0
        { 30, 1.0f, 0.0f, 0 },     { 30, 1.0f, 1.0f, 29 },   { 30, 1.0f, -3.0f, 0 },
        { 30, 1.0f, 7.0f, 29 },    { 30, 1.0f, 0.0172f, 0 },   // 0.4988 rounds down
        { 30, 1.0f, 0.0173f, 1 },   // 0.5017 rounds up
        { 60, 2.0f, 0.5f, 15 },   // 59 x 0.25 + 0.5 = 15.25
        { 30, 0.0f, 0.001f, 27 },   // power floored at 0.01: 29 x 0.933 + 0.5
        { 30, -1.0f, 0.001f, 27 }, { 1, 1.0f, 0.8f, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames, power " + juce::String (c.power) + ", at "
                      + juce::String (c.position));
        QWImgAni ani (numberedFrames (c.frames));
        ani.setCurvePower (c.power);
        ani.setFrame (c.position);
        EXPECT_EQ (ani.currentFrame, c.expected);
    }

    QWImgAni ani;
    ani.setCurvePower (0.0f);
    EXPECT_EQ (ani.curvePower, 0.01f);
}

TEST_F (FrameAnimation, RepaintsOnlyWhenTheFrameChanges)
{
    QWImgAni ani (numberedFrames (30));
    ani.setSize (8, 6);
    gui::RepaintCounter repaints (ani);

    ani.setFrame (0.01f);   // still frame 0
    EXPECT_EQ (repaints.count(), 0);
    ani.setFrame (0.5f);
    EXPECT_EQ (repaints.count(), 1);
    ani.setFrame (0.51f);   // still frame 15
    EXPECT_EQ (repaints.count(), 1);
    ani.setCurvePower (0.5f);   // takes effect at the next position only
    EXPECT_EQ (repaints.count(), 1);
    ani.setFrame (0.51f);
    EXPECT_EQ (ani.currentFrame, 21);
    EXPECT_EQ (repaints.count(), 2);

    ani.setFrames (numberedFrames (4));   // new frames start at frame 0 and repaint
    EXPECT_EQ (ani.currentFrame, 0);
    EXPECT_EQ (repaints.count(), 3);

    QWImgAni single (numberedFrames (1));
    gui::RepaintCounter singleRepaints (single);
    for (float p : { 0.0f, 0.3f, 1.0f, 5.0f })
        single.setFrame (p);
    EXPECT_EQ (single.currentFrame, 0);
    EXPECT_EQ (singleRepaints.count(), 0);
}

TEST_F (FrameAnimation, PaintsTheCurrentFrameStretchedOverItsBounds)
{
    QWImgAni ani (numberedFrames (30, 16, 9));
    ani.setSize (64, 48);
    ani.setFrame (1.0f);

    const auto rec = gui::record (ani);
    const auto images = rec.of (gui::DrawOp::Kind::drawImage);
    ASSERT_EQ (images.size(), 1u);
    EXPECT_EQ (images[0].bounds, juce::Rectangle<float> (0, 0, 64, 48));
    EXPECT_EQ (rec.image.getPixelAt (32, 24), juce::Colour::greyLevel (29.0f / 255.0f));
}

TEST_F (FrameAnimation, DrawsNothingWithoutAValidFirstFrame)
{
    QWImgAni ani;
    ani.setSize (10, 10);
    ani.setFrame (0.7f);   // no frames: nothing to choose
    EXPECT_EQ (ani.currentFrame, 0);
    EXPECT_TRUE (gui::record (ani).ops.empty());

    auto frames = numberedFrames (3);
    frames[0] = juce::Image();
    ani.setFrames (std::move (frames));
    EXPECT_FALSE (ani.framesValid);
    ani.setFrame (1.0f);
    EXPECT_EQ (ani.currentFrame, 2);
    EXPECT_TRUE (gui::record (ani).ops.empty());

    ani.setFrames (std::vector<juce::Image>());
    EXPECT_FALSE (ani.framesValid);
    ani.setFrame (1.0f);
    EXPECT_EQ (ani.currentFrame, 0);
    EXPECT_TRUE (gui::record (ani).ops.empty());

    // Self-assignment keeps the frames.
    ani.setFrames (numberedFrames (5));
    ani.setFrames (ani.frames);
    EXPECT_EQ (ani.frames.size(), 5u);
    EXPECT_TRUE (ani.framesValid);
}

TEST_F (FrameAnimation, CachingKeepsTheLastRenderingUntilTheFrameChanges)
{
    QWImgAni ani (numberedFrames (30, 4, 4));
    ani.setSize (4, 4);
    ani.setCaching (true);
    EXPECT_NE (ani.getCachedComponentImage(), nullptr);
    ani.setCaching (false);
    EXPECT_EQ (ani.getCachedComponentImage(), nullptr);
}

namespace
{
// Mostly empty frames with a stroke that moves from frame to frame, as the overlays are:
// translucent and opaque ink, coloured pixels of alpha 0 nowhere.
std::vector<juce::Image> inkedFrames (int w, int h)
{
    std::vector<juce::Image> out;
    for (int i = 0; i < 3; ++i)
    {
        juce::Image im (juce::Image::ARGB, w, h, true);
        juce::Graphics g (im);
        g.setColour (juce::Colours::violet.withAlpha (0.4f + 0.3f * (float) i));
        g.drawLine (0.3f * (float) w, 0.0f, (0.2f + 0.25f * (float) i) * (float) w, (float) h, 3.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (juce::Rectangle<float> (0.6f * (float) w, 0.4f * (float) h, 2.5f, 1.5f));
        out.push_back (im);
    }
    return out;
}

// Frames inked from edge to edge: a translucent wash and an opaque border, so the
// columns and rows where the filter runs out of source pixels all show.
std::vector<juce::Image> washedFrames (int w, int h)
{
    std::vector<juce::Image> out;
    for (int i = 0; i < 3; ++i)
    {
        juce::Image im (juce::Image::ARGB, w, h, true);
        juce::Graphics g (im);
        g.setGradientFill (juce::ColourGradient (juce::Colours::cyan.withAlpha (0.2f), 0, 0,
                                                 juce::Colours::red.withAlpha (0.9f), (float) w, (float) h, false));
        g.fillAll();
        g.setColour (juce::Colours::yellow.withAlpha (0.5f + 0.25f * (float) i));
        g.drawRect (im.getBounds(), 1 + i);
        out.push_back (im);
    }
    return out;
}

// An animation over a busy backdrop, painted through its parent as a window would: with
// the animation's own caching, or with JUCE's buffering as the measure.
struct OverBackdrop : juce::Component
{
    OverBackdrop (std::vector<juce::Image> frames, juce::Rectangle<int> area, bool cached, bool black = false)
        : blackBeneath (black)
    {
        setSize (juce::jmax (120, area.getRight() + 5), juce::jmax (90, area.getBottom() + 5));
        animation.setFrames (std::move (frames));
        if (cached)
            animation.setCaching (true);
        else
            animation.setBufferedToImage (true);
        animation.setBounds (area);
        addAndMakeVisible (animation);
        setVisible (true);
        setCachedComponentImage (new gui::MarkedAreas (marked));
    }
    ~OverBackdrop() override { setCachedComponentImage (nullptr); }
    void paint (juce::Graphics& g) override
    {
        if (blackBeneath)
        {
            // As the editor does under its backdrop: black, unless the animation covers it.
            if (! animation.coversItsBounds (g))
                g.fillAll (juce::Colours::black);
            return;
        }
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, 120, 90, false));
        g.fillAll();
    }
    const bool blackBeneath;
    juce::RectangleList<int> marked;
    QWImgAni animation;
};
}   // namespace

TEST_F (FrameAnimation, CachedFramesLeaveThePixelsOfJuceBuffering)
{
    // Frames at the animation's own size are drawn from their pixels, others from the
    // scaled picture; both draw only the bands of rows that hold ink, and a new frame
    // marks only the bands where the old or the new one has ink.
    struct Case
    {
        const char* what;
        int frameW, frameH;
        juce::Rectangle<int> area;
        bool washed = false;
    };
    const Case cases[] = {
        { "unscaled", 50, 70, { 30, 10, 50, 70 } },
        { "enlarged", 25, 35, { 30, 10, 50, 70 } },
        { "reduced", 100, 140, { 30, 10, 50, 70 } },
        { "stretched", 40, 30, { 5, 5, 110, 80 } },
        // The canvas's own frames at window sizes other than 1280 x 960.
        { "canvas doubled", 320, 900, { 7, 3, 640, 1800 } },
        { "canvas enlarged a little", 320, 900, { 0, 0, 427, 1200 } },
        { "canvas reduced", 320, 900, { 2, 1, 213, 600 } },
        { "canvas nearly unscaled", 320, 900, { 0, 0, 321, 902 } },
        { "inked to the edges, enlarged", 30, 20, { 3, 4, 97, 71 }, true },
        { "inked to the edges, reduced", 300, 200, { 3, 4, 97, 71 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto frames = c.washed ? washedFrames (c.frameW, c.frameH) : inkedFrames (c.frameW, c.frameH);
        OverBackdrop cached (frames, c.area, true);
        OverBackdrop buffered (frames, c.area, false);
        juce::Image a (juce::Image::ARGB, cached.getWidth(), cached.getHeight(), true);
        juce::Image b (juce::Image::ARGB, cached.getWidth(), cached.getHeight(), true);
        gui::paintWithin (cached, a, cached.getLocalBounds());
        for (float position : { 1.0f, 0.5f, 0.0f })
        {
            cached.marked.clear();
            cached.animation.setFrame (position);
            buffered.animation.setFrame (position);
            buffered.animation.repaint();   // all of JUCE's picture drawn again, as before
            gui::paintWithin (cached, a, cached.marked);
            gui::paintWithin (buffered, b, buffered.getLocalBounds());
            EXPECT_TRUE (gui::samePixels (a, b)) << position;
            if (c.frameW == c.area.getWidth())
            {
                EXPECT_FALSE (cached.marked.containsRectangle (c.area)) << position;
            }

            // A part of the window, as when something over the animation moved.
            gui::paintWithin (cached, a, juce::Rectangle<int> { 35, 20, 30, 33 });
            gui::paintWithin (buffered, b, juce::Rectangle<int> { 35, 20, 30, 33 });
            EXPECT_TRUE (gui::samePixels (a, b)) << position;
        }

        // Enlarged, the ink is placed anew for the new size.
        const auto larger = c.area.withSize (c.area.getWidth() * 3 / 2, c.area.getHeight() * 3 / 2);
        for (auto* window : { &cached, &buffered })
        {
            window->setSize (larger.getRight() + 5, larger.getBottom() + 5);
            window->animation.setBounds (larger);
        }
        a = juce::Image (juce::Image::ARGB, cached.getWidth(), cached.getHeight(), true);
        b = juce::Image (juce::Image::ARGB, cached.getWidth(), cached.getHeight(), true);
        gui::paintWithin (cached, a, cached.getLocalBounds());
        cached.marked.clear();
        cached.animation.setFrame (1.0f);
        buffered.animation.setFrame (1.0f);
        buffered.animation.repaint();
        gui::paintWithin (cached, a, cached.marked);
        gui::paintWithin (buffered, b, buffered.getLocalBounds());
        EXPECT_TRUE (gui::samePixels (a, b)) << "enlarged";
    }
}

TEST_F (FrameAnimation, CoversItsBoundsOnlyWithAnOpaqueFrameAtItsOwnSize)
{
    QWImgAni ani (numberedFrames (3, 16, 9));
    ani.setSize (16, 9);
    ani.setVisible (true);
    juce::Image target (juce::Image::ARGB, 16, 9, true);
    juce::Graphics g (target);
    EXPECT_TRUE (ani.coversItsBounds (g));

    ani.setSize (32, 18);   // scaled: the frame's edges may be smoothed
    EXPECT_FALSE (ani.coversItsBounds (g));
    ani.setCaching (true);   // unless it is kept scaled in a picture without alpha
    EXPECT_TRUE (ani.coversItsBounds (g));
    ani.setCaching (false);
    ani.setSize (16, 9);
    ani.setAlpha (0.5f);
    EXPECT_FALSE (ani.coversItsBounds (g));
    ani.setAlpha (1.0f);
    ani.setFrames (inkedFrames (16, 9));   // frames with an alpha channel
    EXPECT_FALSE (ani.coversItsBounds (g));
    ani.setFrames (numberedFrames (3, 16, 9));
    ani.setVisible (false);
    EXPECT_FALSE (ani.coversItsBounds (g));
}

TEST_F (FrameAnimation, AnOpaqueFrameKeptScaledLeavesThePixelsOfJuceBufferingOverBlack)
{
    // The backdrop's case: opaque frames stretched over the whole parent, which fills black
    // only where they do not cover it.
    std::vector<juce::Image> frames;
    for (int i = 0; i < 2; ++i)
    {
        juce::Image im (juce::Image::RGB, 40, 30, false);
        juce::Graphics g (im);
        g.setGradientFill (juce::ColourGradient (juce::Colours::teal, 0, 0,
                                                 juce::Colours::pink.withRotatedHue (0.3f * (float) i), 40, 30, true));
        g.fillAll();
        frames.push_back (im);
    }
    for (const auto area : { juce::Rectangle<int> (0, 0, 120, 90), juce::Rectangle<int> (0, 0, 97, 71) })
    {
        SCOPED_TRACE (area.toString());
        OverBackdrop cached (frames, area, true, true);
        OverBackdrop buffered (frames, area, false, true);
        cached.setSize (area.getWidth(), area.getHeight());
        buffered.setSize (area.getWidth(), area.getHeight());
        juce::Image a (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Image b (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        for (float position : { 0.0f, 1.0f })
        {
            cached.animation.setFrame (position);
            buffered.animation.setFrame (position);
            buffered.animation.repaint();
            gui::paintWithin (cached, a, cached.getLocalBounds());
            gui::paintWithin (buffered, b, buffered.getLocalBounds());
            EXPECT_TRUE (gui::samePixels (a, b)) << position;
            gui::paintWithin (cached, a, juce::Rectangle<int> { 35, 20, 30, 33 });
            gui::paintWithin (buffered, b, juce::Rectangle<int> { 35, 20, 30, 33 });
            EXPECT_TRUE (gui::samePixels (a, b)) << position;
        }
    }
}
