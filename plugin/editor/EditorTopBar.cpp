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
        helpPages.prepare (HelpPages::count, getLocalBounds());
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

std::array<HelpPages::Source, HelpPages::count> CGAPE::helpPageSources()
{
    return { { { BinaryData::help1_png, BinaryData::help1_pngSize },
               { BinaryData::help2_png, BinaryData::help2_pngSize },
               { BinaryData::help3_png, BinaryData::help3_pngSize } } };
}

// The page was made at the editor's size by drawing it stretched over the whole editor,
// so copying it gives the same picture. While a page is being made the one before it
// stays (after a resize a page at its old size stands in, stretched); before the first
// is ready nothing is drawn, and a page that does not decode stays blank.
void CGAPE::paintOverChildren (juce::Graphics& g)
{
    if (helpPage < 1 || helpPage > HelpPages::count)
        return;

    int shown = helpPage;
    while (shown > 1 && ! helpPages.isReady (shown) && ! helpPages.image (shown).isValid())
        --shown;
    const auto page = helpPages.image (shown);
    if (! page.isValid())
        return;
    if (page.getBounds() == getLocalBounds())
        g.drawImageAt (page, 0, 0);
    else
        g.drawImage (page, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void CGAPE::updateRoutingButton() { routeButton.setButtonText ("route"); }
