/*
 * Moves the block's gain a step per sample toward the ratio of input to output level, scaled by
 * amount, and keeps the gain in gain for the next block.
 */
#include "AutoGain.h"

#include <cmath>

void AutoGainState::process (juce::AudioBuffer<float>& buffer, float amount, float currentLevel, float peak,
                             double sampleRate) noexcept
{
    if (amount < 0.001f)
        return;

    const float post = postLevel <= 0.0001f ? currentLevel : postLevel;
    const float pre = preLevel <= 0.0001f ? currentLevel : preLevel;
    if (post < 0.0001f && pre < 0.0001f)
        return;

    // Amount blends unity with the level ratio: pre 0.5, post 1 and amount 0.5 give 1 + 0.5 × (0.5
    // − 1) = 0.75.
    const float wanted = 1.0f + amount * (pre / post - 1.0f);

    float limit = 4.0f, top = 4.0f;
    if (peak > 0.000001f)
    {
        limit = 1.0f / peak;
        top = std::min (limit, 4.0f);
    }
    const float target = wanted < 0.25f ? 0.25f : std::min (wanted, top);

    // Slow to rise, quick to fall.
    const float up = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.1)));
    const float down = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.005)));

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    float g = gain;
    for (int i = 0; i < n; ++i)
    {
        g += (target - g) * (g < target ? up : down);
        // The applied gain stays at or below 1/peak even while g is still falling toward its
        // target.
        const float applied = std::min (g, limit);
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= applied;
    }
    gain = g;
}
