#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Vinyl-style pops and hiss for the noise module.
class CrackleGenerator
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

    void process (juce::AudioBuffer<float>& buffer, float amount, float sampleRate);

    // Drops the pops in flight and the running state; the generator keeps its seed.
    void reset() noexcept;

    Pop pops[12] {};
    int popCount = 0;
    juce::Random rng;
    int popCountdown = 0;
    float lastDensity = -1.0f;
    float filterState[2][2] {};
};
