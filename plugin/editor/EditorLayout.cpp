// The editor's one layout pass: keeps the window 4:3, remembers its size and places every
// control, view and overlay in units of the window (vw, vh).
#include "PluginEditor.h"

#include "kit/QWUI.h"

namespace
{
using QWUI::vh;
using QWUI::vw;

using cgeditor::layout::captionFont;
using cgeditor::layout::place;
}   // namespace

// Lays the editor out at the snapped size while the window may still have its old one; once the
// deferred resize lands, this runs again at the snapped size.
void CGAPE::resized()
{
    using namespace QWPalette;

    // Size rule: the height asked for plays no part.
    const auto snapped = EditorLayout::snappedSize (getWidth());
    const int W = snapped.width, H = snapped.height;
    // For example, a window of 1001 x 700 snaps to 1000 x 750, so the size is set again later from
    // the message queue rather than from inside this call. The SafePointer drops that call if the
    // editor is gone by then.
    if (W != getWidth() || H != getHeight())
    {
        juce::Component::SafePointer<CGAPE> safeThis (this);
        juce::MessageManager::callAsync (
            [safeThis, W, H]
            {
                if (safeThis != nullptr)
                    safeThis->setSize (W, H);
            });
    }
    // Settings are written only when the snapped size changes, not on every layout pass at the
    // same size.
    if (W != savedWidth || H != savedHeight)
    {
        savedWidth = W;
        savedHeight = H;
        saveSettings();
    }

    bgAnimator.setBounds (0, 0, W, H);
    // Comes before every vw and vh below, which are units of the window.
    QWUI::setDimensions (W, H);

    for (juce::Component* overlay : { (juce::Component*) &settingsOverlay, (juce::Component*) &helpOverlay,
                                      (juce::Component*) &chainOverlay, (juce::Component*) &splashOverlay,
                                      (juce::Component*) &updateOverlay, (juce::Component*) &bgAnimWarningOverlay })
        overlay->setBounds (getLocalBounds());

    // The current height, not H: items anchored to the bottom follow the window as it is now.
    const float Hc = (float) getHeight();

    // Top bar: the preset bar and the routing button.
    presetBar.layOut();
    place (routeButton, vw (11.0f), vh (7.0f), vw (6.0f), vh (2.5f));

    // The module rows, top to bottom.
    for (int r = 0; r < cgeditor::moduleRowCount; ++r)
        moduleRows[r].place (r);

    // The resync button under SAVE.
    place (resyncButton, (float) (saveButton.getX() + saveButton.getWidth() / 2) - 0.5f * vh (3.8f),
           vh (1.7f) + vh (3.8f) + vh (0.75f), vh (3.8f), 0.55f * vh (3.8f));

    // The module views and their colours.
    {
        // Row r starts vw (10) lower than row r - 1, in width units like the view's own height, so
        // the views stack edge to edge.
        const auto viewAt = [] (juce::Component& v, int r)
        { place (v, vw (28.0f), vh (9.5f) + (float) r * vw (10.0f), vw (20.0f), vw (10.0f)); };
        const auto frame = [] (LfoOverlayComponent& v)
        {
            v.borderColour = bgLight;
            v.gridColour = bgLighter;
        };
        // A curves-only view gets showFilter switched off; nothing here switches it back on.
        const auto filterView = [&] (LfoFilterVisualizer& v, int r, juce::Colour line, bool curvesOnly)
        {
            viewAt (v, r);
            if (curvesOnly)
                v.showFilter = false;
            v.mainColour = line;
            frame (v);
            v.repaint();
        };

        // Views given the same row take the same rectangle: stereo and tremolo here, then
        // saturation and wave fold, low pass and comb, reverb and flanger, wow chorus and phaser.
        viewAt (stereoView, 0);
        stereoView.setChannelColors (accent1, accent2);
        frame (stereoView);
        stereoView.repaint();
        viewAt (tremoloView, 0);
        tremoloView.tremoloColour = accent2;
        tremoloView.vibratoColour = accent1;
        tremoloView.borderColour = bgLight;
        tremoloView.gridColour = bgLighter;
        tremoloView.repaint();
        filterView (saturationView, 1, accent1, true);
        filterView (waveFoldView, 1, accent1, true);
        filterView (highPassView, 2, accent1, false);
        filterView (lowPassView, 3, accent2, false);
        viewAt (combView, 3);
        combView.mainColour = accent2;
        frame (combView);
        combView.repaint();
        viewAt (reverbView, 4);
        reverbView.setChannelColor (0, accent1);
        reverbView.setChannelColor (1, accent2);
        frame (reverbView);
        reverbView.repaint();
        viewAt (flangerView, 4);
        flangerView.mainColour = accent1;
        frame (flangerView);
        flangerView.repaint();
        filterView (wowChorusView, 5, accent1, true);
        viewAt (phaserView, 5);
        phaserView.mainColour = accent1;
        frame (phaserView);
        phaserView.repaint();
    }

    // Right column.
    const float K = vw (15.0f);
    const float T = vh (1.7f) + vh (6.0f);
    // The grind column hands back where the output bypass goes beside it.
    const auto pair = grind.layOutColumn (T, K);
    output.layOutBypass (pair.partnerX, pair.y, pair.width, pair.height);
    place (logoButton, vw (59.5f) + vw (22.5f), 0.0f, vw (16.0f), vh (8.0f));
    fitLogoToButton();
    // Reads the grind knob's y, so the grind column must be laid out first.
    output.layOutMix ((float) grindKnob.getY(), T + (K - vh (2.5f)) / 2.0f, K);
    // Leaves room for two buttons of vh (3.8) plus margins at the right edge; help takes the outer
    // slot and settings the inner one.
    const float settingsX = vw (100.0f) - vw (1.0f) - 2.0f * vh (3.8f) - vw (0.5f);
    place (settingsButton, settingsX, Hc - vh (6.0f), vh (3.8f), vh (3.8f));
    place (helpButton, vw (100.0f) - vw (1.0f) - vh (3.8f), Hc - vh (6.0f), vh (3.8f), vh (3.8f));
    {
        const float logoH = 3.0f * vh (3.8f) * 0.9f;
        place (backgroundLogo, settingsX - vw (1.0f) - vw (45.0f) + vw (7.0f), Hc - logoH + vh (1.0f) - vw (1.0f),
               0.9f * vw (50.0f), logoH);
    }

    place (canvasAnimator, vw (59.5f) + vw (6.25f), 0.0f, vw (25.0f), vh (93.75f));

    place (scopeView, vw (28.0f) + vw (20.0f) + vw (1.0f), 0.0f, vw (10.0f), vh (105.0f));
    scopeView.setChannelColor (0, accent1);
    scopeView.setChannelColor (1, accent2);
    scopeView.setBorderColor (bgLight);
    scopeView.gridColour = bgLighter;
    scopeView.setFlipAxis (true);
    scopeView.setDrawGrid (false);
    scopeView.setDrawBorder (false);

    // Bottom-left block, anchored to the window's current height.
    grind.layOutBars (Hc);

    // Right-hand lower block, hanging from the mix knob.
    {
        // Hangs from the mix knob's y, so it needs the mix layout above it.
        const auto block = cgeditor::LowerBlock::under ((float) mixKnob.getY(), K);
        grind.layOutSwitchRow (block, K);
        delay.layOut (block);
        // Reads the right delay mix knob's x, which only exists after delay.layOut on the line
        // before.
        output.layOutLowerBlock (block, K, T + K + vh (3.0f) - vh (1.0f), (float) delayMixRKnob.getX());
    }

    // Fonts.
    for (auto& row : moduleRows)
        row.setFonts (vh (1.46f));

    updateSaturationPlot (-1.0f);
    updateWaveFoldPlot (-1.0f, -1.0f);
}
