#include "../PluginProcessor.h"

#include <cmath>

namespace
{
using LfoUtils::SampleLfo;

// Gain and curve of the saturation for a drive value.
inline void driveShape (float drive, float& gain, float& curve) noexcept
{
    gain = 1.0f + 23.0f * drive * drive;
    curve = 0.15f * drive;
}

void applyAutoGain (AutoGainState& state, juce::AudioBuffer<float>& buffer, double sampleRate, float amount,
                    float currentLevel, float peak)
{
    if (amount < 0.001f)
        return;

    const float post = state.postLevel <= 0.0001f ? currentLevel : state.postLevel;
    const float pre = state.preLevel <= 0.0001f ? currentLevel : state.preLevel;
    if (post < 0.0001f && pre < 0.0001f)
        return;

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
    float gain = state.gain;
    for (int i = 0; i < n; ++i)
    {
        gain += (target - gain) * (gain < target ? up : down);
        const float applied = std::min (gain, limit);
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= applied;
    }
    state.gain = gain;
}
}

void CGAP::processSaturation (juce::AudioBuffer<float>& buffer, Smoother& drive, LfoState& lfo, float sampleRate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int mode = (int) raw ("sat_lfo_mode"_p);
    const bool lfoOnDrive = LfoUtils::movesFirst (mode);
    const SampleLfo shape (lfo, n, sampleRate);

    for (int k = 0; k < n; ++k)
    {
        const float drv = drive.getNextValue();
        const float depth = lfo.depth.getNextValue();

        float g, a;
        if (lfoOnDrive && depth > LfoUtils::activeDepth)
        {
            const float moved = drv + 0.5f * shape.at (k, depth);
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
            x[k] = std::tanh (u + a * u * std::abs (u));
        }
    }
}

void CGAP::processTone (juce::AudioBuffer<float>& buffer, float sampleRate, Smoother& tone, LfoState& lfo)
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());
    const int mode = (int) raw ("sat_lfo_mode"_p);
    const bool lfoOnTone = LfoUtils::movesSecond (mode);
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
            c = std::exp (-twoPiOverRate * std::exp (t * log24));
            lastT = t;
        }
        const float s = 2.0f * (t - 0.5f);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            const float in = x[k];
            toneState[ch] = toneState[ch] * c + (1.0f - c) * in;
            const float lp = toneState[ch];
            x[k] = s <= 0.0f ? (1.0f + s) * in - s * lp
                             : (in - lp) * s + in * (1.0f - s);
        }
    }
}

void CGAP::processWaveFold (juce::AudioBuffer<float>& buffer, Smoother& fold, Smoother& symmetry, LfoState& lfo,
                            float sampleRate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int mode = (int) raw ("wf_lfo_mode"_p);
    const SampleLfo shape (lfo, n, sampleRate);

    for (int k = 0; k < n; ++k)
    {
        const float f = fold.getNextValue();
        float sym = symmetry.getNextValue();
        const float depth = lfo.depth.getNextValue();
        float g = 1.0f + 23.0f * f * f;

        if (depth > LfoUtils::activeDepth && ! LfoUtils::isOff (mode))
        {
            const float h = 0.5f * shape.at (k, depth);
            if (LfoUtils::movesFirst (mode))
            {
                const float moved = f + h;
                g = moved < 0.0f ? 1.0f : moved > 1.0f ? 24.0f : 1.0f + 23.0f * moved * moved;
            }
            if (LfoUtils::movesSecond (mode))
                sym = juce::jlimit (0.0f, 1.0f, sym + h);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            float y = g * x[k] + sym;
            if (y > 1.0f || y < -1.0f)
            {
                float r = std::fmod (y + 1.0f, 4.0f);
                if (r < 0.0f)
                    r += 4.0f;
                y = 1.0f - std::abs (r - 2.0f);
            }
            x[k] = y - sym;
        }
    }
}

void CGAP::processSatAutoGain (juce::AudioBuffer<float>& buffer, double sampleRate, float amount, float currentLevel,
                               float peak)
{
    applyAutoGain (satAutoGain, buffer, sampleRate, amount, currentLevel, peak);
}

void CGAP::processWaveFoldAutoGain (juce::AudioBuffer<float>& buffer, double sampleRate, float amount,
                                    float currentLevel, float peak)
{
    applyAutoGain (wfAutoGain, buffer, sampleRate, amount, currentLevel, peak);
}

void CGAP::processAutoGain (juce::AudioBuffer<float>& buffer, float amount, double sampleRate, float currentLevel,
                            float peak)
{
    applyAutoGain (autoGain, buffer, sampleRate, amount, currentLevel, peak);
}
