#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Crackle.h"
#include "LfoUtils.h"
#include "Parameters.h"
#include "dsp/AutoGain.h"
#include "dsp/Comb.h"
#include "dsp/Delay.h"
#include "dsp/Drive.h"
#include "dsp/DryPath.h"
#include "dsp/Dynamics.h"
#include "dsp/Filters.h"
#include "dsp/Freeze.h"
#include "dsp/Grind.h"
#include "dsp/GrindAlgorithms.h"
#include "dsp/Modulation.h"
#include "dsp/Reverb.h"
#include "dsp/SplitBand.h"
#include "kit/QWScopeCollector.h"

#include <array>
#include <atomic>
#include <vector>

class CGAP : public juce::AudioProcessor
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    CGAP();
    ~CGAP() override;

    //==========================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    //==========================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static constexpr std::array<int, cgparams::moduleCount> defaultChainOrder = cgparams::defaultSlots();
    static constexpr std::array<const char*, grind::algorithmCount> bitcrushAlgoNames = grind::algorithmNames;

    // Callable from any thread while blocks run: the audio thread carries the reset
    // out at the start of its next block, so no lock is needed on either side.
    void resetDSP();
    void panic();

    void requestResync();
    void resyncLFOs();

    // Raw (plain) parameter value by host index, e.g. raw ("hp_cut"_p). Lock- and
    // allocation-free; the audio thread reads each parameter once per block.
    // Always finite and inside the parameter's range, whatever a host stored: the
    // VST3 wrapper passes automation values through unchecked, and a single NaN that
    // reached a smoother or a filter would stay in its state for good. Not a number
    // reads as the default.
    float raw (int index) const noexcept
    {
        const float v = rawParams[(size_t) index]->load (std::memory_order_relaxed);
        const auto& spec = cgparams::table[(size_t) index];
        if (v >= spec.min && v <= spec.max)
            return v;
        if (v > spec.max)
            return spec.max;
        if (v < spec.min)
            return spec.min;
        return spec.defaultValue;
    }
    std::array<std::atomic<float>*, cgparams::count> rawParams {};

    //==========================================================================
    // Stage operations, each in place on the block it is given.
    // Early exits and host bypass: advanceSmoothers, then the play head, transport
    // start and beat advance (no LFO update, no stop reset).
    void advanceSmoothersAndTransport (int numSamples);
    // The 37 smoother targets and the block-rate skip-ahead (n, doubled while
    // oversampling). The main path calls this, then readPlayHead for its stop reset,
    // then updateLfosForBlock.
    void advanceSmoothers (int numSamples);
    // Tempo (120 when the host gives none, or one that is not a positive finite
    // number) and play flag of the host's play head.
    struct PlayState { float bpm = 120.0f; bool playing = false; };
    PlayState readPlayHead();
    // Reads the play head; a transport start zeroes the beat and the LFO phases. Sets
    // wasPlaying and currentBpm.
    PlayState followTransport();
    // The per-block LFO update that runs before the chain: reads the play head itself,
    // handles the transport start, sets wasPlaying and currentBpm, takes up a pending
    // resync, updates the rates, fills lfoBlockValues, advances the phases and the beat.
    void updateLfosForBlock (int numSamples);
    // Like setTargetValue, but a target equal within float tolerance keeps the ramp going.
    static void setSmoothedTarget (Smoother& s, float target) noexcept;

    // Shape value (0..1) of the five block-rate LFOs at the start of the block: after
    // their rate update and re-alignment, before the phase advance. The chain turns
    // them into (2v - 1) x depth where depth > 0.001 and the mode is not 3; 0.5 is neutral.
    struct LfoBlockValues { float reverb = 0.5f, flanger = 0.5f, phaser = 0.5f, noise = 0.5f, wow = 0.5f; };
    LfoBlockValues lfoBlockValues;
    // The fifteen modules in slot order over the (possibly oversampled) work buffer.
    // processBlock fills chainValues (the Grind and delay values of the block) and
    // chainSwitches before calling it.
    void runChain (juce::AudioBuffer<float>& workBuffer, double processRate);

    // The slot list, the bypass flags and the switches the modules take, read once per
    // block: a module standing in two slots, and every stage, see one value for the
    // whole block even while the host moves a parameter.
    struct ChainSwitches
    {
        int slots[cgparams::moduleCount] {};
        bool bypassed[cgparams::moduleCount] {}; // by module id, from cgparams::moduleBypass
        bool bypassSplit = true;
        bool autogainSat = false, autogainWf = false, antiAlias = false, splitFilter = false;
        bool slowDelay = false, delayFree = false, delayFbLoop = false, freeze = false;
        int satLfoMode = 0, wfLfoMode = 0;
        int grindAlgo = 0;
        float slew = 0.0f, gate = 0.0f, tremoloShape = 0.5f, wowSpeed = 0.5f;
        float delayWidth = 0.5f, delayTimeL = 0.0f, delayTimeR = 0.0f;
        int hpfLfoMode = 0, lpfLfoMode = 0, splitLfoMode = 0, combLfoMode = 0;
        // What the block-rate LFOs move, and their target modes.
        float flangerDepth = 0.0f, flangerRate = 0.0f, phaserDepth = 0.0f, phaserRate = 0.0f, width = 0.5f;
        int reverbLfoMode = 0, flangerLfoMode = 0, phaserLfoMode = 0, noiseLfoMode = 0, wowLfoMode = 0;
    };
    ChainSwitches readChainSwitches() const noexcept;
    ChainSwitches chainSwitches;

    struct ChainValues
    {
        double hostRate = 44100.0;
        float modulatedGrind = 0.0f;
        float crushBits = 16.0f;
        float crushHold = 1.0f;   // host-rate samples, already rounded when quantize is on
        float delayMixL = 0.0f, delayMixR = 0.0f;
        float feedbackL = 0.0f, feedbackR = 0.0f;
    };
    ChainValues chainValues;

    void processBitcrush (juce::AudioBuffer<float>&, float bits, float hold, int algorithm, float amount, float sampleRate, bool antiAlias);
    void processLpSplitCrush (juce::AudioBuffer<float>&, Smoother& splitCut, Smoother& splitRes, LfoState& splitLfo,
                              float bits, float hold, int algorithm, float amount, float sampleRate, bool antiAlias,
                              bool postFilter, float slew);
    void processSlew (juce::AudioBuffer<float>&, float slew, float sampleRate);

    void processSaturation (juce::AudioBuffer<float>&, Smoother& drive, LfoState& satLfo, float sampleRate);
    void processTone (juce::AudioBuffer<float>&, float sampleRate, Smoother& tone, LfoState& satLfo);
    void processWaveFold (juce::AudioBuffer<float>&, Smoother& fold, Smoother& symmetry, LfoState& wfLfo, float sampleRate);
    void processSatAutoGain (juce::AudioBuffer<float>&, double sampleRate, float amount, float currentLevel, float peak);
    void processWaveFoldAutoGain (juce::AudioBuffer<float>&, double sampleRate, float amount, float currentLevel, float peak);
    void processAutoGain (juce::AudioBuffer<float>&, float amount, double sampleRate, float currentLevel, float peak);

    void processHighpass (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& hpfLfo, float sampleRate);
    void processLowpass (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& lpfLfo, float sampleRate);
    void processComb (juce::AudioBuffer<float>&, Smoother& feedback, Smoother& frequency, LfoState& combLfo, float sampleRate);

    void processDelay (juce::AudioBuffer<float>&, Smoother& timeL, Smoother& timeR, float mixL, float mixR,
                       float feedbackL, float feedbackR, float bpm, bool slow, float width, float sampleRate,
                       bool free, bool loopMode, float* loopL, float* loopR);

    // Per-block LFO modulation of a module's two targets a and b (see ModulationLfo).
    using LfoTarget = ModulationLfo::Target;
    static void applyModulationLfo (float v, float depth, int mode, float& a, LfoTarget kindA,
                                    float& b, LfoTarget kindB) noexcept;

    void processWidth (juce::AudioBuffer<float>&, Smoother& width);
    void processTremolo (juce::AudioBuffer<float>&, float depth, float shape, float rateHz, float sampleRate);
    void processVibrato (juce::AudioBuffer<float>&, float depth, float rateHz);
    void processWowFlutter (juce::AudioBuffer<float>&, float amount, float speed);
    void processChorus (juce::AudioBuffer<float>&, float amount, float speed);
    void processFlanger (juce::AudioBuffer<float>&, float depth, float rateHz);
    void processPhaser (juce::AudioBuffer<float>&, float depth, float rateHz);
    void processReverb (juce::AudioBuffer<float>&, float size, float mix);
    void processFreeze (juce::AudioBuffer<float>&, float bpm, float sampleRate, const ChainSwitches&);

    void processNoiseGate (juce::AudioBuffer<float>&, float gate, double sampleRate);
    void processMix (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& dry, Smoother& mix);
    void processLimiter (juce::AudioBuffer<float>&);
    void processDCFilter (juce::AudioBuffer<float>&);
    void processScope (juce::AudioBuffer<float>&);

    //==========================================================================
    // Members, in the order the rest of the plug-in relies on.
    QWScopeCollector scopeCollector { 2048 };
    juce::AudioProcessorValueTreeState parameters;
    juce::String patchName { "UNTITLED PATCH" };

    LfoState tremoloLfo, lpfLfo, hpfLfo, splitLfo, reverbLfo, flangerLfo, noiseLfo, satLfo, wfLfo, wowLfo,
             grindLfo, combLfo, phaserLfo;

    // Writes the gate display, gateLevelDb.
    GateStage noiseGate { gateLevelDb };
    // Read by requestResync on the message thread.
    std::atomic<double> beatPosition { 0.0 };
    bool resyncPending = false;
    double resyncTargetBeat = 0.0;
    RelaxedAtomic<float> currentBpm { 120.0f };   // read by the editor
    bool wasPlaying = false;

    SvfStage highpass { SvfStage::Type::highpass, svf::highpassMaxCutoff };
    SvfStage lowpass { SvfStage::Type::lowpass, svf::maxCutoff };
    SplitBand splitBand;
    DcBlocker dcBlocker;

    VibratoStage vibrato;
    WowFlutterStage wowFlutter;
    ChorusStage chorus;
    FlangerStage flanger;
    PhaserStage phaser;
    ReverbStage reverb;

    DelayStage delay;
    CombStage comb;
    FreezeStage freeze;

    CrackleStage crackle;

    CrusherStage crusher;
    SlewStage slewLimiter;

    juce::dsp::Oversampling<float> oversampling {
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false
    };
    // The latency the oversampling switch asks for: the oversampler's, rounded to
    // whole samples, while the switch is on, else 0.
    int latencyForSwitch() const noexcept;
    bool preparedOversampled = false;
    int preparedBlockSize = 0;
    DryPath dryPath;

    SaturationStage saturation;
    WaveFoldStage waveFold;
    // The chain end's: compensates the whole chain's level after down-sampling.
    AutoGainState autoGain;
    LimiterStage limiter;
    // The meters the editor reads while blocks run.
    RelaxedAtomic<float> gateLevelDb { -60.0f };
    RelaxedAtomic<float> outputPeakL { 0.0f }, outputPeakR { 0.0f };

    Smoother grindSmoother, hpCutSmoother, hpResSmoother, lpCutSmoother, lpResSmoother, splitCutSmoother,
             splitResSmoother, satDriveSmoother, satToneSmoother, wfFoldSmoother, wfSymmetrySmoother,
             reverbSizeSmoother, reverbMixSmoother, mixSmoother, noiseSmoother, widthSmoother, wowFlutterSmoother,
             chorusSmoother, tremoloDepthSmoother, vibratoDepthSmoother, delayMixLSmoother, delayMixRSmoother,
             outputSmoother, combFreqSmoother, combFeedbackSmoother;

    //==========================================================================
    // What binds the smoothers and the LFOs to their parameters, each written once.
    // perBlock: the stages read the value once per block, so the block-rate skip-ahead
    // moves it; hostRate: it runs after down-sampling, at the host rate.
    struct SmootherRow { Smoother CGAP::*smoother; int param; bool perBlock; bool hostRate = false; };
    static const std::array<SmootherRow, 25> smootherTable;

    // One row per LFO: its parameters (-1 where it has none), whether its depth is read
    // per block, and where its value at the start of the block goes when the chain reads
    // it per block. The tremolo steps through its own table.
    struct LfoRow
    {
        LfoState CGAP::*lfo;
        int rate, free, phase, shape, mode, depth;
        bool depthPerBlock;
        float LfoBlockValues::*blockValue;
        bool tremoloSteps = false;
    };
    static const std::array<LfoRow, 13> lfoTable;

    // The thirteen LFOs, in the table's order.
    std::array<LfoState*, 13> allLfos() noexcept;

    // Every smoother with its parameter: the 25 of smootherTable, then the depths of the
    // twelve LFOs that have one.
    struct BoundSmoother { Smoother* smoother; int param; bool perBlock; bool hostRate; };
    std::array<BoundSmoother, 37> boundSmoothers() noexcept;
    // Each smoother set to ramp over 20 ms at `rate` (at `hostRate` for those that run
    // at the host rate) and landed on its parameter.
    void restartSmoothers (double rate, double hostRate) noexcept;

    // The stages that are types of their own, for the loops that prepare, re-rate and
    // reset them all (see Stage.h for what each operation may do).
    template <typename Fn>
    void forEachStage (Fn&& fn)
    {
        fn (reverb);
        fn (delay);
        fn (freeze);
        fn (saturation);
        fn (waveFold);
        fn (autoGain);
        fn (noiseGate);
        fn (limiter);
        fn (dcBlocker);
        fn (dryPath);
        fn (crusher);
        fn (slewLimiter);
        fn (highpass);
        fn (lowpass);
        fn (splitBand);
        fn (comb);
        fn (vibrato);
        fn (wowFlutter);
        fn (chorus);
        fn (flanger);
        fn (phaser);
        fn (crackle);
    }
    StageSpec stageSpec (double rate, int hostBlock, int workBlock) const noexcept;

    // Set by resetDSP from any thread, taken up by the audio thread.
    std::atomic<bool> resetRequested { false };
    // Carries out a requested reset; audio thread (or while no block runs).
    void applyPendingReset() noexcept;
    void performResetDSP() noexcept;
    // The crusher's whole running state, its generators reseeded (preparation, reset
    // and a transport stop share it).
    void clearGrindState() noexcept;
    // The state of the state-variable filters (high-pass, low-pass, split band) and the DC blockers.
    void clearFilterState() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CGAP)
};
