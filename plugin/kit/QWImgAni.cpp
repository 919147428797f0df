#include "QWImgAni.h"

#include <cmath>

QWImgAni::QWImgAni (std::vector<juce::Image>&& newFrames) { setFrames (std::move (newFrames)); }

QWImgAni::QWImgAni (const std::vector<juce::Image>& newFrames) { setFrames (newFrames); }

QWImgAni::~QWImgAni() = default;

void QWImgAni::setFrames (const std::vector<juce::Image>& newFrames)
{
    if (&newFrames != &frames)
        frames = newFrames;
    framesChanged();
}

void QWImgAni::setFrames (std::vector<juce::Image>&& newFrames)
{
    if (&newFrames != &frames)
        frames = std::move (newFrames);
    framesChanged();
}

void QWImgAni::framesChanged()
{
    framesValid = ! frames.empty() && frames.front().isValid();
    currentFrame = 0;
    repaint();
}

void QWImgAni::setFrame (float position)
{
    if (frames.empty())
        return;

    const float p = juce::jlimit (0.0f, 1.0f, position);
    const float a = std::pow (p, curvePower);
    const int last = (int) frames.size() - 1;
    const int index = juce::jlimit (0, last, (int) ((float) last * a + 0.5f));

    if (index != currentFrame)
    {
        currentFrame = index;
        repaint();
    }
}

void QWImgAni::setCurvePower (float power) { curvePower = power > 0.01f ? power : 0.01f; }

void QWImgAni::setCaching (bool shouldCache) { setBufferedToImage (shouldCache); }

void QWImgAni::paint (juce::Graphics& g)
{
    if (! framesValid || currentFrame < 0 || currentFrame >= (int) frames.size())
        return;

    const auto& frame = frames[(size_t) currentFrame];
    if (frame.isValid())
        g.drawImage (frame, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}
