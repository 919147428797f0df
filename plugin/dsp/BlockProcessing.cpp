#include "../PluginProcessor.h"
#include "Levels.h"

#include <cmath>

namespace
{
using levels::follow;
using levels::measure;

// Writes the block into the dry rings and reads the copy aligned by `latency` into
// dryBuffer. Shared by processed and bypassed blocks, so either continues the other.
void runDryPath (CGAP& p, const juce::AudioBuffer<float>& buffer, int latency)
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    const int len = p.dryDelayLength;

    if (n > 0 && c > 0)
    {
        const auto write = [&] (std::vector<float>& ring, const float* src)
        {
            int pos = p.dryDelayWritePos;
            for (int i = 0; i < n; ++i)
            {
                ring[(size_t) pos] = src[i];
                if (++pos == len)
                    pos = 0;
            }
        };
        const auto read = [&] (const std::vector<float>& ring, float* dst)
        {
            int pos = (p.dryDelayWritePos - latency + len) % len;
            for (int i = 0; i < n; ++i)
            {
                dst[i] = ring[(size_t) pos];
                if (++pos == len)
                    pos = 0;
            }
        };

        write (p.dryDelayL, buffer.getReadPointer (0));
        if (c >= 2)
            write (p.dryDelayR, buffer.getReadPointer (1));

        read (p.dryDelayL, p.dryBuffer.getWritePointer (0));
        if (c >= 2)
            read (p.dryDelayR, p.dryBuffer.getWritePointer (1));
    }

    p.dryDelayWritePos = (p.dryDelayWritePos + n) % len;
}

void pushDryToScope (CGAP& p, int n, int c)
{
    if (c < 2)
        return;
    const float* l = p.dryBuffer.getReadPointer (0);
    const float* r = p.dryBuffer.getReadPointer (1);
    for (int i = 0; i < n; ++i)
        p.scopeCollector.pushSample (l[i], r[i]);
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
    cv.crushBits = 16.0f - 13.0f * std::pow (g, 0.35f);
    cv.crushHold = 1.0f + 31.0f * std::pow (g, 1.5f) * (float) (hostRate / 48000.0);
    if (p.raw ("quantize"_p) > 0.5f)
    {
        cv.crushBits = std::round (cv.crushBits);
        cv.crushHold = std::round (cv.crushHold);
    }
}

// Brings every rate-dependent engine to the processing rate. The one place the audio
// thread allocates: only when the oversampling switch flips or a longer block arrives.
void prepareProcessingRate (CGAP& p, bool oversampled, int n, int latency)
{
    const double hostRate = p.getSampleRate();
    const double rate = oversampled ? hostRate * 2.0 : hostRate;
    const int workSize = oversampled ? n * 2 : n;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) workSize, (juce::uint32) p.getTotalNumInputChannels() };

    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            p.highpassFilters[i][j].prepare (spec);
            p.highpassFilters[i][j].setType (juce::dsp::StateVariableTPTFilterType::highpass);
            for (auto* f : { &p.lowpassFilters[i][j], &p.splitFilters[i][j], &p.splitPostFilters[i][j] })
            {
                f->prepare (spec);
                f->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            }
        }

    p.oversampling.initProcessing ((size_t) n);

    p.restartSmoothers (rate, hostRate);

    p.setLatencySamples (oversampled ? latency : 0);
    p.updateHostDisplay();

    p.preparedOversampled = oversampled;
    p.preparedBlockSize = workSize;

    const auto scratch = (size_t) (2 * n);
    p.splitCutoffs.resize (scratch);
    p.splitResonances.resize (scratch);
    p.splitBuffer.setSize (2, 2 * n, false, false, true);
    p.forEachStage ([s = p.stageSpec (rate, n, workSize)] (auto& stage) { stage.setRate (s); });
}

void processOneBlock (CGAP& p, juce::AudioBuffer<float>& buffer)
{
    const float mixRaw = p.raw ("mix"_p);
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    const bool oversampled = p.raw ("oversample"_p) > 0.5f;
    const int latency = p.latencyForSwitch();
    const bool earlyExit = mixRaw <= 0.0f || p.raw ("bypass"_p) > 0.5f;

    // An early exit prepares nothing, so the host has not been told about a switch
    // that changed since: the dry copy keeps to the latency the host compensates.
    runDryPath (p, buffer, earlyExit ? p.getLatencySamples() : latency);

    if (earlyExit)
    {
        // Only the channels this buffer has: a mono buffer has no second one to clear.
        const int copied = std::min ({ c, p.getTotalNumOutputChannels(), p.dryBuffer.getNumChannels() });
        for (int ch = 0; ch < copied; ++ch)
            buffer.copyFrom (ch, 0, p.dryBuffer, ch, 0, n);
        for (int ch = copied; ch < std::min (c, p.getTotalNumOutputChannels()); ++ch)
            buffer.clear (ch, 0, n);
        if (n > 0)
            pushDryToScope (p, n, c);
        p.advanceSmoothersAndTransport (n);
        return;
    }

    // An empty block carries no time and no level: it takes up the parameter targets
    // and leaves the followers, gains, meters, transport and LFOs where they are.
    const bool empty = n == 0 || c == 0;

    const double hostRate = p.getSampleRate();
    const float blockSeconds = (float) n / (float) hostRate;
    const float satDriveRaw = p.raw ("sat_drive"_p);
    if (! empty)
        follow (p.autoGain.preLevel, measure (buffer).rms, blockSeconds);

    p.advanceSmoothers (n);

    p.chainSwitches = p.readChainSwitches();
    const auto& sw = p.chainSwitches;

    p.chainValues.hostRate = hostRate;
    computeGrindValues (p, hostRate);

    p.delay.time[0].setTargetValue (sw.delayTimeL);
    p.delay.time[1].setTargetValue (sw.delayTimeR);
    p.chainValues.delayMixL = p.delayMixLSmoother.getCurrentValue();
    p.chainValues.delayMixR = p.delayMixRSmoother.getCurrentValue();
    p.chainValues.feedbackL = 0.85f * p.chainValues.delayMixL;
    p.chainValues.feedbackR = 0.85f * p.chainValues.delayMixR;

    // An empty block ends here: a transport change is taken up by the next block that
    // carries time.
    if (empty)
        return;

    if (p.wasPlaying && ! p.readPlayHead().playing)
        transportStopReset (p);

    p.updateLfosForBlock (n);

    const bool autogainOn = p.raw ("autogain"_p) > 0.5f;
    const bool autogainSatOn = sw.autogainSat;
    const bool autogainWfOn = sw.autogainWf;
    const bool limiterOn = p.raw ("limiter"_p) > 0.5f;

    const int workSize = oversampled ? n * 2 : n;
    if (oversampled != p.preparedOversampled || workSize > p.preparedBlockSize)
        prepareProcessingRate (p, oversampled, n, latency);

    juce::dsp::AudioBlock<float> hostBlock (buffer);
    float* workChannels[2] {};
    juce::AudioBuffer<float> upsampled;
    double processRate = hostRate;
    if (oversampled)
    {
        buffer.setNotClear();
        auto up = p.oversampling.processSamplesUp (hostBlock);
        const int workChannelCount = std::min (2, (int) up.getNumChannels());
        for (int ch = 0; ch < workChannelCount; ++ch)
            workChannels[ch] = up.getChannelPointer ((size_t) ch);
        upsampled.setDataToReferTo (workChannels, workChannelCount, (int) up.getNumSamples());
        processRate = hostRate * 2.0;
    }
    auto& work = oversampled ? upsampled : buffer;

    // Engage ramps in over 0.5 s; a switched-off gain drifts back to unity (10 ms).
    const float engageStep = (float) n / (float) (hostRate * 0.5);
    const float release = 1.0f - std::exp (-blockSeconds / 0.01f);
    for (auto [state, on] : { std::pair { &p.autoGain, autogainOn }, std::pair { &p.satAutoGain, autogainSatOn },
                              std::pair { &p.wfAutoGain, autogainWfOn } })
    {
        state->engage = on ? std::min (1.0f, state->engage + engageStep) : 0.0f;
        if (! on)
            state->gain += (1.0f - state->gain) * release;
    }

    p.runChain (work, processRate);

    if (oversampled)
    {
        buffer.setNotClear();
        p.oversampling.processSamplesDown (hostBlock);
    }

    if (p.chainValues.modulatedGrind > 0.0f || satDriveRaw > 0.0f
        || (! sw.bypassed[3] && p.raw ("wf_fold"_p) > 0.0f))
        p.processDCFilter (buffer);

    const auto out = measure (buffer);
    follow (p.autoGain.postLevel, out.rms, blockSeconds);
    if (autogainOn)
        p.processAutoGain (buffer, p.autoGain.engage, hostRate, out.rms, out.peak);

    p.processMix (buffer, p.dryBuffer, p.mixSmoother);

    if (limiterOn)
        p.processLimiter (buffer);

    p.processScope (buffer);

    if (! buffer.hasBeenCleared())
    {
        const float gain = p.outputSmoother.getCurrentValue();
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, n);
    }

    const float pL = buffer.getMagnitude (0, 0, n);
    const float pR = c >= 2 ? buffer.getMagnitude (1, 0, n) : 0.0f;
    const float decay = std::exp (-blockSeconds / 0.1f);
    p.outputPeakL = std::max (p.outputPeakL * decay, pL);
    p.outputPeakR = std::max (p.outputPeakR * decay, pR);
}

void processOneBypassedBlock (CGAP& p, juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    // The latency the host was told and compensates, whatever the switch says now;
    // the next processed block reports a change.
    runDryPath (p, buffer, p.getLatencySamples());

    for (int ch = 0; ch < std::min (c, p.dryBuffer.getNumChannels()); ++ch)
        buffer.copyFrom (ch, 0, p.dryBuffer, ch, 0, n);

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
    const int maxBlock = p.dryBuffer.getNumSamples();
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
// effect until it is reset, so they are taken as silence at the door.
void silenceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* in = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (in[i]))
                buffer.getWritePointer (ch)[i] = 0.0f;
    }
}
}

void CGAP::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyPendingReset();

    // Not prepared yet (or no rate known): there is nothing to process with, and a
    // rate of 0 would give the engines infinite LFO increments.
    if (dryDelayLength <= 0 || getSampleRate() <= 0.0)
        return;

    silenceNonFinite (buffer);
    inPreparedPieces (*this, buffer, processOneBlock);
}

void CGAP::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyPendingReset();

    if (dryDelayLength <= 0 || getSampleRate() <= 0.0)
        return;

    silenceNonFinite (buffer);
    inPreparedPieces (*this, buffer, processOneBypassedBlock);
}
