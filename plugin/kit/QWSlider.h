#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "QWStillLayer.h"

#include <functional>
#include <memory>

// The rotary knob of the kit: a ring of dots on an open arc, lit up to the value in a
// colour gradient, a thumb and a pointer at the value, and an optional translucent marker
// at a live modulated value. Under the dial sits a readout box; a click on it turns it into
// an editable label whose typed text is parsed and applied.
//
// The knob never reads a parameter: its owner binds it, sets the members below after
// construction and writes modValue/showMod from its refresh timer. The slider's own colour
// ids carry the other colours: rotary fill (pointer, marker), rotary outline (unlit dots),
// thumb, and the three text-box ids (readout box and label).
class QWSlider : public juce::Slider, private juce::Label::Listener
{
public:
    QWSlider();
    ~QWSlider() override;

    juce::Colour dotColourStart { juce::Colours::white };   // first lit dot
    juce::Colour dotColourEnd { juce::Colours::white };   // last dot of the arc
    std::function<juce::String (double)> formatter;   // value to readout text
    std::function<double (juce::String)> parser;   // typed text to value
    bool percentReadout = false;   // whole percent 0..100 of a 0..1 value
    int dotCount = 36;   // drawn as at least 2
    float dotScale = 1.5f;
    float pointerScale = 1.0f;   // pointer and marker triangles
    float startAngle = -0.72f * juce::MathConstants<float>::pi;   // 0 at twelve o'clock, clockwise
    float endAngle = 0.72f * juce::MathConstants<float>::pi;
    float fontScale = 1.0f;
    std::unique_ptr<juce::Label> valueLabel;   // hidden until the box is clicked
    bool readoutInside = false;   // box at the bottom inside the bounds
    double modValue = 0.0;   // in the knob's value units
    bool showMod = false;

    // Shows the marker at a value (the value is kept while it is hidden) and repaints only
    // what the marker covered and covers now.
    void setModMarker (bool show, double value);

    // Draws the dial into the rectangle. Does nothing unless the slider is a QWSlider.
    void drawRotarySliderSplit (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float startAngleRadians, float endAngleRadians, juce::Slider& slider);

    // true: the readout shows and takes whole percent of a 0..1 value. false leaves the
    // formatter alone and only stops percent entry.
    void setReadout (bool percent);

    // The number at the start of typed text, 0 when there is none. JUCE's reading also
    // takes the words nan, inf and infinity; they are no number here either, so typed
    // text never yields a value that is not finite. Digits too many for a double read
    // as the largest one, with their sign.
    static double leadingNumber (const juce::String& text);

    // The readout box in knob coordinates; it may hang below the bounds.
    juce::Rectangle<int> readoutBounds() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void alphaChanged() override { stillLayer.viewAlphaChanged(); }
    void resized() override;
    void valueChanged() override;
    juce::String getTextFromValue (double value) override;

private:
    void labelTextChanged (juce::Label* label) override;

    juce::Font readoutFont() const;
    void copyColoursToLabel();
    void restoreLabelText();

    // Proportion along the arc, extended linearly beyond the ends so a value outside the
    // range still lands outside the arc (the slider's own mapping clamps there).
    double unclampedProportion (double value);

    // What the marker at a value covers, its smoothed edges included.
    juce::Rectangle<int> modMarkerArea (double value);

    QWStillLayer stillLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QWSlider)
};
