#pragma once

#include "Filters.h"

#include <vector>

// The crusher on the low band only: the band under the split cutoff is taken out of the
// signal, crushed, low-passed once more if asked, slewed, and added back.
class SplitBand
{
public:
    // Scratch for a work block (see StageSpec::scratchSize); the filters as SvfStage's.
    void prepare (const StageSpec&);
    void setRate (const StageSpec&);
    // The filters' state; the scratch holds nothing between blocks.
    void reset() noexcept;

    // The block in place. `crush` and `slew` are called with the band (a buffer of the
    // block's first two channels at most), unless the block has no channel.
    template <typename Crush, typename Slew>
    void process (juce::AudioBuffer<float>& buffer, Smoother& cutoff, Smoother& resonance, LfoState& lfo, int mode,
                  bool postFilter, float sampleRate, Crush&& crush, Slew&& slew)
    {
        const int n = buffer.getNumSamples();
        const int numChannels = split (buffer, cutoff, resonance, lfo, mode, sampleRate);
        if (numChannels == 0)
            return;

        crush (band);

        if (postFilter)
            for (int c = 0; c < numChannels; ++c)
                filter (postFilters, c, band.getWritePointer (c), n);

        slew (band);

        for (int c = 0; c < numChannels; ++c)
            buffer.addFrom (c, 0, band, c, 0, n);
    }

    // The settings of the last block, per sample.
    std::vector<float> cutoffs, resonances;
    juce::AudioBuffer<float> band;
    SvfStage bandFilters { SvfStage::Type::lowpass, svf::maxCutoff };
    SvfStage postFilters { SvfStage::Type::lowpass, svf::maxCutoff };

private:
    // Fills the settings, moves the band from the buffer into `band`; returns the
    // number of channels split.
    int split (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& lfo, int mode,
               float sampleRate);
    void filter (SvfStage&, int channel, float* data, int n) noexcept;
    // The per-sample settings and the band hold a scratch's worth; on the audio thread
    // the band keeps memory it already has.
    void sizeScratch (const StageSpec&, bool keepMemory);
};
