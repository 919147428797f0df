/*
 * Turns the plugin's parameter values into a switch snapshot and runs the effect chain over one
 * work block. readChainSwitches reads the slot order, bypass flags, modes and raw values. runChain
 * reads chainSwitches, chainValues and the block LFO values, and moves a few values once for the
 * block. It then visits the 15 slots in order and runs the module each slot names unless that
 * module is bypassed. Every module works in place on the one work buffer, so the slot order is the
 * signal order. The looped delay's write-back runs only after every slot, so its repeats carry
 * everything that follows it.
 */
#include "../PluginProcessor.h"
#include "Levels.h"

#include <cmath>

namespace
{
using levels::follow;
using levels::measure;
}

CGAP::ChainSwitches CGAP::readChainSwitches() const noexcept
{
    // A switch reads as on only above 0.5, so a 0/1 choice parameter becomes a bool; 0.4 counts as
    // off.
    const auto on = [this] (int index) { return raw (index) > 0.5f; };

    ChainSwitches s;
    // Slot i reads the parameter i places after slot0, so the 15 slot parameters must be
    // consecutive. The value is truncated to the module index that runChain's switch dispatches
    // on.
    for (int i = 0; i < 15; ++i)
        s.slots[i] = (int) raw ("slot0"_p + i);

    for (int m = 0; m < cgparams::moduleCount; ++m)
        if (const int param = cgparams::moduleBypassParam[(size_t) m]; param >= 0)
            s.bypassed[m] = on (param);
    // The split module (slot case 5) tests this flag instead of bypassed[5]. In runChain,
    // bypassed[5] instead zeroes the grind and slew amounts.
    s.bypassSplit = on ("bypass_split"_p);

    s.autogainSat = on ("autogain_sat"_p);
    s.autogainWf = on ("autogain_wavefold"_p);
    s.antiAlias = on ("anti_alias"_p);
    s.splitFilter = on ("split_filter"_p);
    s.slowDelay = on ("slow_delay"_p);
    s.delayFree = on ("delay_free"_p);
    s.delayFbLoop = on ("delay_fb_loop"_p);
    s.freeze = on ("freeze"_p);
    // Mode choices are truncated to ints and passed on unchanged to the stages' LFO handling.
    s.satLfoMode = (int) raw ("sat_lfo_mode"_p);
    s.wfLfoMode = (int) raw ("wf_lfo_mode"_p);
    s.grindAlgo = (int) raw ("grind_algo"_p);
    s.slew = raw ("slew"_p);
    s.gate = raw ("gate"_p);
    s.tremoloShape = raw ("tremolo_shape"_p);
    s.wowSpeed = raw ("wow_speed"_p);
    s.delayWidth = raw ("delay_width"_p);
    s.delayTimeL = raw ("delay_time_l"_p);
    s.delayTimeR = raw ("delay_time_r"_p);
    s.hpfLfoMode = (int) raw ("hpf_lfo_mode"_p);
    s.lpfLfoMode = (int) raw ("lpf_lfo_mode"_p);
    s.splitLfoMode = (int) raw ("split_lfo_mode"_p);
    s.combLfoMode = (int) raw ("comb_lfo_mode"_p);
    s.flangerDepth = raw ("flanger_depth"_p);
    s.flangerRate = raw ("flanger_rate"_p);
    s.phaserDepth = raw ("phaser_depth"_p);
    s.phaserRate = raw ("phaser_rate"_p);
    s.width = raw ("width"_p);
    s.reverbLfoMode = (int) raw ("reverb_lfo_mode"_p);
    s.flangerLfoMode = (int) raw ("flanger_lfo_mode"_p);
    s.phaserLfoMode = (int) raw ("phaser_lfo_mode"_p);
    s.noiseLfoMode = (int) raw ("noise_lfo_mode"_p);
    s.wowLfoMode = (int) raw ("wow_lfo_mode"_p);
    return s;
}

void CGAP::runChain (juce::AudioBuffer<float>& work, double processRate)
{
    const auto& cv = chainValues;
    const auto& sw = chainSwitches;
    const int n = work.getNumSamples();
    const double hostRate = cv.hostRate;
    // The block's length in seconds at the processing rate, used as the time step of the level
    // followers: 512 samples at 96 kHz gives about 5.3 ms.
    const float blockSeconds = (float) ((double) n / processRate);
    const float rate = (float) processRate;

    // Block-rate modulated values.
    const auto& v = lfoBlockValues;
    const auto depthOf = [] (const LfoState& lfo) { return lfo.depth.getCurrentValue(); };
    using T = ModulationLfo::Target;

    float reverbSize = reverbSizeSmoother.getCurrentValue();
    float reverbMix = reverbMixSmoother.getCurrentValue();
    // The block's reverb LFO value moves size and mix as the mode says. The moved values feed only
    // this block's reverb call and are not written back to the smoothers.
    ModulationLfo::apply (v.reverb, depthOf (reverbLfo), sw.reverbLfoMode, reverbSize, T::unit, reverbMix, T::unit);

    // Flanger and phaser start from the raw parameters rather than from smoothed values.
    float flangerDepth = sw.flangerDepth;
    float flangerRate = sw.flangerRate;
    ModulationLfo::apply (v.flanger, depthOf (flangerLfo), sw.flangerLfoMode, flangerDepth, T::unit, flangerRate,
                          T::rate);

    float phaserDepth = sw.phaserDepth;
    float phaserRate = sw.phaserRate;
    ModulationLfo::apply (v.phaser, depthOf (phaserLfo), sw.phaserLfoMode, phaserDepth, T::unit, phaserRate, T::rate);

    // The width the noise LFO moves is the raw parameter, and the moved value becomes
    // the smoother's target (unmoved, that is the target it already has).
    float noiseAmount = noiseSmoother.getCurrentValue();
    float width = sw.width;
    ModulationLfo::apply (v.noise, depthOf (noiseLfo), sw.noiseLfoMode, noiseAmount, T::unit, width, T::unit);
    setSmoothedTarget (widthSmoother, width);

    float wowAmount = wowFlutterSmoother.getCurrentValue();
    float chorusAmount = chorusSmoother.getCurrentValue();
    ModulationLfo::apply (v.wow, depthOf (wowLfo), sw.wowLfoMode, wowAmount, T::unit, chorusAmount, T::unit);

    // Bypassing module 5 silences grind and slew in both split paths. With the split band on, the
    // band callbacks still run, just with zero amounts.
    const float grindAmount = sw.bypassed[5] ? 0.0f : cv.modulatedGrind;
    const float slewAmount = sw.bypassed[5] ? 0.0f : sw.slew;
    // Crush hold is counted in host-rate samples and rescaled to the work rate: a hold of 4 with a
    // 48 kHz host and 96 kHz processing becomes 8.
    const float hold = cv.crushHold * (float) (processRate / hostRate);

    // A slot whose index matches no case does nothing. The same index in two slots would run that
    // module twice per block.
    for (int slot = 0; slot < 15; ++slot)
    {
        switch (sw.slots[slot])
        {
            case 0:
                if (! sw.bypassed[0])
                {
                    // Width is applied before crackle, so the pops and hiss are added after the
                    // stereo change.
                    WidthStage::process (work, widthSmoother);
                    crackle.process (work, noiseAmount, rate);
                }
                break;

            case 1:
                if (! sw.bypassed[1])
                {
                    // One tremolo rate, read with a relaxed atomic load, drives both tremolo and
                    // vibrato.
                    const float trem = tremoloLfo.rateHz.load (std::memory_order_relaxed);
                    TremoloStage::process (work, tremoloDepthSmoother.getCurrentValue(), sw.tremoloShape, trem,
                                           tremoloLfo, rate);
                    vibrato.process (work, vibratoDepthSmoother.getCurrentValue(), trem);
                }
                break;

            case 2:
            {
                auto& gain = saturation.autoGain;
                // The pre and post level followers run even when the module is bypassed, so they
                // stay current for when it comes back. Auto-gain can also still act on a bypassed
                // module when its switch is on.
                follow (gain.preLevel, measure (work).rms, blockSeconds);
                if (! sw.bypassed[2])
                {
                    saturation.processDrive (work, satDriveSmoother, satLfo, sw.satLfoMode, rate);
                    saturation.processTone (work, satToneSmoother, satLfo, sw.satLfoMode, rate);
                }
                const auto after = measure (work);
                follow (gain.postLevel, after.rms, blockSeconds);
                if (sw.autogainSat)
                    gain.process (work, gain.engage, after.rms, after.peak, processRate);
                break;
            }

            case 3:
            {
                auto& gain = waveFold.autoGain;
                follow (gain.preLevel, measure (work).rms, blockSeconds);
                if (! sw.bypassed[3])
                    waveFold.process (work, wfFoldSmoother, wfSymmetrySmoother, wfLfo, sw.wfLfoMode, rate);
                const auto after = measure (work);
                follow (gain.postLevel, after.rms, blockSeconds);
                if (sw.autogainWf)
                    gain.process (work, gain.engage, after.rms, after.peak, processRate);
                break;
            }

            case 4:
                if (! sw.bypassed[4])
                    highpass.process (work, hpCutSmoother, hpResSmoother, hpfLfo, sw.hpfLfoMode, rate);
                break;

            case 5:
                // With the split band active, bitcrush runs on one band and slew on the other
                // through the callbacks. Without it, crush and slew run on the whole block, and
                // only when either amount is above zero.
                if (! sw.bypassSplit)
                {
                    splitBand.process (
                        work, splitCutSmoother, splitResSmoother, splitLfo, sw.splitLfoMode, sw.splitFilter, rate,
                        [&] (juce::AudioBuffer<float>& band)
                        { processBitcrush (band, cv.crushBits, hold, sw.grindAlgo, grindAmount, rate, sw.antiAlias); },
                        [&] (juce::AudioBuffer<float>& band) { processSlew (band, slewAmount, rate); });
                }
                else if (grindAmount > 0.0f || slewAmount > 0.0f)
                {
                    processBitcrush (work, cv.crushBits, hold, sw.grindAlgo, grindAmount, rate, sw.antiAlias);
                    processSlew (work, slewAmount, rate);
                }
                break;

            case 6:
                if (! sw.bypassed[6])
                    lowpass.process (work, lpCutSmoother, lpResSmoother, lpfLfo, sw.lpfLfoMode, rate);
                break;

            case 7:
                if (! sw.bypassed[7])
                    comb.process (work, combFeedbackSmoother, combFreqSmoother, combLfo, sw.combLfoMode, rate);
                break;

            case 8:
                if (! sw.bypassed[8])
                    processReverb (work, reverbSize, reverbMix);
                break;

            case 9:
                if (! sw.bypassed[9])
                    flanger.process (work, flangerDepth, flangerRate);
                break;

            case 10:
                if (! sw.bypassed[10])
                {
                    wowFlutter.process (work, wowAmount, sw.wowSpeed);
                    chorus.process (work, chorusAmount, sw.wowSpeed);
                }
                break;

            case 11:
                if (! sw.bypassed[11])
                    phaser.process (work, phaserDepth, phaserRate);
                break;

            case 12:
                if (! sw.bypassed[12])
                    processNoiseGate (work, sw.gate, processRate);
                break;

            // Freeze has no bypass test here; it receives the whole switch snapshot.
            case 13: processFreeze (work, currentBpm, rate, sw); break;

            case 14:
                if (sw.bypassed[14])
                    break;
                // In feedback-loop mode the stage only records its input and leaves writing the
                // lines to closeLoop after the chain. Otherwise processDelay runs with loop mode
                // off and no loop buffers.
                if (sw.delayFbLoop)
                    delay.processLooped (work, cv.delayMixL, cv.delayMixR, cv.feedbackL, cv.feedbackR, currentBpm,
                                         sw.slowDelay, sw.delayWidth, rate, sw.delayFree);
                else
                    processDelay (work, delay.time[0], delay.time[1], cv.delayMixL, cv.delayMixR, cv.feedbackL,
                                  cv.feedbackR, currentBpm, sw.slowDelay, sw.delayWidth, rate, sw.delayFree, false,
                                  nullptr, nullptr);
                break;

            default: break;
        }
    }

    // The repeats of a looped delay pass through every module after it before they
    // are written back into the lines.
    delay.closeLoop (work);
}
