/*
 * Forwards each stage operation of StageOperations to the stage member of the processor it names,
 * by way of self(). Most calls pass their arguments through unchanged. The ones with an LFO target
 * mode add it from the processor's chainSwitches, so a direct call and the chain's module step see
 * the same mode for the block. The split crush wraps the crush and slew operations in callbacks
 * that the split band runs on its own band buffer. The file ends by instantiating the template for
 * CGAP, the one processor it is built for.
 */
#include "StageOperations.h"

#include "../PluginProcessor.h"

// Where a stage has an LFO target mode, it is the block's (chainSwitches), read once
// per block as the chain reads it.

template <typename Processor>
void StageOperations<Processor>::processWidth (juce::AudioBuffer<float>& buffer, Smoother& width)
{
    // The width stage is called as a static function with the smoother and reaches no member of
    // the processor.
    WidthStage::process (buffer, width);
}

template <typename Processor>
void StageOperations<Processor>::processTremolo (juce::AudioBuffer<float>& buffer, float depth, float shape,
                                                 float rateHz, float sampleRate)
{
    // The tremolo stage receives the processor's tremoloLfo state along with the rate, so the LFO
    // it drives is the same one the chain reads the vibrato's rate from.
    TremoloStage::process (buffer, depth, shape, rateHz, self().tremoloLfo, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processVibrato (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    self().vibrato.process (buffer, depth, rateHz);
}

template <typename Processor>
void StageOperations<Processor>::processSaturation (juce::AudioBuffer<float>& buffer, Smoother& drive, LfoState& lfo,
                                                    float sampleRate)
{
    // Drive and tone both read satLfoMode, so one mode governs the saturation LFO for both halves
    // of the stage.
    self().saturation.processDrive (buffer, drive, lfo, self().chainSwitches.satLfoMode, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processTone (juce::AudioBuffer<float>& buffer, float sampleRate, Smoother& tone,
                                              LfoState& lfo)
{
    self().saturation.processTone (buffer, tone, lfo, self().chainSwitches.satLfoMode, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processSatAutoGain (juce::AudioBuffer<float>& buffer, double sampleRate, float amount,
                                                     float currentLevel, float peak)
{
    // This is the saturation's own auto-gain, separate from the output autoGain used after the
    // chain; the amount, level and peak come from the caller.
    self().saturation.autoGain.process (buffer, amount, currentLevel, peak, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processWaveFold (juce::AudioBuffer<float>& buffer, Smoother& fold, Smoother& symmetry,
                                                  LfoState& lfo, float sampleRate)
{
    self().waveFold.process (buffer, fold, symmetry, lfo, self().chainSwitches.wfLfoMode, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processWaveFoldAutoGain (juce::AudioBuffer<float>& buffer, double sampleRate,
                                                          float amount, float currentLevel, float peak)
{
    self().waveFold.autoGain.process (buffer, amount, currentLevel, peak, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processHighpass (juce::AudioBuffer<float>& buffer, Smoother& cutoff,
                                                  Smoother& resonance, LfoState& lfo, float sampleRate)
{
    self().highpass.process (buffer, cutoff, resonance, lfo, self().chainSwitches.hpfLfoMode, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processBitcrush (juce::AudioBuffer<float>& buffer, float bits, float hold,
                                                  int algorithm, float amount, float sampleRate, bool antiAlias)
{
    // The stage takes its arguments in a different order from this method: antiAlias comes before
    // sampleRate.
    self().crusher.process (buffer, bits, hold, algorithm, amount, antiAlias, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processSlew (juce::AudioBuffer<float>& buffer, float slew, float sampleRate)
{
    self().slewLimiter.process (buffer, slew, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processLpSplitCrush (juce::AudioBuffer<float>& buffer, Smoother& splitCut,
                                                      Smoother& splitRes, LfoState& lfo, float bits, float hold,
                                                      int algorithm, float amount, float sampleRate, bool antiAlias,
                                                      bool postFilter, float slew)
{
    // The split band is given two callbacks, each running the same crush or slew operation as the
    // unsplit path, but on the band buffer the split band passes in. From the grind step,
    // postFilter is the split_filter switch.
    self().splitBand.process (
        buffer, splitCut, splitRes, lfo, self().chainSwitches.splitLfoMode, postFilter, sampleRate,
        [&] (juce::AudioBuffer<float>& band)
        { processBitcrush (band, bits, hold, algorithm, amount, sampleRate, antiAlias); },
        [&] (juce::AudioBuffer<float>& band) { processSlew (band, slew, sampleRate); });
}

template <typename Processor>
void StageOperations<Processor>::processLowpass (juce::AudioBuffer<float>& buffer, Smoother& cutoff,
                                                 Smoother& resonance, LfoState& lfo, float sampleRate)
{
    self().lowpass.process (buffer, cutoff, resonance, lfo, self().chainSwitches.lpfLfoMode, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processComb (juce::AudioBuffer<float>& buffer, Smoother& feedback, Smoother& frequency,
                                              LfoState& lfo, float sampleRate)
{
    self().comb.process (buffer, feedback, frequency, lfo, self().chainSwitches.combLfoMode, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processReverb (juce::AudioBuffer<float>& buffer, float size, float mix)
{
    self().reverb.process (buffer, size, mix);
}

template <typename Processor>
void StageOperations<Processor>::processFlanger (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    self().flanger.process (buffer, depth, rateHz);
}

template <typename Processor>
void StageOperations<Processor>::processWowFlutter (juce::AudioBuffer<float>& buffer, float amount, float speed)
{
    self().wowFlutter.process (buffer, amount, speed);
}

template <typename Processor>
void StageOperations<Processor>::processChorus (juce::AudioBuffer<float>& buffer, float amount, float speed)
{
    self().chorus.process (buffer, amount, speed);
}

template <typename Processor>
void StageOperations<Processor>::processPhaser (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    self().phaser.process (buffer, depth, rateHz);
}

template <typename Processor>
void StageOperations<Processor>::processNoiseGate (juce::AudioBuffer<float>& buffer, float gate, double sampleRate)
{
    self().noiseGate.process (buffer, gate, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processFreeze (juce::AudioBuffer<float>& buffer, float bpm, float sampleRate,
                                                const ChainSwitches& sw)
{
    // The freeze gets a braced list of six values from the switches in this order: its freeze
    // flag, the delay's free and slow flags, both delay times and the delay width. That order must
    // match the type the stage takes.
    self().freeze.process (buffer, bpm, sampleRate,
                           { sw.freeze, sw.delayFree, sw.slowDelay, sw.delayTimeL, sw.delayTimeR, sw.delayWidth });
}

template <typename Processor>
void StageOperations<Processor>::processDelay (juce::AudioBuffer<float>& buffer, Smoother& timeL, Smoother& timeR,
                                               float mixL, float mixR, float feedbackL, float feedbackR, float bpm,
                                               bool slow, float width, float sampleRate, bool free, bool loopMode,
                                               float* loopL, float* loopR)
{
    // loopMode and the two loop pointers pass straight through; the chain's unlooped path sends
    // false and null pointers.
    self().delay.process (buffer, timeL, timeR, mixL, mixR, feedbackL, feedbackR, bpm, slow, width, sampleRate, free,
                          loopMode, loopL, loopR);
}

//==============================================================================
// After the chain, at the host rate.

template <typename Processor>
void StageOperations<Processor>::processDCFilter (juce::AudioBuffer<float>& buffer)
{
    self().dcBlocker.process (buffer);
}

template <typename Processor>
void StageOperations<Processor>::processAutoGain (juce::AudioBuffer<float>& buffer, float amount, double sampleRate,
                                                  float currentLevel, float peak)
{
    self().autoGain.process (buffer, amount, currentLevel, peak, sampleRate);
}

template <typename Processor>
void StageOperations<Processor>::processMix (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& dry,
                                             Smoother& mix)
{
    // Blends dry under wet with the mix smoother through the free function mixDryUnderWet, so no
    // stage member of the processor is touched.
    mixDryUnderWet (wet, dry, mix);
}

template <typename Processor>
void StageOperations<Processor>::processLimiter (juce::AudioBuffer<float>& buffer)
{
    // The limiter runs at the host sample rate from getSampleRate, not at a processing rate,
    // because it comes after the chain.
    self().limiter.process (buffer, self().getSampleRate());
}

template <typename Processor>
void StageOperations<Processor>::processScope (juce::AudioBuffer<float>& buffer)
{
    // The scope is fed the whole buffer, with its sample count taken from the buffer itself.
    feedScope (self().scopeCollector, buffer, buffer.getNumSamples());
}

// The member definitions live in this file, so this explicit instantiation is what makes them
// available for CGAP. Any other Processor type would need its own instantiation here.
template class StageOperations<CGAP>;
