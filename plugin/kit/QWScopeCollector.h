#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Carries the processed stereo signal from the audio thread to the editor's scope.
// One producer (the audio thread), one consumer (the editor timer); the producer
// never waits or allocates, and a pair that finds the ring full is dropped.
class QWScopeCollector
{
public:
    explicit QWScopeCollector (int capacity);

    void pushSample (float left, float right) noexcept;
    int pullSamples (float* left, float* right, int maxPairs) noexcept;

    juce::AbstractFifo fifo;
    std::vector<float> buffer;
    int capacity;
};
