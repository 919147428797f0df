/*
 * A crusher and a slew limiter. The crusher may low-pass, then hold samples in one of several
 * ways, then quantise to a bit depth, with optional error feedback or random code corruption. The
 * algorithm number chooses which of these steps run. Per-channel state persists between blocks:
 * hold phase and points, random slots, shaping error, corruption burst and anti-alias filter. Only
 * the first two channels are processed. The slew limiter is blended with its input.
 */
#include "Grind.h"
#include "GrindAlgorithms.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace grind;

inline float quantise (float x, float m) noexcept
{
    // Maps −1..1 onto the nearest of m+1 levels and back: with m = 3, 0.2 becomes floor(0.6 × 3 +
    // 0.5)/3 × 2 − 1 ≈ 0.333.
    return std::floor ((x + 1.0f) * 0.5f * m + 0.5f) / m * 2.0f - 1.0f;
}

inline float clampUnit (float x) noexcept { return juce::jlimit (-1.0f, 1.0f, x); }
}

CrusherStage::Settings CrusherStage::settingsFor (float amount, double hostRate, bool quantize) noexcept
{
    Settings s;
    // Amount 0 gives 16 bits and a hold of 1. Amount 1 gives 3 bits and, at 48 kHz, a 32-sample
    // hold; the hold scales with the host rate.
    s.bits = 16.0f - 13.0f * std::pow (amount, 0.35f);
    s.hold = 1.0f + 31.0f * std::pow (amount, 1.5f) * (float) (hostRate / 48000.0);
    if (quantize)
    {
        s.bits = std::round (s.bits);
        s.hold = std::round (s.hold);
    }
    return s;
}

void CrusherStage::reset() noexcept
{
    corruptRandom.setSeedRandomly();
    for (auto& ch : channels)
    {
        ch.shapingError = 0.0f;
        ch.corruptCountdown = 0;
        ch.corruptValue = 0.0f;
        std::fill (std::begin (ch.randomSlots), std::end (ch.randomSlots), 0.0f);
        ch.randomSlotNext = 0;
        std::fill (std::begin (ch.holdPoints), std::end (ch.holdPoints), 0.0f);
        ch.holdPhase = 0.0f;
        ch.antiAlias.reset();
    }
    // A cutoff of −1 and a rate of 0 force the anti-alias coefficients to be rewritten on the next
    // block that uses them.
    antiAliasCutoff = -1.0f;
    antiAliasRate = 0.0f;
    holdRandom.setSeedRandomly();
}

void CrusherStage::process (juce::AudioBuffer<float>& buffer, float bits, float hold, int algorithm, float amount,
                            bool antiAlias, float sampleRate) noexcept
{
    // Algorithm numbers outside STD..NSH leave the buffer untouched.
    if (algorithm < STD || algorithm > NSH)
        return;

    const int numChannels = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    // A hold below 1.5 samples counts as no hold. BTK skips the hold step but is still quantised
    // below.
    const bool holdStage = hold > 1.5f && algorithm != BTK;

    if (holdStage && antiAlias)
    {
        // A low-pass at 45% of the held rate: hold 4 at 96 kHz gives 10.8 kHz, under the held
        // signal's 12 kHz Nyquist.
        const float cutoff = sampleRate / hold * 0.45f;

        // Any difference counts, NaN included. The rate counts too: switching the
        // oversampling doubles the hold with the rate, so the cutoff alone stays put
        // while the design it needs moves an octave. The numbers are written into the
        // filters' existing coefficient objects: no allocation on this thread.
        if (! (cutoff == antiAliasCutoff) || sampleRate != antiAliasRate)
        {
            const auto coeffs = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff, 0.7071f);
            for (auto& ch : channels)
                *ch.antiAlias.coefficients = coeffs;
            antiAliasCutoff = cutoff;
            antiAliasRate = sampleRate;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            auto& f = channels[c].antiAlias;
            for (int i = 0; i < n; ++i)
                x[i] = f.processSample (x[i]);
        }
    }

    if (holdStage)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            auto& ch = channels[c];
            float& phase = ch.holdPhase;
            float& held = ch.holdPoints[0];

            switch (algorithm)
            {
                case JIT:
                    for (int i = 0; i < n; ++i)
                    {
                        const float r = holdRandom.nextFloat();
                        // Each hold length varies at random by up to ±15%, never below one sample.
                        // At a capture, the sample itself passes through unheld.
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
                    // Captures every quarter hold into a four-slot ring and outputs a randomly
                    // chosen slot, which can be any of the last four captures; after a reset the
                    // slots start at zero.
                    const float period = std::max (1.0f, hold * 0.25f);
                    for (int i = 0; i < n; ++i)
                    {
                        phase += 1.0f;
                        if (phase >= period)
                        {
                            ch.randomSlots[ch.randomSlotNext] = x[i];
                            ch.randomSlotNext = (ch.randomSlotNext + 1) % 4;
                            held = ch.randomSlots[holdRandom.nextInt (4)];
                            phase -= period;
                        }
                        x[i] = held;
                    }
                    break;
                }

                case CUB:
                {
                    auto& points = ch.holdPoints;
                    for (int i = 0; i < n; ++i)
                    {
                        phase += 1.0f;
                        // Each capture shifts the four-point history. Between captures t runs from
                        // 0 to 1, and the Catmull-Rom cubic moves from points[2] to points[1], so
                        // the output trails the newest capture by one to two hold periods.
                        if (phase >= hold)
                        {
                            points[3] = points[2];
                            points[2] = points[1];
                            points[1] = points[0];
                            points[0] = x[i];
                            phase -= hold;
                        }

                        // A phase carried over from a longer hold can exceed the new one;
                        // past t = 1 the cubic would extrapolate into full-scale clicks.
                        const float t = std::min (phase / hold, 1.0f);
                        const float p0 = points[3], p1 = points[2];
                        const float p2 = points[1], p3 = points[0];
                        x[i] = 0.5f
                               * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                                  + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t * t);
                    }
                    break;
                }

                default:   // STD, DWN, COR, NSH: plain sample and hold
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

    // DWN only holds and is never quantised.
    if (algorithm == DWN)
        return;

    // bits may be fractional: 3.5 bits gives m ≈ 10.31 steps.
    const float levels = std::pow (2.0f, bits);
    const float m = levels - 1.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        if (algorithm == NSH)
        {
            float& err = channels[c].shapingError;
            for (int i = 0; i < n; ++i)
            {
                // First-order error feedback: each sample's quantisation error, taken before the
                // clamp, is added to the next sample and carried across blocks.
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

    // Corruption runs only for COR with a bit depth strictly between 0 and 16.
    if (algorithm != COR || ! (bits > 0.0f && bits < 16.0f))
        return;

    // The level count is truncated, so 3.5 bits gives 11 levels, codes 0..10.
    const int maxCode = (int) levels - 1;
    if (maxCode < 1)   // below one bit there is no code to corrupt
        return;

    // Mask of the bits from bit (bits − 1) up within maxCode: 4 bits gives maxCode 15, shift 3 and
    // mask 8, the top bit.
    const int topShift = std::max (0, (int) bits - 1);
    const int topBits = (int) (~0u << topShift) & maxCode;
    // Chance of a burst per sample, 0.5% at amount 1.
    const float burstChance = amount * 0.005f;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        auto& ch = channels[c];
        for (int i = 0; i < n; ++i)
        {
            if (ch.corruptCountdown > 0)
            {
                x[i] = ch.corruptValue;
                --ch.corruptCountdown;
                continue;
            }

            const float r = corruptRandom.nextFloat();
            if (! (burstChance > r))
                continue;

            // The three ops invert the code, drop it to 0 (an output of −1), or flip the top bits.
            const int code = (int) ((x[i] + 1.0f) * 0.5f * (float) maxCode);
            const int op = corruptRandom.nextInt (3);
            const int newCode = op == 0 ? ((maxCode - code) & maxCode) : op == 1 ? 0 : ((code ^ topBits) & maxCode);
            ch.corruptValue = (float) newCode / (float) maxCode * 2.0f - 1.0f;
            // The burst value holds for 1 to 3 more samples. The first sample gets it softened by
            // tanh, the following ones get it raw.
            ch.corruptCountdown = corruptRandom.nextInt (3) + 1;
            x[i] = std::tanh (ch.corruptValue);
        }
    }
}

void SlewStage::process (juce::AudioBuffer<float>& buffer, float slew, float sampleRate) noexcept
{
    // 0.01 per sample at 48 kHz, halved at 96 kHz, so the slope limit per second stays the same at
    // every rate.
    const float maxStep = 0.01f / (sampleRate / 48000.0f);
    const int numChannels = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        float& s = state[c];
        for (int i = 0; i < n; ++i)
        {
            s += juce::jlimit (-maxStep, maxStep, x[i] - s);
            // The limiter's state tracks the input even at slew 0, so raising the slew starts from
            // a current value.
            x[i] = s * slew + x[i] * (1.0f - slew);
        }
    }
}
