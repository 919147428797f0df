#include "../PluginProcessor.h"
#include "NoteLengths.h"

#include <algorithm>

namespace
{
struct FreezeSettings
{
    bool free;
    float scale;          // 2 with the slow switch, else 1
    float secondsPerBeat;
    float rate;
    float maxLength;      // the record length
};

// Loop length in samples for a delay-time value: never below one sample, never
// longer than the record. Kept fractional so the loop follows the tempo exactly.
inline float loopLengthFor (float t, const FreezeSettings& s) noexcept
{
    float length = NoteLengths::forTime (t, s.free) * s.scale * s.secondsPerBeat * s.rate;
    if (! (length >= 1.0f)) // also catches a NaN from a nonsensical tempo
        length = 1.0f;
    return length > s.maxLength ? s.maxLength : length;
}

// The loop always ends where recording stopped.
inline int loopStartFor (int writePos, float length, int recordLength) noexcept
{
    return (writePos + recordLength - (int) length) % recordLength;
}

inline float seamGain (float pos, float length, float fade) noexcept
{
    if (length <= 1.0f)
        return 1.0f;
    return juce::jmin (1.0f, pos / fade, (length - pos) / fade);
}

// Entries not written since the last reset read as silence: until the record has
// been filled once, only those before the write position hold audio.
inline float readLoop (const std::vector<float>& record, bool filled, int writePos, int start, float pos) noexcept
{
    const int size = (int) record.size();
    const int whole = (int) pos;
    const float frac = pos - (float) whole;
    const int j = (whole + start) % size;
    const int next = j + 1 == size ? 0 : j + 1;
    const auto at = [&] (int i) { return filled || i < writePos ? record[(size_t) i] : 0.0f; };
    return at (next) * frac + at (j) * (1.0f - frac);
}

inline void step (float& pos, float length) noexcept
{
    pos += 1.0f;
    if (pos >= length)
        pos -= length;
}
}

void CGAP::processFreeze (juce::AudioBuffer<float>& buffer, float bpm, float sampleRate, const ChainSwitches& sw)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int snapshotSize = (int) juce::jmin (fadeSnapshotL.size(), fadeSnapshotR.size());
    if (delay.length <= 0 || channels == 0 || snapshotSize == 0)
        return;

    const bool on = sw.freeze;
    const float timeL = sw.delayTimeL;
    const float timeR = sw.delayTimeR;
    const float width = sw.delayWidth;
    const FreezeSettings settings { sw.delayFree, sw.slowDelay ? 2.0f : 1.0f, 60.0f / bpm, sampleRate, (float) delay.length };

    // 5 ms at the processing rate. The snapshots were sized once for the longest
    // transition of any supported rate, so a transition never needs more room.
    const int transition = juce::jlimit (1, snapshotSize, (int) ((double) sampleRate * 0.005));

    float* outL = buffer.getWritePointer (0);
    float* outR = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    const auto setLoopTargets = [&]
    {
        loopTimeL.setTargetValue (timeL);
        loopTimeR.setTargetValue (timeR);
    };

    const auto takeSnapshot = [&] (int m)
    {
        std::copy (outL, outL + m, fadeSnapshotL.begin());
        if (outR != nullptr)
            std::copy (outR, outR + m, fadeSnapshotR.begin());
    };

    const auto capture = [&]
    {
        loopLengthL = loopLengthFor (timeL, settings);
        loopLengthR = loopLengthFor (timeR, settings);
        loopPosL = loopPosR = 0.0f;
        loopTimeL.setCurrentAndTargetValue (timeL);
        loopTimeR.setCurrentAndTargetValue (timeR);
        loopStartL = loopStartFor (freezeWritePosL, loopLengthL, delay.length);
        loopStartR = loopStartFor (freezeWritePosR, loopLengthR, delay.length);
        freezeLooping = true;
    };

    const auto follow = [&] (float newLength, float& length, float& pos, int& start, int writePos)
    {
        if (newLength == length)
            return;
        if (length > 0.0f)
        {
            // Keep the place within the loop while its length glides.
            pos = pos / length * newLength;
            if (pos >= newLength)
                pos -= newLength;
        }
        length = newLength;
        start = loopStartFor (writePos, length, delay.length);
    };

    const float fade = (float) transition;
    const float apart = 0.5f * (1.0f - width);
    const float own = apart + width;

    const auto play = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            follow (loopLengthFor (loopTimeL.getNextValue(), settings), loopLengthL, loopPosL, loopStartL, freezeWritePosL);
            follow (loopLengthFor (loopTimeR.getNextValue(), settings), loopLengthR, loopPosR, loopStartR, freezeWritePosR);

            const float sL = readLoop (freezeBufferL, freezeFilledL, freezeWritePosL, loopStartL, loopPosL) * seamGain (loopPosL, loopLengthL, fade);
            if (outR == nullptr)
            {
                outL[i] = sL;
            }
            else
            {
                const float sR = readLoop (freezeBufferR, freezeFilledR, freezeWritePosR, loopStartR, loopPosR) * seamGain (loopPosR, loopLengthR, fade);
                outL[i] = own * sL + apart * sR;
                outR[i] = own * sR + apart * sL;
                step (loopPosR, loopLengthR);
            }
            step (loopPosL, loopLengthL);
        }
    };

    // Blends the first m samples between the snapshot (live) and the buffer (loop).
    const auto crossfade = [&] (int m, bool towardsLoop)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = ch == 0 ? outL : outR;
            const float* live = (ch == 0 ? fadeSnapshotL : fadeSnapshotR).data();
            for (int i = 0; i < m; ++i)
            {
                const float t = (float) (fadePos + i) / (float) fadeLength;
                out[i] = towardsLoop ? (1.0f - t) * live[i] + t * out[i]
                                     : (1.0f - t) * out[i] + t * live[i];
            }
        }
        fadePos += m;
    };

    // A switch in the middle of a transition turns it around where it stands: the
    // share of the loop in the output carries on from its present value instead of
    // starting again from pure live or pure loop, and the loop keeps its place.
    const bool inTransition = fadePos < fadeLength;
    const auto turnAround = [&] { fadePos = fadeLength - fadePos; };

    if (on)
    {
        if (! freezeWasOn && inTransition && freezeLooping)
        {
            freezeWasOn = true;
            turnAround();
            const int m = juce::jmin (n, fadeLength - fadePos, snapshotSize);
            takeSnapshot (m);
            setLoopTargets();
            play (n);
            crossfade (m, true);
        }
        else if (! freezeWasOn)
        {
            freezeWasOn = true;
            fadePos = 0;
            fadeLength = transition;
            const int m = juce::jmin (n, transition);
            takeSnapshot (m);
            setLoopTargets();
            capture();
            play (n);
            crossfade (m, true);
        }
        else if (fadePos < fadeLength)
        {
            const int m = juce::jmin (n, fadeLength - fadePos, snapshotSize);
            takeSnapshot (m);
            setLoopTargets();
            if (freezeLooping)
                play (n);
            crossfade (m, true);
        }
        else
        {
            setLoopTargets();
            if (freezeLooping)
                play (n);
        }
        return;
    }

    if (freezeWasOn || fadePos < fadeLength)
    {
        if (freezeWasOn)
        {
            freezeWasOn = false;
            if (inTransition)
            {
                turnAround();
            }
            else
            {
                fadePos = 0;
                fadeLength = transition;
            }
        }
        const int m = juce::jmin (n, fadeLength - fadePos, snapshotSize);
        takeSnapshot (m);
        setLoopTargets();
        if (freezeLooping)
            play (m);
        crossfade (m, false);
        return;
    }

    freezeLooping = false;
    for (int i = 0; i < n; ++i)
    {
        freezeBufferL[(size_t) freezeWritePosL] = outL[i];
        if (++freezeWritePosL >= delay.length)
        {
            freezeWritePosL = 0;
            freezeFilledL = true;
        }
    }
    if (outR != nullptr)
        for (int i = 0; i < n; ++i)
        {
            freezeBufferR[(size_t) freezeWritePosR] = outR[i];
            if (++freezeWritePosR >= delay.length)
            {
                freezeWritePosR = 0;
                freezeFilledR = true;
            }
        }
}
