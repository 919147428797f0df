#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "LfoUtils.h"
#include "Parameters.h"
#include "dsp/AutoGain.h"
#include "dsp/BlockValues.h"
#include "dsp/Comb.h"
#include "dsp/Crackle.h"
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

// The processor. Its stages are types of their own under dsp/, each in a file named
// after it; this class owns them, binds them to the parameters and runs them in the
// order of the slots. Block processing is in dsp/BlockProcessing.cpp, the chain in
// dsp/Chain.cpp, tempo and LFOs in dsp/Transport.cpp, the saved state in
// ProcessorState.cpp.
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
    // What the editor reads and calls.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static constexpr std::array<int, cgparams::moduleCount> defaultChainOrder = cgparams::defaultSlots();
    static constexpr std::array<const char*, grind::algorithmCount> bitcrushAlgoNames = grind::algorithmNames;

    QWScopeCollector scopeCollector { 2048 };
    juce::AudioProcessorValueTreeState parameters;
    juce::String patchName { "UNTITLED PATCH" };

    // Callable from any thread while blocks run: the audio thread carries the reset
    // out at the start of its next block, so no lock is needed on either side.
    void resetDSP();
    void panic();

    void requestResync();
    void resyncLFOs();
    bool resyncPending = false;
    double resyncTargetBeat = 0.0;
    // Read by requestResync on the message thread.
    std::atomic<double> beatPosition { 0.0 };
    RelaxedAtomic<float> currentBpm { 120.0f };
    bool wasPlaying = false;

    LfoState tremoloLfo, lpfLfo, hpfLfo, splitLfo, reverbLfo, flangerLfo, noiseLfo, satLfo, wfLfo, wowLfo, grindLfo,
        combLfo, phaserLfo;

    // The meters, written by the audio thread.
    RelaxedAtomic<float> gateLevelDb { -60.0f };
    RelaxedAtomic<float> outputPeakL { 0.0f }, outputPeakR { 0.0f };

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
    // One block. Early exits and host bypass only advance the smoothers and the
    // transport (play head, transport start, beat; no LFO update, no stop reset).
    void advanceSmoothersAndTransport (int numSamples);
    // The smoother targets and the block-rate skip-ahead (n, doubled while oversampling).
    void advanceSmoothers (int numSamples);
    using PlayState = ::PlayState;
    PlayState readPlayHead();
    // Reads the play head; a transport start zeroes the beat and the LFO phases. Sets
    // wasPlaying and currentBpm.
    PlayState followTransport();
    // Before the chain: the transport, a pending resync, the LFO rates, lfoBlockValues,
    // then the phases and the beat move on.
    void updateLfosForBlock (int numSamples);
    // Like setTargetValue, but a target equal within float tolerance keeps the ramp going.
    static void setSmoothedTarget (Smoother& s, float target) noexcept;

    using LfoBlockValues = ::LfoBlockValues;
    using ChainSwitches = ::ChainSwitches;
    using ChainValues = ::ChainValues;
    LfoBlockValues lfoBlockValues;
    ChainSwitches readChainSwitches() const noexcept;
    ChainSwitches chainSwitches;
    ChainValues chainValues;
    // The fifteen modules in slot order over the (possibly oversampled) work buffer,
    // once chainValues and chainSwitches hold the block's values.
    void runChain (juce::AudioBuffer<float>& workBuffer, double processRate);

    //==========================================================================
    // The stages, and the loop that prepares, re-rates and resets them all (Stage.h
    // says what each of the three may do).
    SvfStage highpass { SvfStage::Type::highpass, svf::highpassMaxCutoff };
    SvfStage lowpass { SvfStage::Type::lowpass, svf::maxCutoff };
    SplitBand splitBand;
    CrusherStage crusher;
    SlewStage slewLimiter;
    CombStage comb;
    SaturationStage saturation;
    WaveFoldStage waveFold;
    VibratoStage vibrato;
    WowFlutterStage wowFlutter;
    ChorusStage chorus;
    FlangerStage flanger;
    PhaserStage phaser;
    ReverbStage reverb;
    DelayStage delay;
    FreezeStage freeze;
    CrackleStage crackle;
    GateStage noiseGate { gateLevelDb };
    DcBlocker dcBlocker;
    // The chain end's: compensates the whole chain's level after down-sampling.
    AutoGainState autoGain;
    LimiterStage limiter;
    DryPath dryPath;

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

    juce::dsp::Oversampling<float> oversampling { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                  true, false };
    // The latency the oversampling switch asks for: the oversampler's, rounded to
    // whole samples, while the switch is on, else 0.
    int latencyForSwitch() const noexcept;
    bool preparedOversampled = false;
    int preparedBlockSize = 0;

    // Set by resetDSP from any thread, taken up by the audio thread.
    std::atomic<bool> resetRequested { false };
    // Carries out a requested reset; audio thread (or while no block runs).
    void applyPendingReset() noexcept;
    void performResetDSP() noexcept;
    // The crusher's whole running state, its generators reseeded (a transport stop).
    void clearGrindState() noexcept;
    // The state-variable filters (high-pass, low-pass, split band) and the DC blockers.
    void clearFilterState() noexcept;

    //==========================================================================
    // Each stage by its operation's name, in place on the block it is given; they
    // forward to the stages above, reading an LFO mode from the parameters where the
    // chain takes it from the block's values.
    void processBitcrush (juce::AudioBuffer<float>&, float bits, float hold, int algorithm, float amount,
                          float sampleRate, bool antiAlias);
    void processLpSplitCrush (juce::AudioBuffer<float>&, Smoother& splitCut, Smoother& splitRes, LfoState& splitLfo,
                              float bits, float hold, int algorithm, float amount, float sampleRate, bool antiAlias,
                              bool postFilter, float slew);
    void processSlew (juce::AudioBuffer<float>&, float slew, float sampleRate);
    void processSaturation (juce::AudioBuffer<float>&, Smoother& drive, LfoState& satLfo, float sampleRate);
    void processTone (juce::AudioBuffer<float>&, float sampleRate, Smoother& tone, LfoState& satLfo);
    void processWaveFold (juce::AudioBuffer<float>&, Smoother& fold, Smoother& symmetry, LfoState& wfLfo,
                          float sampleRate);
    void processSatAutoGain (juce::AudioBuffer<float>&, double sampleRate, float amount, float currentLevel,
                             float peak);
    void processWaveFoldAutoGain (juce::AudioBuffer<float>&, double sampleRate, float amount, float currentLevel,
                                  float peak);
    void processAutoGain (juce::AudioBuffer<float>&, float amount, double sampleRate, float currentLevel, float peak);
    void processHighpass (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& hpfLfo,
                          float sampleRate);
    void processLowpass (juce::AudioBuffer<float>&, Smoother& cutoff, Smoother& resonance, LfoState& lpfLfo,
                         float sampleRate);
    void processComb (juce::AudioBuffer<float>&, Smoother& feedback, Smoother& frequency, LfoState& combLfo,
                      float sampleRate);
    void processDelay (juce::AudioBuffer<float>&, Smoother& timeL, Smoother& timeR, float mixL, float mixR,
                       float feedbackL, float feedbackR, float bpm, bool slow, float width, float sampleRate, bool free,
                       bool loopMode, float* loopL, float* loopR);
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

    // Per-block LFO modulation of a module's two targets a and b (see ModulationLfo).
    using LfoTarget = ModulationLfo::Target;
    static void applyModulationLfo (float v, float depth, int mode, float& a, LfoTarget kindA, float& b,
                                    LfoTarget kindB) noexcept;

    //==========================================================================
    // The smoothers, and what binds them and the LFOs to their parameters, each
    // written once. perBlock: the stages read the value once per block, so the
    // block-rate skip-ahead moves it; hostRate: it runs after down-sampling.
    Smoother grindSmoother, hpCutSmoother, hpResSmoother, lpCutSmoother, lpResSmoother, splitCutSmoother,
        splitResSmoother, satDriveSmoother, satToneSmoother, wfFoldSmoother, wfSymmetrySmoother, reverbSizeSmoother,
        reverbMixSmoother, mixSmoother, noiseSmoother, widthSmoother, wowFlutterSmoother, chorusSmoother,
        tremoloDepthSmoother, vibratoDepthSmoother, delayMixLSmoother, delayMixRSmoother, outputSmoother,
        combFreqSmoother, combFeedbackSmoother;

    struct SmootherRow
    {
        Smoother CGAP::*smoother;
        int param;
        bool perBlock;
        bool hostRate = false;
    };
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
    struct BoundSmoother
    {
        Smoother* smoother;
        int param;
        bool perBlock;
        bool hostRate;
    };
    std::array<BoundSmoother, 37> boundSmoothers() noexcept;
    // Each smoother set to ramp over 20 ms at `rate` (at `hostRate` for those that run
    // at the host rate) and landed on its parameter.
    void restartSmoothers (double rate, double hostRate) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CGAP)
};
