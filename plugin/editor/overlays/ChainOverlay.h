#pragma once

#include "OverlayBase.h"

#include <vector>

class CGAPE;

// The editor's own widgets and overlays.
namespace cgeditor
{
// The routing screen: the fifteen chain slots as a 3 x 5 grid, one block per module in
// the slot it occupies. Blocks are dragged one slot per drag event, shuffled by the dice
// and bypassed on their circles; the order reaches the processor only through the slot
// parameters, written whole on every commit.
class ChainOverlay : public OverlayBase, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit ChainOverlay (CGAPE& editor);
    ~ChainOverlay() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    // One 20 Hz animation step: every block covers 80 % of its remaining way.
    void timerCallback() override;

    juce::Rectangle<float> slotRect (int slot) const;
    juce::Rectangle<float> muteRect (int slot) const;
    juce::Rectangle<float> doneButtonRect() const;
    juce::Rectangle<float> randomizeButtonRect() const;
    // Where module m is drawn now: between two slots while it glides.
    juce::Rectangle<float> blockRect (int moduleId) const;

    // Puts every block at rest in its slot of the editor's chainOrder (no gliding).
    void snapToOrder();
    // Writes all fifteen slot parameters from the editor's chainOrder.
    void commitOrder();

    juce::Image diceImage;
    float displayPos[modules::count] {};   // by module id: the slot position drawn now
    float targetPos[modules::count] {};   // by module id: the slot held in chainOrder

private:
    // A small switch drawn on a block: whose it is, where, what it switches, its letter.
    struct Circle
    {
        int moduleId;
        bool second;   // below the first circle's place
        int paramId;
        const char* letter;
    };

    // The logo at the size it is shown, made again only when that size changes.
    juce::Image logoCache;

    bool drawsBlurredBackdrop() const;
    void updateOpacity();
    static const std::vector<Circle>& circles();
    static juce::Rectangle<float> circleRect (juce::Rectangle<float> block, bool second);
    const Circle* circleAt (juce::Point<float> p) const;
    juce::String tooltipFor (const Circle& c) const;
    void retarget();
    void close (bool viaDone);
};
}   // namespace cgeditor
