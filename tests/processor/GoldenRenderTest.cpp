/*
 * Renders the whole CGAP processor for 0.4 s under a list of settings and hashes the bits of every
 * output sample. Each Render gives a sample rate, a cycle of block sizes, settings applied before
 * prepareToPlay, and settings applied once half the samples are done. render() builds a fresh
 * processor, seeds its random generators, feeds it generated stereo input block by block and folds
 * each output sample into a 64-bit hash. One test compares each hash with the recorded table, and
 * the other renders each setting twice to check that the result depends only on the settings.
 */
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

// Whole-processor renders pinned to the exact bits they produced when recorded. Any
// change to the processing, however small, moves a hash: a change that is meant to
// alter the sound re-records them (CG_GOLDEN_PRINT=1 prints the new table), one that
// is not must leave every render as it was.
namespace
{
struct Setting
{
    // A parameter id and the value testutil::setParam gives it.
    const char* id;
    float value;
};

struct Render
{
    const char* name;
    double rate;
    std::vector<int> blocks;   // block sizes, used in turn
    std::vector<Setting> settings;   // before preparing
    std::vector<Setting> later;   // half-way through
    // Whether the test play head reports a running transport; the tempo is always 120 bpm.
    bool playing = false;
};

// 40 hundredths is 0.4 s: 19200 samples at 48 kHz and 35280 at 88.2 kHz.
constexpr int renderSeconds100 = 40;   // hundredths of a second rendered per setting

// Sine, seeded noise and a few clicks, different on each side.
float inputSample (int ch, int i, double rate, juce::Random& rng)
{
    const double t = i / rate;
    float x = 0.35f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 220.0 : 331.0) * t);
    // Noise is drawn from the shared generator, so the order of generation is part of the input:
    // render() asks for both channels of one sample before moving to the next sample.
    x += 0.15f * (rng.nextFloat() - 0.5f);
    // A click of 0.8 lands where i mod 9000 is 50 on the left and 67 on the right.
    if (i % 9000 == 50 + 17 * ch)
        x += 0.8f;
    return x;
}

void seedRandomness (CGAP& p)
{
    // The processor's three generators get fixed seeds, so their noise is the same on every
    // render.
    p.crackle.rng.setSeed (11);
    p.crusher.corruptRandom.setSeed (12);
    p.crusher.holdRandom.setSeed (13);
}

std::uint64_t render (const Render& r)
{
    // A fresh processor per render, so nothing carries over between settings.
    CGAP p;
    for (const auto& s : r.settings)
        testutil::setParam (p, s.id, s.value);

    testutil::TestPlayHead head;
    head.playing = r.playing;
    head.bpm = 120.0;
    // head is a local; it is detached before returning, because it is destroyed before p.
    p.setPlayHead (&head);

    int largest = 0;
    for (int b : r.blocks)
        largest = std::max (largest, b);
    // Prepared once with the largest of the cycled block sizes, so every block fits.
    p.prepareToPlay (r.rate, largest);
    // Seeding after prepareToPlay makes these seeds the ones in force when audio starts.
    seedRandomness (p);

    // Integer sample count, for example 48000 x 40 / 100 = 19200.
    const int total = (int) (r.rate * renderSeconds100 / 100.0);
    // The input generator has its own seed and is separate from the processor's generators.
    juce::Random rng (7);
    std::uint64_t hash = 1469598103934665603ull;
    bool changed = false;
    for (int done = 0, k = 0; done < total; ++k)
    {
        // The later settings go in at the first block boundary at or past half of total. At 48 kHz
        // with 512-sample blocks, that is before the block starting at 9728, since 9216 is still
        // short of 9600.
        if (! changed && done >= total / 2)
        {
            for (const auto& s : r.later)
                testutil::setParam (p, s.id, s.value);
            changed = true;
        }
        // Block sizes are taken in turn, and the last block is cut short so the render ends
        // exactly at total.
        const int n = std::min (r.blocks[(size_t) k % r.blocks.size()], total - done);
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, inputSample (ch, done + i, r.rate, rng));
        testutil::process (p, b);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                std::uint32_t bits;
                const float v = b.getSample (ch, i);
                // memcpy copies the float's bit pattern into an integer without breaking aliasing
                // rules, so even a change in the last bit of one sample moves the hash.
                std::memcpy (&bits, &v, sizeof bits);
                // Each sample's bits are xored in and the hash is then multiplied, channel 0's
                // block before channel 1's, so both the order and the position of samples count.
                hash = (hash ^ bits) * 1099511628211ull;
            }
        done += n;
    }
    p.setPlayHead (nullptr);
    return hash;
}

std::vector<Render> renders()
{
    // Block sizes that mix a single sample, odd lengths and one above 256; the last render cycles
    // through them.
    const std::vector<int> odd { 100, 37, 512, 1, 255 };
    // Renders are matched to the expected table by name, so each name must be unique and spelled
    // as in the table.
    return {
        { "defaults", 48000.0, { 512 }, {}, {} },
        { "defaults oversampled", 44100.0, { 256 }, { { "oversample", 1 } }, {} },
        { "filters and their lfos",
          48000.0,
          { 64 },
          { { "hp_cut", 300 },
            { "hp_res", 1.6f },
            { "lp_cut", 2500 },
            { "lp_res", 1.8f },
            { "lpf_lfo_depth", 0.7f },
            { "lpf_lfo_rate", 3 },
            { "lpf_lfo_free", 1 },
            { "hpf_lfo_depth", 0.4f },
            { "hpf_lfo_shape", 2 },
            { "hpf_lfo_mode", 1 } },
          { { "lp_cut", 900 } } },
        { "split band",
          48000.0,
          { 128 },
          { { "bypass_split", 0 },
            { "split_filter", 1 },
            { "split_cut", 1200 },
            { "split_res", 1.5f },
            { "split_lfo_depth", 0.6f },
            { "split_lfo_shape", 3 } },
          { { "split_cut", 400 } } },
        { "saturation",
          44100.0,
          { 256 },
          { { "sat_drive", 0.8f },
            { "sat_tone", 0.3f },
            { "sat_lfo_depth", 0.5f },
            { "sat_lfo_mode", 2 },
            { "autogain", 1 } },
          { { "sat_tone", 0.9f } } },
        { "wavefold oversampled",
          48000.0,
          { 200 },
          { { "wf_fold", 0.7f }, { "wf_symmetry", 0.4f }, { "wf_lfo_depth", 0.5f }, { "oversample", 1 } },
          { { "oversample", 0 } } },
        { "grind algos 0-3",
          48000.0,
          { 300 },
          { { "grind", 0.6f }, { "grind_algo", 0 }, { "slew", 0.3f } },
          { { "grind_algo", 3 } } },
        { "grind algos 1-2",
          48000.0,
          { 300 },
          { { "grind", 0.8f }, { "grind_algo", 1 }, { "anti_alias", 0 } },
          { { "grind_algo", 2 } } },
        { "grind algos 4-5 with lfo",
          44100.0,
          { 480 },
          { { "grind", 0.7f },
            { "grind_algo", 4 },
            { "grind_lfo_enable", 1 },
            { "grind_lfo_depth", 0.6f },
            { "grind_lfo_edit", 1 } },
          { { "grind_algo", 5 } } },
        { "grind algos 6-7 oversampled",
          48000.0,
          { 128 },
          { { "grind", 0.9f }, { "grind_algo", 6 }, { "oversample", 1 } },
          { { "grind_algo", 7 } } },
        { "tremolo, width and crackle",
          48000.0,
          { 333 },
          { { "tremolo_depth", 0.8f },
            { "tremolo_shape", 0.2f },
            { "tremolo_rate", 6 },
            { "tremolo_free", 1 },
            { "width", 0.9f },
            { "noise", 0.6f },
            { "noise_lfo_depth", 0.5f } },
          { { "width", 0.1f } } },
        { "wow, chorus and vibrato",
          44100.0,
          { 512 },
          { { "wow_flutter", 0.7f },
            { "wow_speed", 0.3f },
            { "chorus", 0.6f },
            { "vibrato_depth", 0.5f },
            { "wow_lfo_depth", 0.4f } },
          { { "chorus", 0.1f } } },
        { "reverb",
          48000.0,
          { 512 },
          { { "reverb_size", 0.8f }, { "reverb_mix", 0.6f }, { "reverb_lfo_depth", 0.5f }, { "reverb_lfo_mode", 1 } },
          { { "reverb_size", 0.3f } } },
        { "flanger and phaser",
          96000.0,
          { 1024 },
          { { "flanger_depth", 0.7f },
            { "flanger_rate", 2 },
            { "flanger_lfo_depth", 0.3f },
            { "phaser_depth", 0.8f },
            { "phaser_rate", 1.5f },
            { "phaser_lfo_depth", 0.6f } },
          { { "flanger_depth", 0.2f } } },
        { "comb",
          48000.0,
          { 64 },
          { { "comb_freq", 0.4f }, { "comb_feedback", 0.7f }, { "comb_lfo_depth", 0.5f }, { "comb_lfo_shape", 1 } },
          { { "comb_freq", 0.8f } } },
        { "delay, looped feedback",
          96000.0,
          { 256 },
          { { "delay_time_l", 0.12f },
            { "delay_time_r", 0.2f },
            { "delay_mix_l", 0.6f },
            { "delay_mix_r", 0.5f },
            { "delay_fb_loop", 1 },
            { "delay_width", 0.8f },
            { "delay_free", 1 } },
          { { "delay_time_l", 0.05f } } },
        { "freeze",
          48000.0,
          { 512 },
          { { "delay_time_l", 0.1f }, { "delay_mix_l", 0.5f }, { "delay_mix_r", 0.5f } },
          { { "freeze", 1 } } },
        { "gate, limiter, output",
          44100.0,
          { 128 },
          { { "gate", 0.5f }, { "output", 2 }, { "sat_drive", 0.5f } },
          { { "limiter", 0 } } },
        { "half mix with auto gain",
          48000.0,
          { 512 },
          { { "mix", 0.5f }, { "autogain", 1 }, { "wf_fold", 0.5f }, { "autogain_wavefold", 0 } },
          { { "mix", 0.8f } } },
        { "bypassed while oversampled",
          48000.0,
          { 512 },
          { { "oversample", 1 }, { "reverb_mix", 0.5f } },
          { { "bypass", 1 } } },
        { "chain order turned around",
          48000.0,
          { 512 },
          { { "slot0", 14 },
            { "slot14", 2 },
            { "slot3", 8 },
            { "slot13", 1 },
            { "sat_drive", 0.6f },
            { "reverb_mix", 0.4f },
            { "lp_cut", 3000 } },
          {} },
        { "synced to a playing transport",
          48000.0,
          { 480 },
          { { "tremolo_depth", 0.6f },
            { "delay_time_l", 2 },
            { "delay_time_r", 3 },
            { "delay_mix_l", 0.4f },
            { "quantize", 1 },
            { "link", 1 },
            { "phaser_depth", 0.5f },
            { "phaser_lfo_depth", 0.5f } },
          { { "link", 2 } },
          true },
        { "everything, odd blocks",
          88200.0,
          odd,
          { { "oversample", 1 },       { "hp_cut", 80 },          { "lp_cut", 8000 },      { "sat_drive", 0.4f },
            { "wf_fold", 0.3f },       { "grind", 0.3f },         { "grind_algo", 2 },     { "tremolo_depth", 0.3f },
            { "noise", 0.2f },         { "wow_flutter", 0.3f },   { "chorus", 0.3f },      { "reverb_mix", 0.3f },
            { "flanger_depth", 0.3f }, { "phaser_depth", 0.3f },  { "gate", 0.1f },        { "comb_freq", 0.5f },
            { "comb_feedback", 0.4f }, { "delay_time_l", 0.07f }, { "delay_mix_l", 0.3f }, { "slew", 0.2f } },
          { { "oversample", 0 }, { "grind_algo", 5 } } },
    };
}

struct Expected
{
    // A render's name and the hash it produced when recorded.
    const char* name;
    std::uint64_t hash;
};

// The renders in which the DC blocker runs (a drive, the crusher or the fold on) were
// recorded again when it moved to double precision: its single-precision 5 Hz design sat
// a few per cent off 5 Hz at 44.1 and 48 kHz, which moves only what lies below the
// audible band, and broke down above about 90 kHz.
const std::vector<Expected> expected {
    { "defaults", 0x4e22b68899545438ull },
    { "defaults oversampled", 0x368015c0f0d4d95dull },
    { "filters and their lfos", 0x403294ba4bc0bf2aull },
    { "split band", 0x7c967e4a8702eb50ull },
    { "saturation", 0xc444da2e91a6922full },
    { "wavefold oversampled", 0xe0335f7dea7551eaull },
    { "grind algos 0-3", 0xe6ed7319bdfdf064ull },
    { "grind algos 1-2", 0xfd64b3a5416b766dull },
    { "grind algos 4-5 with lfo", 0x7a33e892ccabc3f2ull },
    { "grind algos 6-7 oversampled", 0xb1eb6ba1f47af2dfull },
    { "tremolo, width and crackle", 0xa67156ffd2234274ull },
    { "wow, chorus and vibrato", 0x6f3f11e0e364489full },
    { "reverb", 0x52ecbc09e375b9c8ull },
    { "flanger and phaser", 0xe0781fedc93ce819ull },
    { "comb", 0x49f2272120fccf37ull },
    { "delay, looped feedback", 0xaec9347e5b1cf044ull },
    { "freeze", 0xe754550a57603e6ull },
    { "gate, limiter, output", 0xd6287f18afd763f9ull },
    { "half mix with auto gain", 0xc268ca82abc31efull },
    { "bypassed while oversampled", 0x22e129afb94a6557ull },
    { "chain order turned around", 0x7e650cc2c29b09bbull },
    { "synced to a playing transport", 0x25aa2ecbe0237d42ull },
    // Flips the oversampling halfway: recorded since the crusher's anti-alias filter
    // follows the rate as well as the cutoff, and again since the engines are prepared
    // once for the longest block rather than afresh (with a click) at its third block.
    { "everything, odd blocks", 0xb1e7bef947211132ull },
};
}

TEST (GoldenRender, WholeProcessorOutputIsUnchangedBitForBit)
{
    // With CG_GOLDEN_PRINT set, each hash is printed as a line of the expected table, and the
    // comparison still runs.
    const bool print = std::getenv ("CG_GOLDEN_PRINT") != nullptr;
    const auto all = renders();
    for (const auto& r : all)
    {
        SCOPED_TRACE (r.name);
        const auto got = render (r);
        if (print)
            std::cout << "    { \"" << r.name << "\", 0x" << std::hex << got << std::dec << "ull },\n";

        // Looked up by name; a render with no entry is reported as a failure instead of passing
        // silently.
        const Expected* want = nullptr;
        for (const auto& e : expected)
            if (std::string (e.name) == r.name)
                want = &e;
        if (want == nullptr)
            ADD_FAILURE() << "no recorded render";
        else
            EXPECT_EQ (got, want->hash);
    }
}

TEST (GoldenRender, RendersAreRepeatable)
{
    // Guards the recording itself: a render that depends on anything but its settings
    // (an unseeded generator, uninitialised state) could not be pinned.
    for (const auto& r : renders())
    {
        SCOPED_TRACE (r.name);
        // Two renders from scratch must agree bit for bit.
        EXPECT_EQ (render (r), render (r));
    }
}
