#include "EditorLooks.h"

#include "BinaryData.h"

#include <algorithm>

//==============================================================================
juce::Typeface::Ptr getTypeface()
{
    static juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::font_ttf, (size_t) BinaryData::font_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getDialogTypeface()
{
    static juce::Typeface::Ptr tf =
        juce::Typeface::createSystemTypefaceFor (BinaryData::font2_ttf, (size_t) BinaryData::font2_ttfSize);
    return tf;
}

namespace
{
// JUCE keeps the last 128 layouts of each way of drawing a text (one line, several lines,
// in a box, fitted to a box), keyed by the text, the place and the font's name and size
// but not by the face that name stood for. A text drawn again after the default face
// changed kept the glyphs and spacing of the face it was first laid out in. Laying out as
// many texts of its own, none of which anything else draws, pushes every older layout out.
constexpr int textLayoutsKept = 128;

void forgetTextLayouts()
{
    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (scratch);
    g.setFont (juce::Font (1.0f));
    const auto mark = juce::String::charToString ((juce::juce_wchar) 0xe000);
    for (int i = 0; i < textLayoutsKept; ++i)
    {
        const auto text = mark + juce::String (i);
        g.drawSingleLineText (text, 0, 1);
        g.drawMultiLineText (text, 0, 1, 1);
        g.drawText (text, juce::Rectangle<float> (1.0f, 1.0f), juce::Justification::left, false);
        g.drawFittedText (text, { 1, 1 }, juce::Justification::left, 1);
    }
}

// A font keeps the face it was first drawn in. A label's font that names no face of its
// own is made again, so that the label takes the default face of now when it next paints.
void renewLabelFonts (juce::Component& component)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        const auto held = label->getFont();
        if (held.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        {
            juce::Font renewed (held.getTypefaceName(), held.getTypefaceStyle(), held.getHeight());
            renewed.setHorizontalScale (held.getHorizontalScale());
            renewed.setExtraKerningFactor (held.getExtraKerningFactor());
            renewed.setUnderline (held.isUnderlined());
            // A label ignores a font equal to its own, whatever face that one holds: it is
            // given another one first.
            label->setFont (renewed.withHeight (renewed.getHeight() + 1.0f));
            label->setFont (renewed);
        }
    }
    for (auto* child : component.getChildren())
        renewLabelFonts (*child);
}

std::unique_ptr<juce::Drawable> embeddedPicture (const char* data, int size)
{
    auto picture = std::make_unique<juce::DrawableImage>();
    picture->setImage (juce::ImageCache::getFromMemory (data, size));
    return picture;
}
}   // namespace

void useDefaultTypeface (juce::Typeface::Ptr face)
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const juce::Font probe (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain);
    if (face != nullptr && look.getTypefaceForFont (probe) == face)
        return;

    look.setDefaultSansSerifTypeface (face);
    forgetTextLayouts();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            renewLabelFonts (*window);
}

//==============================================================================
VUMeterLookAndFeel& vuLaf()
{
    static VUMeterLookAndFeel look;
    return look;
}

void VUMeterLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    const bool horizontal = style == juce::Slider::LinearBar;
    if (! horizontal && style != juce::Slider::LinearBarVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto lit = slider.findColour (juce::Slider::trackColourId);
    const auto unlit = slider.findColour (juce::Slider::backgroundColourId);

    constexpr int segments = 16;
    const float segment = (float) slider.getMaximum() * 0.0625f;
    const float v = (float) slider.getValue();

    // A range with no room above 0 would divide by zero: it shows as all dark.
    int full = 0;
    float frac = 0.0f;
    if (segment > 0.0f)
    {
        full = juce::jlimit (0, segments - 1, (int) (v / segment));
        frac = juce::jlimit (0.0f, 1.0f, (v - (float) full * segment) / segment);
    }

    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    for (int j = 0; j < segments; ++j)
    {
        juce::Rectangle<float> cell;
        if (horizontal)
        {
            const float sw = 0.0625f * fw;
            cell = { fx + (float) j * sw, fy + 0.5f, sw - 1.0f, fh - 1.0f };
        }
        else
        {
            const float sh = 0.0625f * fh;
            cell = { fx + 0.5f, fy + fh - (float) (j + 1) * sh, fw - 1.0f, sh - 1.0f };
        }

        g.setColour (j < full ? lit : unlit);
        g.fillRect (cell);

        if (j == full && frac > 0.0f)
        {
            g.setColour (lit);
            if (horizontal)
            {
                // The current segment rises from the bottom.
                const float h = frac * (fh - 1.0f);
                g.fillRect (juce::Rectangle<float> (cell.getX(), fy + 0.5f + (fh - 1.0f) - h, cell.getWidth(), h));
            }
            else
            {
                // The current segment fills from the left.
                g.fillRect (juce::Rectangle<float> (cell.getX(), cell.getY(), frac * (fw - 1.0f), cell.getHeight()));
            }
        }
    }
}

//==============================================================================
FileDialogLookAndFeel::~FileDialogLookAndFeel() = default;

juce::Font FileDialogLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (getDialogTypeface()).withHeight (std::min (0.6f * (float) buttonHeight, 16.0f));
}

juce::Font FileDialogLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (getDialogTypeface()).withHeight (std::min (0.85f * (float) box.getHeight(), 16.0f));
}

juce::Font FileDialogLookAndFeel::getLabelFont (juce::Label&)
{
    return juce::Font (getDialogTypeface()).withHeight (14.0f);
}

const juce::Drawable* FileDialogLookAndFeel::getDefaultFolderImage()
{
    if (folderImage == nullptr)
        folderImage = embeddedPicture (BinaryData::folder_png, BinaryData::folder_pngSize);
    return folderImage.get();
}

const juce::Drawable* FileDialogLookAndFeel::getDefaultDocumentFileImage()
{
    if (documentImage == nullptr)
        documentImage = embeddedPicture (BinaryData::file_png, BinaryData::file_pngSize);
    return documentImage.get();
}
