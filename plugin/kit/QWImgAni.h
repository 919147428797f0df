#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// Shows one frame of a sequence, chosen by a position 0..1 through a power curve. Moving
// the position repaints only when it lands on another frame, and then only the bands of
// rows where either frame has ink, so a slowly turning knob costs nothing between frame
// changes and a mostly empty overlay little at them.
//
// With caching on, a frame that has to be scaled is drawn once into a picture of the
// component's size and copied from there until the frame changes; a frame as large as
// the component is drawn straight from its own pixels. Either way only the bands of rows
// that hold a pixel are drawn, and only they are scaled into the picture: a mostly empty
// overlay then costs what its ink covers.
class QWImgAni : public juce::Component
{
public:
    QWImgAni() = default;
    explicit QWImgAni (std::vector<juce::Image>&& newFrames);
    explicit QWImgAni (const std::vector<juce::Image>& newFrames);
    ~QWImgAni() override;

    void setFrames (const std::vector<juce::Image>& newFrames);
    void setFrames (std::vector<juce::Image>&& newFrames);
    void setFrame (float position);
    void setCurvePower (float power);
    void setCaching (bool shouldCache);

    void paint (juce::Graphics& g) override;

    // True when a paint into g sets every pixel of the bounds: the frame shown has no alpha,
    // is drawn unfaded, and is as large as the component or kept scaled in a picture
    // without alpha (caching on). What lies beneath then never shows.
    bool coversItsBounds (const juce::Graphics& g) const;

    int currentFrame = 0;
    std::vector<juce::Image> frames;   // images share their pixels, so copies are cheap
    bool framesValid = false;   // not empty and the first frame is a valid image
    float curvePower = 1.0f;   // never below 0.01

private:
    class FrameCache;
    void framesChanged();
    // The bands of rows of a frame that hold a pixel, in the frame's own pixels, found
    // once per frame (again if the frame's pixels were replaced).
    const juce::RectangleList<int>& inkOf (int index);
    // The same in the component's bounds: scaled, and widened by what the resampler
    // reaches around a source pixel unless the frame is as large as the component. Kept
    // per frame for the bounds it was made for: joining the widened bands is dear, and a
    // frame is looked up several times in each refresh.
    const juce::RectangleList<int>& inkInBounds (int index);

    // What is known of one frame's ink, and for which of its pixels and which bounds.
    struct Ink
    {
        const juce::ImagePixelData* foundIn = nullptr;
        juce::RectangleList<int> bands;
        std::optional<juce::Rectangle<int>> scaledFor;
        juce::RectangleList<int> scaled;
    };
    std::vector<Ink> ink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QWImgAni)
};
