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

    // Top bar: the preset bar and the routing button.
    presetBar.layOut();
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

    // The resync button under SAVE.
    place (resyncButton, (float) (saveButton.getX() + saveButton.getWidth() / 2) - 0.5f * vh (3.8f),
           vh (1.7f) + vh (3.8f) + vh (0.75f), vh (3.8f), 0.55f * vh (3.8f));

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
    const auto pair = grind.layOutColumn (T, K);
    output.layOutBypass (pair.partnerX, pair.y, pair.width, pair.height);
    place (logoButton, vw (59.5f) + vw (22.5f), 0.0f, vw (16.0f), vh (8.0f));
    output.layOutMix ((float) grindKnob.getY(), T + (K - vh (2.5f)) / 2.0f, K);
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
        const auto block = cgeditor::LowerBlock::under ((float) mixKnob.getY(), K);
        grind.layOutSwitchRow (block, K);
        delay.layOut (block);
        output.layOutLowerBlock (block, K, T + K + vh (3.0f) - vh (1.0f), (float) delayMixRKnob.getX());
    }

    // Fonts.
    for (auto* l : { &noiseLabel,        &widthLabel,      &vibratoDepthLabel, &tremoloShapeLabel, &satDriveLabel,
                     &satToneLabel,      &wfFoldLabel,     &wfSymmetryLabel,   &hpCutLabel,        &hpResLabel,
                     &splitCutLabel,     &splitResLabel,   &lpCutLabel,        &lpResLabel,        &combFreqLabel,
                     &combFeedbackLabel, &reverbSizeLabel, &reverbMixLabel,    &flangerDepthLabel, &flangerRateLabel,
                     &wowFlutterLabel,   &chorusLabel,     &phaserDepthLabel,  &phaserRateLabel })
        l->setFont (captionFont (vh (1.46f)));

    updateSaturationPlot (-1.0f);
    updateWaveFoldPlot (-1.0f, -1.0f);
}
