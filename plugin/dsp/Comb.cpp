/*
 * A feedback comb filter per channel, run in place on a block. prepare sizes two lines to 0.1 s at
 * the host rate, and reset silences them. process reads each line a smoothed, LFO-moved delay
 * behind its write position and adds that, times a bent feedback gain, to the input. It writes the
 * sum back into the line, so the sum recirculates.
 */
#include "Comb.h"

#include <algorithm>
#include <cmath>

namespace
{
inline float combGain (float fb) noexcept
{
    if (fb < 0.0f)
        return 0.0f;
    if (fb > 1.0f)
        return 0.99f;
    return juce::jlimit (0.0f, 0.99f, std::pow (fb, 0.65f));
}
}

void CombStage::prepare (const StageSpec& s)
{
    // No line at a rate outside the supported ones: the comb then passes its input.
    const auto length = hostRates::supported (s.hostRate) ? (size_t) std::floor (0.1 * s.hostRate) + 1 : 0;
    // At 48 kHz each line holds 4801 samples (floor of 4800, plus one).
    for (auto& l : line)
        l.assign (length, 0.0f);
    writePos[0] = writePos[1] = 0;
}

void CombStage::reset() noexcept
{
    for (auto& l : line)
        std::fill (l.begin(), l.end(), 0.0f);
    writePos[0] = writePos[1] = 0;
}

void CombStage::process (juce::AudioBuffer<float>& buffer, Smoother& feedback, Smoother& frequency, LfoState& lfo,
                         int mode, float sampleRate) noexcept
{
    const int numChannels = std::min (2, buffer.getNumChannels());
    if (numChannels == 0)
        return;

    const int n = buffer.getNumSamples();
    const LfoUtils::SampleLfo lfoAt (lfo, n, sampleRate);

    // 30 ms at the work rate. At 192 kHz work on a 48 kHz host that is 5760 samples, but the
    // 4801-sample lines cap the ring below it.
    const int maxWhole = (int) (0.03f * sampleRate);
    // The lines hold 0.1 s of the host rate; the ring never reaches past them.
    const int ringLength = std::min ({ maxWhole + 1, (int) line[0].size(), (int) line[1].size() });
    if (ringLength < 2)
        return;

    for (int c = 0; c < numChannels; ++c)
        if (writePos[c] < 0 || writePos[c] >= (int) line[c].size())
            writePos[c] = 0;

    const auto wrap = [ringLength] (int i)
    {
        i %= ringLength;
        return i < 0 ? i + ringLength : i;
    };

    // lastGain 0 equals combGain(-1), so the -1 sentinel stays consistent even if the feedback
    // itself were -1.
    float lastFb = -1.0f, lastGain = 0.0f;

    for (int k = 0; k < n; ++k)
    {
        float fb = feedback.getNextValue();
        const float fr = frequency.getNextValue();
        const float d = lfo.depth.getNextValue();

        // Frequency 0 gives 30 ms (1440 samples at 48 kHz), and frequency 1 gives 0.1 ms (4.8
        // samples).
        float delaySamples = (0.03f - 0.0299f * fr) * sampleRate;
        if (d > LfoUtils::activeDepth && ! LfoUtils::isOff (mode))
        {
            const float h = 0.5f * lfoAt.at (k, d);
            if (LfoUtils::movesFirst (mode))
                delaySamples = (0.03f - 0.0299f * juce::jlimit (0.0f, 1.0f, fr + h)) * sampleRate;
            if (LfoUtils::movesSecond (mode))
                fb += h;
        }

        // fb^0.65 only when the feedback moved: it stays put for most blocks.
        if (fb != lastFb)
        {
            lastFb = fb;
            lastGain = combGain (fb);
        }
        const float gain = lastGain;

        int whole;
        float fraction;
        // A delay under one sample reads the last written sample. A delay beyond the ring is
        // clamped to a whole maxWhole, with no fraction.
        if (delaySamples < 1.0f)
        {
            whole = 1;
            fraction = 0.0f;
        }
        else if (delaySamples > (float) maxWhole)
        {
            whole = maxWhole;
            fraction = 0.0f;
        }
        else
        {
            whole = (int) delaySamples;
            fraction = delaySamples - (float) whole;
        }
        whole = std::min (whole, ringLength - 1);

        for (int c = 0; c < numChannels; ++c)
        {
            float* l = line[c].data();
            int& pos = writePos[c];
            const float a = l[wrap (pos - whole)];
            const float b = l[wrap (pos - whole - 1)];
            auto* x = buffer.getWritePointer (c);
            // a and b straddle the fractional delay. The sum written back to the line is also the
            // block's output sample.
            const float y = x[k] + gain * (a + (b - a) * fraction);
            l[pos] = y;
            pos = (pos + 1) % ringLength;
            x[k] = y;
        }
    }
}
