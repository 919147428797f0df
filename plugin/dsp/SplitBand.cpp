/*
 * Splits a block into a low band and the rest. Per-sample cutoff and resonance are worked out once
 * into the shared vectors, the band is filtered into its own buffer, and it is subtracted from the
 * input in place. The header's process then works on that band and adds it back. prepare or
 * setRate sizes the vectors and the band beforehand; split grows them itself only as a fallback.
 */
#include "SplitBand.h"

#include <algorithm>

void SplitBand::prepare (const StageSpec& s)
{
    bandFilters.prepare (s);
    postFilters.prepare (s);
    sizeScratch (s, false);
}

void SplitBand::setRate (const StageSpec& s)
{
    bandFilters.setRate (s);
    postFilters.setRate (s);
    // Passing true keeps memory the band already has, so a call on the audio thread does not free
    // it.
    sizeScratch (s, true);
}

void SplitBand::sizeScratch (const StageSpec& s, bool keepMemory)
{
    const auto scratch = (size_t) s.scratchSize();
    cutoffs.resize (scratch);
    resonances.resize (scratch);
    band.setSize (2, s.scratchSize(), false, false, keepMemory);
}

void SplitBand::reset() noexcept
{
    bandFilters.reset();
    postFilters.reset();
}

int SplitBand::split (juce::AudioBuffer<float>& buffer, Smoother& cutoff, Smoother& resonance, LfoState& lfo, int mode,
                      float sampleRate)
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());

    // Sized by prepareToPlay and block processing; only a call outside that contract grows them.
    if ((int) cutoffs.size() < n || (int) resonances.size() < n)
    {
        cutoffs.resize ((size_t) n);
        resonances.resize ((size_t) n);
    }

    svf::Modulation settings (cutoff, resonance, lfo, mode, bandFilters.maxCutoff, n, sampleRate,
                              svf::Modulation::LfoRounding::unfactored);
    for (int k = 0; k < n; ++k)
    {
        const auto setting = settings.next (k);
        cutoffs[(size_t) k] = setting.cutoff;
        resonances[(size_t) k] = setting.resonance;
    }

    if (numChannels == 0)
        return 0;

    // Keeping memory lets a shorter block reuse the existing allocation instead of reallocating.
    band.setSize (numChannels, n, false, false, true);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* low = band.getWritePointer (c);
        auto* x = buffer.getWritePointer (c);
        std::copy (x, x + n, low);
        filter (bandFilters, c, low, n);
        // The buffer is left as input minus band, so adding the band back later restores the input
        // exactly if nothing changed the band.
        for (int k = 0; k < n; ++k)
            x[k] -= low[k];
    }
    return numChannels;
}

void SplitBand::filter (SvfStage& filters, int channel, float* data, int n) noexcept
{
    // The settings are indexed by sample from 0, so `data` must start at the block's first sample.
    for (int k = 0; k < n; ++k)
        data[k] = filters.processSample (channel, data[k], { cutoffs[(size_t) k], resonances[(size_t) k] });
}
