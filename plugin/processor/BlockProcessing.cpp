#include "../PluginProcessor.h"
#include "../dsp/Levels.h"

#include <cmath>

namespace
{
using levels::follow;
using levels::measure;

// The dry copy of the block to the scope, where the host's buffer is stereo.
void pushDryToScope (CGAP& p, int n, int c)
{
    if (c >= 2)
        feedScope (p.scopeCollector, p.dryPath.buffer, n);
}

// The transport has stopped: the crusher and the filters start again from silence.
void transportStopReset (CGAP& p)
{
    p.clearGrindState();
    p.clearFilterState();
}

// The Grind amount after its LFO, and the crusher's bit depth and hold from it. The
// Grind LFO is read before the block's LFO update touches it.
void computeGrindValues (CGAP& p, double hostRate)
{
    auto& cv = p.chainValues;
    float g = p.grindSmoother.getCurrentValue();
    const float depth = p.grindLfo.depth.getCurrentValue();
    if (depth > LfoUtils::activeDepth)
    {
        const float v = LfoUtils::blockValue (p.grindLfo);
        g = juce::jlimit (0.0f, 1.0f, g + (2.0f * v - 1.0f) * depth * 0.5f);
    }
    cv.modulatedGrind = g;
    const auto crush = CrusherStage::settingsFor (g, hostRate, p.raw ("quantize"_p) > 0.5f);
    cv.crushBits = crush.bits;
    cv.crushHold = crush.hold;
}

// Brings every rate-dependent engine to the processing rate. The one place the audio
// thread allocates: only when the oversampling switch flips or a longer block arrives.
// It prepares for the longest block the host announced, not just this one: hosts vary
// their block sizes, and each later, longer block would prepare again, clearing the
// oversampler and the filters mid-note with a click.
void prepareProcessingRate (CGAP& p, bool oversampled, int blockSize, int latency)
{
    const int n = std::max (blockSize, p.dryPath.maxBlock());
    const double hostRate = p.getSampleRate();
    const double rate = oversampled ? hostRate * 2.0 : hostRate;
    const int workSize = oversampled ? n * 2 : n;

    p.oversampling.initProcessing ((size_t) n);

    p.restartSmoothers (rate, hostRate);

    p.setLatencySamples (oversampled ? latency : 0);
    p.updateHostDisplay();

    p.preparedOversampled = oversampled;
    p.preparedBlockSize = workSize;

    p.forEachStage ([s = p.stageSpec (rate, n, workSize)] (auto& stage) { stage.setRate (s); });
}

// What the steps of a processed block share about it.
struct BlockFrame
{
    int n = 0, c = 0;
    double hostRate = 44100.0;
    float blockSeconds = 0.0f;
    bool oversampled = false;
    // The latency the oversampling switch asks for now.
    int latency = 0;
};

// Mix at 0 or the bypass switch: the dry copy goes out, and only time moves on.
void passDryThrough (CGAP& p, juce::AudioBuffer<float>& buffer, const BlockFrame& b)
{
    // Only the channels this buffer has: a mono buffer has no second one to clear.
    const int copied = std::min ({ b.c, p.getTotalNumOutputChannels(), p.dryPath.buffer.getNumChannels() });
    for (int ch = 0; ch < copied; ++ch)
        buffer.copyFrom (ch, 0, p.dryPath.buffer, ch, 0, b.n);
    for (int ch = copied; ch < std::min (b.c, p.getTotalNumOutputChannels()); ++ch)
        buffer.clear (ch, 0, b.n);
    if (b.n > 0)
        pushDryToScope (p, b.n, b.c);
    p.advanceSmoothersAndTransport (b.n);
}

// The smoothers, the switches and the values the chain takes for the whole block.
void readBlockValues (CGAP& p, const BlockFrame& b)
{
    p.advanceSmoothers (b.n);

    p.chainSwitches = p.readChainSwitches();
    const auto& sw = p.chainSwitches;

    p.chainValues.hostRate = b.hostRate;
    computeGrindValues (p, b.hostRate);

    p.delay.time[0].setTargetValue (sw.delayTimeL);
    p.delay.time[1].setTargetValue (sw.delayTimeR);
    p.chainValues.delayMixL = p.delayMixLSmoother.getCurrentValue();
    p.chainValues.delayMixR = p.delayMixRSmoother.getCurrentValue();
    p.chainValues.feedbackL = 0.85f * p.chainValues.delayMixL;
    p.chainValues.feedbackR = 0.85f * p.chainValues.delayMixR;
}

// A stopped transport clears the crusher and the filters; then the LFOs take their
// block step, which also answers a start.
void followTransport (CGAP& p, const BlockFrame& b)
{
    if (p.wasPlaying && ! p.readPlayHead().playing)
        transportStopReset (p);

    p.updateLfosForBlock (b.n);
}

// The three auto-gains before the chain: the input level, then the engage ramps
// (0.5 s in; a switched-off gain drifts back to unity with 10 ms).
void autoGainBeforeChain (CGAP& p, const juce::AudioBuffer<float>& input, const BlockFrame& b, bool autogainOn)
{
    follow (p.autoGain.preLevel, measure (input).rms, b.blockSeconds);

    const float engageStep = (float) b.n / (float) (b.hostRate * 0.5);
    const float release = 1.0f - std::exp (-b.blockSeconds / 0.01f);
    const auto& sw = p.chainSwitches;
    for (auto [state, on] :
         { std::pair { &p.autoGain, autogainOn }, std::pair { &p.saturation.autoGain, sw.autogainSat },
           std::pair { &p.waveFold.autoGain, sw.autogainWf } })
        state->advanceEngage (on, engageStep, release);
}

// The chain's auto-gain after it: the output level, then the gain towards the input's.
void autoGainAfterChain (CGAP& p, juce::AudioBuffer<float>& buffer, const BlockFrame& b, bool autogainOn)
{
    const auto out = measure (buffer);
    follow (p.autoGain.postLevel, out.rms, b.blockSeconds);
    if (autogainOn)
        p.processAutoGain (buffer, p.autoGain.engage, b.hostRate, out.rms, out.peak);
}

// The chain over the block, at twice the host rate while oversampling. The engines
// follow a flip of the switch or a longer block first.
void runChainAtProcessingRate (CGAP& p, juce::AudioBuffer<float>& buffer, const BlockFrame& b)
{
    const int workSize = b.oversampled ? b.n * 2 : b.n;
    if (b.oversampled != p.preparedOversampled || workSize > p.preparedBlockSize)
        prepareProcessingRate (p, b.oversampled, b.n, b.latency);

    juce::dsp::AudioBlock<float> hostBlock (buffer);
    float* workChannels[2] {};
    juce::AudioBuffer<float> upsampled;
    double processRate = b.hostRate;
    if (b.oversampled)
    {
        buffer.setNotClear();
        auto up = p.oversampling.processSamplesUp (hostBlock);
        const int workChannelCount = std::min (2, (int) up.getNumChannels());
        for (int ch = 0; ch < workChannelCount; ++ch)
            workChannels[ch] = up.getChannelPointer ((size_t) ch);
        upsampled.setDataToReferTo (workChannels, workChannelCount, (int) up.getNumSamples());
        processRate = b.hostRate * 2.0;
    }

    p.runChain (b.oversampled ? upsampled : buffer, processRate);

    if (b.oversampled)
    {
        buffer.setNotClear();
        p.oversampling.processSamplesDown (hostBlock);
    }
}

// At the host rate after the chain: the DC blocker where a stage can have left an
// offset, the auto-gain, the dry/wet mix, the limiter, the scope, the output gain and
// the peak meters.
void finishOutput (CGAP& p, juce::AudioBuffer<float>& buffer, const BlockFrame& b, float satDriveRaw, bool autogainOn,
                   bool limiterOn)
{
    if (p.chainValues.modulatedGrind > 0.0f || satDriveRaw > 0.0f
        || (! p.chainSwitches.bypassed[ModuleId::waveFold] && p.raw ("wf_fold"_p) > 0.0f))
        p.processDCFilter (buffer);

    // The down-sampler's filters ring over a sharp edge in what the chain made, and the
    // DC filter moves a block by the offset it takes out: the chain's end is held under
    // the same ceiling as each of its passes.
    p.passCeiling.atChainEnd (buffer, (float) b.hostRate, b.blockSeconds);

    autoGainAfterChain (p, buffer, b, autogainOn);

    p.processMix (buffer, p.dryPath.buffer, p.mixSmoother);

    if (limiterOn)
        p.processLimiter (buffer);

    p.processScope (buffer);

    if (! buffer.hasBeenCleared())
    {
        const float gain = p.outputSmoother.getCurrentValue();
        for (int ch = 0; ch < b.c; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, b.n);
    }

    const float pL = buffer.getMagnitude (0, 0, b.n);
    const float pR = b.c >= 2 ? buffer.getMagnitude (1, 0, b.n) : 0.0f;
    const float decay = std::exp (-b.blockSeconds / 0.1f);
    p.outputPeakL = std::max (p.outputPeakL * decay, pL);
    p.outputPeakR = std::max (p.outputPeakR * decay, pR);
}

void processOneBlock (CGAP& p, juce::AudioBuffer<float>& buffer)
{
    const float mixRaw = p.raw ("mix"_p);
    juce::ScopedNoDenormals noDenormals;

    BlockFrame b;
    b.n = buffer.getNumSamples();
    b.c = buffer.getNumChannels();
    b.hostRate = p.getSampleRate();
    b.blockSeconds = (float) b.n / (float) b.hostRate;
    b.oversampled = p.raw ("oversample"_p) > 0.5f;
    b.latency = p.latencyForSwitch();
    const bool earlyExit = mixRaw <= 0.0f || p.raw ("bypass"_p) > 0.5f;

    // An early exit prepares nothing, so the host has not been told about a switch
    // that changed since: the dry copy keeps to the latency the host compensates.
    p.dryPath.process (buffer, earlyExit ? p.getLatencySamples() : b.latency);

    if (earlyExit)
    {
        passDryThrough (p, buffer, b);
        return;
    }

    const float satDriveRaw = p.raw ("sat_drive"_p);
    readBlockValues (p, b);

    // An empty block carries no time and no level: it takes up the parameter targets
    // and leaves the followers, gains, meters, transport and LFOs where they are. A
    // transport change is taken up by the next block that carries time.
    if (b.n == 0 || b.c == 0)
        return;

    followTransport (p, b);

    const bool autogainOn = p.raw ("autogain"_p) > 0.5f;
    const bool limiterOn = p.raw ("limiter"_p) > 0.5f;

    autoGainBeforeChain (p, buffer, b, autogainOn);
    runChainAtProcessingRate (p, buffer, b);
    finishOutput (p, buffer, b, satDriveRaw, autogainOn, limiterOn);
}

void processOneBypassedBlock (CGAP& p, juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    // The latency the host was told and compensates, whatever the switch says now;
    // the next processed block reports a change.
    p.dryPath.process (buffer, p.getLatencySamples());

    for (int ch = 0; ch < std::min (c, p.dryPath.buffer.getNumChannels()); ++ch)
        buffer.copyFrom (ch, 0, p.dryPath.buffer, ch, 0, n);

    if (n > 0)
        pushDryToScope (p, n, c);

    p.advanceSmoothersAndTransport (n);
}

// Hosts may exceed the block size they prepared with; such a block is worked through
// in pieces no longer than the dry path and the oversampler were sized for. The
// pieces refer to the host's memory, so nothing is allocated.
template <typename Fn>
void inPreparedPieces (CGAP& p, juce::AudioBuffer<float>& buffer, Fn&& processPiece)
{
    const int maxBlock = p.dryPath.maxBlock();
    const int n = buffer.getNumSamples();
    if (n <= maxBlock)
    {
        processPiece (p, buffer);
        return;
    }

    for (int start = 0; start < n; start += maxBlock)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (maxBlock, n - start));
        processPiece (p, piece);
    }
}

// A host or an upstream plug-in can hand over NaN or infinite samples. Once inside,
// they would stay in every filter, delay line and reverb for good and silence the
// effect until it is reset, so they are taken as silence at the door. So are samples
// far past full scale (an upstream plug-in running away): the oversampler's sums
// overflow on them, and the chain's guard would silence them one stage in anyway.
void silenceRunaway (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* in = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (levels::isRunaway (in[i]))
                buffer.getWritePointer (ch)[i] = 0.0f;
    }
}
}

void CGAP::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyPendingReset();

    // Not prepared yet (or no rate known): there is nothing to process with, and a
    // rate of 0 would give the engines infinite LFO increments. A host can also name
    // a rate without preparing again (a VST3 host's setup while inactive): one outside
    // the supported rates would size the engines for it on the next switch.
    if (! dryPath.isPrepared() || ! hostRates::supported (getSampleRate()))
        return;

    silenceRunaway (buffer);
    inPreparedPieces (*this, buffer, processOneBlock);
}

void CGAP::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyPendingReset();

    if (! dryPath.isPrepared() || ! hostRates::supported (getSampleRate()))
        return;

    silenceRunaway (buffer);
    inPreparedPieces (*this, buffer, processOneBypassedBlock);
}
