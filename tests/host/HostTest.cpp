/*
 * Checks what JUCE's VST3 hosting sees of the built bundle. One test covers the scan's single
 * description: name, vendor, version, stereo effect and category. The other covers a loaded
 * instance's buses, its parameter list and one processed block.
 */
#include "HostSupport.h"

#include <gtest/gtest.h>

TEST (Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, builtBundlePath());
    // The bundle must hold exactly one plug-in type.
    ASSERT_EQ (found.size(), 1);

    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Cindergate");
    EXPECT_EQ (d.manufacturerName, "Quernworks");
    EXPECT_EQ (d.version, "1.1.1");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (d.category, "Fx|Delay|Distortion|Filter|Modulation|Reverb|Stereo");
}

TEST (Vst3Host, InstanceHasStereoBusesAndAllParameters)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());

    // The wrapper adds its own bypass parameter after the plug-in's 163.
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 164);
    EXPECT_EQ (params[0]->getName (64), "Grind");
    EXPECT_EQ (params[162]->getName (64), "Split View");

    // prepareToPlay must come before processBlock, and releaseResources follows it.
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    // The left channel is a 0.25-amplitude sine and the right a constant 0.1. Only finiteness of
    // the output is checked, not its values.
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.25f * std::sin (0.05f * (float) i)), buffer.setSample (1, i, 0.1f);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    plugin->releaseResources();
}
