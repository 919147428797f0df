#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorParameters.h"
#include "kit/QWUI.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace cgeditor
{
using ParameterListener = juce::AudioProcessorValueTreeState::Listener;

// Keeps the listener in its slot and registers it on the parameter with that index.
inline void startListening (juce::AudioProcessorValueTreeState& params, std::unique_ptr<ParameterListener>& slot,
                            int id, std::unique_ptr<ParameterListener> listener)
{
    slot = std::move (listener);
    params.addParameterListener (EditorParameters::id (id), slot.get());
}

// Takes back every listener of the list that was registered, each from the parameter
// (by its compile-checked index) it was registered on.
inline void stopListening (juce::AudioProcessorValueTreeState& params,
                           std::initializer_list<std::pair<std::unique_ptr<ParameterListener>*, int>> listeners)
{
    for (auto [listener, id] : listeners)
        if (*listener != nullptr)
            params.removeParameterListener (EditorParameters::id (id), listener->get());
}

// What the sections' shares of the layout pass have in common. Every size is in window
// units (QWUI::vw, QWUI::vh), worked out as floats and cut to whole pixels only when a
// control is placed, so that the sections land exactly where one pass would put them.
namespace layout
{
using QWUI::vh;
using QWUI::vw;

inline void place (juce::Component& c, float x, float y, float w, float h)
{
    c.setBounds ((int) x, (int) y, (int) w, (int) h);
}

inline juce::Font captionFont (float height) { return juce::Font (height, juce::Font::bold); }
}   // namespace layout

// Where the right-hand lower block sits: everything in it hangs from the mix knob's top,
// and the Grind and output switches share its first row.
struct LowerBlock
{
    float d = 0.0f;   // width of a delay column
    float t = 0.0f;   // width of a tap
    float xL = 0.0f;   // left delay column
    float xR = 0.0f;   // right delay column
    float Yr = 0.0f;   // the row of switches over the delay
    float Yd = 0.0f;   // top of the delay mix knobs
    float D = 0.0f;   // size of a delay mix knob
    float yt = 0.0f;   // top of the tap grids
    float th = 0.0f;   // height of a tap
    float yb = 0.0f;   // bottom of the tap grids

    // The block under a big knob of size K whose integer top is M.
    static LowerBlock under (float M, float K);
};

}   // namespace cgeditor
