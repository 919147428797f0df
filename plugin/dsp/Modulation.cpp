/*
 * Moves module settings by the LFO once per block, and runs the width, tremolo and engine-based
 * modulation stages over a block in place. The engine stages share one pattern: prepare sets the
 * engine's starting rate, delay and feedback and clears the handed-over pair, each block passes
 * its settings through handOver (sent only when the pair changes, with a reset on the first), then
 * run processes the buffer. Wow and flutter are two such engines run one after the other on the
 * same block.
 */
#include "Modulation.h"

#include <cmath>

namespace
{
// Cubic from 0 to 1 over x in 0..1, flat at both ends; used for the tremolo ramp's short return.
float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }
}

//==============================================================================
void ModulationLfo::apply (float v, float depth, int mode, float& a, Target kindA, float& b, Target kindB) noexcept
{
    // Written as a negated comparison so a NaN depth also leaves both targets alone.
    if (! (depth > LfoUtils::activeDepth) || LfoUtils::isOff (mode))
        return;

    // v in 0..1 becomes -depth..+depth: v 0.75 at depth 0.4 gives m 0.2, so a unit target moves by
    // 0.1 and a rate by 0.2 Hz.
    const float m = (2.0f * v - 1.0f) * depth;
    const auto move = [m] (float& x, Target kind)
    {
        if (kind == Target::rate)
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
void WidthStage::process (juce::AudioBuffer<float>& buffer, Smoother& width) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n <= 0)
        return;

    // A gain of exactly 1 must leave the signal bit for bit: mid + side does not
    // always give back the sample it came from.
    if (! width.isSmoothing() && 2.0f * width.getTargetValue() == 1.0f)
    {
        // The smoother still advances by the block length, so its position stays in step with the
        // audio it skipped.
        width.skip (n);
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        // Width 0..1 becomes a side gain of 0..2; width 0.5 is unity.
        const float w = 2.0f * width.getNextValue();
        if (w == 1.0f)
            continue;

        const float mid = (left[i] + right[i]) * 0.5f;
        // At zero or below, both channels become the mid, giving mono.
        if (w <= 0.0f)
        {
            left[i] = right[i] = mid;
            continue;
        }

        // For example L 1, R 0 at w 2: mid 0.5, side 1, so L becomes 1.5 and R -0.5.
        const float side = (left[i] - right[i]) * 0.5f * w;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

//==============================================================================
void TremoloStage::process (juce::AudioBuffer<float>& buffer, float depth, float shape, float rateHz,
                            const LfoState& lfo, float sampleRate) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (! (depth > 0.0f) || n <= 0 || channels <= 0)
        return;

    // e is the fraction of a cycle the ramp takes to return, 0.00125 per Hz (2 Hz gives 0.0025),
    // clamped to 0.0001..0.25; t is the fraction spent ramping.
    const float e = juce::jlimit (0.0001f, 0.25f, rateHz * 0.00125f);
    const float t = 1.0f - e;
    const double step = (double) rateHz / (double) sampleRate;
    // The LFO phase marks the block's last sample, so the first sample lies n - 1 steps back:
    // phase 0.5, n 3 and step 0.01 give 0.48.
    const double start =
        (double) lfo.phase.load (std::memory_order_relaxed) + (double) lfo.phaseOffset - (double) (n - 1) * step;

    // The cosine of a linearly advancing phase, by rotating a unit phasor once per
    // sample instead of calling cos; in double it drifts far below float resolution.
    const double twoPi = juce::MathConstants<double>::twoPi;
    // Wrapped to 0..1 before cos and sin so a large accumulated phase costs no precision.
    const double startWrapped = start - std::floor (start);
    double cosAcc = std::cos (twoPi * startWrapped), sinAcc = std::sin (twoPi * startWrapped);
    const double cosStep = std::cos (twoPi * step), sinStep = std::sin (twoPi * step);

    const bool towardsRise = shape >= 0.5f;
    const float morph = towardsRise ? 2.0f * (shape - 0.5f) : 2.0f * shape;

    for (int j = 0; j < n; ++j)
    {
        // The ramp's phase is recomputed from start for each sample, so only the cosine relies on
        // the rotating phasor.
        double pd = start + (double) j * step;
        pd -= std::floor (pd);
        const auto p = (float) pd;

        const float c = 0.5f + 0.5f * (float) cosAcc;

        float rise, fall;
        // Over 0..t the curve u(1 + u - u²) rises from 0 to 1; in the last e of the cycle
        // smoothstep brings it back, and fall mirrors rise.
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

        // Shape 0.5 gives the plain cosine, shape 1 the rising ramp, shape 0 the falling one;
        // shapes between blend linearly.
        const float g = towardsRise ? c + (rise - c) * morph : fall + (c - fall) * morph;
        // g 0..1 maps to a gain of 1 - depth..1: at depth 0.6, g 0 gives 0.4.
        const float gain = 1.0f - depth + depth * g;

        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[j] *= gain;

        // nextCos is taken before sinAcc changes, since both new values need the old cosAcc.
        const double nextCos = cosAcc * cosStep - sinAcc * sinStep;
        sinAcc = sinAcc * cosStep + cosAcc * sinStep;
        cosAcc = nextCos;
    }
}

//==============================================================================
void ChorusLikeStage::prepare (const StageSpec& s)
{
    engine.prepare (s.process());
    engine.setRate (startRate);
    engine.setCentreDelay (startCentreDelay);
    engine.setFeedback (startFeedback);
    // Clearing the pair makes the first handOver reset the engine onto its first settings.
    forget();
}

void VibratoStage::process (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    // Not even run: its delay line keeps the last samples until the vibrato returns.
    if (! (depth > 0.0f))
        return;

    handOver (depth, rateHz,
              [&] (auto& e)
              {
                  // Depth follows a 1.5 power curve: depth 0.5 gives about 0.088.
                  e.setDepth (std::pow (depth, 1.5f) * 0.25f);
                  e.setMix (1.0f);
                  e.setRate (rateHz);
              });

    run (buffer);
}

void WowFlutterStage::prepare (const StageSpec& s)
{
    wow.prepare (s);
    flutter.prepare (s);
}

void WowFlutterStage::setRate (const StageSpec& s)
{
    wow.setRate (s);
    flutter.setRate (s);
}

void WowFlutterStage::reset() noexcept
{
    wow.reset();
    flutter.reset();
}

void WowFlutterStage::process (juce::AudioBuffer<float>& buffer, float amount, float speed)
{
    wow.handOver (amount, speed,
                  [&] (auto& e)
                  {
                      e.setDepth (amount * 0.3575f);
                      e.setMix (amount);
                      // Speed 0 gives 0.03 Hz and speed 1 gives 4 Hz.
                      e.setRate (std::sqrt (speed) * 3.97f + 0.03f);
                  });

    flutter.handOver (amount, speed,
                      [&] (auto& e)
                      {
                          e.setDepth (amount * 0.3575f * 0.25f);
                          e.setMix (0.25f * amount);
                          // Flutter runs at 4..12 Hz.
                          e.setRate (speed * 8.0f + 4.0f);
                      });

    wow.run (buffer);
    // Flutter processes the block wow has already changed.
    flutter.run (buffer);
}

void ChorusStage::process (juce::AudioBuffer<float>& buffer, float amount, float speed)
{
    handOver (amount, speed,
              [&] (auto& e)
              {
                  // Quadratic curve through 0.2 Hz, 0.7 Hz (control point) and 5 Hz.
                  const float rest = 1.0f - speed;
                  // Speed 0.5 gives 0.35 + 0.05 + 1.25 = 1.65 Hz.
                  const float rate = 2.0f * rest * speed * 0.7f + rest * rest * 0.2f + speed * speed * 5.0f;
                  e.setDepth (amount * 0.325f);
                  e.setMix (amount);
                  e.setRate (rate);
              });

    run (buffer);
}

void FlangerStage::process (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    // The rate is written on every block, apart from the settings handOver sends.
    engine.setRate (rateHz);

    handOver (depth, rateHz,
              [&] (auto& e)
              {
                  e.setDepth (depth);
                  e.setCentreDelay (2.0f);
                  e.setFeedback (0.5f);
                  e.setMix (depth);
              });

    run (buffer);
}

void PhaserStage::process (juce::AudioBuffer<float>& buffer, float depth, float rateHz)
{
    engine.setRate (rateHz);

    // The pair is kept as (rate, depth), the reverse of the other stages.
    handOver (rateHz, depth,
              [&] (auto& e)
              {
                  e.setDepth (depth);
                  e.setCentreFrequency (800.0f);
                  e.setFeedback (0.0f);
                  e.setMix (1.0f);
              });

    run (buffer);
}
