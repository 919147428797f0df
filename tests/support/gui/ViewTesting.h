#pragma once

// Small helpers for the effect-view tests: the window size the view units follow, mouse
// events for the handlers the harness's Mouse does not deliver (enter, exit), and a
// backdrop to render a view on the way the editor shows it.

#include "editor/EditorLooks.h"
#include "GuiHarness.h"
#include "kit/QWUI.h"

namespace gui
{
// Sets the window size the view units follow and puts the default back afterwards.
struct ScopedViewSize
{
    ScopedViewSize (int w, int h) { QWUI::setDimensions (w, h); }
    ~ScopedViewSize() { QWUI::setDimensions (1280, 960); }
};

// The editor's display face as the default sans-serif face while it lives, as the editor
// installs it, so captions are measured and drawn in the face a person sees.
struct ScopedEditorTypeface
{
    ScopedEditorTypeface() { useDefaultTypeface (getTypeface()); }
    ~ScopedEditorTypeface() { useDefaultTypeface (nullptr); }
};

// A mouse event at a point of the component, as a peer would deliver it.
inline juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
}

// The view on the editor's backdrop colour, as a person sees it in the window.
inline juce::Image onBackdrop (juce::Component& view, juce::Colour backdrop)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, view.getWidth()), juce::jmax (1, view.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    view.paintEntireComponent (g, true);
    return image;
}
}   // namespace gui
