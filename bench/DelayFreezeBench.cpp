#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

// Cost of one block of the delay and of the freeze, called directly on a prepared
// processor at 48 kHz, stereo. Each iteration includes copying a fresh noise block
// into place (a few hundred nanoseconds at most).
namespace
{
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& rng)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, rng.nextFloat() - 0.5f);
}

void setParam (CGAP& p, const char* id, float plain)
{
    auto* prm = p.parameters.getParameter (id);
    prm->setValueNotifyingHost (prm->convertTo0to1 (plain));
}

// Arguments: block size, free mode (gliding times), loop mode.
void delayBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool free = state.range (1) != 0;
    const bool loopMode = state.range (2) != 0;

    CGAP p;
    p.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    std::vector<float> loopL ((size_t) block), loopR ((size_t) block);
    juce::Random rng (1);
    fillNoise (source, rng);
    int count = 0;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        // Keep the time smoothers moving now and then, as a turned knob does.
        if (++count % 64 == 0)
        {
            p.delay.time[0].setTargetValue ((float) ((count / 64) % 8));
            p.delay.time[1].setTargetValue ((float) ((count / 64 + 3) % 8));
        }

        p.processDelay (buffer, p.delay.time[0], p.delay.time[1], 0.7f, 0.6f, 0.595f, 0.51f, 120.0f, false, 0.8f,
                        48000.0f, free, loopMode, loopL.data(), loopR.data());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}

// Arguments: block size, frozen (1: looping playback; 0: live recording).
void freezeBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool frozen = state.range (1) != 0;

    CGAP p;
    p.prepareToPlay (48000.0, block);
    setParam (p, "delay_time_l", 2.0f);
    setParam (p, "delay_time_r", 3.0f);
    setParam (p, "delay_width", 0.6f);
    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    juce::Random rng (1);
    fillNoise (source, rng);

    for (int i = 0; i < 48000 / block; ++i)
    {
        buffer.makeCopyOf (source, true);
        p.processFreeze (buffer, 120.0f, 48000.0f, p.readChainSwitches());
    }
    setParam (p, "freeze", frozen ? 1.0f : 0.0f);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);

        p.processFreeze (buffer, 120.0f, 48000.0f, p.readChainSwitches());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}
}

BENCHMARK (delayBlock)->ArgsProduct ({ { 64, 512 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "block", "free", "loop" });
BENCHMARK (freezeBlock)->ArgsProduct ({ { 64, 512 }, { 0, 1 } })->ArgNames ({ "block", "frozen" });
