/*
 * Records the signal while off. When switched on, it loops the last stretch of each channel's
 * record; the loop length comes from that side's time value, the tempo and the slow switch. Each
 * switch crossfades between a snapshot of the live block and the loop output. State carried
 * between blocks decides which transition branch a block takes: write positions, loop start,
 * position and length, wasOn, and fadePos/fadeLength. prepare must run first to size the records
 * and snapshots. The records are written only when the stage is fully off, so the write positions
 * stay fixed while looping.
 */
#include "Freeze.h"
#include "Delay.h"

#include "NoteLengths.h"

#include <algorithm>

namespace
{
struct FreezeSettings
{
    bool free;
    float scale;   // 2 with the slow switch, else 1
    float secondsPerBeat;
    float rate;
    float maxLength;   // the record length
};

// Loop length in samples for a delay-time value: never below one sample, never
// longer than the record. Kept fractional so the loop follows the tempo exactly.
inline float loopLengthFor (float t, const FreezeSettings& s) noexcept
{
    // NoteLengths gives a length in beats. Multiplying by scale, seconds per beat and rate turns
    // it into samples: a value of 1 beat at 120 bpm and 48 kHz gives 0.5 × 48000 = 24000.
    float length = NoteLengths::forTime (t, s.free) * s.scale * s.secondsPerBeat * s.rate;
    if (! (length >= 1.0f))   // also catches a NaN from a nonsensical tempo
        length = 1.0f;
    return length > s.maxLength ? s.maxLength : length;
}

// The loop always ends where recording stopped.
inline int loopStartFor (int writePos, float length, int recordLength) noexcept
{
    // With writePos 100, length 300 and a 1000-sample record, the loop starts at 800 and runs
    // through 99, the last sample written. A fractional length is truncated here.
    return (writePos + recordLength - (int) length) % recordLength;
}

inline float seamGain (float pos, float length, float fade) noexcept
{
    // Single-sample loops get no fade. Otherwise the gain ramps up over the first fade samples and
    // down over the last: with fade 240, pos 120 gives 0.5 and pos 0 gives silence at the seam.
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
    // Linear interpolation between entry j and the one after it, both wrapped around the record.
    const int j = (whole + start) % size;
    const int next = j + 1 == size ? 0 : j + 1;
    const auto at = [&] (int i) { return filled || i < writePos ? record[(size_t) i] : 0.0f; };
    return at (next) * frac + at (j) * (1.0f - frac);
}

inline void step (float& pos, float length) noexcept
{
    pos += 1.0f;
    // Wraps by subtracting the length, so a fractional loop keeps its remainder instead of
    // snapping back to zero.
    if (pos >= length)
        pos -= length;
}
}

void FreezeStage::prepare (const StageSpec& spec)
{
    const double hostRate = spec.hostRate;
    for (auto& t : loopTime)
    {
        // A glide of 480 samples at 48 kHz; the times start at zero with no glide pending.
        t.reset ((int) std::floor (0.01 * hostRate));
        t.setCurrentAndTargetValue (0.0f);
    }
    length = DelayStage::lineLength (hostRate);
    for (int c = 0; c < 2; ++c)
    {
        record[c].assign ((size_t) length, 0.0f);
        snapshot[c].resize (2048);
        writePos[c] = 0;
        // prepare marks the records filled because it has just zeroed them, while reset clears the
        // flag because it leaves old audio in place.
        filled[c] = true;
        loopStart[c] = 0;
        loopPos[c] = 0.0f;
        loopLength[c] = 0.0f;
    }
    looping = wasOn = false;
}

void FreezeStage::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        writePos[c] = 0;
        filled[c] = false;
        loopStart[c] = 0;
        loopPos[c] = 0.0f;
        loopLength[c] = 0.0f;
    }
    looping = wasOn = false;
}

void FreezeStage::process (juce::AudioBuffer<float>& buffer, float bpm, float sampleRate,
                           const Controls& controls) noexcept
{
    const int delayLength = length;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    // The smaller snapshot bounds every crossfade length below.
    const int snapshotSize = (int) juce::jmin (snapshot[0].size(), snapshot[1].size());
    if (delayLength <= 0 || channels == 0 || snapshotSize == 0)
        return;

    const bool on = controls.on;
    const float timeL = controls.timeL;
    const float timeR = controls.timeR;
    const float width = controls.width;
    // A zero bpm makes secondsPerBeat infinite; loopLengthFor then clamps the resulting infinite
    // or NaN length.
    const FreezeSettings settings { controls.free, controls.slow ? 2.0f : 1.0f, 60.0f / bpm, sampleRate,
                                    (float) delayLength };

    // 5 ms at the processing rate. The snapshots were sized once for the longest
    // transition of any supported rate, so a transition never needs more room.
    const int transition = juce::jlimit (1, snapshotSize, (int) ((double) sampleRate * 0.005));

    float* outL = buffer.getWritePointer (0);
    float* outR = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    const auto setLoopTargets = [&]
    {
        loopTime[0].setTargetValue (timeL);
        loopTime[1].setTargetValue (timeR);
    };

    const auto takeSnapshot = [&] (int m)
    {
        std::copy (outL, outL + m, snapshot[0].begin());
        if (outR != nullptr)
            std::copy (outR, outR + m, snapshot[1].begin());
    };

    // Starts a fresh loop. Lengths come from the current times and the positions go to 0. The time
    // smoothers jump to their targets so no glide follows, and each start is placed so the loop
    // ends at the last recorded sample.
    const auto capture = [&]
    {
        loopLength[0] = loopLengthFor (timeL, settings);
        loopLength[1] = loopLengthFor (timeR, settings);
        loopPos[0] = loopPos[1] = 0.0f;
        loopTime[0].setCurrentAndTargetValue (timeL);
        loopTime[1].setCurrentAndTargetValue (timeR);
        loopStart[0] = loopStartFor (writePos[0], loopLength[0], delayLength);
        loopStart[1] = loopStartFor (writePos[1], loopLength[1], delayLength);
        looping = true;
    };

    // Called every sample while the time smoothers glide, and returns at once if the length has
    // not changed. The position is rescaled in proportion: 150 of a 300-sample loop becomes 200 of
    // 400. The start is then recomputed so the loop still ends at the record's write position.
    const auto follow = [&] (float newLength, float& loopLen, float& pos, int& start, int recordPos)
    {
        if (newLength == loopLen)
            return;
        if (loopLen > 0.0f)
        {
            // Keep the place within the loop while its length glides.
            pos = pos / loopLen * newLength;
            if (pos >= newLength)
                pos -= newLength;
        }
        loopLen = newLength;
        start = loopStartFor (recordPos, loopLen, delayLength);
    };

    const float fade = (float) transition;
    // At width 1, own is 1 and apart is 0, so each side plays only its own loop. At width 0 both
    // are 0.5, giving both outputs the same mono sum. The default 0.5 gives 0.75 and 0.25.
    const float apart = 0.5f * (1.0f - width);
    const float own = apart + width;

    const auto play = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            follow (loopLengthFor (loopTime[0].getNextValue(), settings), loopLength[0], loopPos[0], loopStart[0],
                    writePos[0]);
            follow (loopLengthFor (loopTime[1].getNextValue(), settings), loopLength[1], loopPos[1], loopStart[1],
                    writePos[1]);

            const float sL = readLoop (record[0], filled[0], writePos[0], loopStart[0], loopPos[0])
                             * seamGain (loopPos[0], loopLength[0], fade);
            // With one channel only the left loop plays and the width has no effect.
            if (outR == nullptr)
            {
                outL[i] = sL;
            }
            else
            {
                const float sR = readLoop (record[1], filled[1], writePos[1], loopStart[1], loopPos[1])
                                 * seamGain (loopPos[1], loopLength[1], fade);
                outL[i] = own * sL + apart * sR;
                outR[i] = own * sR + apart * sL;
                step (loopPos[1], loopLength[1]);
            }
            step (loopPos[0], loopLength[0]);
        }
    };

    // Blends the first m samples between the snapshot (live) and the buffer (loop).
    const auto crossfade = [&] (int m, bool towardsLoop)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = ch == 0 ? outL : outR;
            const float* live = (ch == 0 ? snapshot[0] : snapshot[1]).data();
            for (int i = 0; i < m; ++i)
            {
                // t starts from fadePos/fadeLength, so a fade spread over several blocks carries
                // on where the last block stopped.
                const float t = (float) (fadePos + i) / (float) fadeLength;
                out[i] = towardsLoop ? (1.0f - t) * live[i] + t * out[i] : (1.0f - t) * out[i] + t * live[i];
            }
        }
        fadePos += m;
    };

    // A switch in the middle of a transition turns it around where it stands: the
    // share of the loop in the output carries on from its present value instead of
    // starting again from pure live or pure loop, and the loop keeps its place.
    const bool inTransition = fadePos < fadeLength;
    // If 30 of 240 samples had faded toward the loop (live share 0.875), the reverse fade starts
    // at 210, where the live share is the same 0.875.
    const auto turnAround = [&] { fadePos = fadeLength - fadePos; };

    if (on)
    {
        // Switched back on while a fade to live is still running and a loop exists: the old loop
        // is kept rather than captured again.
        if (! wasOn && inTransition && looping)
        {
            wasOn = true;
            turnAround();
            // m is capped by the block, the remaining fade and the snapshot size.
            const int m = juce::jmin (n, fadeLength - fadePos, snapshotSize);
            takeSnapshot (m);
            setLoopTargets();
            play (n);
            crossfade (m, true);
        }
        else if (! wasOn)
        {
            // A fresh switch-on. The snapshot must be taken before play, because play overwrites
            // the live samples in the buffer.
            wasOn = true;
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
            if (looping)
                play (n);
            crossfade (m, true);
        }
        else
        {
            setLoopTargets();
            if (looping)
                play (n);
        }
        return;
    }

    // Switched off, or a fade to live still running. Only the first m samples get the loop, the
    // rest of the block stays live, and nothing is recorded this block.
    if (wasOn || fadePos < fadeLength)
    {
        if (wasOn)
        {
            wasOn = false;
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
        if (looping)
            play (m);
        crossfade (m, false);
        return;
    }

    // Fully off, so the loop is dropped and the block is recorded. Each record wraps at the delay
    // length, and filled marks that it has gone round once.
    looping = false;
    for (int i = 0; i < n; ++i)
    {
        record[0][(size_t) writePos[0]] = outL[i];
        if (++writePos[0] >= delayLength)
        {
            writePos[0] = 0;
            filled[0] = true;
        }
    }
    if (outR != nullptr)
        for (int i = 0; i < n; ++i)
        {
            record[1][(size_t) writePos[1]] = outR[i];
            if (++writePos[1] >= delayLength)
            {
                writePos[1] = 0;
                filled[1] = true;
            }
        }
}
