#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Shows one frame of a sequence, chosen by a position 0..1 through a power curve. Moving
// the position repaints only when it lands on another frame, so a slowly turning knob
// costs nothing between frame changes.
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

    int currentFrame = 0;
    std::vector<juce::Image> frames;   // images share their pixels, so copies are cheap
    bool framesValid = false;   // not empty and the first frame is a valid image
    float curvePower = 1.0f;   // never below 0.01

private:
    void framesChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QWImgAni)
};
