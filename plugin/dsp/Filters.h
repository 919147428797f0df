#pragma once

#include "../LfoUtils.h"
#include "Stage.h"

#include <algorithm>
#include <cmath>

// The ranges the state-variable filters keep their settings in.
namespace svf
{
inline constexpr float minCutoff = 20.0f;
inline constexpr float maxCutoff = 20000.0f;
inline constexpr float highpassMaxCutoff = 1200.0f;
inline constexpr float minResonance = 0.1f;
inline constexpr float maxResonance = 2.0f;
// The LFO moves the cutoff this many semitones either way at full depth.
inline constexpr float lfoSemitones = 24.0f;

// The filters turn unstable as the cutoff reaches Nyquist: at rates below 40 kHz a
// 20 kHz setting would otherwise get there.
inline float limitCutoff (float cutoff, float sampleRate) noexcept { return std::min (cutoff, 0.49f * sampleRate); }

// Cutoff and resonance of one sample.
struct Setting
{
    float cutoff, resonance;
};

// The per-sample settings of a filter over one block: the smoothers' next values,
// the LFO moving the cutoff (its first target) and the resonance (its second), the
// cutoff kept below Nyquist. Each call to next() advances the two smoothers and the
// LFO depth by one sample.
class Modulation
{
public:
    // How far back from the block's end sample k's LFO value lies: the split band
    // has always rounded that distance its own way (see SampleLfo::atUnfactored).
    enum class LfoRounding { factored, unfactored };

    Modulation (Smoother& cutoff, Smoother& resonance, LfoState& lfo, int mode, float highestCutoff, int numSamples,
                float sampleRate, LfoRounding rounding) noexcept
        : cutoffs (cutoff), resonances (resonance), lfoState (lfo), lfoAt (lfo, numSamples, sampleRate), lfoMode (mode),
          highest (highestCutoff), rate (sampleRate), unfactored (rounding == LfoRounding::unfactored)
    {}

    Setting next (int k) noexcept
    {
        float cut = cutoffs.getNextValue();
        float res = resonances.getNextValue();
        const float d = lfoState.depth.getNextValue();

        if (d > LfoUtils::activeDepth && ! LfoUtils::isOff (lfoMode))
        {
            const float m = unfactored ? lfoAt.atUnfactored (k, d) : lfoAt.at (k, d);
            if (LfoUtils::movesFirst (lfoMode))
                cut = juce::jlimit (minCutoff, highest, cut * std::exp2 (m * lfoSemitones / 12.0f));
            if (LfoUtils::movesSecond (lfoMode))
                res = juce::jlimit (minResonance, maxResonance, res + m);
        }
        return { limitCutoff (cut, rate), res };
    }

private:
    Smoother& cutoffs;
    Smoother& resonances;
    LfoState& lfoState;
    const LfoUtils::SampleLfo lfoAt;
    const int lfoMode;
    const float highest, rate;
    const bool unfactored;
};
}

// Two cascaded state-variable filters per channel (of the first two), their cutoff and
// resonance moved per sample. The high-pass, the low-pass and both filters of the split
// band are one each.
class SvfStage
{
public:
    using SVF = juce::dsp::StateVariableTPTFilter<float>;
    using Type = juce::dsp::StateVariableTPTFilterType;

    SvfStage (Type filterType, float maxCutoffHz) noexcept : type (filterType), maxCutoff (maxCutoffHz) {}

    void prepare (const StageSpec&);
    // The filters to the processing rate; their state starts again from silence.
    void setRate (const StageSpec&);
    void reset() noexcept;

    // The block in place; the LFO moves what `mode` says (see LfoUtils::TargetMode).
    void process (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& lfo, int mode,
                  float sampleRate) noexcept;

    // One sample of a channel through its cascade at a setting.
    float processSample (int channel, float x, svf::Setting setting) noexcept
    {
        auto& stages = filters[channel];
        for (auto& f : stages)
        {
            // Setting an unchanged value would recompute the same coefficients.
            if (f.getCutoffFrequency() != setting.cutoff)
                f.setCutoffFrequency (setting.cutoff);
            if (f.getResonance() != setting.resonance)
                f.setResonance (setting.resonance);
        }
        return stages[1].processSample (0, stages[0].processSample (0, x));
    }

    // [channel][step of the cascade]
    SVF filters[2][2];
    const Type type;
    const float maxCutoff;
};
