// The editor's one layout pass: keeps the window 4:3, remembers its size and places every
// control, view and overlay in units of the window (vw, vh).
#include "PluginEditor.h"

#include "kit/QWUI.h"

namespace
{
using QWUI::vh;
using QWUI::vw;

void place (juce::Component& c, float x, float y, float w, float h)
{
    c.setBounds ((int) x, (int) y, (int) w, (int) h);
}

juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }
}   // namespace

void CGAPE::resized()
{
    using namespace QWPalette;

    // Size rule: the height asked for plays no part.
    const auto snapped = EditorLayout::snappedSize (getWidth());
    const int W = snapped.width, H = snapped.height;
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
    if (W != savedWidth || H != savedHeight)
    {
        savedWidth = W;
        savedHeight = H;
        saveSettings();
    }

    bgAnimator.setBounds (0, 0, W, H);
    QWUI::setDimensions (W, H);

    for (juce::Component* overlay : { (juce::Component*) &settingsOverlay, (juce::Component*) &helpOverlay,
                                      (juce::Component*) &chainOverlay, (juce::Component*) &splashOverlay,
                                      (juce::Component*) &updateOverlay, (juce::Component*) &bgAnimWarningOverlay })
        overlay->setBounds (getLocalBounds());

    const float Hc = (float) getHeight();

    // Top bar: patch stepping and the routing button.
    place (prevPatchButton, vw (4.95f), vh (1.7f), vw (2.5f), vh (3.8f));
    place (patchNameEditor, vw (7.45f), vh (1.7f), vw (13.05f), vh (3.8f));
    place (nextPatchButton, vw (20.5f), vh (1.7f), vw (2.5f), vh (3.8f));
    place (routeButton, vw (11.0f), vh (7.0f), vw (6.0f), vh (2.5f));

    // The module rows, top to bottom.
    for (int r = 0; r < cgeditor::moduleRowCount; ++r)
        moduleRows[r].place (r);
    const float slot = vw (1.875f);

    // Preset buttons over the view column.
    {
        const float initX = vw (28.0f) + 0.5f * vw (0.6f);
        const float b = vw (10.0f) * 0.6666667f - vw (0.6f);
        place (initButton, initX, vh (1.7f), b, vh (3.8f));
        const int ix = initButton.getX(), bw = initButton.getWidth();
        place (saveButton, (float) (ix + bw) + vw (0.6f), vh (1.7f), b, vh (3.8f));
        place (loadButton, 2.0f * ((float) bw + vw (0.6f)) + (float) ix, vh (1.7f), b, vh (3.8f));
        place (diceButton, vw (28.0f) - vw (3.5f), vh (1.7f), vh (3.8f), vh (3.8f));
        place (resyncButton, (float) (saveButton.getX() + saveButton.getWidth() / 2) - 0.5f * vh (3.8f),
               vh (1.7f) + vh (3.8f) + vh (0.75f), vh (3.8f), 0.55f * vh (3.8f));
    }

    // The module views and their colours.
    {
        const auto viewAt = [] (juce::Component& v, int r)
        { place (v, vw (28.0f), vh (9.5f) + (float) r * vw (10.0f), vw (20.0f), vw (10.0f)); };
        const auto frame = [] (LfoOverlayComponent& v)
        {
            v.borderColour = bgLight;
            v.gridColour = bgLighter;
        };
        const auto filterView = [&] (LfoFilterVisualizer& v, int r, juce::Colour line, bool curvesOnly)
        {
            viewAt (v, r);
            if (curvesOnly)
                v.showFilter = false;
            v.mainColour = line;
            frame (v);
            v.repaint();
        };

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
    place (grindKnob, vw (59.5f), T, K, K);
    place (logoButton, vw (59.5f) + vw (22.5f), 0.0f, vw (16.0f), vh (8.0f));
    const float bigLabelY = T + (K - vh (2.5f)) / 2.0f;
    place (grindLabel, vw (59.5f), bigLabelY, K, vh (2.5f));
    {
        const float k = (float) grindKnob.getWidth();
        const float q = 0.35f * k;
        const float qx = vw (59.5f) + (k - (2.0f * q + vw (0.6f))) / 2.0f;
        const float qy = T - 0.8f * vh (3.8f) - vh (2.5f);
        place (quantizeButton, qx, qy, q, 0.8f * vh (3.8f));
        place (bypassButton, qx + q + vw (0.6f), qy, q, 0.8f * vh (3.8f));
    }
    place (mixKnob, vw (82.0f), (float) grindKnob.getY(), K, K);
    const float settingsX = vw (100.0f) - vw (1.0f) - 2.0f * vh (3.8f) - vw (0.5f);
    place (settingsButton, settingsX, Hc - vh (6.0f), vh (3.8f), vh (3.8f));
    place (helpButton, vw (100.0f) - vw (1.0f) - vh (3.8f), Hc - vh (6.0f), vh (3.8f), vh (3.8f));
    {
        const float logoH = 3.0f * vh (3.8f) * 0.9f;
        place (backgroundLogo, settingsX - vw (1.0f) - vw (45.0f) + vw (7.0f), Hc - logoH + vh (1.0f) - vw (1.0f),
               0.9f * vw (50.0f), logoH);
    }
    place (mixLabel, vw (82.0f), bigLabelY, K, vh (2.5f));

    // Algorithm grid under the grind knob.
    const float c = (K - vw (0.5f)) * 0.5f * 0.75f;
    const float g = 2.0f * c + vw (0.5f);
    const float x0 = vw (59.5f) + (K - g) / 2.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float y = (float) i * vh (3.0f) + (T + K + vh (3.0f)) + vh (0.5f);
        place (algoButtons[2 * i], x0, y, c, vh (2.5f));
        place (algoButtons[2 * i + 1], x0 + c + vw (0.5f), y, c, vh (2.5f));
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
    {
        const float Y = Hc - vh (6.0f) - vh (2.5f) - vw (20.0f) - vw (2.0f) + vw (10.0f) + 0.5f * vw (2.0f) + vw (10.0f)
                        + vw (2.0f) + vh (1.0f);
        const float barH = 0.35f * vw (10.0f);
        place (speedSlider, vw (3.0f), Y, vw (20.0f), barH);
        place (speedLabel, vw (3.0f), Y - vh (2.5f), vw (20.0f), vh (2.5f));
        const float Yk = Y + (barH - slot) / 2.0f - vh (4.0f);
        place (grindLfoButton, vw (24.5f) + vw (0.2f), Yk, slot, slot);
        place (grindLfoFreeButton, vw (24.7f), Yk + slot + vw (0.2f), slot, slot);
        place (grindLfoEditButton, vw (24.7f), Yk + 2.0f * (vw (0.2f) + slot) + vh (0.25f), slot, slot);
        place (grindLfoLabel, vw (3.0f), Y, vw (20.0f), barH);
        grindLfoLabel.setInterceptsMouseClicks (false, false);
        place (gateSlider, vw (28.0f), Y, vw (20.0f), barH);
        place (gateLabel, vw (28.0f), Y - vh (2.5f), vw (20.0f), vh (2.5f));
    }

    // Right-hand lower block, hanging from the mix knob.
    {
        const float M = (float) mixKnob.getY();
        const float d = 0.45f * K;
        const float t = (d - vw (0.4f)) / 2.0f;
        const float xL = vw (59.5f) + vw (0.5f) + t / 2.0f;
        const float xR = vw (82.0f) + (K - d) / 2.0f + d / 2.0f - t / 2.0f;
        const float Yr = M + K + vw (10.0f) + vh (2.5f) + vh (0.5f) + vh (4.0f) - vh (3.0f);
        const float Yd = Yr + vh (3.8f) + vh (2.0f);
        const float D = 1.5f * d;
        const float yt = Yd + D + vh (1.0f);
        const float th = (vh (25.0f) - 3.0f * vw (0.4f)) * 0.125f;
        const float yb = 4.0f * th + yt + 3.0f * vw (0.4f);

        place (slewSlider, xL + (d - vw (7.0f)) / 2.0f - vw (0.1f), Yr, vw (7.0f), vh (3.8f));
        const int slewRight = slewSlider.getRight();
        place (antiAliasButton, (float) slewRight, Yr, (x0 + g) - (float) slewRight - vw (0.25f), vh (3.8f));
        const float x3 = vw (82.0f) + (K - (vw (7.0f) + vw (0.25f) + vw (4.0f))) / 2.0f;
        const float u = (vw (4.0f) + vw (0.25f) + vw (7.0f)) / 3.0f;
        place (limiterButton, x3, Yr, u, vh (3.8f));
        place (autogainButton, x3 + u, Yr, u, vh (3.8f));
        place (oversampleButton, u + u + x3, Yr, u, vh (3.8f));

        const float mixLX = xL - (D - d) / 2.0f;
        place (delayMixLKnob, mixLX, Yd, D, D);
        place (delayMixLLabel, mixLX, Yd + (D - vh (2.5f)) / 2.0f, D, vh (2.5f));
        place (delayMixRKnob, xR - (D - d) / 2.0f, Yd, D, D);
        place (delayMixRLabel, xR - (D - d) / 2.0f, Yd + (D - vh (2.5f)) / 2.0f, D, vh (2.5f));

        static const char* const tapCaptions[8] = { "1", "2", "3", "4", "6", "8", "16", "32" };
        for (int i = 0; i < 8; ++i)
        {
            const float y = yt + (float) (i / 2) * (vw (0.4f) + th);
            const float dx = (float) (i % 2) * (t + vw (0.4f));
            place (delayTapLButtons[i], xL + dx, y, t, th);
            place (delayTapRButtons[i], xR + dx, y, t, th);
            delayTapLButtons[i].setButtonText (tapCaptions[i]);
            delayTapRButtons[i].setButtonText (tapCaptions[i]);
        }

        place (slowDelayButton, xL, yb + vh (0.5f), d, vh (3.8f));
        place (linkButton, xR, yb + vh (0.5f), d, vh (3.8f));
        place (delayWidthSlider, xL, yb + vh (0.5f) + vh (3.8f) + vh (0.3f), d, 0.3f * vw (10.0f));
        const float f = 0.75f * d;
        place (freezeButton, xR + (d - f) / 2.0f, yb + vh (0.5f) + vh (3.8f) + vh (2.5f), f, f);
        place (delayFreeButton, mixLX - vw (1.5f), Yd + D + vh (0.3f) - vh (2.5f), d / 2.0f, d / 2.0f);
        place (delayTimeLSlider, xL, yt, d, yb - yt);
        place (delayTimeRSlider, xR, yt, d, yb - yt);
        place (delayTimeLLabel, xL, vh (0.3f) + yt, d, vh (2.5f));
        place (delayTimeRLabel, xR, vh (0.3f) + yt, d, vh (2.5f));

        const float outY = T + K + vh (3.0f) - vh (1.0f);
        place (outputKnob, (float) delayMixRKnob.getX(), outY, D, D);
        place (outputLabel, (float) delayMixRKnob.getX(), outY + (D - vh (2.5f)) / 2.0f, D, vh (2.5f));
        place (vuMeter, vw (82.0f) + vw (3.25f) - vw (2.25f) / 2.0f - vw (0.528f),
               Yr - vh (8.0f) - vh (12.6f) / 2.0f - vh (0.192f), vw (2.25f), vh (12.6f));
    }

    // Fonts.
    for (auto& row : moduleRows)
        row.setFonts (vh (1.46f));
    for (auto* l : { &grindLabel, &outputLabel, &delayMixLLabel, &delayMixRLabel, &delayTimeLLabel, &delayTimeRLabel })
        l->setFont (boldFont (vh (1.46f)));
    grindLabel.setFont (boldFont (vh (2.92f)));
    mixLabel.setFont (boldFont (vh (2.92f)));
    gateLabel.setFont (boldFont (vh (1.46f)));
    speedLabel.setFont (boldFont (vh (1.67f)));
    grindLfoLabel.setFont (boldFont (vh (1.46f)));
    patchNameEditor.applyFontToAllText (juce::Font (vh (1.67f)), true);

    updateSaturationPlot (-1.0f);
    updateWaveFoldPlot (-1.0f, -1.0f);
}
