#include "Reverb.h"

void ReverbStage::prepare (const StageSpec& s)
{
    engineSpec = s.process();
    halved = engineSpec.sampleRate > highestEngineRate;
    if (halved)
    {
        engineSpec.sampleRate *= 0.5;
        engineSpec.maximumBlockSize = (engineSpec.maximumBlockSize + 1) / 2;
        reduced.setSize (2, (s.scratchSize() + 1) / 2, false, false, true);
    }
    engine.prepare (engineSpec);
    applied[0] = applied[1] = -1.0f;
    lastReduced[0] = lastReduced[1] = 0.0f;
    scratch.setSize (2, s.scratchSize(), false, false, true);
}

void ReverbStage::reset() noexcept
{
    engine.reset();
    applied[0] = applied[1] = -1.0f;
    lastReduced[0] = lastReduced[1] = 0.0f;
}

void ReverbStage::processHalved (juce::AudioBuffer<float>& buffer, int start, int len, int channels) noexcept
{
    const int pairs = juce::jmin ((len + 1) / 2, reduced.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* dry = scratch.getReadPointer (ch);
        auto* mean = reduced.getWritePointer (ch);
        for (int k = 0; k < pairs; ++k)
            mean[k] = 2 * k + 1 < len ? 0.5f * (dry[2 * k] + dry[2 * k + 1]) : dry[2 * k];
    }

    auto block = juce::dsp::AudioBlock<float> (reduced)
                     .getSubsetChannelBlock (0, (size_t) channels)
                     .getSubBlock (0, (size_t) pairs);
    engine.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* wet = reduced.getReadPointer (ch);
        auto* out = buffer.getWritePointer (ch, start);
        float last = lastReduced[ch];
        for (int k = 0; k < pairs; ++k)
        {
            out[2 * k] = 0.5f * (last + wet[k]);
            if (2 * k + 1 < len)
                out[2 * k + 1] = wet[k];
            last = wet[k];
        }
        lastReduced[ch] = last;
    }
}

void ReverbStage::process (juce::AudioBuffer<float>& buffer, float size, float mix) noexcept
{
    // Bigger rooms are darker. The engine stays fully wet; the dry/wet balance is
    // done below on a squared scale.
    if (! (applied[0] == size))
    {
        juce::dsp::Reverb::Parameters params;
        params.roomSize = size;
        params.damping = 0.45f * size + 0.3f;
        params.wetLevel = 1.0f;
        params.dryLevel = 0.0f;
        params.width = 1.0f;
        params.freezeMode = 0.0f;
        engine.setParameters (params);

        // The engine glides 10 ms from whatever it last held, and preparing leaves it
        // at its own defaults (partly dry). Its first settings since being prepared or
        // reset are where it must start: preparing again at the same rate lands every
        // glide on them and, the lines keeping their lengths, allocates nothing.
        if (applied[0] == -1.0f && engineSpec.sampleRate > 0.0)
            engine.prepare (engineSpec);
        applied[0] = size;
    }

    const float m = mix * mix;
    applied[1] = m;

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), scratch.getNumChannels());
    // While halved, a piece is no longer than twice the pair means.
    const int chunk =
        halved ? juce::jmin (scratch.getNumSamples(), 2 * reduced.getNumSamples()) : scratch.getNumSamples();
    if (n <= 0 || channels <= 0 || chunk <= 0)
        return;

    // The scratch holds twice the prepared block, which covers the oversampled one; a
    // longer block is taken in pieces rather than overrunning it.
    const float dryGain = 1.0f - m;
    for (int start = 0; start < n; start += chunk)
    {
        const int len = juce::jmin (chunk, n - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            if (buffer.hasBeenCleared())
                scratch.clear (ch, 0, len);
            else
                scratch.copyFrom (ch, 0, buffer, ch, start, len);
        }

        if (halved)
        {
            processHalved (buffer, start, len, channels);
        }
        else
        {
            auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) len);
            engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* wet = buffer.getWritePointer (ch, start);
            const auto* dry = scratch.getReadPointer (ch);
            for (int i = 0; i < len; ++i)
                wet[i] = dry[i] * dryGain + wet[i] * m;
        }
    }
}
