#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CGAPE;

// The editor's own widgets and overlays.
namespace cgeditor
{
// A full-window panel of the editor; shown and hidden, never re-created.
class OverlayBase : public juce::Component
{
public:
    explicit OverlayBase (CGAPE& editor) : owner (editor) {}
    CGAPE& owner;
};
}   // namespace cgeditor
