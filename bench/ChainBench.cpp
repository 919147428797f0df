#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The whole processor per block against the floor: the same JUCE engines that the
// chain uses, run bare with the same settings. The difference is the project's own
// per-sample work. 48 kHz stereo; ranges are block size and oversampling.
namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

void set (CGAP& p, const char* id, float plain)
{
    auto* prm = p.parameters.getParameter (id);
    prm->setValueNotifyingHost (prm->convertTo0to1 (plain));
}

// Every module audibly engaged (LFOs at rest).
const Settings everyModule {
    { "grind", 0.5f },        { "sat_drive", 0.5f },     { "wf_fold", 0.4f },       { "noise", 0.2f },
    { "width", 0.8f },        { "tremolo_depth", 0.5f }, { "vibrato_depth", 0.4f }, { "comb_feedback", 0.5f },
    { "comb_freq", 0.3f },    { "reverb_mix", 0.4f },    { "flanger_depth", 0.5f }, { "phaser_depth", 0.5f },
    { "chorus", 0.5f },       { "wow_flutter", 0.5f },   { "gate", 0.1f },          { "delay_mix_l", 0.5f },
    { "delay_mix_r", 0.5f },  { "hp_cut", 120.0f },      { "lp_cut", 9000.0f },     { "bypass_split", 0.0f },
    { "split_cut", 2000.0f }, { "split_filter", 1.0f },  { "slew", 0.3f },          { "autogain", 1.0f },
    { "mix", 0.9f },
};

void runProcessor (benchmark::State& state, const Settings& settings, int onlyModule, bool resetEveryBlock = false)
{
    const int block = (int) state.range (0);
    const bool oversample = state.range (1) != 0;

    auto p = std::make_unique<CGAP>();
    p->setRateAndBufferSizeDetails (48000.0, block);
    p->prepareToPlay (48000.0, block);
    for (auto [id, v] : settings)
        set (*p, id, v);
    set (*p, "oversample", oversample ? 1.0f : 0.0f);
    if (onlyModule >= 0)
    {
        // The other slots hold a module taken out by its bypass switch.
        const int filler = onlyModule == 12 ? 11 : 12;
        set (*p, filler == 12 ? "bypass_gate" : "bypass_phaser", 1.0f);
        for (int i = 0; i < 15; ++i)
            set (*p, ("slot" + juce::String (i)).toRawUTF8(),
                 (float) (i == 0 && onlyModule < 15 ? onlyModule : filler));
    }

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random rng (1);
    for (int k = 0; k < 64; ++k)   // settle the smoothers and the re-preparation
        p->processBlock (buffer, midi);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.5f * (rng.nextFloat() - 0.5f));
        if (resetEveryBlock)
            p->resetDSP();
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}

// Every block carries a reset, as the block after a panic or a preset load does;
// compare with wholeChainEveryModule at the same size.
void resetBlockEveryModule (benchmark::State& s) { runProcessor (s, everyModule, -1, true); }

void wholeChainDefaults (benchmark::State& s) { runProcessor (s, {}, -1); }
void wholeChainEveryModule (benchmark::State& s) { runProcessor (s, everyModule, -1); }

// Module 15 is no module at all (every slot holds the bypassed gate): the cost of
// the block around the chain.
void moduleAlone (benchmark::State& s) { runProcessor (s, everyModule, (int) s.range (2)); }

// The engines the chain is built on, bare: the sixteen state-variable filters (as
// the high-pass, low-pass and split use them), five choruses, the phaser, the
// reverb, the oversampler and the DC blockers, each with the chain's settings.
void floorEngines (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool oversample = state.range (1) != 0;
    const double rate = oversample ? 96000.0 : 48000.0;
    const int work = oversample ? 2 * block : block;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) work, 2 };
    const juce::dsp::ProcessSpec mono { rate, (juce::uint32) work, 1 };

    struct Filters
    {
        juce::dsp::StateVariableTPTFilter<float> f[2][2];
    };
    Filters hp, lp, split, splitPost;
    const auto prepare = [&] (Filters& fs, juce::dsp::StateVariableTPTFilterType type, float cutoff)
    {
        for (auto& ch : fs.f)
            for (auto& f : ch)
            {
                f.prepare (mono);
                f.setType (type);
                f.setCutoffFrequency (cutoff);
                f.setResonance (0.7f);
            }
    };
    prepare (hp, juce::dsp::StateVariableTPTFilterType::highpass, 120.0f);
    prepare (lp, juce::dsp::StateVariableTPTFilterType::lowpass, 9000.0f);
    prepare (split, juce::dsp::StateVariableTPTFilterType::lowpass, 2000.0f);
    prepare (splitPost, juce::dsp::StateVariableTPTFilterType::lowpass, 2000.0f);

    juce::dsp::Chorus<float> choruses[5];
    const float chorusSettings[5][3] = { { 1.5f, 20, 0.3f }, { 4, 20, 0 }, { 8, 20, 0 }, { 4, 5, 0 }, { 1, 2, 0.5f } };
    for (int i = 0; i < 5; ++i)
    {
        choruses[i].prepare (spec);
        choruses[i].setRate (chorusSettings[i][0]);
        choruses[i].setCentreDelay (chorusSettings[i][1]);
        choruses[i].setFeedback (chorusSettings[i][2]);
        choruses[i].setDepth (0.5f);
        choruses[i].setMix (0.5f);
    }
    juce::dsp::Phaser<float> phaser;
    phaser.prepare (spec);
    phaser.setDepth (0.5f);
    phaser.setMix (0.5f);
    juce::dsp::Reverb reverb;
    reverb.prepare (spec);
    juce::dsp::Oversampling<float> os (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    os.initProcessing ((size_t) block);
    juce::dsp::IIR::Filter<float> dc[2];
    for (auto& f : dc)
    {
        f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 5.0f);
        f.prepare ({ 48000.0, (juce::uint32) block, 1 });
    }

    juce::AudioBuffer<float> buffer (2, block), wet (2, work);
    juce::Random rng (1);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.5f * (rng.nextFloat() - 0.5f));

        juce::dsp::AudioBlock<float> host (buffer);
        juce::dsp::AudioBlock<float> up = oversample ? os.processSamplesUp (host) : host;

        for (auto* fs : { &hp, &split, &splitPost, &lp })
            for (size_t ch = 0; ch < 2; ++ch)
            {
                auto channel = up.getSingleChannelBlock (ch);
                for (auto& f : fs->f[ch])
                    f.process (juce::dsp::ProcessContextReplacing<float> (channel));
            }
        juce::dsp::ProcessContextReplacing<float> ctx (up);
        for (auto& c : choruses)
            c.process (ctx);
        phaser.process (ctx);
        reverb.process (ctx);

        if (oversample)
            os.processSamplesDown (host);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto channel = host.getSingleChannelBlock (ch);
            dc[ch].process (juce::dsp::ProcessContextReplacing<float> (channel));
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}
}

BENCHMARK (floorEngines)->ArgsProduct ({ { 64, 512 }, { 0, 1 } })->ArgNames ({ "block", "os" });
BENCHMARK (wholeChainDefaults)->ArgsProduct ({ { 64, 512 }, { 0, 1 } })->ArgNames ({ "block", "os" });
BENCHMARK (wholeChainEveryModule)->ArgsProduct ({ { 64, 512 }, { 0, 1 } })->ArgNames ({ "block", "os" });
BENCHMARK (resetBlockEveryModule)->ArgsProduct ({ { 64, 512 }, { 0, 1 } })->ArgNames ({ "block", "os" });
BENCHMARK (moduleAlone)
    ->ArgsProduct ({ { 512 }, { 0 }, benchmark::CreateDenseRange (0, 15, 1) })
    ->ArgNames ({ "block", "os", "module" });
