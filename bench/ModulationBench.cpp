/*
 * Times single processing stages of a CGAP. BENCHMARK_CAPTURE hands each stage function to the
 * shared stage driver, and every stage is registered at blocks of 64 and 512. The driver prepares
 * one processor and fills a fixed two-channel noise block once. Each iteration then copies that
 * block into the working buffer and runs the stage on it, so every stage sees the same input while
 * its internal state carries over from one iteration to the next.
 */
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

// One stage per benchmark, one block per iteration, at 48 kHz with steady settings
// (so the engines' setters are not in the loop). Each iteration first restores the
// same noise input, a plain copy of two channels.
namespace
{
using Stage = void (*) (CGAP&, juce::AudioBuffer<float>&);

void stage (benchmark::State& state, Stage run)
{
    const int block = (int) state.range (0);
    auto p = std::make_unique<CGAP>();
    p->prepareToPlay (48000.0, block);

    juce::AudioBuffer<float> input (2, block), buffer (2, block);
    // A fixed seed of 1 gives the same noise on every run, so figures compare across builds.
    juce::Random rng (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            input.setSample (ch, i, rng.nextFloat() - 0.5f);

    for (auto _ : state)
    {
        // The copy sits inside the timed loop, so its cost is part of every figure.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, block);
        run (*p, buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Counts frames, not the samples of both channels: at block 512 and 1000 iterations this
    // reports 512,000 items.
    state.SetItemsProcessed (state.iterations() * block);
}

void width (CGAP& p, juce::AudioBuffer<float>& b)
{
    // Setting current and target together leaves the smoother with no ramp, so processWidth always
    // runs at a steady 0.8.
    p.widthSmoother.setCurrentAndTargetValue (0.8f);
    p.processWidth (b, p.widthSmoother);
}

void crackle (CGAP& p, juce::AudioBuffer<float>& b) { p.crackle.process (b, 1.0f, 48000.0f); }
void tremolo (CGAP& p, juce::AudioBuffer<float>& b) { p.processTremolo (b, 0.7f, 0.3f, 5.0f, 48000.0f); }
void vibrato (CGAP& p, juce::AudioBuffer<float>& b) { p.processVibrato (b, 0.6f, 5.0f); }
void wowFlutter (CGAP& p, juce::AudioBuffer<float>& b) { p.processWowFlutter (b, 0.7f, 0.5f); }
void chorus (CGAP& p, juce::AudioBuffer<float>& b) { p.processChorus (b, 0.7f, 0.5f); }
void flanger (CGAP& p, juce::AudioBuffer<float>& b) { p.processFlanger (b, 0.7f, 1.0f); }
void phaser (CGAP& p, juce::AudioBuffer<float>& b) { p.processPhaser (b, 0.7f, 1.0f); }
void reverb (CGAP& p, juce::AudioBuffer<float>& b) { p.processReverb (b, 0.6f, 0.5f); }
}

BENCHMARK_CAPTURE (stage, width, width)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, crackle, crackle)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, tremolo, tremolo)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, vibrato, vibrato)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, wowFlutter, wowFlutter)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, chorus, chorus)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, flanger, flanger)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, phaser, phaser)->Arg (64)->Arg (512)->ArgName ("block");
BENCHMARK_CAPTURE (stage, reverb, reverb)->Arg (64)->Arg (512)->ArgName ("block");
