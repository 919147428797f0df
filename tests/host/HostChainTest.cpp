/*
 * Loads the built plug-in as a host would, engages many of its parameters through host-side
 * normalised values, and feeds it seconds of stereo test tones block by block. Each block's output
 * is checked for finite samples and a bounded peak. Latency is read only after the message loop
 * has run, and is checked again as oversampling is switched on and off.
 */
#include "HostSupport.h"
#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
// Host parameter indices follow the plug-in's parameter table.
void setNormalised (juce::AudioPluginInstance& plugin, const char* id, float normalised)
{
    const int index = cgparams::indexOf (id);
    // A failing ASSERT here returns only from this helper, so the calling test keeps running after
    // recording the failure.
    ASSERT_GE (index, 0) << id;
    plugin.getParameters()[index]->setValueNotifyingHost (normalised);
}

void processSeconds (juce::AudioPluginInstance& plugin, double seconds, double rate, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The block count truncates: 2.0 s at 48000 Hz with 512-sample blocks gives 187.5, so 187
    // blocks are processed and the remainder is dropped.
    const int blocks = (int) (seconds * rate / block);
    for (int k = 0; k < blocks; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                // Time runs on across blocks, so each tone stays continuous. The left channel
                // carries 110 Hz and the right 165 Hz, each with 2500 Hz added, for an input peak
                // of at most 0.5.
                const double t = (double) (k * block + i) / rate;
                buffer.setSample (
                    ch, i,
                    (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 55.0 * ch) * t)
                             + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t)));
            }
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << k;
        // getMagnitude over both channels is the block's peak, which must stay at or below 8.
        ASSERT_LE (buffer.getMagnitude (0, block), 8.0f);
    }
}

// The host side takes latency changes up on its message thread.
int reportedLatency (juce::AudioPluginInstance& plugin)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    return plugin.getLatencySamples();
}
}

// Every module engaged, through the plug-in as a host loads it.
TEST (Vst3Host, ProcessesSecondsWithEveryModuleOnAndReportsOversamplingLatency)
{
    auto plugin = loadBuiltPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const std::pair<const char*, float> on[] = {
        { "grind", 0.6f },       { "sat_drive", 0.5f },     { "wf_fold", 0.4f },       { "noise", 0.2f },
        { "width", 0.8f },       { "tremolo_depth", 0.5f }, { "vibrato_depth", 0.4f }, { "comb_feedback", 0.6f },
        { "comb_freq", 0.3f },   { "reverb_mix", 0.4f },    { "flanger_depth", 0.5f }, { "phaser_depth", 0.5f },
        { "chorus", 0.5f },      { "wow_flutter", 0.5f },   { "gate", 0.1f },          { "delay_mix_l", 0.5f },
        { "delay_mix_r", 0.5f }, { "mix", 0.9f },           { "bypass_split", 0.0f },  { "split_filter", 1.0f },
        { "slew", 0.3f },        { "autogain", 1.0f },      { "hp_cut", 0.3f },        { "lp_cut", 0.8f },
        { "freeze", 1.0f },
    };
    for (auto [id, v] : on)
        setNormalised (*plugin, id, v);

    // Oversampling is not among the settings above, and no latency is expected yet.
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    processSeconds (*plugin, 2.0, 48000.0, 512);

    setNormalised (*plugin, "freeze", 0.0f);
    setNormalised (*plugin, "oversample", 1.0f);
    processSeconds (*plugin, 1.0, 48000.0, 512);
    EXPECT_EQ (reportedLatency (*plugin), 49);

    setNormalised (*plugin, "oversample", 0.0f);
    processSeconds (*plugin, 0.5, 48000.0, 512);
    EXPECT_EQ (reportedLatency (*plugin), 0);

    plugin->releaseResources();
}
