#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <stdexcept>
#include <string>

// Small helpers shared by the processor tests.
namespace testutil
{
// Sets a parameter to a plain value the way the host does.
inline void setParam (CGAP& p, const char* id, float plain)
{
    auto* prm = p.parameters.getParameter (id);
    if (prm == nullptr)
        throw std::invalid_argument (std::string ("no parameter ") + id);
    prm->setValueNotifyingHost (prm->convertTo0to1 (plain));
}

// Sets a parameter and takes it into the block's switches, as the next block would read
// it: the stage operations called on their own see what the chain would hand them.
inline void setBlockParam (CGAP& p, const char* id, float plain)
{
    setParam (p, id, plain);
    p.chainSwitches = p.readChainSwitches();
}

// Runs a block (or a zero-length one), which also carries out any pending reset.
inline void process (CGAP& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

inline void runEmptyBlock (CGAP& p)
{
    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

inline void fillSine (juce::AudioBuffer<float>& b, double freq, double rate, float amp = 0.5f, int startSample = 0)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (
                ch, i,
                amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * (startSample + i) / rate));
}

// A play head that tests steer directly.
struct TestPlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    bool playing = false;
    juce::Optional<double> bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        return info;
    }
};
}
