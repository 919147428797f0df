#pragma once

// What the gallery sheets of the knob, the button looks and the editor widgets share: the
// editor's display face, a dark sheet to lay widgets out on, and icons recoloured as the
// editor recolours them.

#include "editor/EditorLooks.h"
#include "GuiHarness.h"
#include "ViewTesting.h"
#include "kit/QWUI.h"

#include "BinaryData.h"

namespace kit
{
using gui::ScopedEditorTypeface;

// A bg-coloured sheet the widgets are placed on, rendered as one picture.
struct Sheet : juce::Component
{
    juce::Colour background = QWPalette::bg;
    void paint (juce::Graphics& g) override { g.fillAll (background); }

    void place (juce::Component& c, int x, int y, int w, int h)
    {
        c.setBounds (x, y, w, h);
        addAndMakeVisible (c);
    }
};

// An embedded icon in one colour, as the editor shows it.
inline juce::Image recoloured (const void* png, int size, juce::Colour colour)
{
    return QWUI::recoloured (juce::ImageCache::getFromMemory (png, size), colour);
}

// The picture, and for the smallest window also three times enlarged pixel by pixel, so a
// person can judge what a 640-wide editor really shows.
inline void toGallery (const juce::Image& image, const juce::String& name, int editorWidth)
{
    gui::toGallery (image, name);
    if (editorWidth <= 640)
        gui::toGallery (
            image.rescaled (image.getWidth() * 3, image.getHeight() * 3, juce::Graphics::lowResamplingQuality),
            name + "-x3");
}

// The editor's sizes, from the smallest window to the largest.
inline const int editorWidths[] = { 640, 1280, 2560 };
}   // namespace kit
