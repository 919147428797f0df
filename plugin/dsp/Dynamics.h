#pragma once

#include "Stage.h"

#include "../RelaxedAtomic.h"

class QWScopeCollector;

// The noise gate: a peak envelope (1 ms attack, 50 ms release) decides once per block
// whether the gate is open, and the gain glides there with 5 ms. The envelope also
// drives the level display, which moves halfway to the block's level each block.
class GateStage
{
public:
    explicit GateStage (RelaxedAtomic<float>& levelDisplay) noexcept : levelDb (levelDisplay) {}

    // Preparing leaves the gate and its display where they are; a reset clears them.
    void prepare (const StageSpec&) noexcept {}
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept;

    // gate 0..1 is a threshold from -40 dB to 0 dB; 0 (or less) lets everything through.
    void process (juce::AudioBuffer<float>&, float gate, double sampleRate) noexcept;

    float envelope = 0.0f;
    float gain = 1.0f;

private:
    RelaxedAtomic<float>& levelDb;
};

// The safety limiter: 0.8 ceiling over the channels' peak, 0.5 ms attack, 50 ms release.
class LimiterStage
{
public:
    void prepare (const StageSpec&) noexcept { reset(); }
    // It runs at the host rate, after down-sampling.
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept { gain = 1.0f; }

    void process (juce::AudioBuffer<float>&, double sampleRate) noexcept;

    float gain = 1.0f;
};

// A 5 Hz high-pass per channel that takes out the offset the drive stages leave. It
// runs at the host rate, after down-sampling; channels beyond two pass untouched.
class DcBlocker
{
public:
    void prepare (const StageSpec&);
    void setRate (const StageSpec&) noexcept {}
    void reset() noexcept;

    void process (juce::AudioBuffer<float>&) noexcept;

    // Designed and run in double precision: at 5 Hz the poles sit so close to 1 that
    // single-precision coefficients put one on or past the unit circle from about
    // 90 kHz up, leaving a stuck offset or a filter that runs away.
    juce::dsp::IIR::Filter<double> filters[2];
};

// Blends the dry signal under the wet one with the mix smoother, stepped per sample; at
// full wet a sample is left as it is.
void mixDryUnderWet (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry, Smoother& mix) noexcept;

// The first numSamples stereo pairs of the buffer, to the editor's scope; a buffer with
// fewer than two channels gives none.
void feedScope (QWScopeCollector&, const juce::AudioBuffer<float>&, int numSamples) noexcept;
