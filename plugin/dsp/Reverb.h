#pragma once

#include "Stage.h"

#include <limits>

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

    // JUCE's engine sizes its longest line as (int) rate * (1617 + 23) / 44100 in int
    // arithmetic, which overflows above this rate (twice the top host rates, while
    // oversampling). Above it the engine runs at half the processing rate, over the
    // mean of each pair of samples; its level and decay stay within 1 % of the full
    // rate's, and what it leaves out lies far above hearing.
    static constexpr double highestEngineRate = (double) (std::numeric_limits<int>::max() / (1617 + 23));

    juce::dsp::Reverb engine;

    // Size and squared mix last handed over; -1, -1 since preparation or a reset.
    float applied[2] { -1.0f, -1.0f };

    juce::AudioBuffer<float> scratch;

    // The engine's rate and block: the processing rate's, or half of it (halved).
    juce::dsp::ProcessSpec engineSpec {};
    bool halved = false;

private:
    // The wet signal of `len` dry samples in the scratch, written to the buffer from
    // `start`, with the engine at half the rate.
    void processHalved (juce::AudioBuffer<float>& buffer, int start, int len, int channels) noexcept;

    // While halved: the pair means, and each channel's last engine output (the wet
    // signal between two of the engine's samples is their mean).
    juce::AudioBuffer<float> reduced;
    float lastReduced[2] {};
};
