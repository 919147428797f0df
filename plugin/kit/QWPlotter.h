#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "QWStillLayer.h"

#include <vector>

// A multi-channel line plot: each channel a list of up to 2048 values 0..1 drawn as one
// line across the component (0.5 on the centre line), over an optional grid and under an
// optional border. With the axis flipped, time runs downwards and the values across.
// Channels come into being with the first call that names them.
class VisualizerComponent : public juce::Component
{
public:
    static constexpr int maxPoints = 2048;

    VisualizerComponent() { stillLayer.attach (*this); }

    std::vector<std::vector<float>> plots;
    std::vector<int> pointCounts;
    std::vector<juce::Colour> channelColours;
    juce::Colour borderColour { juce::Colours::white };
    juce::Colour gridColour { juce::Colour (22, 22, 22).brighter (0.3f) };
    bool flipAxis = false;
    bool drawGrid = true;
    bool drawBorder = true;

    // Replaces the channel's points with the first min(count, 2048) values of data.
    // A negative channel is ignored; a negative count empties the channel.
    void setPlotData (int channel, const float* data, int count);
    void setChannelColor (int channel, juce::Colour colour);
    void setBorderColor (juce::Colour colour);
    void setFlipAxis (bool shouldFlip);
    void setDrawGrid (bool shouldDraw);
    void setDrawBorder (bool shouldDraw);
    // Forgets every channel, its colour included.
    void clearAllPlots();
    // A sine and a cosine period, white and aqua.
    void testPlot();

    void paint (juce::Graphics& g) override;
    void alphaChanged() override { stillLayer.viewAlphaChanged(); }

private:
    void growTo (int channels);

    QWStillLayer stillLayer;
};
