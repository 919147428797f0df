#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "LfoUtils.h"
#include "LockedString.h"
#include "Modules.h"
#include "Parameters.h"
#include "dsp/AutoGain.h"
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
#include "dsp/PassCeiling.h"
#include "dsp/Reverb.h"
#include "dsp/SplitBand.h"
#include "kit/QWScopeCollector.h"
#include "processor/Bindings.h"
#include "processor/BlockValues.h"
#include "processor/StageOperations.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <tuple>

// The processor. It owns the stages (dsp/, each a type of its own that knows nothing of
// this class), binds them to the parameters and runs the modules in the order of the
// slots (Modules.h). Block processing, the chain and the transport live in
// processor/, as do the stage operations by name (StageOperations.h); the saved state
// in ProcessorState.cpp.
class CGAP : public juce::AudioProcessor, public StageOperations<CGAP>
{
public:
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
    // What this processor's state writer puts in a state or preset tree, taken from one:
    // the root (its tag as written) with its "patchName", and for each parameter the
    // child that names it, with its "id" and "value". Null for null.
    static std::unique_ptr<juce::XmlElement> ownStateParts (std::unique_ptr<juce::XmlElement> xml);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    //==========================================================================
    // What the editor reads and calls.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static constexpr std::array<int, modules::count> defaultChainOrder = modules::defaultOrder();
    static constexpr std::array<const char*, grind::algorithmCount> bitcrushAlgoNames = grind::algorithmNames;

    QWScopeCollector scopeCollector { 2048 };
    juce::AudioProcessorValueTreeState parameters;
    // The editor assigns it on the message thread, the state functions on the host's.
    LockedString patchName { "UNTITLED PATCH" };

    // Callable from any thread while blocks run: the audio thread carries the reset
    // out at the start of its next block, so no lock is needed on either side.
    void resetDSP();
    void panic();

    void requestResync();
    void resyncLFOs();
    // The beat at which a requested resync takes effect, NaN while none is pending. One
    // atomic value, so that the audio thread takes exactly the request it saw: a request
    // made in between replaces the value and survives the take.
    std::atomic<double> resyncTargetBeat { std::numeric_limits<double>::quiet_NaN() };
    bool resyncPending() const noexcept { return ! std::isnan (resyncTargetBeat.load (std::memory_order_acquire)); }
    std::atomic<double> beatPosition { 0.0 };   // read by requestResync on the message thread
    RelaxedAtomic<float> currentBpm { 120.0f };
    bool wasPlaying = false;

    LfoState tremoloLfo, lpfLfo, hpfLfo, splitLfo, reverbLfo, flangerLfo, noiseLfo, satLfo, wfLfo, wowLfo, grindLfo,
        combLfo, phaserLfo;

    // The meters, written by the audio thread.
    RelaxedAtomic<float> gateLevelDb { -60.0f };
    RelaxedAtomic<float> outputPeakL { 0.0f }, outputPeakR { 0.0f };

    // Raw (plain) parameter value by host index, e.g. raw ("hp_cut"_p), always within
    // the parameter's range. Lock- and allocation-free; blocks read each once.
    float raw (int index) const noexcept
    {
        return cgparams::withinRange (index, rawParams[(size_t) index]->load (std::memory_order_relaxed));
    }
    std::array<std::atomic<float>*, cgparams::count> rawParams {};

    //==========================================================================
    // One block's steps (processor/). Early exits and host bypass only advance the
    // smoothers and the transport (no LFO update, no stop reset).
    void advanceSmoothersAndTransport (int numSamples);
    // The smoother targets and the block-rate skip-ahead (n, doubled while oversampling).
    void advanceSmoothers (int numSamples);
    PlayState readPlayHead();
    // A transport start zeroes the beat and the LFO phases. Sets wasPlaying and currentBpm.
    PlayState followTransport();
    // Before the chain: the transport, a pending resync, the LFO rates, lfoBlockValues,
    // then the phases and the beat move on.
    void updateLfosForBlock (int numSamples);
    // Like setTargetValue, but a target equal within float tolerance keeps the ramp going.
    static void setSmoothedTarget (Smoother& s, float target) noexcept;

    LfoBlockValues lfoBlockValues;
    ChainSwitches readChainSwitches() const noexcept;
    ChainSwitches chainSwitches;
    ChainValues chainValues;
    // The modules in slot order over the (possibly oversampled) work buffer, once
    // chainValues and chainSwitches hold the block's values.
    void runChain (juce::AudioBuffer<float>& workBuffer, double processRate);
    // Every stage a module runs, back to silence (Stage::reset).
    void resetModule (ModuleId) noexcept;

    //==========================================================================
    // The stages. stages() is their one list: preparation, rate change and reset run
    // over it, and each must be a Stage (dsp/Stage.h).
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
    AutoGainState autoGain;   // the chain end's, after down-sampling
    LimiterStage limiter;
    DryPath dryPath;
    // The level of each slot's pass, held under the chain's ceiling.
    PassCeiling<modules::count> passCeiling;

    auto stages() noexcept
    {
        return std::tie (reverb, delay, freeze, saturation, waveFold, autoGain, noiseGate, limiter, dcBlocker, dryPath,
                         crusher, slewLimiter, highpass, lowpass, splitBand, comb, vibrato, wowFlutter, chorus, flanger,
                         phaser, crackle, passCeiling);
    }
    template <typename Fn>
    void forEachStage (Fn&& fn)
    {
        std::apply ([&fn] (Stage auto&... stage) { (fn (stage), ...); }, stages());
    }
    StageSpec stageSpec (double rate, int hostBlock, int workBlock) const noexcept;

    juce::dsp::Oversampling<float> oversampling { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                  true, false };
    // The oversampler's latency rounded to whole samples while the switch is on, else 0.
    int latencyForSwitch() const noexcept;
    bool preparedOversampled = false;
    int preparedBlockSize = 0;
    // The longest block the buffers are prepared for, whatever the host names.
    static constexpr int longestPreparedBlock = 1 << 16;

    std::atomic<bool> resetRequested { false };   // set by resetDSP, taken up by the audio thread
    void applyPendingReset() noexcept;
    void performResetDSP() noexcept;
    // The crusher's whole running state and the state-variable and DC filters: what a
    // transport stop clears.
    void clearGrindState() noexcept;
    void clearFilterState() noexcept;

    //==========================================================================
    // The smoothers, each bound to its parameter once in smootherTable; the LFOs in lfoTable.
    Smoother grindSmoother, hpCutSmoother, hpResSmoother, lpCutSmoother, lpResSmoother, splitCutSmoother,
        splitResSmoother, satDriveSmoother, satToneSmoother, wfFoldSmoother, wfSymmetrySmoother, reverbSizeSmoother,
        reverbMixSmoother, mixSmoother, noiseSmoother, widthSmoother, wowFlutterSmoother, chorusSmoother,
        tremoloDepthSmoother, vibratoDepthSmoother, delayMixLSmoother, delayMixRSmoother, outputSmoother,
        combFreqSmoother, combFeedbackSmoother;

    static const std::array<SmootherRow, smootherCount> smootherTable;
    static const std::array<LfoRow, lfoCount> lfoTable;
    std::array<LfoState*, lfoCount> allLfos() noexcept;
    // The smoothers of smootherTable, then the depths of the LFOs that have one.
    std::array<BoundSmoother, smootherCount + lfoDepthCount> boundSmoothers() noexcept;
    // Each smoother set to ramp over 20 ms at `rate` (at `hostRate` for those that run
    // at the host rate) and landed on its parameter.
    void restartSmoothers (double rate, double hostRate) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CGAP)
};

extern template class StageOperations<CGAP>;
