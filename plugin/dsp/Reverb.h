#pragma once

#include "Stage.h"

// The room: JUCE's reverb kept fully wet, its size setting the damping too, blended with
// the dry signal on a squared scale.
class ReverbStage
{
public:
    // Takes the engine to the processing rate; its settings are handed over again. The
    // dry copy holds a scratch's worth of samples; a longer block is taken in pieces.
    void prepare (const StageSpec&);
    void setRate (const StageSpec& s) { prepare (s); }

    // Clears the room; the next settings are where the engine starts.
    void reset() noexcept;

    void process (juce::AudioBuffer<float>& buffer, float size, float mix) noexcept;

    juce::dsp::Reverb engine;

    // Size and squared mix last handed over; -1, -1 since preparation or a reset.
    float applied[2] { -1.0f, -1.0f };

    juce::AudioBuffer<float> scratch;

private:
    juce::dsp::ProcessSpec spec {};
};
