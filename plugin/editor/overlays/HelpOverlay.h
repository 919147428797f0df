#pragma once

#include "OverlayBase.h"

class CGAPE;

// The editor's own widgets and overlays.
namespace cgeditor
{
// Transparent: it only takes every click while a help page shows, so that nothing
// underneath reacts; the editor draws the page itself over all its children. Laid out
// over the whole editor, it asks for the pages at the editor's size.
class HelpOverlay : public OverlayBase
{
public:
    using OverlayBase::OverlayBase;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
};
}   // namespace cgeditor
