#pragma once

// What the two halves of the refresh tick share: the comparisons that keep a widget
// from repainting when nothing it draws changed, the LFO readings and the curve
// builders. Only the tick's own files include it.
#include "PluginEditor.h"

#include <cmath>
#include <deque>
#include <string>

namespace editortick
{
inline constexpr float twoPi = juce::MathConstants<float>::twoPi;
inline constexpr float dimmed = 0.35f;

// The edge width at which the editor evaluates every LFO, whatever its rate.
inline constexpr float editorEdgeWidth = 0.05f;

inline const char* const modeLabels[4] = { "a", "b", "c", "X" };
inline const char* const shapeNames[5] = { "SINE", "SAW UP", "SAW DN", "TRIANGLE", "SQUARE" };
// Delay length in beats of the eight delay steps.
inline constexpr float df[8] = { 1.0f,        1.0f / 2.0f, 1.0f / 3.0f,  1.0f / 4.0f,
                                 1.0f / 6.0f, 1.0f / 8.0f, 1.0f / 16.0f, 1.0f / 32.0f };

inline constexpr int curvePoints = 256;

template <typename T>
inline bool assign (T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

inline float clamp01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }

// Compared before they are set: building a caption costs an allocation, and at 60 Hz
// the caption is nearly always the one already shown.
inline void setCaption (juce::Button& b, const char* caption)
{
    if (b.getButtonText() != caption)
        b.setButtonText (caption);
}

inline void setCaption (juce::Label& l, const char* caption)
{
    if (l.getText() != caption)
        l.setText (caption, juce::dontSendNotification);
}

// Captions the tick shows, each made once: a juce::String copied from here shares its
// text, so a caption that changes back and forth allocates nothing.
inline const juce::String& sharedCaption (const char* first, const char* second = nullptr)
{
    struct Made
    {
        std::string first, second;
        juce::String text;
    };
    static std::deque<Made> made;
    for (const auto& m : made)
        if (m.first == first && m.second == (second != nullptr ? second : ""))
            return m.text;
    made.push_back ({ first, second != nullptr ? second : "",
                      second != nullptr ? juce::String (first) + "+" + second : juce::String (first) });
    return made.back().text;
}

// The caption of an LFO's target: the first name for mode 0, the second for 1, both
// joined for 2, nothing for any other mode. True when it changed.
inline bool assignModeCaption (juce::String& caption, int mode, const char* first, const char* second)
{
    static const juce::String none;
    const auto& wanted = mode == 0   ? sharedCaption (first)
                         : mode == 1 ? sharedCaption (second)
                         : mode == 2 ? sharedCaption (first, second)
                                     : none;
    if (caption == wanted)
        return false;
    caption = wanted;
    return true;
}

inline void showEditState (juce::Button& b, bool phaseEdit, bool shapeEdit)
{
    b.setToggleState (phaseEdit || shapeEdit, juce::dontSendNotification);
    setCaption (b, phaseEdit ? "p" : shapeEdit ? "s" : "");
}

inline void fillFoldCurve (float fold, float symmetry, float* out)
{
    const float gain = fold * fold * 23.0f + 1.0f;
    for (int j = 0; j < curvePoints; ++j)
    {
        float d = std::sin (twoPi * (float) j / 255.0f) * gain + symmetry;
        if (d > 1.0f || d < -1.0f)
        {
            float e = std::fmod (d + 1.0f, 4.0f);
            if (e < 0.0f)
                e += 4.0f;
            d = 1.0f - std::abs (e - 2.0f);
        }
        out[j] = d * 0.5f + 0.5f;
    }
}

inline void fillSaturationCurve (float asym, float gain, float* out)
{
    for (int j = 0; j < curvePoints; ++j)
    {
        const float u = ((float) j / 255.0f * 2.0f - 1.0f) * gain;
        const float y = u >= 0.0f ? std::tanh (u + asym * u * u) : std::tanh (u - asym * u * u);
        out[j] = y * 0.5f + 0.5f;
    }
}

// The curve of a drive as the ghost bounds take it: outside 0..1 it stays at the ends.
inline void fillGhostDrive (float x, float* out)
{
    if (x < 0.0f)
        fillSaturationCurve (0.0f, 1.0f, out);
    else if (x > 1.0f)
        fillSaturationCurve (0.15f, 24.0f, out);
    else
        fillSaturationCurve (0.15f * x, 23.0f * x * x + 1.0f, out);
}

// Writes the points into a vector that keeps its size; true when any of them changed.
inline bool assignCurve (std::vector<float>& target, const float* points)
{
    if (target.size() == (size_t) curvePoints && std::equal (target.begin(), target.end(), points))
        return false;
    target.assign (points, points + curvePoints);
    return true;
}

inline bool clearCurve (std::vector<float>& target)
{
    if (target.empty())
        return false;
    target.clear();
    return true;
}

// The live phase of a view's LFO. The views draw it only through the modulation it
// causes, which is nothing at depth 0 (and nothing at all in a curve view that draws no
// filter), so a moving phase repaints only a view where it shows.
inline bool assignPhase (LfoFilterVisualizer& view, float phase)
{
    return assign (view.lfoPhase, phase) && view.showFilter && view.lfoDepth > 0.0f;
}

inline bool assignPhase (CombFilterVisualizer& view, float phase)
{
    return assign (view.lfoPhase, phase) && view.lfoDepth > 0.0f;
}

// The live state of one LFO, read once per tick.
struct LiveLfo
{
    float phase, phaseOffset, rateHz;
    int shape;

    explicit LiveLfo (const LfoState& s)
        : phase (s.phase.load (std::memory_order_relaxed)), phaseOffset (s.phaseOffset),
          rateHz (s.rateHz.load (std::memory_order_relaxed)), shape (s.shape)
    {}

    float value (bool withOffset) const
    {
        return LfoUtils::lfoValShaped (phase, shape, withOffset ? phaseOffset : 0.0f, editorEdgeWidth);
    }
};

// One modulation LFO's parameters as the tick reads them.
struct LfoParams
{
    float rate, depth;
    int mode;   // truncated, unclamped

    bool active() const { return depth > LfoUtils::activeDepth && mode != 3; }
    int clampedMode() const { return juce::jlimit (0, 3, mode); }
};

inline float unitSwing (float v, float depth) { return (v - 0.5f) * 2.0f * depth * 0.5f; }
inline float rateSwing (float v, float depth) { return (v - 0.5f) * 2.0f * depth; }

// The LFO overlay fields every modulation view shares.
inline bool writeOverlay (LfoOverlayComponent& view, const LfoParams& p, const LiveLfo& live, const char* first,
                          const char* second, bool clampMode = true)
{
    float rate = juce::jlimit (0.0f, 16.0f, p.rate);
    if (! view.lfoFree)
        rate = LfoOverlay::roundHalfEven (rate);

    bool changed = assign (view.lfoRate, rate);
    changed |= assign (view.lfoDepth, clamp01 (p.depth));
    changed |= assign (view.lfoRateHz, live.rateHz);
    changed |= assign (view.lfoMode, clampMode ? p.clampedMode() : p.mode);
    changed |= assignModeCaption (view.lfoLabel, p.mode, first, second);
    return changed;
}

inline void writeModeButton (juce::Button& b, int mode)
{
    const int m = juce::jlimit (0, 3, mode);
    setCaption (b, modeLabels[m]);
    b.setToggleState (m != 3, juce::dontSendNotification);
}

inline void setAlphaOf (std::initializer_list<juce::Component*> components, float alpha)
{
    for (auto* c : components)
        c->setAlpha (alpha);
}

inline void setVisibleOf (std::initializer_list<juce::Component*> components, bool visible)
{
    for (auto* c : components)
        c->setVisible (visible);
}

inline float bypassAlpha (float bypassValue) { return bypassValue > 0.5f ? dimmed : 1.0f; }

inline void writeMarker (QWSlider& knob, bool on, double value) { knob.setModMarker (on, value); }

inline juce::String grindRateLabel (float rateParam)
{
    const float f = LfoUtils::delayFactors[(size_t) juce::jlimit (0, 16, (int) rateParam)];
    if (f >= 4.0f)
    {
        const auto n = std::lround (f * 0.25f);
        return juce::String (n) + " bar" + (n > 1 ? "s" : "");
    }
    if (std::abs (f - 3.0f) < 0.001f)
        return "3/4";
    return "1/" + juce::String (std::lround (4.0f / f));
}
}   // namespace editortick
