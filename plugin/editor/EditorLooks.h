#pragma once

// Looks and typefaces that only the editor and its services use.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's display face and the monospaced face of its dialogs, each built once from
// the embedded fonts and shared by every editor in the process.
juce::Typeface::Ptr getTypeface();
juce::Typeface::Ptr getDialogTypeface();

// Makes a face the default sans-serif face of the process (null: JUCE's own choice), the
// face of every text that names no face of its own. When that changes the face, the text
// layouts JUCE kept from the face before are forgotten and the labels of every window get
// their fonts anew, so every text takes the new face the next time it is drawn. Message
// thread only.
void useDefaultTypeface (juce::Typeface::Ptr face);

// Draws bar sliders (LinearBar, LinearBarVertical) as sixteen LED segments over a range
// that starts at 0; every other style is drawn as LookAndFeel_V4 draws it.
class VUMeterLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// The one instance every bar slider of the editor shares. Built on first use: a look made
// during static start-up can run before JUCE's colour constants exist.
VUMeterLookAndFeel& vuLaf();

// The preset dialogs: dialog face for labels, combo boxes and buttons, and the embedded
// folder and document pictures in the file browser.
class FileDialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~FileDialogLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    const juce::Drawable* getDefaultFolderImage() override;
    const juce::Drawable* getDefaultDocumentFileImage() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    std::unique_ptr<juce::Drawable> folderImage;
    std::unique_ptr<juce::Drawable> documentImage;
};
