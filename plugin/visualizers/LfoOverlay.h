#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "LfoUtils.h"
#include "kit/QWStillLayer.h"

#include <array>
#include <functional>

// What the effect views share for editing the LFO that modulates them: the mapping of a
// pointer position to rate, depth and phase offset, the captions and the drawing of the
// grid, border, markers and edit panes. Views that carry the full overlay derive from
// LfoOverlayComponent and draw these pieces in their own order; a view with an overlay
// of its own (fewer callbacks, other margins) uses the free functions alone.
namespace LfoOverlay
{
// The fixed margin, in view pixels, left and right of the rate axis and around the
// plot area.
inline constexpr float margin = 14.0f;

// The edge width at which the views draw every LFO shape.
inline constexpr float shapeEdgeWidth = 0.05f;

inline constexpr auto& syncDivisionNames = LfoUtils::delayFactorNames;
inline constexpr auto& tremoloDivisionNames = LfoUtils::tremoloFactorNames;

//==============================================================================
// The plot area under the markers: its top lies a fixed margin plus 1 % of the window
// height down, its height is 90 % of what the margins leave.
float plotTop();
float plotHeight (float viewHeight);

// Where along the rate axis a pointer lies, 0 at the left margin and 1 at the right one
// (not clamped). The usable width counts as at least one pixel.
float axisFraction (int x, int viewWidth);

// Where across the whole width a pointer lies (not clamped); a view without width
// counts as one pixel wide.
float widthFraction (int x, int viewWidth);

// Depth under a pointer, 0..1: over the plot area (the usual views), or over 85 % of
// what the margins leave from the top margin on (the frame-depth views).
float depthOverPlot (int y, int viewHeight);
float depthOverFrame (int y, int viewHeight);

// Rate under a pointer on a 0..top scale: a whole step cut toward zero when synced,
// the exact position when free, clamped to 0..top either way.
float rateFromFraction (float t, bool free, float top = 16.0f);

// The tremolo's rate on its 0..10 scale: the nearest step (halves to the even one)
// when synced, the exact position when free, clamped to 0..10 either way.
float tremoloRateFromFraction (float t, bool free);

// Nearest whole number with halves going to the even neighbour.
float roundHalfEven (float value);

//==============================================================================
// "6.0 Hz", "0.500 Hz", "12 Hz": three decimals below 1, one below 10, else the whole part.
juce::String hzCaption (float rateHz);

// The rate label: the rate in Hz when free, else the division nearest to the rate step
// (halves away from zero).
juce::String rateCaption (bool free, float rate, float rateHz);

// Bold caption font at 11.5 % of the view height, in the default typeface.
juce::Font captionFont (float viewHeight);

//==============================================================================
void drawBorder (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour);

// A filled triangle: the marker form of every view.
void fillTriangle (juce::Graphics& g, juce::Point<float> tip, juce::Point<float> a, juce::Point<float> b);

// Runs a view's own animation timer while the view is visible and stops it while it is
// hidden: a page that is not shown has nothing to animate, and its ticks would only wake
// the message thread. It stays off while the view's owner animates the view from a
// clock of its own. Called from the view's visibilityChanged().
void runTimerWhileVisible (const juce::Component& view, juce::Timer& timer, int ticksPerSecond, bool ownerAnimates);
}   // namespace LfoOverlay

//==============================================================================
// The overlay members, the pointer handling and the shared drawing of the effect views.
class LfoOverlayComponent : public juce::Component
{
public:
    // Which height a vertical pointer position is measured against for the depth.
    enum class DepthAxis {
        plot,   // the plot area below the top margin and 1 % of the window height
        frame   // 85 % of the height inside the two margins
    };

    explicit LfoOverlayComponent (DepthAxis axis = DepthAxis::plot) : depthAxis (axis) { stillLayer.attach (*this); }

    std::function<void (float)> onRateChange;
    std::function<void (float)> onDepthChange;
    std::function<void (float)> onPhaseChange;
    std::function<void (int)> onShapeChange;

    float lfoRateHz = 6.0f;
    float lfoRate = 8.0f;
    float lfoDepth = 0.0f;
    juce::Colour borderColour { juce::Colours::white };
    juce::Colour gridColour { juce::Colour (22, 22, 22).brighter (0.3f) };
    bool hovered = false;
    bool lfoFree = false;
    bool phaseEditMode = false;
    bool shapeEditMode = false;
    float lfoPhaseOffset = 0.0f;
    int lfoShape = 0;
    float editPulse = 0.0f;
    juce::String lfoLabel;
    int lfoMode = 0;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void alphaChanged() override { stillLayer.viewAlphaChanged(); }

    // A view with an animation clock of its own (a timer while visible) leaves it off
    // while its owner animates it instead, from the owner's own tick.
    void setAnimatedByOwner (bool byOwner)
    {
        ownerAnimates = byOwner;
        visibilityChanged();
    }
    bool animatedByOwner() const noexcept { return ownerAnimates; }

    // One pointer position applied to the LFO: rate and depth together, the depth alone
    // (shift or the right button), or the phase offset in phase-edit mode; then a
    // repaint and the callbacks of what was edited.
    void updateFromMouse (juce::Point<int> point, bool depthOnly);

protected:
    // What lies beneath the view and its grid, from a kept picture while neither changed.
    void drawGrid (juce::Graphics& g);
    void drawBorder (juce::Graphics& g) const;
    // Rate triangles always and, while hovered, the rate and depth lines with the depth
    // triangles; nothing in either edit mode.
    void drawStandardMarkers (juce::Graphics& g) const;
    // Each pane only while its mode is on.
    void drawPhasePane (juce::Graphics& g) const;
    void drawShapePane (juce::Graphics& g) const;
    // The target caption at the bottom left (when there is one), the rate at the bottom right.
    void drawCaptions (juce::Graphics& g) const;

private:
    DepthAxis depthAxis;
    QWStillLayer stillLayer;
    bool ownerAnimates = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoOverlayComponent)
};
