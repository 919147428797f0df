#include "QWSlider.h"

#include "QWUI.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Halves away from zero; juce::roundToInt would take them to the even neighbour.
juce::int64 roundAway (double v)
{
    const double r = std::round (v);
    if (! (r > -9.0e18))
        return -9000000000000000000LL;
    if (! (r < 9.0e18))
        return 9000000000000000000LL;
    return (juce::int64) r;
}

// A closed triangle pointing at the centre: its apex on the 0.75 radius, its base beyond
// the 0.8 radius, opening by 30 degrees to each side.
juce::Path pointerTriangle (juce::Point<float> centre, float arcRadius, float theta, float side)
{
    const juce::Point<float> dir (std::cos (theta), std::sin (theta));
    const auto apex = centre + dir * (0.75f * arcRadius);
    const auto tip = centre + dir * (0.8f * arcRadius);
    const auto a = tip + juce::Point<float> (std::cos (theta + pi / 6.0f), std::sin (theta + pi / 6.0f)) * side;
    const auto b = tip + juce::Point<float> (std::cos (theta - pi / 6.0f), std::sin (theta - pi / 6.0f)) * side;

    juce::Path p;
    p.startNewSubPath (apex);
    p.lineTo (a);
    p.lineTo (b);
    p.closeSubPath();
    return p;
}

// Where the dial lies in its rectangle: the arc's centre, its radius and the width of the
// thumb's line, from which the dots, the thumb and the markers take their sizes.
struct Dial
{
    juce::Point<float> centre;
    float lineW;
    float arcRadius;
    float unit;
};

Dial dialIn (int x, int y, int width, int height)
{
    const float u = QWUI::vw (1.0f) / 12.8f;
    const juce::Rectangle<float> bounds ((float) x + 10.0f * u, (float) y + 10.0f * u,
                                         juce::jmax (0.0f, (float) width - 20.0f * u),
                                         juce::jmax (0.0f, (float) height - 20.0f * u));
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const float lineW = juce::jmin (radius * 0.5f, 8.0f * u);
    return { bounds.getCentre(), lineW, radius - 0.5f * lineW, u };
}

juce::Point<float> onArc (const Dial& dial, float angle)
{
    return dial.centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * dial.arcRadius;
}
}   // namespace

QWSlider::QWSlider() : valueLabel (std::make_unique<juce::Label> (juce::String(), juce::String()))
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 60, 20);
    setTextBoxIsEditable (false);

    valueLabel->setEditable (true, false, false);
    valueLabel->setJustificationType (juce::Justification::centred);
    copyColoursToLabel();
    valueLabel->setFont (readoutFont());
    valueLabel->setBorderSize (juce::BorderSize<int> (0, 0, 4, 0));
    valueLabel->setMinimumHorizontalScale (0.5f);
    valueLabel->addListener (this);
    valueLabel->setVisible (false);
    addChildComponent (*valueLabel);
    stillLayer.attach (*this);
}

QWSlider::~QWSlider() = default;

juce::Font QWSlider::readoutFont() const { return juce::Font (QWUI::vh (1.46f) * fontScale, juce::Font::bold); }

void QWSlider::copyColoursToLabel()
{
    if (valueLabel == nullptr)
        return;
    valueLabel->setColour (juce::Label::backgroundColourId, findColour (juce::Slider::textBoxBackgroundColourId));
    valueLabel->setColour (juce::Label::textColourId, findColour (juce::Slider::textBoxTextColourId));
    valueLabel->setColour (juce::Label::outlineColourId, findColour (juce::Slider::textBoxOutlineColourId));
}

void QWSlider::restoreLabelText() { valueLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification); }

juce::Rectangle<int> QWSlider::readoutBounds() const
{
    const int W = getWidth();
    const int H = getHeight();

    const int w0 = (int) QWUI::vw (4.6875f);
    const int boxW = w0 < 20 ? 20 : juce::jmin (w0, W);
    const int boxH = juce::jmax ((int) QWUI::vh (2.708f), 10);
    const int boxX = (W - boxW) / 2;

    int boxY = juce::jmax ((H - boxH) + (int) ((float) H * 0.04f), 0);
    if (readoutInside)
        boxY = juce::jmin (boxY, H - boxH);

    return { boxX, boxY, boxW, boxH };
}

void QWSlider::setReadout (bool percent)
{
    percentReadout = percent;
    if (! percent)
        return;

    formatter = [] (double v) { return juce::String (juce::jlimit<juce::int64> (0, 100, roundAway (v * 100.0))); };

    if (valueLabel != nullptr)
        restoreLabelText();
}

juce::String QWSlider::getTextFromValue (double value)
{
    if (formatter)
        return formatter (value);

    if (std::abs (std::fmod (value, 1.0)) < 0.005)
        return juce::String (roundAway (value));

    return juce::String (value, 2);
}

//==============================================================================
void QWSlider::paint (juce::Graphics& g)
{
    // What lies beneath the knob, kept as a picture: the knob moves while the backdrop stands still.
    stillLayer.paint (g, 0, {});

    // A repaint of the marker alone leaves the readout where it is: its text is not laid
    // out again.
    if ((valueLabel == nullptr || ! valueLabel->isVisible())
        && g.clipRegionIntersects (readoutBounds().expanded (4, readoutBounds().getHeight())))
    {
        const auto box = readoutBounds();
        const auto text = getTextFromValue (getValue());

        g.setColour (findColour (juce::Slider::textBoxBackgroundColourId));
        g.fillRect (box);
        g.setColour (findColour (juce::Slider::textBoxOutlineColourId));
        g.drawRect (box, 1);
        g.setFont (readoutFont());
        g.setColour (findColour (juce::Slider::textBoxTextColourId));
        g.drawFittedText (text, box.getX(), box.getY() - 2, box.getWidth(), box.getHeight(),
                          juce::Justification::centred, 1, 0.5f);
    }

    const auto pos = juce::jlimit (0.0f, 1.0f, (float) valueToProportionOfLength (getValue()));
    drawRotarySliderSplit (g, 0, 0, getWidth(), getHeight(), pos, startAngle, endAngle, *this);
}

void QWSlider::setModMarker (bool show, double value)
{
    const bool moved = show && value != modValue;
    if (show == showMod && ! moved)
        return;

    // Only where the marker was and where it goes: the rest of the dial stands still. As
    // one rectangle while the two lie close, as they do from frame to frame: each
    // rectangle the window is asked to repaint splits the clip of all it paints.
    juce::Rectangle<int> before, after;
    if (showMod)
        before = modMarkerArea (modValue);
    showMod = show;
    if (show)
        modValue = value;
    if (showMod)
        after = modMarkerArea (modValue);

    const auto both = before.isEmpty() ? after : after.isEmpty() ? before : before.getUnion (after);
    const auto apart = (long) before.getWidth() * before.getHeight() + (long) after.getWidth() * after.getHeight();
    if ((long) both.getWidth() * both.getHeight() <= 2 * apart)
    {
        repaint (both);
        return;
    }
    repaint (before);
    repaint (after);
}

juce::Rectangle<int> QWSlider::modMarkerArea (double value)
{
    const auto dial = dialIn (0, 0, getWidth(), getHeight());
    const float phi = startAngle + (float) unclampedProportion (value) * (endAngle - startAngle) - pi / 2.0f;
    const float ring = 0.85f * 2.0f * dial.lineW;
    const float stroke = 0.35f * dial.lineW;

    // The stroke's mitred corners reach at most a few widths beyond the triangle; two
    // pixels more take in the edges' smoothing.
    const auto ringArea = juce::Rectangle<float> (ring, ring).withCentre (onArc (dial, phi)).expanded (stroke);
    const auto pointerArea =
        pointerTriangle (dial.centre, dial.arcRadius, phi, 1.7f * pointerScale).getBounds().expanded (4.0f * stroke);
    return ringArea.getUnion (pointerArea).expanded (2.0f).getSmallestIntegerContainer();
}

double QWSlider::unclampedProportion (double value)
{
    const double lo = getMinimum(), hi = getMaximum();
    if (! (hi > lo))
        return 0.0;
    if (value < lo)
        return (value - lo) / (hi - lo);
    if (value > hi)
        return 1.0 + (value - hi) / (hi - lo);
    return valueToProportionOfLength (value);
}

void QWSlider::drawRotarySliderSplit (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float startAngleRadians, float endAngleRadians, juce::Slider& slider)
{
    auto* knob = dynamic_cast<QWSlider*> (&slider);
    if (knob == nullptr)
        return;

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    const auto dial = dialIn (x, y, width, height);
    const auto centre = dial.centre;
    const float lineW = dial.lineW;
    const float arcRadius = dial.arcRadius;
    const float dotRadius = juce::jmin (lineW * 0.49f, 3.0f * dial.unit) * knob->dotScale;

    const float range = endAngleRadians - startAngleRadians;
    const float toAngle = startAngleRadians + sliderPos * range;

    // The dots are spread from the first to the last end of the arc, so one dot alone would
    // have no place: fewer than two draw as two.
    const int dots = juce::jmax (2, knob->dotCount);
    const int lit = (int) ((float) dots * juce::jlimit (0.0f, 1.0f, sliderPos));

    auto pointOnArc = [&] (float angle) { return onArc (dial, angle); };

    for (int k = 0; k < dots; ++k)
    {
        const float t = (float) k / (float) (dots - 1);
        const auto c = pointOnArc (startAngleRadians + t * range - pi / 2.0f);
        g.setColour (k < lit ? knob->dotColourStart.interpolatedWith (knob->dotColourEnd, t) : outline);
        const juce::Rectangle<float> dot (c.x - dotRadius, c.y - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
        QWUI::drawWithin (g, dot, [&] { g.fillEllipse (dot); });
    }

    const float theta = toAngle - pi / 2.0f;
    const auto thumb = pointOnArc (theta);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    const juce::Rectangle<float> thumbArea (thumb.x - lineW, thumb.y - lineW, 2.0f * lineW, 2.0f * lineW);
    QWUI::drawWithin (g, thumbArea, [&] { g.fillEllipse (thumbArea); });

    g.setColour (fill);
    const auto pointer = pointerTriangle (centre, arcRadius, theta, 2.0f * lineW * knob->pointerScale);
    QWUI::drawWithin (g, pointer.getBounds(), [&] { g.fillPath (pointer); });

    if (knob->showMod)
    {
        const float p = (float) knob->unclampedProportion (knob->modValue);
        const float phi = startAngleRadians + p * range - pi / 2.0f;
        const auto at = pointOnArc (phi);
        const float ring = 0.85f * 2.0f * lineW;

        g.setColour (fill.withAlpha (0.45f));
        g.drawEllipse (at.x - ring * 0.5f, at.y - ring * 0.5f, ring, ring, 0.35f * lineW);
        g.strokePath (pointerTriangle (centre, arcRadius, phi, 1.7f * knob->pointerScale),
                      juce::PathStrokeType (0.35f * lineW));
    }
}

//==============================================================================
void QWSlider::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    if (valueLabel != nullptr && readoutBounds().contains (pos))
    {
        // The label has only heard of values set with a notification; a knob still at
        // its first value would otherwise open on an empty field.
        restoreLabelText();
        valueLabel->setVisible (true);
        if (valueLabel->isShowing())   // only a label on the screen can take the focus
            valueLabel->grabKeyboardFocus();
        repaint();
        return;
    }
    juce::Slider::mouseDown (e);
}

void QWSlider::mouseUp (const juce::MouseEvent& e) { juce::Slider::mouseUp (e); }

void QWSlider::resized()
{
    juce::Slider::resized();
    if (valueLabel == nullptr)
        return;
    valueLabel->setFont (readoutFont());
    valueLabel->setBounds (readoutBounds());
}

void QWSlider::valueChanged()
{
    if (valueLabel == nullptr)
        return;
    restoreLabelText();
    valueLabel->setBounds (readoutBounds());
}

void QWSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    copyColoursToLabel();
}

double QWSlider::leadingNumber (const juce::String& text)
{
    const double v = text.getDoubleValue();
    if (std::isfinite (v))
        return v;

    // Not finite: either one of the words, or a number beyond the range of a double.
    auto body = text.trimStart();
    if (body.startsWithChar ('-') || body.startsWithChar ('+'))
        body = body.substring (1);
    if (juce::CharacterFunctions::isDigit (body[0]) || body[0] == '.')
        return v > 0.0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    return 0.0;
}

void QWSlider::labelTextChanged (juce::Label* label)
{
    if (label != valueLabel.get())
        return;

    const auto text = label->getText().trim();
    if (text.isEmpty())
    {
        restoreLabelText();
        return;
    }

    const double v = leadingNumber (text);

    std::optional<double> typed;
    if (percentReadout)
        typed = (double) juce::jlimit<juce::int64> (0, 100, roundAway (v)) / 100.0;
    else if (parser)
        typed = parser (text);
    else if (text.containsOnly ("0123456789.-") && v != getValue())
        typed = v;

    // A typed value is the user's change as much as a drag is: bracketed the way JUCE's
    // own text box does it, so that listeners can tell it from a parameter following
    // automation. Whatever a parser makes of the text, nothing that is not a finite
    // number reaches the slider, its attachment or the host.
    if (typed.has_value() && std::isfinite (*typed) && *typed != getValue())
    {
        const ScopedDragNotification drag (*this);
        setValue (*typed, juce::sendNotificationSync);
    }

    // When the range or the step swallowed the typed value, the slider reports no change,
    // and the label would go on showing text the knob does not hold.
    restoreLabelText();
}
