/*
 * Saturation (a drive shaper followed by a tone tilt) and a wave folder, each run in place per
 * sample from smoothers and an LFO. The drive gain and the fold gain share one curve from 1 to 24.
 * The tone stage keeps a one-pole low-pass state per channel and blends towards low-pass or
 * high-pass on either side of its middle. The folder reflects samples beyond ±1 back into range.
 */
#include "Drive.h"

#include <cmath>

namespace
{
using LfoUtils::SampleLfo;

// Gain and curve of the saturation for a drive value.
inline void driveShape (float drive, float& gain, float& curve) noexcept
{
    // Drive 0 gives gain 1 and no curve, 0.5 gives 6.75 and 0.075, and 1 gives 24 and 0.15.
    gain = 1.0f + 23.0f * drive * drive;
    curve = 0.15f * drive;
}
}

void SaturationStage::reset() noexcept
{
    toneState[0] = toneState[1] = 0.0f;
    autoGain.reset();
}

void SaturationStage::processDrive (juce::AudioBuffer<float>& buffer, Smoother& drive, LfoState& lfo, int lfoMode,
                                    float sampleRate) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const bool lfoOnDrive = LfoUtils::movesFirst (lfoMode);
    const SampleLfo shape (lfo, n, sampleRate);

    for (int k = 0; k < n; ++k)
    {
        const float drv = drive.getNextValue();
        const float depth = lfo.depth.getNextValue();

        float g, a;
        if (lfoOnDrive && depth > LfoUtils::activeDepth)
        {
            const float moved = drv + 0.5f * shape.at (k, depth);
            // A moved drive outside 0..1 takes the endpoint values of driveShape.
            if (moved < 0.0f)
            {
                g = 1.0f;
                a = 0.0f;
            }
            else if (moved > 1.0f)
            {
                g = 24.0f;
                a = 0.15f;
            }
            else
            {
                driveShape (moved, g, a);
            }
        }
        else
        {
            driveShape (drv, g, a);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            const float u = g * x[k];
            // u·|u| adds a quadratic push before tanh, the same on both signs: u = 1 with a = 0.15
            // becomes tanh(1.15).
            x[k] = std::tanh (u + a * u * std::abs (u));
        }
    }
}

void SaturationStage::processTone (juce::AudioBuffer<float>& buffer, Smoother& tone, LfoState& lfo, int lfoMode,
                                   float sampleRate) noexcept
{
    const int n = buffer.getNumSamples();
    // Only two channels are processed, because toneState holds two.
    const int channels = std::min (2, buffer.getNumChannels());
    const bool lfoOnTone = LfoUtils::movesSecond (lfoMode);
    const SampleLfo shape (lfo, n, sampleRate);
    const float twoPiOverRate = juce::MathConstants<float>::twoPi * 250.0f / sampleRate;
    const float log24 = std::log (24.0f);

    // The corner only needs recomputing when the tone value moves.
    float lastT = -1.0f, c = 0.0f;

    for (int k = 0; k < n; ++k)
    {
        float t = tone.getNextValue();
        const float depth = lfo.depth.getNextValue();
        if (lfoOnTone && depth > LfoUtils::activeDepth)
            t = juce::jlimit (0.0f, 1.0f, t + 0.5f * shape.at (k, depth));

        if (t != lastT)
        {
            // The corner is 250·24^t Hz: 250 at t = 0, about 1225 at 0.5, and 6000 at 1.
            c = std::exp (-twoPiOverRate * std::exp (t * log24));
            lastT = t;
        }
        // s = -1 gives pure low-pass, 0 gives the dry input, and 1 gives the input minus the
        // low-pass.
        const float s = 2.0f * (t - 0.5f);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            const float in = x[k];
            toneState[ch] = toneState[ch] * c + (1.0f - c) * in;
            const float lp = toneState[ch];
            x[k] = s <= 0.0f ? (1.0f + s) * in - s * lp : (in - lp) * s + in * (1.0f - s);
        }
    }
}

void WaveFoldStage::process (juce::AudioBuffer<float>& buffer, Smoother& fold, Smoother& symmetry, LfoState& lfo,
                             int lfoMode, float sampleRate) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const SampleLfo shape (lfo, n, sampleRate);

    for (int k = 0; k < n; ++k)
    {
        const float f = fold.getNextValue();
        float sym = symmetry.getNextValue();
        const float depth = lfo.depth.getNextValue();
        float g = 1.0f + 23.0f * f * f;

        if (depth > LfoUtils::activeDepth && ! LfoUtils::isOff (lfoMode))
        {
            const float h = 0.5f * shape.at (k, depth);
            if (LfoUtils::movesFirst (lfoMode))
            {
                const float moved = f + h;
                g = moved < 0.0f ? 1.0f : moved > 1.0f ? 24.0f : 1.0f + 23.0f * moved * moved;
            }
            if (LfoUtils::movesSecond (lfoMode))
                sym = juce::jlimit (0.0f, 1.0f, sym + h);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            // The symmetry offset shifts the wave before folding and is subtracted again
            // afterwards.
            float y = g * x[k] + sym;
            if (y > 1.0f || y < -1.0f)
            {
                // A period-4 triangle reflection: y = 1.5 becomes 0.5 and y = 3 becomes -1. fmod
                // keeps the sign of y + 1, which is why a negative remainder is corrected.
                float r = std::fmod (y + 1.0f, 4.0f);
                if (r < 0.0f)
                    r += 4.0f;
                y = 1.0f - std::abs (r - 2.0f);
            }
            x[k] = y - sym;
        }
    }
}
