/*
 * Times the processor's full processBlock on stereo noise at 48 kHz, for each block size with
 * oversampling off and on. This file also supplies the main that runs every registered benchmark
 * inside a JUCE GUI initialiser.
 */
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool oversample = state.range (1) != 0;

    CGAP p;
    p.setRateAndBufferSizeDetails (48000.0, block);
    p.prepareToPlay (48000.0, block);
    p.parameters.getParameter ("oversample")->setValueNotifyingHost (oversample ? 1.0f : 0.0f);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random rng (1);
    for (auto _ : state)
    {
        // New noise is drawn inside the timed loop, so every block differs and the drawing is
        // timed too.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}
}

BENCHMARK (processBlock)->ArgsProduct ({ { 64, 512 }, { 0, 1 } })->ArgNames ({ "block", "oversample" });

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
