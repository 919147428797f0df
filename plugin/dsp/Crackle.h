#pragma once

#include "Stage.h"

// Vinyl-style pops and hiss for the noise module.
class CrackleStage
{
public:
    struct Pop
    {
        int samplesLeft = 0;
        float amplitude = 0.0f;
        int channel = 0;
        float envelope = 1.0f;
        float decay = 0.0f;
    };

    // Adds pops (to channel 0 or 1) and hiss (to both) scaled by the block's own level,
    // so silence stays silent; amount is the noise amount 0..1. Channels beyond the
    // second are untouched.
    void process (juce::AudioBuffer<float>& buffer, float amount, float sampleRate);

    // Drops the pops in flight and the running state; the generator keeps its seed.
    void reset() noexcept;
    void prepare (const StageSpec&) { reset(); }
    // Nothing depends on the rate between blocks: the block's rate is passed to process.
    void setRate (const StageSpec&) {}

    static constexpr int maxPops = 12;
    // Longest wait between spawn attempts, in samples (about 5.8 hours at 48 kHz).
    static constexpr int maxGapSamples = 1'000'000'000;

    // The first popCount entries are live, in the order they started.
    Pop pops[maxPops] {};
    int popCount = 0;
    // Seeded randomly at construction and never reseeded; tests may seed it.
    juce::Random rng;
    int popCountdown = 0;
    float lastDensity = -1.0f;
    // Per channel: previous input, previous output of the 140 Hz output high-pass.
    float filterState[2][2] {};
};
