#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The bundle folder: <bundle>.vst3/Contents/x86_64-linux/<binary>.so
inline juce::String builtBundlePath()
{
    return juce::File (CG_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

// Loads a fresh instance of the built VST3 bundle through JUCE's own VST3 hosting.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, builtBundlePath());
    if (found.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found[0], rate, block, error);
}
