#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The editor's hold on the host parameters: each one looked up once, when the editor is
// built, and reached afterwards by its compile-checked index ("hp_cut"_p). A misspelt id
// does not build, and nothing the editor does at 60 Hz searches for a parameter by name.
class EditorParameters
{
public:
    explicit EditorParameters (juce::AudioProcessorValueTreeState& state)
    {
        for (size_t i = 0; i < cgparams::table.size(); ++i)
        {
            values[i] = state.getRawParameterValue (cgparams::table[i].id);
            objects[i] = state.getParameter (cgparams::table[i].id);
            // The processor builds its layout from the same table, so every id is there.
            jassert (values[i] != nullptr && objects[i] != nullptr);
        }
    }

    // The live value in the parameter's own units, as the processor last stored it.
    float value (int index) const noexcept { return values[(size_t) index]->load (std::memory_order_relaxed); }
    bool isOn (int index) const noexcept { return value (index) > 0.5f; }

    juce::RangedAudioParameter& operator[] (int index) const noexcept { return *objects[(size_t) index]; }

    // What JUCE's attachments and listeners are given.
    static juce::String id (int index) { return cgparams::table[(size_t) index].id; }

private:
    std::array<std::atomic<float>*, cgparams::count> values {};
    std::array<juce::RangedAudioParameter*, cgparams::count> objects {};
};
