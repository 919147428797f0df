#include "../PluginProcessor.h"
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
    int ia = line.writePos - whole;
    if (ia < 0)
        ia += line.length;
    const int ib = ia == 0 ? line.length - 1 : ia - 1;

    const float a = line.at (ia);
    const float b = line.at (ib);
    const float delayed = a + (b - a) * frac;
    const float echo = delayed * (1.0f - damping) + line.damp * damping;
    line.damp = echo;
    return echo;
}

inline void advance (const DelayLine& line) noexcept
{
    if (++line.writePos >= line.length)
    {
        line.writePos = 0;
        line.filled = true;
    }
}
}

void CGAP::processDelay (juce::AudioBuffer<float>& buffer, Smoother& timeL, Smoother& timeR, float mixL, float mixR,
                         float feedbackL, float feedbackR, float bpm, bool slow, float width, float sampleRate,
                         bool free, bool loopMode, float* loopL, float* loopR)
{
    const int n = buffer.getNumSamples();

    if ((mixL <= 0.0f && mixR <= 0.0f) || delayLength <= 1 || buffer.getNumChannels() == 0)
    {
        timeL.skip (n);
        timeR.skip (n);
        return;
    }

    const float damping = std::exp (-2.0f * juce::MathConstants<float>::pi * 3000.0f / sampleRate);
    const float scale = slow ? 2.0f : 1.0f;
    const float msPerBeat = 60.0f / bpm * 1000.0f;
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
        float d = NoteLengths::forTime (t, free) * msPerBeat * scale * 0.001f * sampleRate;
        if (! (d >= minDelay)) // also catches a NaN from a nonsensical tempo
            d = minDelay;
        return d > maxDelay ? maxDelay : d;
    };

    const bool stereo = buffer.getNumChannels() >= 2;
    const bool runLeft = mixL > 0.0f;
    const bool runRight = mixR > 0.0f && stereo;

    const DelayLine left { delayLineL.data(), delayLength, delayWritePosL, delayDampL, delayFilledL };
    const DelayLine right { delayLineR.data(), delayLength, delayWritePosR, delayDampR, delayFilledR };

    float* outL = buffer.getWritePointer (0);
    float* outR = stereo ? buffer.getWritePointer (1) : nullptr;

    for (int j = 0; j < n; ++j)
    {
        const float dL = delayFor (timeL.getNextValue());
        const float dR = delayFor (timeR.getNextValue());

        const float xl = outL[j];
        const float xr = stereo ? outR[j] : xl;

        float el = 0.0f;
        if (runLeft)
        {
            el = readDamped (left, dL, damping);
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
