/*
 * Times single processing stages of a prepared CGAP, each on one stereo block of 512 samples at 48
 * kHz: the bitcrush algorithms, the split crush, slew, high-pass, low-pass and comb. A StageRig
 * prepares the processor once, fills a fixed noise source and pins the smoothers, so each stage
 * runs at steady settings. runStage copies the source into the working buffer before every call,
 * so each timed call gets the same input and not its own earlier output. Where a stage takes an
 * lfo argument, it chooses an LFO depth of 0.7 or 0.
 */
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

// One stereo block of 512 samples at 48 kHz through a single stage operation.
namespace
{
constexpr int blockSize = 512;
constexpr float rate = 48000.0f;

struct StageRig
{
    std::unique_ptr<CGAP> p = std::make_unique<CGAP>();
    juce::AudioBuffer<float> source { 2, blockSize }, buffer { 2, blockSize };

    explicit StageRig (bool lfo)
    {
        p->prepareToPlay (rate, blockSize);
        juce::Random rng (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (ch, i, rng.nextFloat() - 0.5f);

        // The four stage LFO modes are set to plain value 2, converted to the normalized range
        // that setValueNotifyingHost expects.
        for (const char* id : { "split_lfo_mode", "hpf_lfo_mode", "lpf_lfo_mode", "comb_lfo_mode" })
            p->parameters.getParameter (id)->setValueNotifyingHost (
                p->parameters.getParameter (id)->convertTo0to1 (2.0f));
        // Depth is set without a ramp, so the chosen depth (0.7 or 0) holds from the first timed
        // block; all four LFOs run at 3 Hz.
        for (auto* l : { &p->splitLfo, &p->hpfLfo, &p->lpfLfo, &p->combLfo })
        {
            l->depth.setCurrentAndTargetValue (lfo ? 0.7f : 0.0f);
            l->rateHz = 3.0f;
        }
        // setCurrentAndTargetValue skips the glide, so no timed block includes a smoother ramping
        // toward its target.
        p->splitCutSmoother.setCurrentAndTargetValue (800.0f);
        p->splitResSmoother.setCurrentAndTargetValue (0.7f);
        p->hpCutSmoother.setCurrentAndTargetValue (150.0f);
        p->hpResSmoother.setCurrentAndTargetValue (0.7f);
        p->lpCutSmoother.setCurrentAndTargetValue (5000.0f);
        p->lpResSmoother.setCurrentAndTargetValue (0.7f);
        p->combFreqSmoother.setCurrentAndTargetValue (0.5f);
        p->combFeedbackSmoother.setCurrentAndTargetValue (0.6f);
    }

    // Needed because the stages work in place on buffer; without it each iteration would process
    // the previous output.
    void refill()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);
    }
};

// The refill runs inside the timed loop. Items processed count samples per channel, for example
// 512 per iteration.
template <typename Op>
void runStage (benchmark::State& state, StageRig& rig, Op op)
{
    for (auto _ : state)
    {
        rig.refill();
        op();
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void bitcrush (benchmark::State& state)
{
    StageRig rig (false);
    const int algo = (int) state.range (0);
    // DenseRange (0, 7) below indexes this table with 0 to 7, so it must hold at least eight
    // names.
    state.SetLabel (CGAP::bitcrushAlgoNames[(size_t) algo]);
    runStage (state, rig, [&] { rig.p->processBitcrush (rig.buffer, 6.0f, 8.0f, algo, 0.5f, rate, true); });
}

void splitCrush (benchmark::State& state)
{
    StageRig rig (state.range (0) != 0);
    auto& p = *rig.p;
    runStage (state, rig,
              [&]
              {
                  p.processLpSplitCrush (rig.buffer, p.splitCutSmoother, p.splitResSmoother, p.splitLfo, 6.0f, 8.0f, 0,
                                         0.5f, rate, true, true, 0.3f);
              });
}

void slew (benchmark::State& state)
{
    StageRig rig (false);
    runStage (state, rig, [&] { rig.p->processSlew (rig.buffer, 0.5f, rate); });
}

void highpass (benchmark::State& state)
{
    StageRig rig (state.range (0) != 0);
    auto& p = *rig.p;
    runStage (state, rig, [&] { p.processHighpass (rig.buffer, p.hpCutSmoother, p.hpResSmoother, p.hpfLfo, rate); });
}

void lowpass (benchmark::State& state)
{
    StageRig rig (state.range (0) != 0);
    auto& p = *rig.p;
    runStage (state, rig, [&] { p.processLowpass (rig.buffer, p.lpCutSmoother, p.lpResSmoother, p.lpfLfo, rate); });
}

void comb (benchmark::State& state)
{
    StageRig rig (state.range (0) != 0);
    auto& p = *rig.p;
    runStage (state, rig,
              [&] { p.processComb (rig.buffer, p.combFeedbackSmoother, p.combFreqSmoother, p.combLfo, rate); });
}
}

BENCHMARK (bitcrush)->DenseRange (0, 7)->ArgName ("algo");
BENCHMARK (splitCrush)->Arg (0)->Arg (1)->ArgName ("lfo");
BENCHMARK (slew);
BENCHMARK (highpass)->Arg (0)->Arg (1)->ArgName ("lfo");
BENCHMARK (lowpass)->Arg (0)->Arg (1)->ArgName ("lfo");
BENCHMARK (comb)->Arg (0)->Arg (1)->ArgName ("lfo");
