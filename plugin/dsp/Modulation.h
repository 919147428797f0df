#pragma once

#include "../LfoUtils.h"
#include "Stage.h"

// The modulation modules: width, tremolo and vibrato, wow/flutter and chorus, flanger,
// phaser, and the per-block LFO movement of their settings.

// Per-block LFO modulation of a module's two targets a and b by an LFO value v (0..1).
struct ModulationLfo
{
    enum class Target { unit, rate };

    // Mode 0 moves a, 1 moves b, 2 both, anything else neither; nothing moves unless
    // depth > 0.001. A unit target moves by (2v - 1) x depth / 2 and is clamped to 0..1,
    // a rate in Hz by (2v - 1) x depth and is clamped to 0.01..20.
    static void apply (float v, float depth, int mode, float& a, Target kindA, float& b, Target kindB) noexcept;
};

// Stereo width by mid/side. Holds no state: the width smoother is the processor's.
struct WidthStage
{
    // Width 0..1 (0.5 leaves the signal untouched, bit for bit); mono blocks pass.
    static void process (juce::AudioBuffer<float>&, Smoother& width) noexcept;
};

// Amplitude modulation following the tremolo LFO, from a cosine (shape 0.5) towards a
// rising (1) or falling (0) ramp. Holds no state: the LFO is the processor's.
struct TremoloStage
{
    // The LFO's phase is where the block ends; its offset shifts the wave.
    static void process (juce::AudioBuffer<float>&, float depth, float shape, float rateHz, const LfoState& lfo,
                         float sampleRate) noexcept;
};

// A JUCE modulation engine and the pair of settings last handed to it.
template <typename Engine>
class EngineStage
{
public:
    // Only re-prepares the engine at the new rate: it keeps the settings it holds.
    void setRate (const StageSpec& s)
    {
        engine.prepare (s.process());
        forget();
    }

    void reset() noexcept
    {
        engine.reset();
        forget();
    }

    Engine engine;

    // -1, -1: nothing handed over since the engine was prepared or reset.
    float applied[2] { -1.0f, -1.0f };

    void forget() noexcept { applied[0] = applied[1] = -1.0f; }

    // Hands the engine new settings through `set` when (first, second) differs from
    // the pair last handed over. Exact comparison on purpose: any change, and any NaN,
    // hands over. The engines glide for 50 ms from whatever they last held towards
    // every new setting, and preparing leaves them at their own defaults (half wet).
    // Their first settings are where they must start, so an engine that has run
    // nothing since it was cleared is reset onto them: a module at amount 0 is
    // transparent from its first sample, while later changes still glide.
    template <typename Set>
    void handOver (float first, float second, Set&& set)
    {
        if (applied[0] == first && applied[1] == second)
            return;

        const bool nothingApplied = applied[0] == -1.0f && applied[1] == -1.0f;
        set (engine);
        applied[0] = first;
        applied[1] = second;
        if (nothingApplied)
            engine.reset();
    }

    // Runs the engine in place over every channel of the block.
    void run (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};

// A chorus engine. Preparing by the host starts it at its own rate, centre delay and
// feedback; a rate change only re-prepares it.
class ChorusLikeStage : public EngineStage<juce::dsp::Chorus<float>>
{
public:
    ChorusLikeStage (float rateHz, float centreDelayMs, float feedback)
        : startRate (rateHz), startCentreDelay (centreDelayMs), startFeedback (feedback)
    {}

    void prepare (const StageSpec&);

private:
    float startRate, startCentreDelay, startFeedback;
};

// Pitch wobble of the tremolo module: always fully wet; not run at depth 0, so its line
// keeps the last samples until the vibrato returns.
class VibratoStage : public ChorusLikeStage
{
public:
    VibratoStage() : ChorusLikeStage (4.0f, 5.0f, 0.0f) {}
    void process (juce::AudioBuffer<float>&, float depth, float rateHz);
};

// Tape wow (slow) and flutter (fast, a quarter as deep), both from one amount and speed.
class WowFlutterStage
{
public:
    void prepare (const StageSpec&);
    void setRate (const StageSpec&);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>&, float amount, float speed);

    ChorusLikeStage wow { 4.0f, 20.0f, 0.0f }, flutter { 8.0f, 20.0f, 0.0f };
};

// The chorus beside wow/flutter; its speed 0..1 maps to 0.2..5 Hz.
class ChorusStage : public ChorusLikeStage
{
public:
    ChorusStage() : ChorusLikeStage (1.5f, 20.0f, 0.3f) {}
    void process (juce::AudioBuffer<float>&, float amount, float speed);
};

// A chorus engine at a 2 ms centre delay with feedback; depth is also its mix.
class FlangerStage : public ChorusLikeStage
{
public:
    FlangerStage() : ChorusLikeStage (1.0f, 2.0f, 0.5f) {}
    void process (juce::AudioBuffer<float>&, float depth, float rateHz);
};

// JUCE's phaser around 800 Hz, fully wet. Its pair is kept as (rate, depth).
class PhaserStage : public EngineStage<juce::dsp::Phaser<float>>
{
public:
    void prepare (const StageSpec& s) { setRate (s); }
    void process (juce::AudioBuffer<float>&, float depth, float rateHz);
};
