/*
 * Adds vinyl-style pops and hiss to a block. Each block measures its own RMS to scale both, and
 * takes pop density, loudness and length from the cubed amount. A sample countdown spaces the
 * spawn attempts. Live pops decay each sample and are compacted in place. Pops plus hiss then pass
 * a one-pole high-pass per channel before being added.
 */
#include "Crackle.h"

#include <cmath>
#include <cstdint>

namespace
{
// Gaps are worked out in 64 bits and capped, so that the spread maxGap - minGap + 1
// handed to the generator always fits an int: at high rates and tiny densities the
// plain quotient is far beyond the int range.
int gapSamples (double samples) noexcept
{
    constexpr auto limit = (std::int64_t) CrackleStage::maxGapSamples;
    // Zero, negative and NaN inputs give 0; anything at or above the cap gives the cap.
    if (! (samples > 0.0))
        return 0;
    const auto whole = samples >= (double) limit ? limit : (std::int64_t) samples;
    return (int) whole;
}
}

void CrackleStage::reset() noexcept
{
    popCount = 0;
    popCountdown = 0;
    lastDensity = -1.0f;
    for (auto& ch : filterState)
        ch[0] = ch[1] = 0.0f;
}

void CrackleStage::process (juce::AudioBuffer<float>& buffer, float amount, float sampleRate)
{
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();

    // Cubing keeps low settings quiet: amount 0.5 gives 0.125.
    const float a = amount * amount * amount;

    double sumSquares = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            sumSquares += (double) x[i] * (double) x[i];
    }
    const auto count = (double) channels * (double) n;
    const float rms = count > 0.0 ? (float) std::sqrt (sumSquares / count) : 0.0f;
    // RMS 0.125 gives level 0.5. Silence gives 0, so nothing is added.
    const float level = std::sqrt (juce::jlimit (0.0f, 1.0f, 2.0f * rms));

    const float r = sampleRate / 48000.0f;
    const float density = 7.2f * a;
    const float popLevel = 0.21f * a;
    const float hiss = 0.065f * a;
    const float shortest = (690.0f * a + 610.0f) * r;
    const float longest = (800.0f * a + 1400.0f) * r;

    int minGap, maxGap;
    if (density < 0.0001f)
    {
        minGap = 100'000'000;
        maxGap = 200'000'000;
    }
    else
    {
        // At amount 1 and 48 kHz, density is 7.2 and gaps run from 3589 to 12121 samples.
        minGap = gapSamples ((double) sampleRate / (1.3 * (double) density) * 0.7);
        maxGap = gapSamples ((double) sampleRate / (0.55 * (double) density));
    }

    const auto drawGap = [&] { return minGap + rng.nextInt (maxGap - minGap + 1); };

    // The countdown is redrawn only when the density changes, so a steady setting keeps its
    // schedule across blocks.
    if (density != lastDensity)
    {
        popCountdown = drawGap();
        lastDensity = density;
    }

    const float c = 1.0f / (879.646f / sampleRate + 1.0f);
    const int outChannels = juce::jmin (channels, 2);
    const int popChannels = juce::jmax (outChannels, 1);
    const int lengthSpread = (int) (longest - shortest + 1.0f);

    for (int i = 0; i < n; ++i)
    {
        // A countdown already at 0 (a zero gap, or all pops busy) makes an attempt on every
        // sample.
        bool attempt = true;
        if (popCountdown > 0)
            attempt = --popCountdown == 0;

        if (attempt && popCount < maxPops && density > 0.00001f)
        {
            const int burst = rng.nextInt (2);
            for (int k = 0; k <= burst && popCount < maxPops; ++k)
            {
                auto& pop = pops[popCount++];
                pop.channel = rng.nextInt (popChannels);
                pop.samplesLeft = (int) shortest + rng.nextInt (lengthSpread);
                pop.amplitude = (rng.nextFloat() * 0.5f + 0.8f) * popLevel * level;
                pop.envelope = 1.0f;
                // The envelope falls to 1/1500 over the pop's length. Pops of 12 samples or fewer
                // use a fixed slow decay instead.
                pop.decay = pop.samplesLeft <= 12 ? 0.995f : std::pow (1.0f / 1500.0f, 1.0f / (float) pop.samplesLeft);

                if (k < burst && popCount < maxPops)
                {
                    // The rest of the burst is a spawn attempt of its own, shortly after.
                    popCountdown = rng.nextInt (170) + 49;
                    break;
                }

                popCountdown = drawGap();
            }
        }

        float s[2] { 0.0f, 0.0f };
        int live = 0;
        // Compacts the live pops in place, keeping their order and dropping any that ended or fell
        // below 0.0002.
        for (int k = 0; k < popCount; ++k)
        {
            auto pop = pops[k];
            s[pop.channel] += pop.amplitude * pop.envelope;
            --pop.samplesLeft;
            pop.envelope *= pop.decay;
            if (pop.samplesLeft > 0 && pop.envelope > 0.0002f)
                pops[live++] = pop;
        }
        popCount = live;

        // One hiss value is added to both channels.
        const float h = (2.0f * rng.nextFloat() - 1.0f) * hiss * level;

        for (int ch = 0; ch < outChannels; ++ch)
        {
            const float x = s[ch] + h;
            auto& state = filterState[ch];
            // High-pass with c = 1/(2π·140/rate + 1), which is about 0.982 at 48 kHz.
            const float y = (state[1] + x - state[0]) * c;
            state[0] = x;
            state[1] = y;
            buffer.getWritePointer (ch)[i] += y;
        }
    }
}
