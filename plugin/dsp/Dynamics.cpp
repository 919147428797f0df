#include "../PluginProcessor.h"

#include <cmath>

namespace
{
// Largest absolute sample across the channels at index i.
inline float channelPeak (const juce::AudioBuffer<float>& buffer, int i) noexcept
{
    float p = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        p = std::max (p, std::abs (buffer.getSample (ch, i)));
    return p;
}
}

void CGAP::processNoiseGate (juce::AudioBuffer<float>& buffer, float gate, double sampleRate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    const float attack = (float) (1.0 - std::exp (-1.0 / (0.001 * sampleRate)));
    const float release = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));
    const float smoothing = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));

    for (int i = 0; i < n; ++i)
    {
        const float p = channelPeak (buffer, i);
        gateEnvelope += (p - gateEnvelope) * (p > gateEnvelope ? attack : release);
    }

    // The display follows the envelope whether or not the gate acts; silence floors it.
    const float sum = gateEnvelope + 0.000001f;
    float level = sum > 0.0f ? 20.0f * std::log10 (sum) : -100.0f;
    if (! (level > -100.0f))
        level = -100.0f;
    gateLevelDb += (level - gateLevelDb) * 0.5f;

    if (gate <= 0.0f)
    {
        gateGain = 1.0f;
        return;
    }

    // One decision per block, from the envelope where the block ends.
    const float threshold = std::pow (10.0f, (-40.0f * (1.0f - gate)) / 20.0f);
    const float target = threshold <= gateEnvelope ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        gateGain += (target - gateGain) * smoothing;
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= gateGain;
    }
}

void CGAP::processMix (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& dry, Smoother& mix)
{
    const int n = std::min (wet.getNumSamples(), dry.getNumSamples());
    const int channels = std::min (wet.getNumChannels(), dry.getNumChannels());

    for (int i = 0; i < n; ++i)
    {
        const float m = mix.getNextValue();
        if (m >= 1.0f)
            continue;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* w = wet.getWritePointer (ch);
            w[i] = dry.getSample (ch, i) * (1.0f - m) + w[i] * m;
        }
    }
}

void CGAP::processLimiter (juce::AudioBuffer<float>& buffer)
{
    const double sr = getSampleRate();
    const float ca = (float) std::exp (-1.0 / (sr * 0.0005));
    const float cr = (float) std::exp (-1.0 / (sr * 0.05));
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    for (int i = 0; i < n; ++i)
    {
        const float p = channelPeak (buffer, i);
        const float target = p > 0.8f ? 0.8f / p : 1.0f;
        if (target < limiterGain)
            limiterGain = (1.0f - ca) * target + ca * limiterGain;
        else
            limiterGain = (1.0f - cr) * target + cr * limiterGain;
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= limiterGain;
    }
}

void CGAP::processDCFilter (juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
    {
        auto channel = block.getSingleChannelBlock ((size_t) ch);
        dcBlockers[ch].process (juce::dsp::ProcessContextReplacing<float> (channel));
    }
}

void CGAP::processScope (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 2)
        return;
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getReadPointer (1);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        scopeCollector.pushSample (l[i], r[i]);
}
