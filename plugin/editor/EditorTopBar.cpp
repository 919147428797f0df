// The top bar's launchers (help, settings, routing, the maker's site) and the help pages
// that the editor paints over everything while the help overlay takes the clicks.
#include "PluginEditor.h"

#include "services/Launcher.h"
#include "services/ProductInfo.h"

#include "BinaryData.h"

void CGAPE::setUpTopBar()
{
    helpButton.onClick = [this]
    {
        settingsOpen = false;
        settingsButton.setAlpha (1.0f);
        settingsOverlay.setVisible (false);
        helpPage = 1;
        helpButton.setAlpha (0.5f);
        helpOverlay.toFront (true);
        helpOverlay.setVisible (true);
        repaint();
    };

    settingsButton.onClick = [this]
    {
        settingsOpen = ! settingsOpen;
        helpPage = 0;
        helpButton.setAlpha (1.0f);
        helpOverlay.setVisible (false);

        if (settingsOpen)
        {
            refreshBlurredBg();
            settingsButton.setAlpha (0.5f);
            settingsOverlay.refreshButtonStates();
            settingsOverlay.toFront (true);
            settingsOverlay.setVisible (true);
        }
        else
        {
            settingsButton.setAlpha (1.0f);
            settingsOverlay.setVisible (false);
        }
        repaint();   // a help page that was showing goes
    };

    routeButton.onClick = [this]
    {
        for (int slot = 0; slot < modules::count; ++slot)
            chainOrder[(size_t) slot] = (int) rawParam ("slot0"_p + slot);
        chainDragSlot = -1;
        refreshBlurredBg();

        // The blocks appear at rest in the order just read.
        chainOverlay.snapToOrder();

        chainOverlay.toFront (true);
        chainOverlay.setVisible (true);
        repaint();
    };

    logoButton.onClick = [] { Launcher::openWebAddress (ProductInfo::makerSiteAddress); };
}

const juce::Image& CGAPE::helpPageImage (int page)
{
    static const juce::Image none;
    juce::Image* const images[] = { &help1Image, &help2Image, &help3Image };
    const std::pair<const char*, int> sources[] = { { BinaryData::help1_png, BinaryData::help1_pngSize },
                                                    { BinaryData::help2_png, BinaryData::help2_pngSize },
                                                    { BinaryData::help3_png, BinaryData::help3_pngSize } };
    if (page < 1 || page > 3)
        return none;

    auto& image = *images[page - 1];
    if (! image.isValid())
        image = juce::ImageCache::getFromMemory (sources[page - 1].first, sources[page - 1].second);
    return image;
}

void CGAPE::paintOverChildren (juce::Graphics& g)
{
    if (helpPage < 1 || helpPage > 3)
        return;

    const auto& page = helpPageImage (helpPage);
    if (page.isValid())
        g.drawImage (page, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void CGAPE::updateRoutingButton() { routeButton.setButtonText ("route"); }
