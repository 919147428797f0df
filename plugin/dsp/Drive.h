#pragma once

#include "../LfoUtils.h"
#include "AutoGain.h"
#include "Stage.h"

// The two drive modules. Each takes its LFO mode as an argument: 0 moves the first
// target, 1 the second, 2 both, 3 neither; its LFO moves a target by half its bipolar
// value, per sample. Each holds the auto-gain that compensates its level.

// Saturation then tone: tanh (u + 0.15 x drive x u|u|) of the input times
// 1 + 23 x drive², then a tilt around a one-pole low-pass at 250 Hz x 24^tone (dull below 0.5, thin above).
// The LFO's first target is the drive, its second the tone.
class SaturationStage
{
public:
    // Preparing keeps the tone's low-pass and the auto-gain; only a reset clears them.
    void prepare (const StageSpec&) noexcept {}
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept;

    void processDrive (juce::AudioBuffer<float>&, Smoother& drive, LfoState& lfo, int lfoMode,
                       float sampleRate) noexcept;
    // The first two channels only.
    void processTone (juce::AudioBuffer<float>&, Smoother& tone, LfoState& lfo, int lfoMode, float sampleRate) noexcept;

    float toneState[2] {};
    AutoGainState autoGain;
};

// The wave folder: the input times 1 + 23 x fold², offset by the symmetry, folded back
// into ±1, the offset taken off again.
// The LFO's first target is the fold, its second the symmetry.
class WaveFoldStage
{
public:
    void prepare (const StageSpec&) noexcept {}
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept { autoGain.reset(); }

    void process (juce::AudioBuffer<float>&, Smoother& fold, Smoother& symmetry, LfoState& lfo, int lfoMode,
                  float sampleRate) noexcept;

    AutoGainState autoGain;
};
