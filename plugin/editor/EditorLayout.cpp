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

    // Module rows: the two modules of a row share every place.
    struct Row
    {
        QWSlider *knobA1, *knobB1, *knobA2, *knobB2;
        juce::Label *labelA1, *labelB1, *labelA2, *labelB2;
        juce::Button *centre1a, *centre1b, *centre2, *centre3;
        juce::Button *lfo1a, *lfo2a, *lfo3a, *lfo1b, *lfo2b, *lfo3b;
    };
    const Row rows[] = {
        { &noiseKnob, &widthKnob, &vibratoDepthKnob, &tremoloShapeKnob, &noiseLabel, &widthLabel, &vibratoDepthLabel,
          &tremoloShapeLabel, &bypassNoiseWidthButton, &bypassTremoloButton, &tremoloModeButton, nullptr,
          &noiseLfoModeButton, &noiseLfoFreeButton, &noiseLfoEditButton, nullptr, &tremoloFreeButton,
          &tremoloEditButton },
        { &satDriveKnob, &satToneKnob, &wfFoldKnob, &wfSymmetryKnob, &satDriveLabel, &satToneLabel, &wfFoldLabel,
          &wfSymmetryLabel, &bypassSatButton, &bypassWfButton, &wfModeButton, nullptr, &satLfoModeButton,
          &satLfoFreeButton, &satLfoEditButton, &wfLfoModeButton, &wfLfoFreeButton, &wfLfoEditButton },
        { &hpCutKnob, &hpResKnob, &splitCutKnob, &splitResKnob, &hpCutLabel, &hpResLabel, &splitCutLabel,
          &splitResLabel, &bypassHpButton, &bypassSplitButton, &splitModeButton, &splitFilterButton, &hpfLfoModeButton,
          &hpfLfoFreeButton, &hpfLfoEditButton, &splitLfoModeButton, &splitLfoFreeButton, &splitLfoEditButton },
        { &lpCutKnob, &lpResKnob, &combFreqKnob, &combFeedbackKnob, &lpCutLabel, &lpResLabel, &combFreqLabel,
          &combFeedbackLabel, &bypassLpButton, &bypassCombButton, &combModeButton, nullptr, &lpfLfoModeButton,
          &lpfLfoFreeButton, &lpfLfoEditButton, &combLfoModeButton, &combLfoFreeButton, &combLfoEditButton },
        { &reverbSizeKnob, &reverbMixKnob, &flangerDepthKnob, &flangerRateKnob, &reverbSizeLabel, &reverbMixLabel,
          &flangerDepthLabel, &flangerRateLabel, &bypassReverbButton, &bypassFlangerButton, &flangerModeButton, nullptr,
          &reverbLfoModeButton, &reverbLfoFreeButton, &reverbLfoEditButton, &flangerLfoModeButton,
          &flangerLfoFreeButton, &flangerLfoEditButton },
        { &wowFlutterKnob, &chorusKnob, &phaserDepthKnob, &phaserRateKnob, &wowFlutterLabel, &chorusLabel,
          &phaserDepthLabel, &phaserRateLabel, &bypassWowChorusButton, &bypassPhaserButton, &phaserWowModeButton,
          nullptr, &wowLfoModeButton, &wowLfoFreeButton, &wowLfoEditButton, &phaserLfoModeButton, &phaserLfoFreeButton,
          &phaserLfoEditButton },
    };
    const float slot = vw (1.875f);
    for (int r = 0; r < 6; ++r)
    {
        const auto& row = rows[r];
        const float R = (float) r * vw (10.0f);
        const float knobY = vh (8.7f) + vw (0.5f) + R;
        const float captionY = vh (7.45f) + vw (5.0f) + R;
        const float slotY[3] = { vh (7.2f) + vw (4.0625f) + R, vh (7.7f) + vw (5.9375f) + R,
                                 vh (8.1f) + vw (7.8125f) + R };

        for (auto* k : { row.knobA1, row.knobA2 })
            place (*k, vw (3.5f), knobY, vw (9.0f), vw (9.0f));
        for (auto* k : { row.knobB1, row.knobB2 })
            place (*k, vw (15.5f), knobY, vw (9.0f), vw (9.0f));
        for (auto* l : { row.labelA1, row.labelA2 })
            place (*l, vw (3.0f), captionY, vw (10.0f), vh (2.5f));
        for (auto* l : { row.labelB1, row.labelB2 })
            place (*l, vw (15.0f), captionY, vw (10.0f), vh (2.5f));

        for (auto* b : { row.centre1a, row.centre1b })
            place (*b, vw (13.0625f), slotY[0], slot, slot);
        place (*row.centre2, vw (13.0625f), slotY[1], slot, slot);
        if (row.centre3 != nullptr)
            place (*row.centre3, vw (13.0625f), slotY[2], slot, slot);

        juce::Button* lfo[2][3] = { { row.lfo1a, row.lfo2a, row.lfo3a }, { row.lfo1b, row.lfo2b, row.lfo3b } };
        for (auto& module : lfo)
            for (int s = 0; s < 3; ++s)
                if (module[s] != nullptr)
                    place (*module[s], vw (24.7f), slotY[s], slot, slot);
    }
    // Row 1's auto-gain switches hang below the page switch rather than on the third slot.
    for (auto* b : { &autogainSatButton, &autogainWavefoldButton })
        place (*b, vw (13.0625f), (float) wfModeButton.getBottom() + vh (0.5f), slot, slot);
    wfLfoFreeButton.setBounds (satLfoFreeButton.getBounds());
    wfLfoEditButton.setBounds (satLfoEditButton.getBounds());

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
        const auto block = cgeditor::LowerBlock::under ((float) mixKnob.getY(), K);
        const float d = block.d, xL = block.xL, Yr = block.Yr, D = block.D;

        place (slewSlider, xL + (d - vw (7.0f)) / 2.0f - vw (0.1f), Yr, vw (7.0f), vh (3.8f));
        const int slewRight = slewSlider.getRight();
        place (antiAliasButton, (float) slewRight, Yr, (x0 + g) - (float) slewRight - vw (0.25f), vh (3.8f));
        const float x3 = vw (82.0f) + (K - (vw (7.0f) + vw (0.25f) + vw (4.0f))) / 2.0f;
        const float u = (vw (4.0f) + vw (0.25f) + vw (7.0f)) / 3.0f;
        place (limiterButton, x3, Yr, u, vh (3.8f));
        place (autogainButton, x3 + u, Yr, u, vh (3.8f));
        place (oversampleButton, u + u + x3, Yr, u, vh (3.8f));

        delay.layOut (block);

        const float outY = T + K + vh (3.0f) - vh (1.0f);
        place (outputKnob, (float) delayMixRKnob.getX(), outY, D, D);
        place (outputLabel, (float) delayMixRKnob.getX(), outY + (D - vh (2.5f)) / 2.0f, D, vh (2.5f));
        place (vuMeter, vw (82.0f) + vw (3.25f) - vw (2.25f) / 2.0f - vw (0.528f),
               Yr - vh (8.0f) - vh (12.6f) / 2.0f - vh (0.192f), vw (2.25f), vh (12.6f));
    }

    // Fonts.
    for (auto* l : { &noiseLabel,        &widthLabel,      &vibratoDepthLabel, &tremoloShapeLabel, &satDriveLabel,
                     &satToneLabel,      &wfFoldLabel,     &wfSymmetryLabel,   &hpCutLabel,        &hpResLabel,
                     &splitCutLabel,     &splitResLabel,   &lpCutLabel,        &lpResLabel,        &combFreqLabel,
                     &combFeedbackLabel, &reverbSizeLabel, &reverbMixLabel,    &flangerDepthLabel, &flangerRateLabel,
                     &wowFlutterLabel,   &chorusLabel,     &phaserDepthLabel,  &phaserRateLabel,   &grindLabel,
                     &outputLabel })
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
