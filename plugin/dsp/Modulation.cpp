#include "../PluginProcessor.h"

#include <cmath>

namespace
{
using ReplacingContext = juce::dsp::ProcessContextReplacing<float>;

// Runs an engine in place over every channel of the block.
template <typename Engine>
void runEngine (Engine& engine, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    engine.process (ReplacingContext (block));
}

// Exact comparison on purpose: any change, and any NaN, hands the engine new settings.
bool pairChanged (const float applied[2], float first, float second) noexcept
{
    return ! (applied[0] == first && applied[1] == second);
}

void storePair (float applied[2], float first, float second) noexcept
{
    applied[0] = first;
    applied[1] = second;
}

// -1, -1: nothing handed over since the engine was prepared or reset.
bool nothingApplied (const float applied[2]) noexcept
{
    return applied[0] == -1.0f && applied[1] == -1.0f;
}

// The engines glide for 50 ms from whatever they last held towards every new setting,
// and preparing leaves them at their own defaults (half wet). Their first settings are
// where they must start, so an engine that has run nothing since it was cleared is
// reset onto them: a module at amount 0 is transparent from its first sample, while
// later changes still glide.
template <typename Engine>
void startAt (Engine& engine, bool first) noexcept
{
    if (first)
        engine.reset();
}

float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }
}

//==============================================================================
void CGAP::applyModulationLfo (float v, float depth, int mode, float& a, LfoTarget kindA, float& b, LfoTarget kindB) noexcept
{
    if (! (depth > LfoUtils::activeDepth) || LfoUtils::isOff (mode))
        return;

    const float m = (2.0f * v - 1.0f) * depth;
    const auto move = [m] (float& x, LfoTarget kind)
    {
        if (kind == LfoTarget::rate)
            x = juce::jlimit (0.01f, 20.0f, x + m);
        else
            x = juce::jlimit (0.0f, 1.0f, x + m * 0.5f);
    };

    if (LfoUtils::movesFirst (mode))
        move (a, kindA);
    if (LfoUtils::movesSecond (mode))
        move (b, kindB);
}

//==============================================================================
void CGAP::processWidth (juce::AudioBuffer<float>& buffer, Smoother& width)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n <= 0)
        return;

    // A gain of exactly 1 must leave the signal bit for bit: mid + side does not
    // always give back the sample it came from.
    if (! width.isSmoothing() && 2.0f * width.getTargetValue() == 1.0f)
    {
        width.skip (n);
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const float w = 2.0f * width.getNextValue();
        if (w == 1.0f)
            continue;

        const float mid = (left[i] + right[i]) * 0.5f;
        if (w <= 0.0f)
        {
            left[i] = right[i] = mid;
            continue;
        }

        const float side = (left[i] - right[i]) * 0.5f * w;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

//==============================================================================
void CGAP::processTremolo (juce::AudioBuffer<float>& buffer, float depth, float shape, float rateHz, float sampleRate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (! (depth > 0.0f) || n <= 0 || channels <= 0)
        return;

    const float e = juce::jlimit (0.0001f, 0.25f, rateHz * 0.00125f);
    const float t = 1.0f - e;
    const double step = (double) rateHz / (double) sampleRate;
    const double start = (double) tremoloLfo.phase.load (std::memory_order_relaxed)
                         + (double) tremoloLfo.phaseOffset - (double) (n - 1) * step;

    // The cosine of a linearly advancing phase, by rotating a unit phasor once per
    // sample instead of calling cos; in double it drifts far below float resolution.
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double startWrapped = start - std::floor (start);
    double cosAcc = std::cos (twoPi * startWrapped), sinAcc = std::sin (twoPi * startWrapped);
    const double cosStep = std::cos (twoPi * step), sinStep = std::sin (twoPi * step);

    const bool towardsRise = shape >= 0.5f;
    const float morph = towardsRise ? 2.0f * (shape - 0.5f) : 2.0f * shape;

    for (int j = 0; j < n; ++j)
    {
        double pd = start + (double) j * step;
        pd -= std::floor (pd);
        const auto p = (float) pd;

        const float c = 0.5f + 0.5f * (float) cosAcc;

        float rise, fall;
        if (p < t)
        {
            const float u = p / t;
            rise = u * (1.0f + u - u * u);
            fall = 1.0f - rise;
        }
        else
        {
            const float s = smoothstep ((p - t) / e);
            rise = 1.0f - s;
            fall = s;
        }

        const float g = towardsRise ? c + (rise - c) * morph : fall + (c - fall) * morph;
        const float gain = 1.0f - depth + depth * g;

        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[j] *= gain;

        const double nextCos = cosAcc * cosStep - sinAcc * sinStep;
        sinAcc = sinAcc * cosStep + cosAcc * sinStep;
        cosAcc = nextCos;
    }
}

//==============================================================================
void CGAP::processVibrato (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    // Not even run: its delay line keeps the last samples until the vibrato returns.
    if (! (depth > 0.0f))
        return;

    if (pairChanged (vibratoApplied, depth, rateHz))
    {
        const bool first = nothingApplied (vibratoApplied);
        vibratoEngine.setDepth (std::pow (depth, 1.5f) * 0.25f);
        vibratoEngine.setMix (1.0f);
        vibratoEngine.setRate (rateHz);
        storePair (vibratoApplied, depth, rateHz);
        startAt (vibratoEngine, first);
    }

    runEngine (vibratoEngine, buffer);
}

void CGAP::processWowFlutter (juce::AudioBuffer<float>& buffer, float amount, float speed)
{
    if (pairChanged (wowApplied, amount, speed))
    {
        const bool first = nothingApplied (wowApplied);
        wowEngine.setDepth (amount * 0.3575f);
        wowEngine.setMix (amount);
        wowEngine.setRate (std::sqrt (speed) * 3.97f + 0.03f);
        storePair (wowApplied, amount, speed);
        startAt (wowEngine, first);
    }

    if (pairChanged (flutterApplied, amount, speed))
    {
        const bool first = nothingApplied (flutterApplied);
        flutterEngine.setDepth (amount * 0.3575f * 0.25f);
        flutterEngine.setMix (0.25f * amount);
        flutterEngine.setRate (speed * 8.0f + 4.0f);
        storePair (flutterApplied, amount, speed);
        startAt (flutterEngine, first);
    }

    runEngine (wowEngine, buffer);
    runEngine (flutterEngine, buffer);
}

void CGAP::processChorus (juce::AudioBuffer<float>& buffer, float amount, float speed)
{
    if (pairChanged (chorusApplied, amount, speed))
    {
        // Quadratic curve through 0.2 Hz, 0.7 Hz (control point) and 5 Hz.
        const float rest = 1.0f - speed;
        const float rate = 2.0f * rest * speed * 0.7f + rest * rest * 0.2f + speed * speed * 5.0f;
        const bool first = nothingApplied (chorusApplied);
        chorusEngine.setDepth (amount * 0.325f);
        chorusEngine.setMix (amount);
        chorusEngine.setRate (rate);
        storePair (chorusApplied, amount, speed);
        startAt (chorusEngine, first);
    }

    runEngine (chorusEngine, buffer);
}

void CGAP::processFlanger (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    flangerEngine.setRate (rateHz);

    if (pairChanged (flangerApplied, depth, rateHz))
    {
        const bool first = nothingApplied (flangerApplied);
        flangerEngine.setDepth (depth);
        flangerEngine.setCentreDelay (2.0f);
        flangerEngine.setFeedback (0.5f);
        flangerEngine.setMix (depth);
        storePair (flangerApplied, depth, rateHz);
        startAt (flangerEngine, first);
    }

    runEngine (flangerEngine, buffer);
}

void CGAP::processPhaser (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    phaserEngine.setRate (rateHz);

    // The pair is kept as (rate, depth).
    if (pairChanged (phaserApplied, rateHz, depth))
    {
        const bool first = nothingApplied (phaserApplied);
        phaserEngine.setDepth (depth);
        phaserEngine.setCentreFrequency (800.0f);
        phaserEngine.setFeedback (0.0f);
        phaserEngine.setMix (1.0f);
        storePair (phaserApplied, rateHz, depth);
        startAt (phaserEngine, first);
    }

    runEngine (phaserEngine, buffer);
}
