#include "Reverb.h"

void ReverbStage::prepare (const StageSpec& s)
{
    spec = s.process();
    engine.prepare (spec);
    applied[0] = applied[1] = -1.0f;
    scratch.setSize (2, s.scratchSize(), false, false, true);
}

void ReverbStage::reset() noexcept
{
    engine.reset();
    applied[0] = applied[1] = -1.0f;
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
        if (applied[0] == -1.0f && spec.sampleRate > 0.0)
            engine.prepare (spec);
        applied[0] = size;
    }

    const float m = mix * mix;
    applied[1] = m;

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), scratch.getNumChannels());
    const int chunk = scratch.getNumSamples();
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

        auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) len);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* wet = buffer.getWritePointer (ch, start);
            const auto* dry = scratch.getReadPointer (ch);
            for (int i = 0; i < len; ++i)
                wet[i] = dry[i] * dryGain + wet[i] * m;
        }
    }
}
