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

// An overlay that goes away under a press uncovers the control beneath the pointer while
// the user may still be clicking: the second press of a double-click that closes the
// routing screen over "init" would wipe the sound. For the system's double-click time the
// spot of that press takes further presses and does nothing with them; presses anywhere
// else, and any press after that time, reach the editor as usual.
class ClickShield : public juce::Component, private juce::Timer
{
public:
    ClickShield() { setOpaque (false); }

    // JUCE counts presses as one multiple click within this distance of each other.
    static constexpr int tolerance = 8;

    // The spot of a press, in the parent's coordinates.
    void cover (juce::Component& parent, juce::Point<int> pressAt)
    {
        cover (parent, juce::Rectangle<int> (2 * tolerance, 2 * tolerance).withCentre (pressAt));
    }

    // Every spot a press may have had, in the parent's coordinates: a button that closed
    // its overlay on release.
    void cover (juce::Component& parent, juce::Rectangle<int> area)
    {
        if (getParentComponent() != &parent)
            parent.addChildComponent (this);
        setBounds (area);
        setVisible (true);
        toFront (false);
        startTimer (juce::jmax (1, juce::MouseEvent::getDoubleClickTimeout()));
    }

    bool isCovering() const { return getParentComponent() != nullptr; }

private:
    void timerCallback() override
    {
        stopTimer();
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }
};
}   // namespace cgeditor
