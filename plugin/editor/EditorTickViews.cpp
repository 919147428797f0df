// The effect views' part of the refresh tick, and the two transfer-curve plots.
#include "EditorTickSupport.h"

#include "kit/QWUI.h"

using namespace editortick;

// The effect views and the LFO buttons that go with them.
void CGAPE::tickViews()
{
    using namespace QWPalette;

    // The mode is truncated to int but not clamped, so LfoParams::active and clampedMode decide
    // what a value outside 0..3 means.
    const auto lfoParams = [this] (LfoState CGAP::*lfo)
    {
        const auto& row = lfoRow (lfo);
        return LfoParams { rawParam (row.rate), rawParam (row.depth), (int) rawParam (row.mode) };
    };

    // The flanger and phaser views: depth and sweep rate as the LFO swings them, and its phase.
    const auto feedSweepView = [] (auto& view, const LfoParams& p, const LiveLfo& live, const juce::Slider& depthKnob,
                                   const juce::Slider& rateKnob, const char* firstCaption)
    {
        // The knobs give the base; an active LFO moves depth by unitSwing and rate by the
        // twice-as-large rateSwing. Example: v = 0.75 and depth 0.8 give a depth swing of 0.2 and
        // a rate swing of 0.4.
        float depth = (float) depthKnob.getValue(), rate = (float) rateKnob.getValue();
        if (p.active())
        {
            const float v = live.value (true);
            if (LfoUtils::movesFirst (p.mode))
                depth = clamp01 (depth + unitSwing (v, p.depth));
            if (LfoUtils::movesSecond (p.mode))
                rate = juce::jlimit (0.01f, 20.0f, rate + rateSwing (v, p.depth));
        }
        // The comparison is against the clamped depth, so a depth that only differs outside 0..1
        // from what the view holds does not call setDepth.
        if (view.depth != clamp01 (depth))
            view.setDepth (depth);
        // The sweep rate is set on every tick, without the comparison that depth and phase get.
        view.setSweepRate (rate);
        if (view.phase != clamp01 (live.phase))
            view.setPhase (live.phase);
        // clampMode false stores the raw truncated mode in lfoMode; only overlay fields decide
        // this repaint.
        if (writeOverlay (view, p, live, firstCaption, "rate", false))
            view.repaint();
    };

    // Noise and width. The view shows the LFO at its phase without the offset.
    {
        // The swing here uses value(false), so the LFO's phase offset has no effect on noise or
        // width.
        const auto p = lfoParams (&CGAP::noiseLfo);
        const LiveLfo live (processorRef.noiseLfo);
        bool changed = writeOverlay (stereoView, p, live, "noise", "width");
        // The unmodulated knob values are kept on the view beside the modulated ones.
        const float baseWidth = clamp01 ((float) widthKnob.getValue());
        const float baseNoise = clamp01 ((float) noiseKnob.getValue());
        float width = baseWidth, noise = baseNoise;
        if (p.active())
        {
            const float swing = unitSwing (live.value (false), p.depth);
            if (LfoUtils::movesFirst (p.mode))
                noise = clamp01 (noise + swing);
            if (LfoUtils::movesSecond (p.mode))
                width = clamp01 (width + swing);
        }
        // A change in base values or overlay fields alone repaints; setValues is called only when
        // the modulated width or noise differs.
        changed |= assign (stereoView.baseStereoWidth, baseWidth);
        changed |= assign (stereoView.baseNoiseLevel, baseNoise);
        if (stereoView.stereoWidth != width || stereoView.noiseLevel != noise)
            stereoView.setValues (width, noise);
        else if (changed)
            stereoView.repaint();
    }

    // Reverb or flanger.
    if (rawParam ("flanger_mode"_p) <= 0.5f)
    {
        // Same pattern as noise and width: the swing is taken without the phase offset and moves
        // size for the first target, mix for the second.
        const auto p = lfoParams (&CGAP::reverbLfo);
        const LiveLfo live (processorRef.reverbLfo);
        const bool changed = writeOverlay (reverbView, p, live, "room", "verb");
        float size = (float) reverbSizeKnob.getValue(), mix = (float) reverbMixKnob.getValue();
        if (p.active())
        {
            const float swing = unitSwing (live.value (false), p.depth);
            if (LfoUtils::movesFirst (p.mode))
                size = clamp01 (size + swing);
            if (LfoUtils::movesSecond (p.mode))
                mix = clamp01 (mix + swing);
        }
        if (reverbView.reverbMix != clamp01 (mix))
            reverbView.setMix (mix);
        if (reverbView.roomSize != clamp01 (size))
            reverbView.setRoomSize (size);
        if (changed)
            reverbView.repaint();
    }
    else
    {
        // The flanger's overlay captions come out as flange, rate or flange+rate, depending on its
        // mode.
        feedSweepView (flangerView, lfoParams (&CGAP::flangerLfo), LiveLfo (processorRef.flangerLfo), flangerDepthKnob,
                       flangerRateKnob, "flange");
    }

    // Wow and chorus, five waves drifting with the wow speed.
    {
        const auto p = lfoParams (&CGAP::wowLfo);
        const LiveLfo live (processorRef.wowLfo);
        bool changed = writeOverlay (wowChorusView, p, live, "wow", "chorus");
        // The live phase counts as a change only where the view shows the modulation.
        changed |= assignPhase (wowChorusView, live.phase);
        float wow = (float) wowFlutterKnob.getValue(), chorus = (float) chorusKnob.getValue();
        if (p.active())
        {
            const float swing = unitSwing (live.value (false), p.depth);
            if (LfoUtils::movesFirst (p.mode))
                wow = clamp01 (wow + swing);
            if (LfoUtils::movesSecond (p.mode))
                chorus = clamp01 (chorus + swing);
        }

        float speed = (float) speedSlider.getValue();
        // With grind_lfo_enable on, the drift speed is cut to one sixteenth.
        if (rawParam ("grind_lfo_enable"_p) > 0.5f)
            speed *= 0.0625f;
        // The drift advances on every tick, even at speed 0, where 0.005 per tick makes one cycle
        // every 200 ticks.
        wowDrawPhase += speed * 0.075f + 0.005f;
        if (wowDrawPhase > 1.0f)
            wowDrawPhase -= 1.0f;

        auto& curves = wowChorusView.curves;
        auto& colours = wowChorusView.curveColours;
        // Making the five curves and white colours counts as a change, so the first tick repaints.
        if (curves.size() != 5 || colours.size() != 5)
        {
            curves.resize (5);
            colours.resize (5, juce::Colours::white);
            changed = true;
        }
        // Centre lines of the five waves on the -1..1 scale: the middle one, then two pairs at
        // ±0.24 and ±0.48.
        static constexpr float centres[5] = { 0.0f, -0.24f, 0.24f, -0.48f, 0.48f };
        const float base = wowDrawPhase * twoPi;
        float points[curvePoints];
        // toPoint maps -1..1 onto 0..1 and pins anything beyond to the ends. Example: centre -0.48
        // becomes 0.26.
        const auto toPoint = [] (float y) { return y < -1.0f ? 0.0f : y > 1.0f ? 1.0f : y * 0.5f + 0.5f; };
        for (int k = 0; k < 5; ++k)
        {
            // Each wave is detuned by f from -0.04 to 0.04 and sums two sines of about one and two
            // cycles across the width. Example: k = 0 uses 0.96 and 1.96 cycles.
            const float f = (float) (k - 2) * 0.02f;
            const float a = (1.0f + f) * twoPi, b = (f + 2.0f) * twoPi;
            // Without wow every wave lies flat on its centre line, wherever the drift has
            // it: the sines (half of what a tick at rest cost) would change no point.
            if (wow == 0.0f)
                std::fill (points, points + curvePoints, toPoint (centres[k]));
            else
                for (int i = 0; i < curvePoints; ++i)
                {
                    const float x = (float) i / 255.0f;
                    // The sum is clamped before the centre is added, so a wave on an outer centre
                    // can pass ±1, which toPoint then pins.
                    const float y =
                        juce::jlimit (-1.0f, 1.0f, 0.5f * wow * (std::sin (a * x + base) + std::sin (b * x + base)))
                        + centres[k];
                    points[i] = toPoint (y);
                }
            // assignCurve reports a change only if some point differs, so an unchanged wave does
            // not force a repaint.
            changed |= assignCurve (curves[(size_t) k], points);
            // Wave 0 is always opaque accent1; the others alternate accent2 and accent1 and fade
            // in as chorus rises. Example: chorus 0.5 gives alphas 1, 1, 0, 0 for waves 1 to 4.
            const auto colour =
                k == 0 ? accent1
                       : ((k % 2) == 1 ? accent2 : accent1)
                             .withAlpha (juce::jlimit (0.0f, 1.0f, (chorus - (float) (k - 1) * 0.25f) * 4.0f));
            changed |= assign (colours[(size_t) k], colour);
        }
        if (changed)
            wowChorusView.repaint();
    }

    // Phaser.
    feedSweepView (phaserView, lfoParams (&CGAP::phaserLfo), LiveLfo (processorRef.phaserLfo), phaserDepthKnob,
                   phaserRateKnob, "depth");

    grind.tickBarMarkers();

    // The tremolo view is fed only while its page shows, so its history stands still
    // behind the noise page.
    if (rawParam ("tremolo_mode"_p) > 0.5f)
    {
        // Unlike the other views, this one repaints on every tick while shown, because pushPhase
        // adds to its history each tick.
        const LiveLfo live (processorRef.tremoloLfo);
        tremoloView.setDepth (rawParam ("tremolo_depth"_p));
        // The vibrato depth is raised to the power 1.5. Example: 0.5 becomes about 0.354.
        tremoloView.setVibratoDepth (std::pow (rawParam ("vibrato_depth"_p), 1.5f));
        tremoloView.setShape ((float) tremoloShapeKnob.getValue());
        tremoloView.lfoRateHz = live.rateHz;
        // The rate is capped at 10 here, against 16 in writeOverlay, and is rounded half-even
        // unless the view is set free.
        float rate = juce::jlimit (0.0f, 10.0f, rawParam ("tremolo_rate"_p));
        if (! tremoloView.lfoFree)
            rate = LfoOverlay::roundHalfEven (rate);
        tremoloView.lfoRate = rate;
        // The pushed phase includes the phase offset, which the noise, reverb and wow swings leave
        // out.
        tremoloView.pushPhase (std::fmod (live.phase + live.phaseOffset, 1.0f));
        tremoloView.repaint();
    }

    // Low-pass.
    {
        const LiveLfo live (processorRef.lpfLfo);
        bool changed = writeOverlay (lowPassView, lfoParams (&CGAP::lpfLfo), live, "cut", "res");
        changed |= assignPhase (lowPassView, live.phase);
        if (changed)
            lowPassView.repaint();
    }

    // One view for the high-pass and the split filter.
    {
        // split_mode chooses both the LFO and the parameter row that feed the one view, and
        // highPass tells it which filter to draw.
        const bool split = rawParam ("split_mode"_p) > 0.5f;
        const LiveLfo live (split ? processorRef.splitLfo : processorRef.hpfLfo);
        bool changed =
            writeOverlay (highPassView, lfoParams (split ? &CGAP::splitLfo : &CGAP::hpfLfo), live, "cut", "res");
        changed |= assignPhase (highPassView, live.phase);
        changed |= assign (highPassView.highPass, ! split);
        if (changed)
            highPassView.repaint();
    }

    // Comb.
    {
        const LiveLfo live (processorRef.combLfo);
        bool changed = writeOverlay (combView, lfoParams (&CGAP::combLfo), live, "freq", "feed");
        changed |= assignPhase (combView, live.phase);
        if (changed)
            combView.repaint();
    }

    // Saturation and wave fold.
    {
        // Both overlays are written on every tick; only the curves of the page that wf_mode shows
        // are rebuilt.
        const auto sp = lfoParams (&CGAP::satLfo);
        const LiveLfo satLive (processorRef.satLfo);
        bool satChanged = writeOverlay (saturationView, sp, satLive, "sat", "tone");
        satChanged |= assignPhase (saturationView, satLive.phase);

        const auto wp = lfoParams (&CGAP::wfLfo);
        const LiveLfo wfLive (processorRef.wfLfo);
        bool wfChanged = writeOverlay (waveFoldView, wp, wfLive, "fold", "sym");
        wfChanged |= assignPhase (waveFoldView, wfLive.phase);

        float points[curvePoints];
        if (rawParam ("wf_mode"_p) <= 0.5f)
        {
            float tone = clamp01 ((float) satToneKnob.getValue());
            // Tone moves only when the mode moves the second target, and uses the value with the
            // phase offset.
            if (sp.active() && LfoUtils::movesSecond (sp.mode))
                tone = clamp01 (tone + unitSwing (satLive.value (true), sp.depth));

            satChanged |= assign (saturationView.showIcons, true);
            satChanged |= assign (saturationView.iconBlend, tone);
            // The single colour slot is made the first time it is needed.
            if (saturationView.curveColours.empty())
                saturationView.curveColours.resize (1);
            satChanged |= assign (saturationView.curveColours[0], accent2.interpolatedWith (accent1, tone));

            const float drive = (float) satDriveKnob.getValue();
            float liveDrive = drive;
            // The ghost bounds are the curves at drive ± depth/2. Example: drive 0.8 with depth
            // 0.6 gives 0.5 and 1.1, and fillGhostDrive draws 1.1 as drive 1.
            if (sp.active() && LfoUtils::movesFirst (sp.mode))
            {
                liveDrive = clamp01 (drive + unitSwing (satLive.value (true), sp.depth));
                fillGhostDrive (drive - sp.depth * 0.5f, points);
                satChanged |= assignCurve (saturationView.envelopeLow, points);
                fillGhostDrive (drive + sp.depth * 0.5f, points);
                satChanged |= assignCurve (saturationView.envelopeHigh, points);
            }
            else
            {
                // Clearing counts as a change only when there were envelope curves to remove.
                satChanged |= clearCurve (saturationView.envelopeLow);
                satChanged |= clearCurve (saturationView.envelopeHigh);
            }
            if (satChanged)
                saturationView.repaint();
            // The plot gets the modulated drive and rebuilds only when that drive changed.
            updateSaturationPlot (liveDrive);
        }
        else
        {
            float symmetry = (float) wfSymmetryKnob.getValue();
            const float knobSymmetry = symmetry;
            if (wp.active() && LfoUtils::movesSecond (wp.mode))
                symmetry = clamp01 (symmetry + unitSwing (wfLive.value (true), wp.depth));

            // Leaving the saturation page turns its icons off with an immediate repaint.
            if (assign (saturationView.showIcons, false))
                saturationView.repaint();
            if (waveFoldView.curveColours.empty())
                waveFoldView.curveColours.resize (1);
            wfChanged |= assign (waveFoldView.curveColours[0], accent2.interpolatedWith (accent1, symmetry));

            const float fold = (float) wfFoldKnob.getValue();
            float liveFold = fold;
            // writeOverlay has already written this mode and caption; writing them again restores
            // them after an active tick set mode 2.
            if (! wp.active())
            {
                wfChanged |= clearCurve (waveFoldView.envelopeLow);
                wfChanged |= clearCurve (waveFoldView.envelopeHigh);
                wfChanged |= assign (waveFoldView.lfoMode, wp.clampedMode());
                wfChanged |= assignModeCaption (waveFoldView.lfoLabel, wp.mode, "fold", "sym");
            }
            else
            {
                const float v = wfLive.value (true);
                // The envelopes spread half the depth around the knob value of the target that
                // moves, and keep the other one at its knob value. Example: fold 0.3 with depth
                // 0.8 draws fold 0 (clamped from -0.1) and 0.7.
                const float half = wp.depth * 0.5f;
                if (LfoUtils::movesFirst (wp.mode))
                {
                    // Fold is modulated only on this branch; symmetry was modulated above only
                    // when the mode moves the second target.
                    liveFold = clamp01 (fold + unitSwing (v, wp.depth));
                    fillFoldCurve (clamp01 (fold - half), knobSymmetry, points);
                    wfChanged |= assignCurve (waveFoldView.envelopeLow, points);
                    fillFoldCurve (clamp01 (fold + half), knobSymmetry, points);
                    wfChanged |= assignCurve (waveFoldView.envelopeHigh, points);
                }
                else
                {
                    fillFoldCurve (fold, clamp01 (knobSymmetry - half), points);
                    wfChanged |= assignCurve (waveFoldView.envelopeLow, points);
                    fillFoldCurve (fold, clamp01 (knobSymmetry + half), points);
                    wfChanged |= assignCurve (waveFoldView.envelopeHigh, points);
                }
                // While the LFO is active, the overlay always shows mode 2 with the caption
                // fold+symmetry, over what writeOverlay wrote from the parameters.
                wfChanged |= assign (waveFoldView.lfoMode, 2);
                wfChanged |= assignModeCaption (waveFoldView.lfoLabel, 2, "fold", "symmetry");
            }
            if (wfChanged)
                waveFoldView.repaint();
            // The plot gets the modulated fold and symmetry.
            updateWaveFoldPlot (liveFold, symmetry);
        }
        // On the wave-fold page the saturation branch did not run, so the saturation view's
        // overlay and phase changes are repainted here.
        if (satChanged && rawParam ("wf_mode"_p) > 0.5f)
            saturationView.repaint();
    }
}

// A negative or NaN drive fails the test and falls back to the knob value.
void CGAPE::updateSaturationPlot (float drive)
{
    if (! (drive >= 0.0f))
        drive = (float) satDriveKnob.getValue();
    auto& curves = saturationView.curves;
    // Rebuilt on every tick, the curve would come out the same for the same drive.
    if (curves.size() == 1 && curves[0].size() == (size_t) curvePoints && drive == saturationPlotDrive)
        return;
    saturationPlotDrive = drive;
    float points[curvePoints];
    // The gain runs from 1 at drive 0 to 24 at drive 1, with asymmetry 0 to 0.15, the same ends
    // that fillGhostDrive pins to.
    fillSaturationCurve (0.15f * drive, drive * drive * 23.0f + 1.0f, points);

    // Growing or shrinking to exactly one curve counts as a change; resize keeps an existing first
    // curve.
    bool changed = curves.size() != 1;
    curves.resize (1);
    changed |= assignCurve (curves[0], points);
    if (changed)
        saturationView.repaint();
}

void CGAPE::updateWaveFoldPlot (float fold, float symmetry)
{
    // As with drive, a negative or NaN fold or symmetry takes the knob value.
    if (! (fold >= 0.0f))
        fold = (float) wfFoldKnob.getValue();
    if (! (symmetry >= 0.0f))
        symmetry = (float) wfSymmetryKnob.getValue();
    auto& curves = waveFoldView.curves;
    // The curve is rebuilt only when fold or symmetry differ from the cached values, or when the
    // curve is missing.
    if (curves.size() == 1 && curves[0].size() == (size_t) curvePoints && fold == foldPlotFold
        && symmetry == foldPlotSymmetry)
        return;
    foldPlotFold = fold;
    foldPlotSymmetry = symmetry;
    float points[curvePoints];
    fillFoldCurve (fold, symmetry, points);

    bool changed = curves.size() != 1;
    curves.resize (1);
    changed |= assignCurve (curves[0], points);
    if (changed)
        waveFoldView.repaint();
}
