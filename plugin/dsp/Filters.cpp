#include "Filters.h"

#include "../PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using LfoUtils::SampleLfo;

inline float combGain (float fb) noexcept
{
    if (fb < 0.0f)
        return 0.0f;
    if (fb > 1.0f)
        return 0.99f;
    return juce::jlimit (0.0f, 0.99f, std::pow (fb, 0.65f));
}
}

void SvfStage::prepare (const StageSpec& s)
{
    const auto spec = s.process();
    for (auto& channel : filters)
        for (auto& f : channel)
        {
            f.reset();
            f.prepare (spec);
            f.setType (type);
        }
}

void SvfStage::setRate (const StageSpec& s)
{
    const auto spec = s.process();
    for (auto& channel : filters)
        for (auto& f : channel)
        {
            f.prepare (spec);
            f.setType (type);
        }
}

void SvfStage::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& f : channel)
            f.reset();
}

void SvfStage::process (juce::AudioBuffer<float>& buffer, Smoother& cutoff, Smoother& resonance, LfoState& lfo,
                        int mode, float sampleRate) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    svf::Modulation settings (cutoff, resonance, lfo, mode, maxCutoff, n, sampleRate,
                              svf::Modulation::LfoRounding::factored);

    for (int k = 0; k < n; ++k)
    {
        const auto setting = settings.next (k);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            x[k] = processSample (c, x[k], setting);
        }
    }
}

//==============================================================================
void CGAP::processHighpass (juce::AudioBuffer<float>& buffer, Smoother& cutoff, Smoother& resonance, LfoState& lfo, float sampleRate)
{
    highpass.process (buffer, cutoff, resonance, lfo, (int) raw ("hpf_lfo_mode"_p), sampleRate);
}

void CGAP::processLowpass (juce::AudioBuffer<float>& buffer, Smoother& cutoff, Smoother& resonance, LfoState& lfo, float sampleRate)
{
    lowpass.process (buffer, cutoff, resonance, lfo, (int) raw ("lpf_lfo_mode"_p), sampleRate);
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
