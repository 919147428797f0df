#pragma once

#include "LfoOverlay.h"

// The reverb's view: up to sixteen concentric rings whose size follows the room and
// whose count follows the mix, a small inner circle, faint rings for the range the
// reverb LFO swings room and mix over, and the LFO overlay. Repaints when a setter is
// called.
class ReverbVisualizer : public LfoOverlayComponent
{
public:
    static constexpr int ringCount = 16;

    ReverbVisualizer();
    ~ReverbVisualizer() override;

    float reverbMix = 0.0f;
    float roomSize = 0.5f;
    juce::Colour ringColourA { juce::Colours::white };   // even rings and the inner circle
    juce::Colour ringColourB { juce::Colours::white };   // odd rings, the outermost included
    juce::Colour markerColour { juce::Colours::white };

    void setMix (float mix);
    void setRoomSize (float size);
    // Channel 0 colours the even rings, any other the odd ones.
    void setChannelColor (int channel, juce::Colour colour);

    // Outer radius for a room size: 0.4 .. 0.8 of the smaller side.
    static float outerRadius (float room, float width, float height);
    // Radius of ring i for an outer radius: from 0.2 of it (ring 0) to all of it (ring 15).
    static float ringRadius (int ring, float outer);
    // How strongly ring i shows at a mix, 0..1; 0 means it is not drawn. The rings fill in
    // from the centre as the mix grows; the outermost one always shows.
    static float ringWeight (int ring, float mix);

    void paint (juce::Graphics& g) override;

private:
    // One pass of the rings at a mix, each ring in the colour given for its index and weight.
    struct RingPass
    {
        float mix;
        std::function<juce::Colour (int, float)> colourOf;
    };
    // Rings of one size and line drawn pass after pass; each ring is laid out once for all.
    void drawRings (juce::Graphics& g, float outer, float thickness, std::initializer_list<RingPass> passes) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbVisualizer)
};
