/*
 * Declares the stage operations the processor exposes by name, as a base class templated on the
 * processor itself. Each works in place on the buffer it is given, and its definition reaches the
 * processor's stage members through self(). Processor must derive from StageOperations<Processor>
 * and have every member those definitions use. The first group serves the chain's module steps,
 * and the last group runs after the chain at the host rate.
 */
#pragma once

#include "../LfoUtils.h"
#include "BlockValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The stage operations by the processor's own names (CGAP::processSaturation and the
// rest), one per stage: in place on the block given, with the block's LFO target modes
// (ChainSwitches). The chain's module steps call these same operations, so a direct
// call takes the chain's path. The processor derives from this list of names; the
// stages themselves are its members (StageOperations.cpp).
template <typename Processor>
class StageOperations
{
public:
    void processWidth (juce::AudioBuffer<float>&, Smoother& width);
    void processTremolo (juce::AudioBuffer<float>&, float depth, float shape, float rateHz, float sampleRate);
    void processVibrato (juce::AudioBuffer<float>&, float depth, float rateHz);
    void processSaturation (juce::AudioBuffer<float>&, Smoother& drive, LfoState& satLfo, float sampleRate);
    // Unlike its neighbours, processTone takes sampleRate before the smoother and the LFO.
    void processTone (juce::AudioBuffer<float>&, float sampleRate, Smoother& tone, LfoState& satLfo);
    void processSatAutoGain (juce::AudioBuffer<float>&, double sampleRate, float amount, float currentLevel,
                             float peak);
    void processWaveFold (juce::AudioBuffer<float>&, Smoother& fold, Smoother& symmetry, LfoState& wfLfo,
                          float sampleRate);
    void processWaveFoldAutoGain (juce::AudioBuffer<float>&, double sampleRate, float amount, float currentLevel,
                                  float peak);
    void processHighpass (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& hpfLfo,
                          float sampleRate);
    // processBitcrush and processSlew are also the operations processLpSplitCrush hands to the
    // split band, so their signatures serve both the plain and the split path.
    void processBitcrush (juce::AudioBuffer<float>&, float bits, float hold, int algorithm, float amount,
                          float sampleRate, bool antiAlias);
    void processSlew (juce::AudioBuffer<float>&, float slew, float sampleRate);
    void processLpSplitCrush (juce::AudioBuffer<float>&, Smoother& splitCut, Smoother& splitRes, LfoState& splitLfo,
                              float bits, float hold, int algorithm, float amount, float sampleRate, bool antiAlias,
                              bool postFilter, float slew);
    void processLowpass (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& lpfLfo,
                         float sampleRate);
    void processComb (juce::AudioBuffer<float>&, Smoother& feedback, Smoother& frequency, LfoState& combLfo,
                      float sampleRate);
    void processReverb (juce::AudioBuffer<float>&, float size, float mix);
    void processFlanger (juce::AudioBuffer<float>&, float depth, float rateHz);
    void processWowFlutter (juce::AudioBuffer<float>&, float amount, float speed);
    void processChorus (juce::AudioBuffer<float>&, float amount, float speed);
    void processPhaser (juce::AudioBuffer<float>&, float depth, float rateHz);
    void processNoiseGate (juce::AudioBuffer<float>&, float gate, double sampleRate);
    void processFreeze (juce::AudioBuffer<float>&, float bpm, float sampleRate, const ChainSwitches&);
    // The delay times come in as smoothers, while mix and feedback are plain floats already
    // computed for the block.
    void processDelay (juce::AudioBuffer<float>&, Smoother& timeL, Smoother& timeR, float mixL, float mixR,
                       float feedbackL, float feedbackR, float bpm, bool slow, float width, float sampleRate, bool free,
                       bool loopMode, float* loopL, float* loopR);

    // After the chain, at the host rate.
    void processDCFilter (juce::AudioBuffer<float>&);
    // processAutoGain is the output-level counterpart of the per-stage auto-gains and takes the
    // same amount, level and peak arguments.
    void processAutoGain (juce::AudioBuffer<float>&, float amount, double sampleRate, float currentLevel, float peak);
    void processMix (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& dry, Smoother& mix);
    void processLimiter (juce::AudioBuffer<float>&);
    void processScope (juce::AudioBuffer<float>&);

private:
    // The static_cast compiles only when Processor derives from this class, and it is valid only
    // when the object really is a Processor, which the template cannot check.
    Processor& self() noexcept { return static_cast<Processor&> (*this); }
};
