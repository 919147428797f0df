#include "../PluginProcessor.h"
#include "Levels.h"

#include <cmath>

namespace
{
using levels::follow;
using levels::measure;
}

void CGAP::runChain (juce::AudioBuffer<float>& work, double processRate)
{
    const auto& cv = chainValues;
    const int n = work.getNumSamples();
    const double hostRate = cv.hostRate;
    const float blockSeconds = (float) ((double) n / processRate);
    const float rate = (float) processRate;

    const auto on = [this] (int index) { return raw (index) > 0.5f; };

    int slots[15];
    for (int i = 0; i < 15; ++i)
        slots[i] = (int) raw ("slot0"_p + i);

    // Block-rate modulated values.
    const auto& v = lfoBlockValues;
    const auto depthOf = [] (const LfoState& lfo) { return lfo.depth.getCurrentValue(); };
    using T = LfoTarget;

    float reverbSize = reverbSizeSmoother.getCurrentValue();
    float reverbMix = reverbMixSmoother.getCurrentValue();
    applyModulationLfo (v.reverb, depthOf (reverbLfo), (int) raw ("reverb_lfo_mode"_p), reverbSize, T::unit, reverbMix, T::unit);

    float flangerDepth = raw ("flanger_depth"_p);
    float flangerRate = raw ("flanger_rate"_p);
    applyModulationLfo (v.flanger, depthOf (flangerLfo), (int) raw ("flanger_lfo_mode"_p), flangerDepth, T::unit, flangerRate, T::rate);

    float phaserDepth = raw ("phaser_depth"_p);
    float phaserRate = raw ("phaser_rate"_p);
    applyModulationLfo (v.phaser, depthOf (phaserLfo), (int) raw ("phaser_lfo_mode"_p), phaserDepth, T::unit, phaserRate, T::rate);

    // The width the noise LFO moves is the raw parameter, and the moved value becomes
    // the smoother's target (unmoved, that is the target it already has).
    float noiseAmount = noiseSmoother.getCurrentValue();
    float width = raw ("width"_p);
    applyModulationLfo (v.noise, depthOf (noiseLfo), (int) raw ("noise_lfo_mode"_p), noiseAmount, T::unit, width, T::unit);
    setSmoothedTarget (widthSmoother, width);

    float wowAmount = wowFlutterSmoother.getCurrentValue();
    float chorusAmount = chorusSmoother.getCurrentValue();
    applyModulationLfo (v.wow, depthOf (wowLfo), (int) raw ("wow_lfo_mode"_p), wowAmount, T::unit, chorusAmount, T::unit);

    const bool bypassGrind = on ("bypass_grind"_p);
    const float grindAmount = bypassGrind ? 0.0f : cv.modulatedGrind;
    const float slewAmount = bypassGrind ? 0.0f : raw ("slew"_p);
    const float hold = cv.crushHold * (float) (processRate / hostRate);
    const int algorithm = (int) raw ("grind_algo"_p);
    const bool antiAlias = on ("anti_alias"_p);
    const float wowSpeed = raw ("wow_speed"_p);

    bool loopDelayRan = false;
    bool stereoFeed = false;
    int pL = 0, pR = 0;

    for (int slot = 0; slot < 15; ++slot)
    {
        switch (slots[slot])
        {
            case 0:
                if (! on ("bypass_noise_width"_p))
                {
                    processWidth (work, widthSmoother);
                    crackle.process (work, noiseAmount, rate);
                }
                break;

            case 1:
                if (! on ("bypass_tremolo"_p))
                {
                    const float trem = tremoloLfo.rateHz.load (std::memory_order_relaxed);
                    processTremolo (work, tremoloDepthSmoother.getCurrentValue(), raw ("tremolo_shape"_p), trem, rate);
                    processVibrato (work, vibratoDepthSmoother.getCurrentValue(), trem);
                }
                break;

            case 2:
            {
                follow (satAutoGain.preLevel, measure (work).rms, blockSeconds);
                if (! on ("bypass_sat"_p))
                {
                    processSaturation (work, satDriveSmoother, satLfo, rate);
                    processTone (work, rate, satToneSmoother, satLfo);
                }
                const auto after = measure (work);
                follow (satAutoGain.postLevel, after.rms, blockSeconds);
                if (on ("autogain_sat"_p))
                    processSatAutoGain (work, processRate, satAutoGain.engage, after.rms, after.peak);
                break;
            }

            case 3:
            {
                follow (wfAutoGain.preLevel, measure (work).rms, blockSeconds);
                if (! on ("bypass_wf"_p))
                    processWaveFold (work, wfFoldSmoother, wfSymmetrySmoother, wfLfo, rate);
                const auto after = measure (work);
                follow (wfAutoGain.postLevel, after.rms, blockSeconds);
                if (on ("autogain_wavefold"_p))
                    processWaveFoldAutoGain (work, processRate, wfAutoGain.engage, after.rms, after.peak);
                break;
            }

            case 4:
                if (! on ("bypass_hp"_p))
                    processHighpass (work, hpCutSmoother, hpResSmoother, hpfLfo, rate);
                break;

            case 5:
                if (! on ("bypass_split"_p))
                {
                    processLpSplitCrush (work, splitCutSmoother, splitResSmoother, splitLfo, cv.crushBits, hold, algorithm,
                                         grindAmount, rate, antiAlias, on ("split_filter"_p), slewAmount);
                }
                else if (grindAmount > 0.0f || slewAmount > 0.0f)
                {
                    processBitcrush (work, cv.crushBits, hold, algorithm, grindAmount, rate, antiAlias);
                    processSlew (work, slewAmount, rate);
                }
                break;

            case 6:
                if (! on ("bypass_lp"_p))
                    processLowpass (work, lpCutSmoother, lpResSmoother, lpfLfo, rate);
                break;

            case 7:
                if (! on ("bypass_comb"_p))
                    processComb (work, combFeedbackSmoother, combFreqSmoother, combLfo, rate);
                break;

            case 8:
                if (! on ("bypass_reverb"_p))
                    processReverb (work, reverbSize, reverbMix);
                break;

            case 9:
                if (! on ("bypass_flanger"_p))
                    processFlanger (work, flangerDepth, flangerRate);
                break;

            case 10:
                if (! on ("bypass_wow_chorus"_p))
                {
                    processWowFlutter (work, wowAmount, wowSpeed);
                    processChorus (work, chorusAmount, wowSpeed);
                }
                break;

            case 11:
                if (! on ("bypass_phaser"_p))
                    processPhaser (work, phaserDepth, phaserRate);
                break;

            case 12:
                if (! on ("bypass_gate"_p))
                    processNoiseGate (work, raw ("gate"_p), processRate);
                break;

            case 13:
                processFreeze (work, currentBpm, rate);
                break;

            case 14:
            {
                if (on ("bypass_delay"_p))
                    break;

                const bool slow = on ("slow_delay"_p);
                const bool free = on ("delay_free"_p);
                const float delayWidth = raw ("delay_width"_p);

                if (! on ("delay_fb_loop"_p))
                {
                    processDelay (work, delayTimeL, delayTimeR, cv.delayMixL, cv.delayMixR, cv.feedbackL, cv.feedbackR,
                                  currentBpm, slow, delayWidth, rate, free, false, nullptr, nullptr);
                    break;
                }

                stereoFeed = cv.delayMixR > 0.0f && work.getNumChannels() >= 2;
                if (! stereoFeed && cv.delayMixL <= 0.0f)
                    break;

                // The loop buffers were sized for twice the prepared block, which is
                // the longest work block there can be.
                jassert ((size_t) n <= delayLoopL.size());
                pL = delayWritePosL;
                pR = delayWritePosR;
                processDelay (work, delayTimeL, delayTimeR, cv.delayMixL, cv.delayMixR, cv.feedbackL, cv.feedbackR,
                              currentBpm, slow, delayWidth, rate, free, true, delayLoopL.data(), delayLoopR.data());
                loopDelayRan = true;
                break;
            }

            default:
                break;
        }
    }

    // The repeats of a looped delay pass through every module after it before they
    // are written back into the lines.
    if (loopDelayRan && n > 0 && delayLength > 0)
    {
        const auto writeBack = [&] (std::vector<float>& line, int start, const float* out, const std::vector<float>& loop, float fb)
        {
            int pos = start % delayLength;
            for (int i = 0; i < n; ++i)
            {
                line[(size_t) pos] = juce::jlimit (-2.0f, 2.0f, out[i] * fb + loop[(size_t) i]);
                if (++pos == delayLength)
                    pos = 0;
            }
        };
        if (cv.delayMixL > 0.0f)
            writeBack (delayLineL, pL, work.getReadPointer (0), delayLoopL, cv.feedbackL);
        if (stereoFeed)
            writeBack (delayLineR, pR, work.getReadPointer (1), delayLoopR, cv.feedbackR);
    }
}
