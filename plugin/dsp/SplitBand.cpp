#include "../PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// State-variable filters blow up as the cutoff reaches Nyquist; keep every cutoff
// a little below it so that low host rates stay stable.
inline float limitCutoff (float cutoff, float sampleRate) noexcept
{
    return std::min (cutoff, 0.49f * sampleRate);
}
}

void CGAP::processLpSplitCrush (juce::AudioBuffer<float>& buffer, Smoother& splitCut, Smoother& splitRes,
                                LfoState& lfo, float bits, float hold, int algorithm, float amount,
                                float sampleRate, bool antiAlias, bool postFilter, float slew)
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    const int mode = (int) raw ("split_lfo_mode"_p);

    // Sized by prepareToPlay and block processing; only a call outside that contract grows them.
    if ((int) splitCutoffs.size() < n || (int) splitResonances.size() < n)
    {
        splitCutoffs.resize ((size_t) n);
        splitResonances.resize ((size_t) n);
    }

    const LfoUtils::SampleLfo lfoAt (lfo, n, sampleRate);

    for (int k = 0; k < n; ++k)
    {
        float cut = splitCut.getNextValue();
        float res = splitRes.getNextValue();
        const float d = lfo.depth.getNextValue();

        if (d > LfoUtils::activeDepth && ! LfoUtils::isOff (mode))
        {
            const float mod = lfoAt.atUnfactored (k, d);
            if (LfoUtils::movesFirst (mode))
                cut = juce::jlimit (20.0f, 20000.0f, cut * std::exp2 (mod * 24.0f / 12.0f));
            if (LfoUtils::movesSecond (mode))
                res = juce::jlimit (0.1f, 2.0f, res + mod);
        }

        splitCutoffs[(size_t) k] = limitCutoff (cut, sampleRate);
        splitResonances[(size_t) k] = res;
    }

    if (numChannels == 0)
        return;

    splitBuffer.setSize (numChannels, n, false, false, true);

    auto runCascade = [this, n] (SVF (&filters)[2], float* data)
    {
        for (int k = 0; k < n; ++k)
        {
            const float cut = splitCutoffs[(size_t) k];
            const float res = splitResonances[(size_t) k];
            for (auto& f : filters)
            {
                // Same filter state as setting both every sample; skips the recomputation
                // when nothing moved.
                if (f.getCutoffFrequency() != cut)
                    f.setCutoffFrequency (cut);
                if (f.getResonance() != res)
                    f.setResonance (res);
            }
            data[k] = filters[1].processSample (0, filters[0].processSample (0, data[k]));
        }
    };

    for (int c = 0; c < numChannels; ++c)
    {
        auto* band = splitBuffer.getWritePointer (c);
        auto* x = buffer.getWritePointer (c);
        std::copy (x, x + n, band);
        runCascade (splitFilters[c], band);
        for (int k = 0; k < n; ++k)
            x[k] -= band[k];
    }

    processBitcrush (splitBuffer, bits, hold, algorithm, amount, sampleRate, antiAlias);

    if (postFilter)
        for (int c = 0; c < numChannels; ++c)
            runCascade (splitPostFilters[c], splitBuffer.getWritePointer (c));

    processSlew (splitBuffer, slew, sampleRate);

    for (int c = 0; c < numChannels; ++c)
        buffer.addFrom (c, 0, splitBuffer, c, 0, n);
}
