/*
 * Runs one block of the effect chain on a work buffer at the processing rate. readChainSwitches
 * turns the raw parameters into a ChainSwitches snapshot, and runChain fills a ChainBlock from
 * that snapshot, the chain values and the LFO block values, then walks the slot list calling each
 * module's step from modules::steps. The steps reach back into the processor through ChainBlock::p
 * and call its stage operations. After each pass, passCeiling decides whether the output gets a
 * level scan and a hold. A pass that leaves runaway samples has its module reset through
 * resetModule and the block cleared, and the looped delay is closed only after every slot has run.
 */
#include "../PluginProcessor.h"
#include "../dsp/Levels.h"

#include <cmath>

namespace
{
using levels::follow;
using levels::measure;

// True only when the module's bypass rule is skipsStep and its switch is on. A module with any
// other bypass rule still has its step called and deals with the flag inside the step, as the
// saturation and wave-fold steps do.
bool skipped (const modules::Row& module, const ChainSwitches& sw) noexcept
{
    return module.bypassRule == modules::Bypass::skipsStep && sw.bypassed[module.id];
}
}

ChainSwitches CGAP::readChainSwitches() const noexcept
{
    // A switch counts as on above 0.5, so a 0/1 parameter reads as a boolean, and exactly 0.5
    // reads as off.
    const auto on = [this] (int index) { return raw (index) > 0.5f; };

    ChainSwitches s;
    // The slot values are truncated to int; runChain treats any value modules::isModule rejects as
    // an empty slot.
    for (int i = 0; i < modules::count; ++i)
        s.slots[i] = (int) raw ("slot0"_p + i);

    // A negative entry in moduleBypassParam means the module has no bypass parameter, and its flag
    // is left untouched here.
    for (const auto& row : modules::table)
        if (const int param = cgparams::moduleBypassParam[(size_t) modules::index (row.id)]; param >= 0)
            s.bypassed[row.id] = on (param);
    s.bypassSplit = on ("bypass_split"_p);

    s.autogainSat = on ("autogain_sat"_p);
    s.autogainWf = on ("autogain_wavefold"_p);
    s.antiAlias = on ("anti_alias"_p);
    s.splitFilter = on ("split_filter"_p);
    s.slowDelay = on ("slow_delay"_p);
    s.delayFree = on ("delay_free"_p);
    s.delayFbLoop = on ("delay_fb_loop"_p);
    s.freeze = on ("freeze"_p);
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

    // blockSeconds is the block length in seconds at the processing rate. For example, 256 samples
    // at 48000 Hz give about 0.0053 s, the time step the level followers use.
    ChainBlock block { *this, work, processRate, (float) processRate, (float) ((double) n / processRate) };

    // Block-rate modulated values.
    const auto& v = lfoBlockValues;
    // The depth each LFO applies is its depth smoother's current value, taken once for the whole
    // block.
    const auto depthOf = [] (const LfoState& lfo) { return lfo.depth.getCurrentValue(); };
    using T = ModulationLfo::Target;

    block.reverbSize = reverbSizeSmoother.getCurrentValue();
    block.reverbMix = reverbMixSmoother.getCurrentValue();
    // Each apply moves two targets with one LFO value. Outside the conditions noted on
    // LfoBlockValues, both values stay as they were read.
    ModulationLfo::apply (v.reverb, depthOf (reverbLfo), sw.reverbLfoMode, block.reverbSize, T::unit, block.reverbMix,
                          T::unit);

    block.flangerDepth = sw.flangerDepth;
    block.flangerRate = sw.flangerRate;
    // The flanger and phaser rates are moved as rate targets and their depths as unit targets,
    // starting from the raw parameter values rather than from a smoother.
    ModulationLfo::apply (v.flanger, depthOf (flangerLfo), sw.flangerLfoMode, block.flangerDepth, T::unit,
                          block.flangerRate, T::rate);

    block.phaserDepth = sw.phaserDepth;
    block.phaserRate = sw.phaserRate;
    ModulationLfo::apply (v.phaser, depthOf (phaserLfo), sw.phaserLfoMode, block.phaserDepth, T::unit, block.phaserRate,
                          T::rate);

    // The width the noise LFO moves is the raw parameter, and the moved value becomes
    // the smoother's target (unmoved, that is the target it already has).
    block.noiseAmount = noiseSmoother.getCurrentValue();
    float width = sw.width;
    ModulationLfo::apply (v.noise, depthOf (noiseLfo), sw.noiseLfoMode, block.noiseAmount, T::unit, width, T::unit);
    setSmoothedTarget (widthSmoother, width);

    block.wowAmount = wowFlutterSmoother.getCurrentValue();
    block.chorusAmount = chorusSmoother.getCurrentValue();
    ModulationLfo::apply (v.wow, depthOf (wowLfo), sw.wowLfoMode, block.wowAmount, T::unit, block.chorusAmount,
                          T::unit);

    // With the Grind switch on, both amounts are forced to zero, so the plain crush path in the
    // grind step does not run, although the split path still runs its filter.
    const bool grindOff = sw.bypassed[ModuleId::grind];
    block.grindAmount = grindOff ? 0.0f : cv.modulatedGrind;
    block.slewAmount = grindOff ? 0.0f : sw.slew;
    // The hold is counted in host-rate samples, so it is scaled to the processing rate. For
    // example, a hold of 4 with a 44100 Hz host and 88200 Hz processing becomes 8.
    block.hold = cv.crushHold * (float) (processRate / cv.hostRate);

    for (int i = 0; i < modules::count; ++i)
    {
        // Slots are positions in the chain. The same module id in two slots runs its step twice,
        // on one shared state and with the same block values.
        const int slot = sw.slots[i];
        if (! modules::isModule (slot) || skipped (modules::table[(size_t) slot], sw))
        {
            // An empty or skipped position is still reported to passCeiling through vacate, while
            // a running one is reported through enter with its module id, so the ceiling tracking
            // follows the slot list each block.
            passCeiling.vacate (i);
            continue;
        }
        const auto& module = modules::table[(size_t) slot];
        passCeiling.enter (i, slot);

        module.run (block);

        // One scan of the pass's output says whether it stays under the chain's ceiling;
        // a pass that does, and is not being brought back, is left bit for bit alone.
        if (! passCeiling.isHeld (i) && ! levels::anyPast (work, passCeiling.ceiling))
            continue;

        // What a module leaves not finite, or past any audio level, would stay in its
        // state and in every stage after it for good: the module starts again from
        // silence, and so does the rest of the block.
        if (levels::hasRunaway (work))
        {
            // Only the failing module's state is reset. Clearing every channel of work means the
            // modules in later slots process silence for the rest of this block, and the hold
            // below still runs.
            resetModule (module.id);
            for (int ch = 0; ch < work.getNumChannels(); ++ch)
                juce::FloatVectorOperations::clear (work.getWritePointer (ch), n);
        }
        // This is reached when the pass went past the ceiling or passCeiling still holds this
        // position, including after a runaway reset.
        passCeiling.hold (i, work, block.rate, block.blockSeconds);
    }

    // The repeats of a looped delay pass through every module after it before they
    // are written back into the lines.
    delay.closeLoop (work);
}

void CGAP::resetModule (ModuleId module) noexcept
{
    // Resets the stage members that a module's step uses. Grind uses the crusher, slew limiter and
    // split band, and wow/chorus uses both of its stages, so each of those groups is reset
    // together.
    switch (module)
    {
        case ModuleId::noiseWidth: crackle.reset(); break;
        case ModuleId::tremolo: vibrato.reset(); break;
        case ModuleId::saturation: saturation.reset(); break;
        case ModuleId::waveFold: waveFold.reset(); break;
        case ModuleId::highpass: highpass.reset(); break;
        case ModuleId::grind:
            crusher.reset();
            slewLimiter.reset();
            splitBand.reset();
            break;
        case ModuleId::lowpass: lowpass.reset(); break;
        case ModuleId::comb: comb.reset(); break;
        case ModuleId::reverb: reverb.reset(); break;
        case ModuleId::flanger: flanger.reset(); break;
        case ModuleId::wowChorus:
            wowFlutter.reset();
            chorus.reset();
            break;
        case ModuleId::phaser: phaser.reset(); break;
        case ModuleId::gate: noiseGate.reset(); break;
        case ModuleId::freeze: freeze.reset(); break;
        case ModuleId::delay: delay.reset(); break;
    }
}

//==============================================================================
// Each module's step: the operations it runs, with the block's values (see the module
// table in Modules.h for which bypass rule applies).
namespace modules::steps
{
namespace
{
// A drive module between its level followers: the input level, the stage unless the
// module is bypassed, the output level, then the auto-gain when its switch is on.
template <typename RunStage, typename RunAutoGain>
void betweenFollowers (ChainBlock& b, AutoGainState& gain, bool bypassed, bool autoGainOn, RunStage&& runStage,
                       RunAutoGain&& runAutoGain)
{
    // The input level is followed before the stage and the output level after it, even when the
    // stage is bypassed, so both followers keep tracking the signal.
    follow (gain.preLevel, measure (b.work).rms, b.blockSeconds);
    if (! bypassed)
        runStage();
    // One measurement of the stage's output feeds both the post-level follower and the auto-gain,
    // which receives its RMS and peak before it changes the buffer.
    const auto after = measure (b.work);
    follow (gain.postLevel, after.rms, b.blockSeconds);
    if (autoGainOn)
        runAutoGain (after);
}
}

void noiseWidth (ChainBlock& b)
{
    b.p.processWidth (b.work, b.p.widthSmoother);
    b.p.crackle.process (b.work, b.noiseAmount, b.rate);
}

void tremolo (ChainBlock& b)
{
    auto& p = b.p;
    // The vibrato shares the tremolo's LFO rate.
    const float rateHz = p.tremoloLfo.rateHz.load (std::memory_order_relaxed);
    p.processTremolo (b.work, p.tremoloDepthSmoother.getCurrentValue(), p.chainSwitches.tremoloShape, rateHz, b.rate);
    p.processVibrato (b.work, p.vibratoDepthSmoother.getCurrentValue(), rateHz);
}

void saturation (ChainBlock& b)
{
    auto& p = b.p;
    const auto& sw = p.chainSwitches;
    betweenFollowers (
        b, p.saturation.autoGain, sw.bypassed[ModuleId::saturation], sw.autogainSat,
        [&]
        {
            // Drive runs before tone, and both are moved by the same saturation LFO and the
            // block's satLfoMode.
            p.processSaturation (b.work, p.satDriveSmoother, p.satLfo, b.rate);
            p.processTone (b.work, b.rate, p.satToneSmoother, p.satLfo);
        },
        [&] (levels::Level after)
        { p.processSatAutoGain (b.work, b.processRate, p.saturation.autoGain.engage, after.rms, after.peak); });
}

void waveFold (ChainBlock& b)
{
    auto& p = b.p;
    const auto& sw = p.chainSwitches;
    betweenFollowers (
        b, p.waveFold.autoGain, sw.bypassed[ModuleId::waveFold], sw.autogainWf,
        [&] { p.processWaveFold (b.work, p.wfFoldSmoother, p.wfSymmetrySmoother, p.wfLfo, b.rate); },
        [&] (levels::Level after)
        { p.processWaveFoldAutoGain (b.work, b.processRate, p.waveFold.autoGain.engage, after.rms, after.peak); });
}

void highpass (ChainBlock& b)
{
    b.p.processHighpass (b.work, b.p.hpCutSmoother, b.p.hpResSmoother, b.p.hpfLfo, b.rate);
}

void grind (ChainBlock& b)
{
    auto& p = b.p;
    const auto& sw = p.chainSwitches;
    const auto& cv = p.chainValues;
    // With bypassSplit false, crush and slew run inside the split band's processing every block,
    // whatever their amounts. Otherwise they run on the whole buffer, and only when one of the two
    // amounts is above zero.
    if (! sw.bypassSplit)
        p.processLpSplitCrush (b.work, p.splitCutSmoother, p.splitResSmoother, p.splitLfo, cv.crushBits, b.hold,
                               sw.grindAlgo, b.grindAmount, b.rate, sw.antiAlias, sw.splitFilter, b.slewAmount);
    else if (b.grindAmount > 0.0f || b.slewAmount > 0.0f)
    {
        p.processBitcrush (b.work, cv.crushBits, b.hold, sw.grindAlgo, b.grindAmount, b.rate, sw.antiAlias);
        p.processSlew (b.work, b.slewAmount, b.rate);
    }
}

void lowpass (ChainBlock& b) { b.p.processLowpass (b.work, b.p.lpCutSmoother, b.p.lpResSmoother, b.p.lpfLfo, b.rate); }

void comb (ChainBlock& b)
{
    b.p.processComb (b.work, b.p.combFeedbackSmoother, b.p.combFreqSmoother, b.p.combLfo, b.rate);
}

void reverb (ChainBlock& b) { b.p.processReverb (b.work, b.reverbSize, b.reverbMix); }

void flanger (ChainBlock& b) { b.p.processFlanger (b.work, b.flangerDepth, b.flangerRate); }

void wowChorus (ChainBlock& b)
{
    // Wow/flutter runs before chorus, and both take the same wowSpeed.
    b.p.processWowFlutter (b.work, b.wowAmount, b.p.chainSwitches.wowSpeed);
    b.p.processChorus (b.work, b.chorusAmount, b.p.chainSwitches.wowSpeed);
}

void phaser (ChainBlock& b) { b.p.processPhaser (b.work, b.phaserDepth, b.phaserRate); }

void gate (ChainBlock& b) { b.p.processNoiseGate (b.work, b.p.chainSwitches.gate, b.processRate); }

void freeze (ChainBlock& b) { b.p.processFreeze (b.work, b.p.currentBpm, b.rate, b.p.chainSwitches); }

void delay (ChainBlock& b)
{
    auto& p = b.p;
    const auto& sw = p.chainSwitches;
    const auto& cv = p.chainValues;
    // In loop mode, the delay writes its repeats through processLooped and leaves them for
    // delay.closeLoop after the last slot. Otherwise processDelay runs with loopMode false and no
    // loop buffers, taking its times from the delay's own smoothers.
    if (sw.delayFbLoop)
        p.delay.processLooped (b.work, cv.delayMixL, cv.delayMixR, cv.feedbackL, cv.feedbackR, p.currentBpm,
                               sw.slowDelay, sw.delayWidth, b.rate, sw.delayFree);
    else
        p.processDelay (b.work, p.delay.time[0], p.delay.time[1], cv.delayMixL, cv.delayMixR, cv.feedbackL,
                        cv.feedbackR, p.currentBpm, sw.slowDelay, sw.delayWidth, b.rate, sw.delayFree, false, nullptr,
                        nullptr);
}
}
