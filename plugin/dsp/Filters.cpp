#include "../PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using LfoUtils::SampleLfo;

// Two cascaded state-variable filters per channel, cutoff and resonance moved per sample.
void runSvfStage (juce::AudioBuffer<float>& buffer, CGAP::SVF (&filters)[2][2], CGAP::Smoother& cutoff,
                  CGAP::Smoother& resonance, LfoState& lfo, float sampleRate, int mode, float maxCut)
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    const SampleLfo lfoAt (lfo, n, sampleRate);

    // The filters turn unstable as the cutoff reaches Nyquist: at rates below 40 kHz a
    // 20 kHz setting would otherwise get there.
    const float nyquistLimit = 0.49f * sampleRate;

    for (int k = 0; k < n; ++k)
    {
        float cut = cutoff.getNextValue();
        float res = resonance.getNextValue();
        const float d = lfo.depth.getNextValue();

        if (d > LfoUtils::activeDepth && ! LfoUtils::isOff (mode))
        {
            const float m = lfoAt.at (k, d);
            if (LfoUtils::movesFirst (mode))
                cut = juce::jlimit (20.0f, maxCut, cut * std::exp2 (m * 24.0f / 12.0f));
            if (LfoUtils::movesSecond (mode))
                res = juce::jlimit (0.1f, 2.0f, res + m);
        }
        cut = std::min (cut, nyquistLimit);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& stages = filters[c];
            for (auto& f : stages)
            {
                // Setting an unchanged value would recompute the same coefficients.
                if (f.getCutoffFrequency() != cut)
                    f.setCutoffFrequency (cut);
                if (f.getResonance() != res)
                    f.setResonance (res);
            }
            auto* x = buffer.getWritePointer (c);
            x[k] = stages[1].processSample (0, stages[0].processSample (0, x[k]));
        }
    }
}

inline float combGain (float fb) noexcept
{
    if (fb < 0.0f)
        return 0.0f;
    if (fb > 1.0f)
        return 0.99f;
    return juce::jlimit (0.0f, 0.99f, std::pow (fb, 0.65f));
}
}

void CGAP::processHighpass (juce::AudioBuffer<float>& buffer, Smoother& cutoff, Smoother& resonance, LfoState& lfo, float sampleRate)
{
    runSvfStage (buffer, highpassFilters, cutoff, resonance, lfo, sampleRate, (int) raw ("hpf_lfo_mode"_p), 1200.0f);
}

void CGAP::processLowpass (juce::AudioBuffer<float>& buffer, Smoother& cutoff, Smoother& resonance, LfoState& lfo, float sampleRate)
{
    runSvfStage (buffer, lowpassFilters, cutoff, resonance, lfo, sampleRate, (int) raw ("lpf_lfo_mode"_p), 20000.0f);
}

void CGAP::processComb (juce::AudioBuffer<float>& buffer, Smoother& feedback, Smoother& frequency, LfoState& lfo, float sampleRate)
{
    const int numChannels = std::min (2, buffer.getNumChannels());
    if (numChannels == 0)
        return;

    const int n = buffer.getNumSamples();
    const int mode = (int) raw ("comb_lfo_mode"_p);
    const SampleLfo lfoAt (lfo, n, sampleRate);

    const int maxWhole = (int) (0.03f * sampleRate);
    // The lines hold 0.1 s of the host rate; the ring never reaches past them.
    const int ringLength = std::min ({ maxWhole + 1, (int) combLineL.size(), (int) combLineR.size() });
    if (ringLength < 2)
        return;

    std::vector<float>* lines[2] { &combLineL, &combLineR };
    int* positions[2] { &combWritePosL, &combWritePosR };
    for (int c = 0; c < numChannels; ++c)
        if (*positions[c] < 0 || *positions[c] >= (int) lines[c]->size())
            *positions[c] = 0;

    const auto wrap = [ringLength] (int i) { i %= ringLength; return i < 0 ? i + ringLength : i; };

    float lastFb = -1.0f, lastGain = 0.0f;

    for (int k = 0; k < n; ++k)
    {
        float fb = feedback.getNextValue();
        const float fr = frequency.getNextValue();
        const float d = lfo.depth.getNextValue();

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
        if (delaySamples < 1.0f)            { whole = 1;        fraction = 0.0f; }
        else if (delaySamples > (float) maxWhole) { whole = maxWhole; fraction = 0.0f; }
        else                         { whole = (int) delaySamples; fraction = delaySamples - (float) whole; }
        whole = std::min (whole, ringLength - 1);

        for (int c = 0; c < numChannels; ++c)
        {
            float* line = lines[c]->data();
            int& pos = *positions[c];
            const float a = line[wrap (pos - whole)];
            const float b = line[wrap (pos - whole - 1)];
            auto* x = buffer.getWritePointer (c);
            const float y = x[k] + gain * (a + (b - a) * fraction);
            line[pos] = y;
            pos = (pos + 1) % ringLength;
            x[k] = y;
        }
    }
}
