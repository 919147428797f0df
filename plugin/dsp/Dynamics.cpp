/*
 * Per-block dynamics and output helpers: a noise gate that also feeds a level display, a peak
 * limiter, a DC-blocking high-pass, the dry/wet blend and the scope feed. The gate and the limiter
 * read one peak across all channels per sample, so every channel gets the same gain. The gate,
 * limiter and blocker keep their state in members between blocks, and each works in place on the
 * buffer.
 */
#include "Dynamics.h"

#include "../kit/QWScopeCollector.h"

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

void GateStage::reset() noexcept
{
    envelope = 0.0f;
    gain = 1.0f;
    levelDb = -60.0f;
}

void GateStage::process (juce::AudioBuffer<float>& buffer, float gate, double sampleRate) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // One-pole coefficients from time constants, 1 − exp(−1/(T·rate)). At 48 kHz the 1 ms attack
    // gives about 0.0206 of the remaining distance per sample.
    const float attack = (float) (1.0 - std::exp (-1.0 / (0.001 * sampleRate)));
    const float release = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));
    const float smoothing = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));

    for (int i = 0; i < n; ++i)
    {
        const float p = channelPeak (buffer, i);
        // Attack applies while the peak is above the envelope, release while it is below.
        envelope += (p - envelope) * (p > envelope ? attack : release);
    }

    // The display follows the envelope whether or not the gate acts; silence floors it.
    const float sum = envelope + 0.000001f;
    // The tiny offset keeps log10 away from zero. Silence gives about −120 dB, which the check
    // below floors at −100, as it also does for a NaN.
    float level = sum > 0.0f ? 20.0f * std::log10 (sum) : -100.0f;
    if (! (level > -100.0f))
        level = -100.0f;
    levelDb += (level - levelDb) * 0.5f;

    if (gate <= 0.0f)
    {
        // With the gate off the gain is held open, so a later switch-on glides down from unity
        // rather than from a stale value.
        gain = 1.0f;
        return;
    }

    // One decision per block, from the envelope where the block ends.
    const float threshold = std::pow (10.0f, (-40.0f * (1.0f - gate)) / 20.0f);
    // For example, gate 0.5 sets −20 dB, a threshold of 0.1. The gate opens only if the envelope
    // at the block's end is at least that.
    const float target = threshold <= envelope ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        gain += (target - gain) * smoothing;
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= gain;
    }
}

void LimiterStage::process (juce::AudioBuffer<float>& buffer, double sampleRate) noexcept
{
    // Unlike the gate, these are the poles, the share of the old gain kept each sample:
    // exp(−1/(T·rate)).
    const float ca = (float) std::exp (-1.0 / (sampleRate * 0.0005));
    const float cr = (float) std::exp (-1.0 / (sampleRate * 0.05));
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    for (int i = 0; i < n; ++i)
    {
        const float p = channelPeak (buffer, i);
        // Gain that brings the peak to 0.8, so a peak of 1.6 targets 0.5. Because the gain moves
        // by a one-pole glide, a sudden peak can pass 0.8 before the gain gets there.
        const float target = p > 0.8f ? 0.8f / p : 1.0f;
        if (target < gain)
            gain = (1.0f - ca) * target + ca * gain;
        else
            gain = (1.0f - cr) * target + cr * gain;
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= gain;
    }
}

void DcBlocker::prepare (const StageSpec& s)
{
    // Designed at the host rate, where the blocker runs. Each filter's state is cleared along with
    // the new coefficients.
    auto dc = juce::dsp::IIR::Coefficients<double>::makeHighPass (s.hostRate, 5.0);
    for (auto& f : filters)
    {
        f.coefficients = dc;
        f.reset();
    }
}

void DcBlocker::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
}

void DcBlocker::process (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
    {
        auto& filter = filters[ch];
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            x[i] = (float) filter.processSample ((double) x[i]);
        // Flushes tiny state values so decaying tails do not linger as denormals.
        filter.snapToZero();
    }
}

void mixDryUnderWet (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry, Smoother& mix) noexcept
{
    // Only the samples and channels that both buffers have are blended. The mix smoother still
    // advances once per sample, including samples skipped at full wet.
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

void feedScope (QWScopeCollector& scope, const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getReadPointer (1);
    for (int i = 0; i < numSamples; ++i)
        scope.pushSample (l[i], r[i]);
}
