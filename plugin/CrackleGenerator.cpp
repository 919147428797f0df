/*
 * Resets the crackle generator's pop counters, density and two-value per-channel filter state.
 */
#include "CrackleGenerator.h"

void CrackleGenerator::reset() noexcept
{
    popCount = 0;
    popCountdown = 0;
    lastDensity = -1.0f;
    for (auto& ch : filterState)
        ch[0] = ch[1] = 0.0f;
}

void CrackleGenerator::process (juce::AudioBuffer<float>&, float, float)
{
}
