/*
 * A tempo-synced stereo delay on ring lines. DelayLine bundles a line with references to its
 * stage's write position, damping state and filled flag, so readDamped and advance update the
 * stage directly. process reads each damped echo, writes the line (or the loop buffer in loop
 * mode), and mixes the echoes across channels by width. processLooped notes where the block starts
 * and its feedback before calling process. closeLoop, called once after the chain, writes the
 * chain output back over those same entries.
 */
#include "Delay.h"

#include "NoteLengths.h"

#include <cmath>

namespace
{
struct DelayLine
{
    float* data;
    int length;
    int& writePos;
    float& damp;
    bool& filled;

    // Silence where nothing has been written since the last reset.
    float at (int i) const noexcept { return filled || i < writePos ? data[i] : 0.0f; }
};

// Reads `delay` samples behind the write position with linear interpolation and
// passes the result through the line's damping one-pole.
inline float readDamped (const DelayLine& line, float delay, float damping) noexcept
{
    const int whole = (int) delay;
    const float frac = delay - (float) whole;
    // ia is `whole` samples behind the next write slot and ib is one sample older; both wrap round
    // the line.
    int ia = line.writePos - whole;
    if (ia < 0)
        ia += line.length;
    const int ib = ia == 0 ? line.length - 1 : ia - 1;

    const float a = line.at (ia);
    const float b = line.at (ib);
    const float delayed = a + (b - a) * frac;
    // A one-pole low-pass: each echo keeps `damping` of the previous one.
    const float echo = delayed * (1.0f - damping) + line.damp * damping;
    line.damp = echo;
    return echo;
}

inline void advance (const DelayLine& line) noexcept
{
    // The first wrap marks the line filled, and from then on every entry reads as audio.
    if (++line.writePos >= line.length)
    {
        line.writePos = 0;
        line.filled = true;
    }
}
}

void DelayStage::prepare (const StageSpec& spec)
{
    const double hostRate = spec.hostRate;
    for (auto& t : time)
    {
        // The times glide over 50 ms at the host rate, which is 2400 samples at 48 kHz.
        t.reset ((int) std::floor (0.05 * hostRate));
        t.setCurrentAndTargetValue (4.0f);
    }
    damp[0] = damp[1] = 0.0f;

    // This gives 1 152 000 samples at 48 kHz and 576 000 at 96 kHz.
    length = lineLength (hostRate);
    for (int c = 0; c < 2; ++c)
    {
        line[c].assign ((size_t) length, 0.0f);
        writePos[c] = 0;
        // assign has just zeroed the lines, so every entry is real silence.
        filled[c] = true;
    }
    pending = {};
    setRate (spec);
}

void DelayStage::setRate (const StageSpec& spec)
{
    for (auto& l : loop)
        l.resize ((size_t) spec.scratchSize());
}

void DelayStage::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        writePos[c] = 0;
        // The lines keep their old audio, and filled false makes it read as silence.
        filled[c] = false;
        damp[c] = 0.0f;
    }
    pending = {};
}

void DelayStage::processLooped (juce::AudioBuffer<float>& buffer, float mixL, float mixR, float feedbackL,
                                float feedbackR, float bpm, bool slow, float width, float sampleRate,
                                bool free) noexcept
{
    const bool right = mixR > 0.0f && buffer.getNumChannels() >= 2;
    if (! right && mixL <= 0.0f)
        return;

    // The loop buffers were sized for twice the prepared block, which is the longest
    // work block there can be.
    jassert ((size_t) buffer.getNumSamples() <= loop[0].size());
    // Records which sides are fed, their write positions before process advances them, and the
    // feedback, all for closeLoop.
    pending = { true, { mixL > 0.0f, right }, { writePos[0], writePos[1] }, { feedbackL, feedbackR } };
    process (buffer, time[0], time[1], mixL, mixR, feedbackL, feedbackR, bpm, slow, width, sampleRate, free, true,
             loop[0].data(), loop[1].data());
}

void DelayStage::closeLoop (const juce::AudioBuffer<float>& chainOutput) noexcept
{
    if (! pending.due)
        return;
    // Cleared first, so each looped block is written back at most once.
    pending.due = false;

    const int n = chainOutput.getNumSamples();
    if (n <= 0 || length <= 0)
        return;

    for (int c = 0; c < 2; ++c)
    {
        // A side that was not fed in the looped block keeps its line untouched.
        if (! pending.side[c])
            continue;
        const float* out = chainOutput.getReadPointer (c);
        const float fb = pending.feedback[c];
        int pos = pending.start[c] % length;
        for (int i = 0; i < n; ++i)
        {
            line[c][(size_t) pos] = juce::jlimit (-2.0f, 2.0f, out[i] * fb + loop[c][(size_t) i]);
            if (++pos == length)
                pos = 0;
        }
    }
}

void DelayStage::process (juce::AudioBuffer<float>& buffer, Smoother& timeL, Smoother& timeR, float mixL, float mixR,
                          float feedbackL, float feedbackR, float bpm, bool slow, float width, float sampleRate,
                          bool free, bool loopMode, float* loopL, float* loopR) noexcept
{
    const int n = buffer.getNumSamples();
    const int delayLength = length;

    if ((mixL <= 0.0f && mixR <= 0.0f) || delayLength <= 1 || buffer.getNumChannels() == 0)
    {
        // The time smoothers still advance by the block, so they stay in step while the delay is
        // silent.
        timeL.skip (n);
        timeR.skip (n);
        return;
    }

    // Coefficient exp(-2π·3000/rate), about 0.675 at 48 kHz.
    const float damping = std::exp (-2.0f * juce::MathConstants<float>::pi * 3000.0f / sampleRate);
    const float scale = slow ? 2.0f : 1.0f;
    // 120 bpm gives 500 ms per beat.
    const float msPerBeat = 60.0f / bpm * 1000.0f;
    // Width 1 keeps each echo on its own side; width 0 sends half of each echo to both sides.
    const float wide = (1.0f + width) * 0.5f;
    const float cross = (1.0f - width) * 0.5f;
    const float maxDelay = (float) (delayLength - 1);

    // With the feedback loop closed after the whole chain, the lines only receive
    // this block's samples once the block is done. A read closer than one block
    // would land on entries not yet written (audio a full line length old), so the
    // shortest delay in that mode is the block itself.
    const float minDelay = loopMode ? juce::jmin ((float) n, maxDelay) : 0.0f;

    const auto delayFor = [&] (float t) noexcept
    {
        // At 120 bpm and 48 kHz one beat is 24000 samples, or 48000 with slow. The result is then
        // kept between minDelay and the line's last index.
        float d = NoteLengths::forTime (t, free) * msPerBeat * scale * 0.001f * sampleRate;
        if (! (d >= minDelay))   // also catches a NaN from a nonsensical tempo
            d = minDelay;
        return d > maxDelay ? maxDelay : d;
    };

    const bool stereo = buffer.getNumChannels() >= 2;
    const bool runLeft = mixL > 0.0f;
    const bool runRight = mixR > 0.0f && stereo;

    const DelayLine left { line[0].data(), delayLength, writePos[0], damp[0], filled[0] };
    const DelayLine right { line[1].data(), delayLength, writePos[1], damp[1], filled[1] };

    float* outL = buffer.getWritePointer (0);
    float* outR = stereo ? buffer.getWritePointer (1) : nullptr;

    for (int j = 0; j < n; ++j)
    {
        const float dL = delayFor (timeL.getNextValue());
        const float dR = delayFor (timeR.getNextValue());

        const float xl = outL[j];
        // A mono block feeds the same input to both sides.
        const float xr = stereo ? outR[j] : xl;

        float el = 0.0f;
        if (runLeft)
        {
            el = readDamped (left, dL, damping);
            // In loop mode only the dry input is stored; closeLoop writes the line entry after the
            // chain.
            if (loopMode)
                loopL[j] = xl;
            else
                left.data[left.writePos] = feedbackL * el + xl;
            advance (left);
        }

        float er = 0.0f;
        if (runRight)
        {
            er = readDamped (right, dR, damping);
            if (loopMode)
                loopR[j] = xr;
            else
                right.data[right.writePos] = feedbackR * er + xr;
            advance (right);
        }

        outL[j] = (wide * el + cross * er) * mixL + xl;
        if (stereo)
            outR[j] = (wide * er + cross * el) * mixR + xr;
    }
}
