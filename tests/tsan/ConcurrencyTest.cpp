#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The audio thread keeps processing while another thread does what hosts and the
// editor do at any moment: restore a saved state, reset the DSP, panic, automate
// parameters and re-order the chain. ThreadSanitizer turns any race into a failure.
TEST (Concurrency, ProcessingWhileStateResetAndParametersChange)
{
    CGAP p;
    p.prepareToPlay (48000.0, 256);

    // Every module on, so each stage's state is touched by the audio thread.
    const std::pair<const char*, float> settings[] = {
        { "grind", 0.6f },         { "sat_drive", 0.5f },     { "wf_fold", 0.4f },      { "noise", 0.3f },
        { "tremolo_depth", 0.5f }, { "vibrato_depth", 0.3f }, { "chorus", 0.5f },       { "wow_flutter", 0.5f },
        { "reverb_mix", 0.4f },    { "flanger_depth", 0.5f }, { "phaser_depth", 0.5f }, { "gate", 0.2f },
        { "comb_feedback", 0.5f }, { "delay_mix_l", 0.4f },   { "delay_mix_r", 0.4f },  { "hp_cut", 200.0f },
        { "lp_cut", 5000.0f },     { "slew", 0.3f },
    };
    for (auto [id, v] : settings)
        testutil::setParam (p, id, v);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            int block = 0;
            while (! stop.load())
            {
                testutil::fillSine (buffer, 220.0, 48000.0, 0.5f, block * 256);
                testutil::process (p, buffer);
                ++block;
            }
        });

    juce::Random rng (7);
    for (int round = 0; round < 60; ++round)
    {
        switch (round % 5)
        {
            case 0: p.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            case 1: p.resetDSP(); break;
            case 2: p.panic(); break;
            case 3:
                testutil::setParam (p, ("slot" + std::to_string (rng.nextInt (15))).c_str(), (float) rng.nextInt (15));
                break;
            case 4:
                testutil::setParam (p, "oversample", (float) (round / 5 % 2));
                testutil::setParam (p, "delay_fb_loop", (float) rng.nextInt (2));
                break;
        }
        testutil::setParam (p, "grind", rng.nextFloat());
        testutil::setParam (p, "mix", 0.5f + 0.5f * rng.nextFloat());
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    stop = true;
    audio.join();
}

// The editor's resync button reads the beat position on the message thread while
// the audio thread moves it on and a reset puts it back to 0. Nothing else orders
// the two threads here (the block count is relaxed on purpose), so any plain access
// to the position is a race the sanitizer sees.
TEST (Concurrency, ResyncWhileTheBeatMovesAndResets)
{
    CGAP p;
    p.prepareToPlay (48000.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            while (! stop.load (std::memory_order_relaxed))
            {
                buffer.clear();
                testutil::process (p, buffer);
                blocks.fetch_add (1, std::memory_order_relaxed);
            }
        });

    while (blocks.load (std::memory_order_relaxed) < 2000)
    {
        p.resetDSP();
        p.requestResync();
        std::this_thread::yield();
    }
    stop.store (true, std::memory_order_relaxed);
    audio.join();
}

// Hosts may save and restore the state on a thread of their own while the editor names
// the preset on the message thread, and both read and write the name.
TEST (Concurrency, StateSavedAndRestoredWhileTheEditorNamesThePreset)
{
    CGAP p;
    juce::MemoryBlock named;
    p.patchName = "From the host";
    p.getStateInformation (named);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread host (
        [&]
        {
            juce::MemoryBlock saved;
            while (! stop.load (std::memory_order_relaxed))
            {
                p.getStateInformation (saved);
                p.setStateInformation (named.getData(), (int) named.getSize());
                rounds.fetch_add (1, std::memory_order_relaxed);
            }
        });

    // Both sides at work for a while, however fast this machine is.
    for (int i = 0; rounds.load (std::memory_order_relaxed) < 200; ++i)
    {
        p.patchName = "Typed " + juce::String (i);
        const juce::String shown = p.patchName;
        EXPECT_TRUE (shown.startsWith ("Typed") || shown == "From the host") << shown;
    }
    stop.store (true, std::memory_order_relaxed);
    host.join();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
