/*
 * Draws the kit's button looks and gives text buttons a look and colours in one call. Helpers in
 * the anonymous namespace build the shapes, fill them, outline them in bgLight and place icons;
 * each look class calls them from the drawButtonBackground and drawButtonText hooks. The pulsing
 * looks read a pulsePhase that their owner advances, and the freeze look keeps a cache of its icon
 * at each turn step. styleDefault, styleToggle and styleBypassToggle each attach a function-local
 * static look, one per function and shared by every button styled through it, while stylePhase
 * attaches the caller's look.
 */
#include "QWButton.h"

#include "QWUI.h"

#include <cmath>

namespace QWButton
{
namespace
{
// A fixed pixel width, not scaled with the window like the QWUI sizes.
constexpr float outlineThickness = 3.0f;

// Pulses swing between their floor and full strength once per turn of the phase.
float pulse (float phase) { return (std::sin (phase) + 1.0f) * 0.5f; }

// The fill comes first so the stroke lies over its edge; the stroke is centred on the path, so on
// a shape as large as the bounds its outer half falls outside the component.
void fillAndOutline (juce::Graphics& g, const juce::Path& shape, juce::Colour fill)
{
    g.setColour (fill);
    g.fillPath (shape);
    g.setColour (QWPalette::bgLight);
    g.strokePath (shape, juce::PathStrokeType (outlineThickness));
}

juce::Path roundedShape (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// The middle half of the bounds each way, where icons are stretched.
juce::Rectangle<float> iconArea (juce::Rectangle<float> b)
{
    return { b.getX() + 0.25f * b.getWidth(), b.getY() + 0.25f * b.getHeight(), 0.5f * b.getWidth(),
             0.5f * b.getHeight() };
}

// Fitted inside the bounds keeping the image's shape, centred, then turned about its centre.
juce::AffineTransform freezeTransform (const juce::Image& image, juce::Rectangle<float> b, float rotation)
{
    const float iw = (float) image.getWidth();
    const float ih = (float) image.getHeight();
    const float aspect = iw / ih;

    float dw, dh;
    // A box relatively wider than the image keeps the full height. For example, a 200x100 image in
    // a 50x50 box has aspect 2 > 1, so it becomes 50x25 with top = y + 12.5.
    if (aspect > b.getWidth() / b.getHeight())
    {
        dw = b.getWidth();
        dh = b.getWidth() / aspect;
    }
    else
    {
        dw = aspect * b.getHeight();
        dh = b.getHeight();
    }

    const float left = b.getX() + b.getWidth() / 2.0f - dw / 2.0f;
    const float top = b.getY() + b.getHeight() / 2.0f - dh / 2.0f;

    // It is scaled to the fitted size, moved into place, then rotated about the fitted picture's
    // own centre, so turning never shifts it off the middle.
    return juce::AffineTransform::scale (dw / iw, dh / ih)
        .translated (left, top)
        .rotated (rotation, left + dw / 2.0f, top + dh / 2.0f);
}
}   // namespace

//==============================================================================
void BorderedLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour, bool, bool)
{
    const auto b = button.getLocalBounds().toFloat();
    g.setColour (backgroundColour);
    g.fillRect (b);
    g.setColour (QWPalette::bgLight);
    g.drawRect (b, outlineThickness);
}

void RoundedLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool, bool)
{
    const auto b = button.getLocalBounds().toFloat();
    // addRoundedRectangle limits the corner to half of each side, so a square button gets a circle
    // and a wide one a pill.
    fillAndOutline (g, roundedShape (b, b.getWidth() * 0.5f), backgroundColour);
}

void CompactRoundedLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                      const juce::Colour& backgroundColour, bool, bool)
{
    const auto b = button.getLocalBounds().toFloat();
    // The same inset d is taken from every side so that the width shrinks to 60 % of the shorter
    // side. For a 50x50 button, d = (50 - 30) / 2 = 10, giving a 30x30 circle. jmax keeps the
    // height at zero or more when d exceeds half of it.
    const float d = (b.getWidth() - juce::jmin (b.getWidth(), b.getHeight()) * 0.6f) * 0.5f;
    const juce::Rectangle<float> r (b.getX() + d, b.getY() + d, juce::jmax (0.0f, b.getWidth() - 2.0f * d),
                                    juce::jmax (0.0f, b.getHeight() - 2.0f * d));
    fillAndOutline (g, roundedShape (r, 0.5f * r.getWidth()), backgroundColour);
}

void CompactRoundedLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto b = button.getLocalBounds().toFloat();
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    // The box keeps its size but moves 1.5 % of the width left and 3 % of the height up, and the
    // centred text moves with it.
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (b.getX() - 0.015f * b.getWidth(), b.getY() - 0.03f * b.getHeight(),
                                        b.getWidth(), b.getHeight()),
                juce::Justification::centred, true);
}

//==============================================================================
void PhaseButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                   bool)
{
    const auto b = button.getLocalBounds().toFloat();
    // The colour passed in is ignored. While on, the alpha runs from 0.3 to 1.0 with the pulse;
    // while off, the fill is a steady bgLighter.
    const auto fill = button.getToggleState() ? QWPalette::accent1.withAlpha (0.3f + 0.7f * pulse (pulsePhase))
                                              : QWPalette::bgLighter;
    fillAndOutline (g, roundedShape (b, b.getWidth() * 0.5f), fill);
}

void PhaseButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto b = button.getLocalBounds().toFloat();
    const auto text = button.getButtonText();

    // Text is drawn whenever there is some, and also when no valid icon exists, even if the text
    // is empty.
    if (text.isNotEmpty() || ! icon.isValid())
    {
        g.setFont (juce::Font (b.getHeight() * 0.55f));
        g.setColour (button.getToggleState() ? QWPalette::text : QWPalette::text.withAlpha (0.5f));
        g.drawText (text, b, juce::Justification::centred, true);
        return;
    }

    // The opacity is put back afterwards so that later drawing through the same context is not
    // dimmed.
    g.setOpacity (0.7f);
    g.drawImage (icon, iconArea (b));
    g.setOpacity (1.0f);
}

//==============================================================================
void FreezeButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                    bool)
{
    const bool on = button.getToggleState();
    const auto& image = on ? onImage : offImage;
    // With no valid image for the current state, nothing is drawn at all, not even a background.
    if (! image.isValid())
        return;

    const auto& picture = turned (on ? turnedOn : turnedOff, image, button.getLocalBounds());
    g.setOpacity (on ? 0.4f + 0.6f * pulse (pulsePhase) : 1.0f);
    // The cached picture is already the button's size, and local bounds start at 0,0, so it is
    // placed at the origin.
    g.drawImageAt (picture, 0, 0);
    g.setOpacity (1.0f);
}

const juce::Image& FreezeButtonLookAndFeel::turned (TurnedImage& cache, const juce::Image& image,
                                                    juce::Rectangle<int> bounds)
{
    // The whole cache is cleared when either the pixel-data object or the size changes, so the
    // steps never mix images or sizes.
    if (cache.source != image.getPixelData() || cache.size != bounds)
    {
        cache.source = image.getPixelData();
        cache.size = bounds;
        cache.steps.assign ((size_t) turnSteps, {});
    }

    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    // The rotation is rounded to the nearest step, and the double modulo wraps negative values.
    // For example, rotation -pi/2 gives -90, then -90 % 360 = -90, +360 = 270, % 360 = 270.
    const auto step =
        (int) (((long) std::lround (rotation / twoPi * (float) turnSteps) % turnSteps + turnSteps) % turnSteps);
    auto& picture = cache.steps[(size_t) step];
    // With empty bounds the step stays invalid, and the invalid image returned draws nothing.
    if (! picture.isValid() && ! bounds.isEmpty())
    {
        // Drawn into a clear picture exactly as it would be drawn on the button.
        picture = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics pg (picture);
        pg.drawImageTransformed (image,
                                 freezeTransform (image, bounds.toFloat(), twoPi * (float) step / (float) turnSteps));
    }
    return picture;
}

// Left empty so that no caption is drawn over the image.
void FreezeButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}

//==============================================================================
void styleDefault (juce::TextButton& button, juce::Colour background, juce::Colour textOff, juce::Colour textOn)
{
    // The static look lives for the whole program, and every styled button keeps a pointer to it.
    static BorderedLookAndFeel blaf;
    button.setLookAndFeel (&blaf);
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::textColourOffId, textOff);
    button.setColour (juce::TextButton::textColourOnId, textOn);
    button.setClickingTogglesState (false);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
}

namespace
{
// The two toggling styles differ only in their look.
void makeToggle (juce::TextButton& button, juce::LookAndFeel& look, juce::Colour background, juce::Colour on,
                 juce::Colour text)
{
    // The colours are set on each button, while the look object may be shared by many buttons.
    button.setLookAndFeel (&look);
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, on);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
    // Because clicks toggle the button, the look is passed buttonOnColourId while the button is
    // on.
    button.setClickingTogglesState (true);
}
}   // namespace

void styleToggle (juce::TextButton& button, juce::Colour background, juce::Colour on, juce::Colour text)
{
    // A separate static from styleDefault's, although it is the same look class.
    static BorderedLookAndFeel blaf;
    makeToggle (button, blaf, background, on, text);
}

void styleBypassToggle (juce::TextButton& button, juce::Colour background, juce::Colour on, juce::Colour text)
{
    static RoundedLookAndFeel rlaf;
    makeToggle (button, rlaf, background, on, text);
}

void stylePhase (juce::TextButton& button, PhaseButtonLookAndFeel& look)
{
    button.setLookAndFeel (&look);
    button.setClickingTogglesState (false);
    // Clearing the text makes the phase look draw its icon whenever that icon is valid.
    button.setButtonText ({});
}
}   // namespace QWButton
