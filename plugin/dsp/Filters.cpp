/*
 * Prepares the SVF cascades at the processing rate with the stage's filter type, and runs a block
 * through them. For each sample, svf::Modulation yields one cutoff and resonance setting, which
 * both channels' cascades then use.
 */
#include "Filters.h"

#include <algorithm>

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
        // Computed once per sample index, before the channel loop. This makes the smoothers and
        // the LFO advance one step per sample, and gives both channels the same modulation.
        const auto setting = settings.next (k);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            x[k] = processSample (c, x[k], setting);
        }
    }
}
