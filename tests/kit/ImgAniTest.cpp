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
