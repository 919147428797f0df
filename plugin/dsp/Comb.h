#pragma once

#include "../LfoUtils.h"
#include "Stage.h"

#include <vector>

// A feedback comb per channel: its delay runs from 30 ms (frequency 0) down to 0.1 ms
// (frequency 1), read between whole samples, and its feedback bends towards 0.99.
class CombStage
{
public:
    // Lines of 0.1 s at the host rate, silent.
    void prepare (const StageSpec&);
    // The lines hold time at the host rate and are long enough for a doubled one.
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept;

    // The block in place; the LFO moves what `mode` says (the frequency first, the
    // feedback second).
    void process (juce::AudioBuffer<float>&, Smoother& feedback, Smoother& frequency, LfoState& lfo, int mode,
                  float sampleRate) noexcept;

    std::vector<float> line[2];
    int writePos[2] {};
};
