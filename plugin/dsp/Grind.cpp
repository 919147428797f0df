#include "../PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace grind;

// State-variable filters blow up as the cutoff reaches Nyquist; keep every cutoff
// a little below it so that low host rates stay stable.
inline float limitCutoff (float cutoff, float sampleRate) noexcept
{
    return std::min (cutoff, 0.49f * sampleRate);
}

inline float quantise (float x, float m) noexcept
{
    return std::floor ((x + 1.0f) * 0.5f * m + 0.5f) / m * 2.0f - 1.0f;
}

inline float clampUnit (float x) noexcept
{
    return juce::jlimit (-1.0f, 1.0f, x);
}
}

void CGAP::processBitcrush (juce::AudioBuffer<float>& buffer, float bits, float hold, int algorithm,
                            float amount, float sampleRate, bool antiAlias)
{
    if (algorithm < STD || algorithm > NSH)
        return;

    const int numChannels = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    const bool holdStage = hold > 1.5f && algorithm != BTK;

    if (holdStage && antiAlias)
    {
        const float cutoff = sampleRate / hold * 0.45f;

        // Any difference counts, NaN included. The numbers are written into the
        // filters' existing coefficient objects: no allocation on this thread.
        if (! (cutoff == antiAliasCutoff))
        {
            const auto coeffs = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff, 0.7071f);
            for (auto& f : antiAliasFilters)
                *f.coefficients = coeffs;
            antiAliasCutoff = cutoff;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            auto& f = antiAliasFilters[c];
            for (int i = 0; i < n; ++i)
                x[i] = f.processSample (x[i]);
        }
    }

    if (holdStage)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            float& phase = holdPhase[c];
            float& held = holdPoints[0][c];

            switch (algorithm)
            {
                case JIT:
                    for (int i = 0; i < n; ++i)
                    {
                        const float r = holdRandom.nextFloat();
                        const float threshold = std::max (1.0f, hold + 0.15f * hold * (2.0f * r - 1.0f));
                        phase += 1.0f;
                        if (phase >= threshold)
                        {
                            held = x[i];
                            phase -= threshold;
                        }
                        else
                        {
                            x[i] = held;
                        }
                    }
                    break;

                case RND:
                {
                    const float period = std::max (1.0f, hold * 0.25f);
                    for (int i = 0; i < n; ++i)
                    {
                        phase += 1.0f;
                        if (phase >= period)
                        {
                            randomSlots[c][randomSlotNext[c]] = x[i];
                            randomSlotNext[c] = (randomSlotNext[c] + 1) % 4;
                            held = randomSlots[c][holdRandom.nextInt (4)];
                            phase -= period;
                        }
                        x[i] = held;
                    }
                    break;
                }

                case CUB:
                    for (int i = 0; i < n; ++i)
                    {
                        phase += 1.0f;
                        if (phase >= hold)
                        {
                            holdPoints[3][c] = holdPoints[2][c];
                            holdPoints[2][c] = holdPoints[1][c];
                            holdPoints[1][c] = holdPoints[0][c];
                            holdPoints[0][c] = x[i];
                            phase -= hold;
                        }

                        // A phase carried over from a longer hold can exceed the new one;
                        // past t = 1 the cubic would extrapolate into full-scale clicks.
                        const float t = std::min (phase / hold, 1.0f);
                        const float p0 = holdPoints[3][c], p1 = holdPoints[2][c];
                        const float p2 = holdPoints[1][c], p3 = holdPoints[0][c];
                        x[i] = 0.5f * (2.0f * p1 + (p2 - p0) * t
                                       + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                                       + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t * t);
                    }
                    break;

                default: // STD, DWN, COR, NSH: plain sample and hold
                    for (int i = 0; i < n; ++i)
                    {
                        phase += 1.0f;
                        if (phase >= hold)
                        {
                            held = x[i];
                            phase -= hold;
                        }
                        else
                        {
                            x[i] = held;
                        }
                    }
                    break;
            }
        }
    }

    if (algorithm == DWN)
        return;

    const float levels = std::pow (2.0f, bits);
    const float m = levels - 1.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        if (algorithm == NSH)
        {
            float& err = shapingError[c];
            for (int i = 0; i < n; ++i)
            {
                const float s = x[i] + err;
                const float q = quantise (s, m);
                err = s - q;
                x[i] = clampUnit (q);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                x[i] = clampUnit (quantise (x[i], m));
        }
    }

    if (algorithm != COR || ! (bits > 0.0f && bits < 16.0f))
        return;

    const int maxCode = (int) levels - 1;
    if (maxCode < 1) // below one bit there is no code to corrupt
        return;

    const int topShift = std::max (0, (int) bits - 1);
    const int topBits = (int) (~0u << topShift) & maxCode;
    const float burstChance = amount * 0.005f;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            if (corruptCountdown[c] > 0)
            {
                x[i] = corruptValue[c];
                --corruptCountdown[c];
                continue;
            }

            const float r = corruptRandom.nextFloat();
            if (! (burstChance > r))
                continue;

            const int code = (int) ((x[i] + 1.0f) * 0.5f * (float) maxCode);
            const int op = corruptRandom.nextInt (3);
            const int newCode = op == 0 ? ((maxCode - code) & maxCode)
                              : op == 1 ? 0
                                        : ((code ^ topBits) & maxCode);
            corruptValue[c] = (float) newCode / (float) maxCode * 2.0f - 1.0f;
            corruptCountdown[c] = corruptRandom.nextInt (3) + 1;
            x[i] = std::tanh (corruptValue[c]);
        }
    }
}

void CGAP::processSlew (juce::AudioBuffer<float>& buffer, float slew, float sampleRate)
{
    const float maxStep = 0.01f / (sampleRate / 48000.0f);
    const int numChannels = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        float& state = slewState[c];
        for (int i = 0; i < n; ++i)
        {
            state += juce::jlimit (-maxStep, maxStep, x[i] - state);
            x[i] = state * slew + x[i] * (1.0f - slew);
        }
    }
}
