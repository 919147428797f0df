#include "PluginEditor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace juce
{
// JUCE's own message pump (Linux), as the GUI test harness uses it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The editor's refresh reads what the audio thread writes while blocks run: LFO phases,
// offsets, shapes and rates, tempo, meters, the resync flag and the scope queue; and
// automation reaches its parameter listeners on the audio thread. One second of both at
// once, with every read and write seen by ThreadSanitizer.
TEST (Concurrency, EditorTicksWhileTheAudioThreadWritesItsState)
{
    // Settings and presets go below HOME: keep them away from the real one.
    const auto home = juce::File::createTempFile ("cg-tsan-home");
    ASSERT_TRUE (home.createDirectory());
    const juce::String oldHome (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    CGAP p;
    p.prepareToPlay (48000.0, 128);
    for (auto [id, v] : { std::pair { "lpf_lfo_depth", 0.5f }, std::pair { "sat_lfo_depth", 0.7f },
                          std::pair { "wow_lfo_depth", 0.4f }, std::pair { "grind_lfo_depth", 0.3f },
                          std::pair { "phaser_lfo_depth", 0.6f }, std::pair { "delay_free", 1.0f } })
        testutil::setParam (p, id, v);

    {
        auto editor = std::make_unique<CGAPE> (p);
        editor->stopTimer();

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 128);
                juce::Random rng (3);
                int block = 0;
                while (! stop.load (std::memory_order_relaxed))
                {
                    testutil::fillSine (buffer, 220.0, 48000.0, 0.5f, block * 128);
                    testutil::process (p, buffer);   // LFO records, tempo, meters, scope

                    // What a block writes, written between blocks as well, so the tick meets it
                    // at any moment.
                    for (auto* lfo : p.allLfos())
                    {
                        lfo->phase.store (rng.nextFloat(), std::memory_order_relaxed);
                        lfo->phaseOffset = rng.nextFloat();
                        lfo->shape = rng.nextInt (5);
                        lfo->rateHz.store (0.1f + rng.nextFloat(), std::memory_order_relaxed);
                    }
                    for (int i = 0; i < 64; ++i)
                        p.scopeCollector.pushSample (rng.nextFloat(), -rng.nextFloat());

                    // Automation of the parameters the editor listens to, on the audio thread.
                    if (block % 16 == 0)
                    {
                        p.parameters.getParameter ("link")->setValueNotifyingHost ((float) (block / 16 % 4) / 3.0f);
                        p.parameters.getParameter ("grind_algo")
                            ->setValueNotifyingHost ((float) (block / 16 % 8) / 7.0f);
                        p.parameters.getParameter ("delay_time_l")->setValueNotifyingHost (rng.nextFloat());
                        p.parameters.getParameter ("grind_lfo_enable")
                            ->setValueNotifyingHost ((float) (block / 16 % 2));
                    }
                    ++block;
                    blocks.store (block, std::memory_order_relaxed);
                }
            });

        // The message thread ticks for a second (and at least a hundred ticks), running
        // whatever the automation posted in between.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        int ticks = 0;
        while (ticks < 100 || juce::Time::getMillisecondCounterHiRes() - start < 1000.0
               || blocks.load (std::memory_order_relaxed) < 100)
        {
            editor->timerCallback();
            ++ticks;
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        }
        stop.store (true, std::memory_order_relaxed);
        audio.join();

        // The last automation shows after one more tick.
        editor->timerCallback();
        const int lastRound = (blocks.load() - 1) / 16;
        EXPECT_EQ (editor->linkButton.getButtonText(),
                   juce::StringArray ({ "LNK", "LNK1", "LNK2", "LNK3" })[lastRound % 4]);
    }

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
