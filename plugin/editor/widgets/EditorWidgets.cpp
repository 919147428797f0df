// The small widget and listener classes nested in the editor.
#include "PluginEditor.h"

#include "kit/QWUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cgeditor
{
//==============================================================================
void BorderedSlider::paintFramed (juce::Graphics& g, float frameThickness)
{
    juce::Slider::paint (g);
    g.setColour (QWPalette::bgLight);
    g.drawRect (getLocalBounds().toFloat(), frameThickness);
}

void BorderedSlider::paintCaption (juce::Graphics& g, const juce::String& caption)
{
    g.setColour (QWPalette::text);
    g.setFont (juce::Font (QWUI::vh (1.5f), juce::Font::bold));
    g.drawText (caption, getLocalBounds(), juce::Justification::centred, true);
}

void BorderedSlider::paint (juce::Graphics& g) { paintFramed (g, QWUI::vw (0.5f)); }

juce::Rectangle<float> BorderedSlider::markerArea (float position) const
{
    const auto b = getLocalBounds().toFloat();
    const float m = QWUI::vw (0.6f);
    return { b.getX() + position * (b.getWidth() - m), b.getY(), m, b.getHeight() };
}

float GateSlider::markerPosition() const
{
    return inputLevelDb < -40.0f ? 0.0f : inputLevelDb > 0.0f ? 1.0f : (inputLevelDb + 40.0f) / 40.0f;
}

// From the bar's left end to the right of both columns. The renderer blends the first
// pixel of each run of a row apart from the rest, which comes out one level different
// where the row is only partly covered (the frame's anti-aliased edges): an area that
// began inside the bar would leave its first column a level off from a whole repaint.
void BorderedSlider::repaintMarkerMove (juce::Rectangle<float> before, juce::Rectangle<float> after)
{
    const auto both = before.getUnion (after);
    if (both.isFinite())
        repaint (both.getSmallestIntegerContainer().withLeft (0));
    else
        repaint();
}

void GateSlider::paint (juce::Graphics& g)
{
    paintFramed (g, QWUI::vw (0.5f));
    if (! showMarker)
        return;

    const float n = markerPosition();
    g.setColour (n >= gateThreshold ? QWPalette::accent2 : QWPalette::text);
    g.fillRect (markerArea (n));
}

// The bar beneath the marker is the slider's own, which repaints itself when its value
// changes; the level only moves the marker and decides its colour.
void GateSlider::setLevel (float levelDb, float threshold)
{
    const float before = markerPosition();
    const bool litBefore = before >= gateThreshold;
    inputLevelDb = levelDb;
    gateThreshold = threshold;
    const float after = markerPosition();
    if (! showMarker || (before == after && litBefore == (after >= gateThreshold)))
        return;
    repaintMarkerMove (markerArea (before), markerArea (after));
}

SpeedSlider::SpeedSlider() { still.attach (*this); }

// Everything the bar and its frame are drawn from, besides the size.
std::uint64_t SpeedSlider::stillKey() const
{
    const auto bits = [] (double v)
    {
        std::uint64_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    };
    auto key = QWStillLayer::mix (bits (getValue()), bits (getMaximum()));
    key = QWStillLayer::mix (key, bits (getMinimum()));
    key = QWStillLayer::mix (key, bits (QWUI::vw (0.5f)));
    key = QWStillLayer::mix (key, (std::uint64_t) getSliderStyle());
    for (const auto id :
         { juce::Slider::trackColourId, juce::Slider::backgroundColourId, juce::Slider::textBoxOutlineColourId })
        key = QWStillLayer::mix (key, findColour (id).getARGB());
    return QWStillLayer::mix (key, (std::uint64_t) (std::uintptr_t) &getLookAndFeel());
}

void SpeedSlider::paint (juce::Graphics& g)
{
    still.paint (g, stillKey(), [this] (juce::Graphics& pg) { paintFramed (pg, QWUI::vw (0.5f)); });
    if (! showMarker)
        return;

    g.setColour (QWPalette::accent1);
    g.fillRect (markerArea (0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * markerPhase)));
}

// Right of where the marker was and goes the slider has not changed. Over its kept
// picture the bar is copied in, not drawn, so the marker's own columns are all that change.
void SpeedSlider::setMarkerPhase (float phase)
{
    const auto at = [this] (float ph)
    { return markerArea (0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * ph)); };
    const auto before = at (markerPhase);
    markerPhase = phase;
    if (! showMarker)
        return;
    const auto after = at (markerPhase);
    const auto both = before.getUnion (after);
    if (isOpaque() && both.isFinite())
        repaint (both.getSmallestIntegerContainer());
    else
        repaintMarkerMove (before, after);
}

void DelayWidthSlider::paint (juce::Graphics& g)
{
    paintFramed (g, QWUI::vw (0.5f));
    paintCaption (g, "DWIDTH");
}

void SlewSlider::paint (juce::Graphics& g)
{
    paintFramed (g, QWUI::vw (0.3f));
    paintCaption (g, "SLEW");
}

//==============================================================================
namespace
{
// Dots lit for a linear peak: each of the twelve stands for 40/12 dB from -40 dB up.
int litDots (float level)
{
    const float v = level + 0.000001f;
    if (! (v > 0.0f))
        return 0;

    const float dB = 20.0f * std::log10 (v);
    if (dB > 0.0f)
        return 12;
    if (dB < -40.0f)
        return 0;
    return juce::jmin (12, (int) ((dB + 40.0f) / 40.0f * 12.0f));
}
}   // namespace

VUMeter::Geometry VUMeter::geometry() const
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();

    Geometry g;
    g.d = H / 14.37f;
    g.gap = 0.17f * g.d;
    const float s = 0.35f * g.d * 0.5f;
    g.t = 0.5f * (H - (12.0f * g.d + 11.0f * g.gap + 0.5f * g.d));
    g.columns[0] = W * 0.5f - g.d - s;
    g.columns[1] = W * 0.5f + s;
    return g;
}

// Dot 0 at the bottom.
juce::Rectangle<float> VUMeter::Geometry::dot (int column, int index) const
{
    return { columns[column], (float) (11 - index) * (gap + d) + (0.5f * d + t), d, d };
}

void VUMeter::paint (juce::Graphics& g)
{
    const auto shape = geometry();
    const float levels[2] = { levelL, levelR };

    for (int c = 0; c < 2; ++c)
    {
        const int lit = litDots (levels[c]);

        for (int i = 0; i < 12; ++i)
        {
            juce::Colour colour = QWPalette::accent2.withAlpha (0.35f);
            if (i < lit)
            {
                colour = QWPalette::accent2.interpolatedWith (QWPalette::accent1, (float) i / 11.0f);
                if (i > 8)
                    colour = colour.interpolatedWith (juce::Colours::white, (float) (i - 8) / 3.0f * 0.8f);
            }

            g.setColour (colour);
            g.fillEllipse (shape.dot (c, i));
        }
    }
}

void VUMeter::setLevels (float left, float right)
{
    const int before[2] = { litDots (levelL), litDots (levelR) };
    levelL = left;
    levelR = right;
    const int after[2] = { litDots (levelL), litDots (levelR) };

    const auto shape = geometry();
    for (int c = 0; c < 2; ++c)
        if (before[c] != after[c])
        {
            // The dots from the lower count up to the higher one changed.
            const int low = std::min (before[c], after[c]);
            const int high = std::max (before[c], after[c]) - 1;
            repaint (shape.dot (c, low).getUnion (shape.dot (c, high)).getSmallestIntegerContainer());
        }
}

//==============================================================================
namespace
{
void paintButtonFrame (juce::Graphics& g, juce::Button& button)
{
    const auto b = button.getLocalBounds().toFloat();
    g.setColour (button.findColour (juce::TextButton::buttonColourId));
    g.fillRect (b);
    g.setColour (juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 60));
    g.drawRect (b, 3.0f);
}
}   // namespace

void BorderedTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    paintButtonFrame (g, *this);
    g.setColour (findColour (juce::TextButton::textColourOffId));
    g.setFont (juce::Font (QWUI::vh (2.2f), juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

void BorderedImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    paintButtonFrame (g, *this);
    if (! iconImage.isValid())
        return;

    const auto b = getLocalBounds().toFloat();
    g.setOpacity (0.7f);
    g.drawImage (iconImage, juce::Rectangle<float> (b.getX() + 0.25f * b.getWidth(), b.getY() + 0.25f * b.getHeight(),
                                                    0.5f * b.getWidth(), 0.5f * b.getHeight()));
    g.setOpacity (1.0f);
}

//==============================================================================
void DelayRightClickHandler::mouseDown (const juce::MouseEvent& e)
{
    const bool right = e.mods.isRightButtonDown();
    owner.rightClickPending = right;
    if (! right)
        return;

    QWSlider* pressed = nullptr;
    QWSlider* twin = nullptr;
    if (e.eventComponent == &owner.delayMixLKnob)
    {
        pressed = &owner.delayMixLKnob;
        twin = &owner.delayMixRKnob;
    }
    else if (e.eventComponent == &owner.delayMixRKnob)
    {
        pressed = &owner.delayMixRKnob;
        twin = &owner.delayMixLKnob;
    }
    else
    {
        return;
    }

    if (owner.linkSyncGuard)
        return;

    // Link states 1 and 2 tie the two mix knobs together.
    const int state = juce::roundToInt (owner.parameter ("link"_p).getValue() * 3.0f);
    if (state != 1 && state != 2)
        return;

    owner.linkSyncGuard = true;
    twin->setValue (pressed->getValue());
    owner.linkSyncGuard = false;
}

//==============================================================================
juce::Timer& TooltipPolling::pollsOf (juce::TooltipWindow& window)
{
    // A cast to an inaccessible base is well defined; the assertion keeps it from ever
    // becoming a reinterpretation should the window stop deriving from the timer.
    static_assert (std::is_base_of_v<juce::Timer, juce::TooltipWindow>);
    return (juce::Timer&) window;
}

TooltipPolling::TooltipPolling (juce::Component& editorIn, juce::TooltipWindow& windowIn)
    : editor (editorIn), window (windowIn), pollMs (pollsOf (windowIn).getTimerInterval()),
      polling (pollsOf (windowIn).isTimerRunning())
{
    editor.addMouseListener (this, true);
    // An editor opened away from the pointer hears of no exit: it looks once, a little later.
    if (polling)
        startTimer (2 * pollMs);
}

TooltipPolling::~TooltipPolling()
{
    stopTimer();
    editor.removeMouseListener (this);
}

bool TooltipPolling::pointerOverEditor (const juce::MouseInputSource& source) const
{
    auto* under = source.getComponentUnderMouse();
    return under != nullptr && (under == &editor || editor.isParentOf (under));
}

void TooltipPolling::mouseEnter (const juce::MouseEvent&)
{
    stopTimer();
    if (! polling)
        resume();
}

// An exit from one of the editor's components into another is no exit from the editor.
void TooltipPolling::mouseExit (const juce::MouseEvent& e)
{
    if (polling && ! pointerOverEditor (e.source))
        startTimer (2 * pollMs);
}

// Two polls after the pointer left, the window has seen it go: a tip it showed is hidden,
// unless the pointer went on to another window of this program, where the window keeps it
// up and keeps polling until the pointer is gone from there too.
void TooltipPolling::timerCallback()
{
    if (pointerOverEditor (juce::Desktop::getInstance().getMainMouseSource()))
    {
        stopTimer();
        return;
    }
    if (window.isVisible())
        return;

    stopTimer();
    polling = false;
    juce::Desktop::getInstance().removeGlobalMouseListener (&window);
    pollsOf (window).stopTimer();
}

// As JUCE's window starts itself.
void TooltipPolling::resume()
{
    polling = true;
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getMainMouseSource().canHover())
        desktop.addGlobalMouseListener (&window);
    pollsOf (window).startTimer (pollMs);
}
}   // namespace cgeditor
