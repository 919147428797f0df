// The 60 Hz refresh: carries the processor's live state (scope, meters, LFO phases and
// rates, tempo) and the parameters that no attachment shows to the screen. It reads the
// processor without locks and never writes it.
//
// Each value is compared with what the widget already holds and the widget is repainted
// only when something it draws changed: at 60 Hz most fields stand still, and a repaint
// of an unchanged view costs a whole view's worth of drawing for nothing.
#include "PluginEditor.h"

#include "EditorReadouts.h"
#include "kit/QWUI.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <string>
#include <tuple>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float dimmed = 0.35f;

// The edge width at which the editor evaluates every LFO, whatever its rate.
constexpr float editorEdgeWidth = 0.05f;

const char* const modeLabels[4] = { "a", "b", "c", "X" };
const char* const shapeNames[5] = { "SINE", "SAW UP", "SAW DN", "TRIANGLE", "SQUARE" };
// Delay length in beats of the eight delay steps.
constexpr float df[8] = { 1.0f,        1.0f / 2.0f, 1.0f / 3.0f,  1.0f / 4.0f,
                          1.0f / 6.0f, 1.0f / 8.0f, 1.0f / 16.0f, 1.0f / 32.0f };

constexpr int curvePoints = 256;

template <typename T>
bool assign (T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

float clamp01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }

// Compared before they are set: building a caption costs an allocation, and at 60 Hz
// the caption is nearly always the one already shown.
void setCaption (juce::Button& b, const char* caption)
{
    if (b.getButtonText() != caption)
        b.setButtonText (caption);
}

void setCaption (juce::Label& l, const char* caption)
{
    if (l.getText() != caption)
        l.setText (caption, juce::dontSendNotification);
}

// Captions the tick shows, each made once: a juce::String copied from here shares its
// text, so a caption that changes back and forth allocates nothing.
const juce::String& sharedCaption (const char* first, const char* second = nullptr)
{
    struct Made
    {
        std::string first, second;
        juce::String text;
    };
    static std::deque<Made> made;
    for (const auto& m : made)
        if (m.first == first && m.second == (second != nullptr ? second : ""))
            return m.text;
    made.push_back ({ first, second != nullptr ? second : "",
                      second != nullptr ? juce::String (first) + "+" + second : juce::String (first) });
    return made.back().text;
}

// The caption of an LFO's target: the first name for mode 0, the second for 1, both
// joined for 2, nothing for any other mode. True when it changed.
bool assignModeCaption (juce::String& caption, int mode, const char* first, const char* second)
{
    static const juce::String none;
    const auto& wanted = mode == 0   ? sharedCaption (first)
                         : mode == 1 ? sharedCaption (second)
                         : mode == 2 ? sharedCaption (first, second)
                                     : none;
    if (caption == wanted)
        return false;
    caption = wanted;
    return true;
}

void showEditState (juce::Button& b, bool phaseEdit, bool shapeEdit)
{
    b.setToggleState (phaseEdit || shapeEdit, juce::dontSendNotification);
    setCaption (b, phaseEdit ? "p" : shapeEdit ? "s" : "");
}

void fillFoldCurve (float fold, float symmetry, float* out)
{
    const float gain = fold * fold * 23.0f + 1.0f;
    for (int j = 0; j < curvePoints; ++j)
    {
        float d = std::sin (twoPi * (float) j / 255.0f) * gain + symmetry;
        if (d > 1.0f || d < -1.0f)
        {
            float e = std::fmod (d + 1.0f, 4.0f);
            if (e < 0.0f)
                e += 4.0f;
            d = 1.0f - std::abs (e - 2.0f);
        }
        out[j] = d * 0.5f + 0.5f;
    }
}

void fillSaturationCurve (float asym, float gain, float* out)
{
    for (int j = 0; j < curvePoints; ++j)
    {
        const float u = ((float) j / 255.0f * 2.0f - 1.0f) * gain;
        const float y = u >= 0.0f ? std::tanh (u + asym * u * u) : std::tanh (u - asym * u * u);
        out[j] = y * 0.5f + 0.5f;
    }
}

// The curve of a drive as the ghost bounds take it: outside 0..1 it stays at the ends.
void fillGhostDrive (float x, float* out)
{
    if (x < 0.0f)
        fillSaturationCurve (0.0f, 1.0f, out);
    else if (x > 1.0f)
        fillSaturationCurve (0.15f, 24.0f, out);
    else
        fillSaturationCurve (0.15f * x, 23.0f * x * x + 1.0f, out);
}

// Writes the points into a vector that keeps its size; true when any of them changed.
bool assignCurve (std::vector<float>& target, const float* points)
{
    if (target.size() == (size_t) curvePoints && std::equal (target.begin(), target.end(), points))
        return false;
    target.assign (points, points + curvePoints);
    return true;
}

bool clearCurve (std::vector<float>& target)
{
    if (target.empty())
        return false;
    target.clear();
    return true;
}

// The live phase of a view's LFO. The views draw it only through the modulation it
// causes, which is nothing at depth 0 (and nothing at all in a curve view that draws no
// filter), so a moving phase repaints only a view where it shows.
bool assignPhase (LfoFilterVisualizer& view, float phase)
{
    return assign (view.lfoPhase, phase) && view.showFilter && view.lfoDepth > 0.0f;
}

bool assignPhase (CombFilterVisualizer& view, float phase)
{
    return assign (view.lfoPhase, phase) && view.lfoDepth > 0.0f;
}

// The live state of one LFO, read once per tick.
struct LiveLfo
{
    float phase, phaseOffset, rateHz;
    int shape;

    explicit LiveLfo (const LfoState& s)
        : phase (s.phase.load (std::memory_order_relaxed)), phaseOffset (s.phaseOffset),
          rateHz (s.rateHz.load (std::memory_order_relaxed)), shape (s.shape)
    {}

    float value (bool withOffset) const
    {
        return LfoUtils::lfoValShaped (phase, shape, withOffset ? phaseOffset : 0.0f, editorEdgeWidth);
    }
};

// One modulation LFO's parameters as the tick reads them.
struct LfoParams
{
    float rate, depth;
    int mode;   // truncated, unclamped

    bool active() const { return depth > LfoUtils::activeDepth && mode != 3; }
    int clampedMode() const { return juce::jlimit (0, 3, mode); }
};

float unitSwing (float v, float depth) { return (v - 0.5f) * 2.0f * depth * 0.5f; }
float rateSwing (float v, float depth) { return (v - 0.5f) * 2.0f * depth; }

// The LFO overlay fields every modulation view shares.
bool writeOverlay (LfoOverlayComponent& view, const LfoParams& p, const LiveLfo& live, const char* first,
                   const char* second, bool clampMode = true)
{
    float rate = juce::jlimit (0.0f, 16.0f, p.rate);
    if (! view.lfoFree)
        rate = LfoOverlay::roundHalfEven (rate);

    bool changed = assign (view.lfoRate, rate);
    changed |= assign (view.lfoDepth, clamp01 (p.depth));
    changed |= assign (view.lfoRateHz, live.rateHz);
    changed |= assign (view.lfoMode, clampMode ? p.clampedMode() : p.mode);
    changed |= assignModeCaption (view.lfoLabel, p.mode, first, second);
    return changed;
}

void writeModeButton (juce::Button& b, int mode)
{
    const int m = juce::jlimit (0, 3, mode);
    setCaption (b, modeLabels[m]);
    b.setToggleState (m != 3, juce::dontSendNotification);
}

void setAlphaOf (std::initializer_list<juce::Component*> components, float alpha)
{
    for (auto* c : components)
        c->setAlpha (alpha);
}

void setVisibleOf (std::initializer_list<juce::Component*> components, bool visible)
{
    for (auto* c : components)
        c->setVisible (visible);
}

float bypassAlpha (float bypassValue) { return bypassValue > 0.5f ? dimmed : 1.0f; }

void writeMarker (QWSlider& knob, bool on, double value)
{
    bool changed = assign (knob.showMod, on);
    if (on)
        changed |= assign (knob.modValue, value);
    if (changed)
        knob.repaint();
}

juce::String grindRateLabel (float rateParam)
{
    const float f = LfoUtils::delayFactors[(size_t) juce::jlimit (0, 16, (int) rateParam)];
    if (f >= 4.0f)
    {
        const auto n = std::lround (f * 0.25f);
        return juce::String (n) + " bar" + (n > 1 ? "s" : "");
    }
    if (std::abs (f - 3.0f) < 0.001f)
        return "3/4";
    return "1/" + juce::String (std::lround (4.0f / f));
}
}   // namespace

//==============================================================================
const CGAP::LfoRow& CGAPE::lfoRow (LfoState CGAP::*lfo)
{
    for (const auto& row : CGAP::lfoTable)
        if (row.lfo == lfo)
            return row;
    jassertfalse;
    return CGAP::lfoTable.front();
}

void CGAPE::timerCallback()
{
    takePendingRefreshes();
    tickMetersAndAnimations();
    tickViews();
    tickPages();
    tickGrindRow();
    tickLfoSettings();
    tickMarkersAndFrames();
    tickDelayRow();
}

// Steps 1 to 7: resync light, scope, gate bar, meter, the animated buttons and the views'
// shared animation time.
void CGAPE::tickMetersAndAnimations()
{
    using namespace QWPalette;

    const bool resyncing = std::atomic_ref<bool> (processorRef.resyncPending).load (std::memory_order_relaxed);
    const auto resyncColour = resyncing ? accent1 : bgLight;
    if (resyncButton.findColour (juce::TextButton::buttonColourId) != resyncColour)
        resyncButton.setColour (juce::TextButton::buttonColourId, resyncColour);

    {
        float left[2048] {}, right[2048] {};
        const int n = processorRef.scopeCollector.pullSamples (left, right, 2048);
        if (n > 0)
        {
            for (int i = 0; i < n; ++i)
            {
                left[i] = (left[i] + 1.0f) * 0.5f;
                right[i] = (right[i] + 1.0f) * 0.5f;
            }
            scopeView.setPlotData (0, left, n);
            scopeView.setPlotData (1, right, n);
        }
    }

    if (assign (gateSlider.inputLevelDb, processorRef.gateLevelDb.load())
        | assign (gateSlider.gateThreshold, rawParam ("gate"_p)))
        gateSlider.repaint();

    if (assign (vuMeter.levelL, processorRef.outputPeakL.load())
        | assign (vuMeter.levelR, processorRef.outputPeakR.load()))
        vuMeter.repaint();

    // One turn every four beats at sixty ticks a second.
    const float step = processorRef.currentBpm * twoPi / 14400.0f;
    if (! freezeButton.getToggleState())
        freezeLookAndFeel.rotation = std::fmod (freezeLookAndFeel.rotation + step, twoPi);
    freezeLookAndFeel.pulsePhase = std::fmod (freezeLookAndFeel.pulsePhase + step, twoPi);
    freezeButton.repaint();

    // Only an edit button that is on draws the pulse.
    phaseLookAndFeel.pulsePhase = std::fmod (phaseLookAndFeel.pulsePhase + 0.31415927f, twoPi);
    for (auto* b : { &lpfLfoEditButton, &hpfLfoEditButton, &splitLfoEditButton, &satLfoEditButton, &wfLfoEditButton,
                     &reverbLfoEditButton, &flangerLfoEditButton, &phaserLfoEditButton, &combLfoEditButton,
                     &wowLfoEditButton, &noiseLfoEditButton, &tremoloEditButton, &grindLfoEditButton })
        if (b->getToggleState())
            b->repaint();

    // The shared time only shows in a view's edit panes.
    viewAnimPhase = std::fmod (viewAnimPhase + 0.01667f, 1.0f);
    for (LfoOverlayComponent* v :
         { (LfoOverlayComponent*) &phaserView, (LfoOverlayComponent*) &flangerView, (LfoOverlayComponent*) &combView,
           (LfoOverlayComponent*) &reverbView, (LfoOverlayComponent*) &stereoView, (LfoOverlayComponent*) &lowPassView,
           (LfoOverlayComponent*) &highPassView, (LfoOverlayComponent*) &saturationView,
           (LfoOverlayComponent*) &waveFoldView, (LfoOverlayComponent*) &wowChorusView })
    {
        v->editPulse = viewAnimPhase;
        if (v->phaseEditMode || v->shapeEditMode)
            v->repaint();
    }
}

// Steps 8 to 21: the effect views and the LFO buttons that go with them.
void CGAPE::tickViews()
{
    using namespace QWPalette;

    const auto lfoParams = [this] (LfoState CGAP::*lfo)
    {
        const auto& row = lfoRow (lfo);
        return LfoParams { rawParam (row.rate), rawParam (row.depth), (int) rawParam (row.mode) };
    };

    // The flanger and phaser views: depth and sweep rate as the LFO swings them, and its phase.
    const auto feedSweepView = [] (auto& view, const LfoParams& p, const LiveLfo& live, const juce::Slider& depthKnob,
                                   const juce::Slider& rateKnob, const char* firstCaption)
    {
        float depth = (float) depthKnob.getValue(), rate = (float) rateKnob.getValue();
        if (p.active())
        {
            const float v = live.value (true);
            if (LfoUtils::movesFirst (p.mode))
                depth = clamp01 (depth + unitSwing (v, p.depth));
            if (LfoUtils::movesSecond (p.mode))
                rate = juce::jlimit (0.01f, 20.0f, rate + rateSwing (v, p.depth));
        }
        if (view.depth != clamp01 (depth))
            view.setDepth (depth);
        view.setSweepRate (rate);
        if (view.phase != clamp01 (live.phase))
            view.setPhase (live.phase);
        if (writeOverlay (view, p, live, firstCaption, "rate", false))
            view.repaint();
    };

    // 8: noise and width. The view shows the LFO at its phase without the offset.
    {
        const auto p = lfoParams (&CGAP::noiseLfo);
        const LiveLfo live (processorRef.noiseLfo);
        bool changed = writeOverlay (stereoView, p, live, "noise", "width");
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
        changed |= assign (stereoView.baseStereoWidth, baseWidth);
        changed |= assign (stereoView.baseNoiseLevel, baseNoise);
        if (stereoView.stereoWidth != width || stereoView.noiseLevel != noise)
            stereoView.setValues (width, noise);
        else if (changed)
            stereoView.repaint();
    }

    // 9: reverb or flanger.
    if (rawParam ("flanger_mode"_p) <= 0.5f)
    {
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
        feedSweepView (flangerView, lfoParams (&CGAP::flangerLfo), LiveLfo (processorRef.flangerLfo), flangerDepthKnob,
                       flangerRateKnob, "flange");
    }

    // 10.
    writeModeButton (reverbLfoModeButton, (int) rawParam ("reverb_lfo_mode"_p));
    writeModeButton (flangerLfoModeButton, (int) rawParam ("flanger_lfo_mode"_p));
    writeModeButton (noiseLfoModeButton, (int) rawParam ("noise_lfo_mode"_p));

    // 11: wow and chorus, five waves drifting with the wow speed.
    {
        const auto p = lfoParams (&CGAP::wowLfo);
        const LiveLfo live (processorRef.wowLfo);
        bool changed = writeOverlay (wowChorusView, p, live, "wow", "chorus");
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
        if (rawParam ("grind_lfo_enable"_p) > 0.5f)
            speed *= 0.0625f;
        wowDrawPhase += speed * 0.075f + 0.005f;
        if (wowDrawPhase > 1.0f)
            wowDrawPhase -= 1.0f;

        auto& curves = wowChorusView.curves;
        auto& colours = wowChorusView.curveColours;
        if (curves.size() != 5 || colours.size() != 5)
        {
            curves.resize (5);
            colours.resize (5, juce::Colours::white);
            changed = true;
        }
        static constexpr float centres[5] = { 0.0f, -0.24f, 0.24f, -0.48f, 0.48f };
        const float base = wowDrawPhase * twoPi;
        float points[curvePoints];
        for (int k = 0; k < 5; ++k)
        {
            const float f = (float) (k - 2) * 0.02f;
            const float a = (1.0f + f) * twoPi, b = (f + 2.0f) * twoPi;
            for (int i = 0; i < curvePoints; ++i)
            {
                const float x = (float) i / 255.0f;
                const float y =
                    juce::jlimit (-1.0f, 1.0f, 0.5f * wow * (std::sin (a * x + base) + std::sin (b * x + base)))
                    + centres[k];
                points[i] = y < -1.0f ? 0.0f : y > 1.0f ? 1.0f : y * 0.5f + 0.5f;
            }
            changed |= assignCurve (curves[(size_t) k], points);
            const auto colour =
                k == 0 ? accent1
                       : ((k % 2) == 1 ? accent2 : accent1)
                             .withAlpha (juce::jlimit (0.0f, 1.0f, (chorus - (float) (k - 1) * 0.25f) * 4.0f));
            changed |= assign (colours[(size_t) k], colour);
        }
        if (changed)
            wowChorusView.repaint();
    }

    // 12: phaser.
    feedSweepView (phaserView, lfoParams (&CGAP::phaserLfo), LiveLfo (processorRef.phaserLfo), phaserDepthKnob,
                   phaserRateKnob, "depth");

    // 13: the marker of the speed bar runs while the bars are not the Grind LFO's.
    {
        const bool markers = rawParam ("grind_lfo_enable"_p) <= 0.5f;
        bool speedChanged = assign (speedSlider.showMarker, markers);
        if (assign (gateSlider.showMarker, markers))
            gateSlider.repaint();
        if (markers)
        {
            const float u = (float) speedSlider.getValue();
            speedChanged |= assign (speedSlider.markerSpeed, u);
            speedSlider.markerPhase += (u * 0.075f + 0.005f) * 0.25f;
            if (speedSlider.markerPhase > 1.0f)
                speedSlider.markerPhase -= 1.0f;
            speedChanged = true;
        }
        else
        {
            speedChanged |= assign (speedSlider.markerSpeed, 0.0f);
        }
        if (speedChanged)
            speedSlider.repaint();
    }

    // 14: the tremolo view is fed only while its page shows, so its history stands still
    // behind the noise page.
    if (rawParam ("tremolo_mode"_p) > 0.5f)
    {
        const LiveLfo live (processorRef.tremoloLfo);
        tremoloView.setDepth (rawParam ("tremolo_depth"_p));
        tremoloView.setVibratoDepth (std::pow (rawParam ("vibrato_depth"_p), 1.5f));
        tremoloView.setShape ((float) tremoloShapeKnob.getValue());
        tremoloView.lfoRateHz = live.rateHz;
        float rate = juce::jlimit (0.0f, 10.0f, rawParam ("tremolo_rate"_p));
        if (! tremoloView.lfoFree)
            rate = LfoOverlay::roundHalfEven (rate);
        tremoloView.lfoRate = rate;
        tremoloView.pushPhase (std::fmod (live.phase + live.phaseOffset, 1.0f));
        tremoloView.repaint();
    }

    // 15: low-pass.
    {
        const LiveLfo live (processorRef.lpfLfo);
        bool changed = writeOverlay (lowPassView, lfoParams (&CGAP::lpfLfo), live, "cut", "res");
        changed |= assignPhase (lowPassView, live.phase);
        if (changed)
            lowPassView.repaint();
    }

    // 16: one view for the high-pass and the split filter.
    {
        const bool split = rawParam ("split_mode"_p) > 0.5f;
        const LiveLfo live (split ? processorRef.splitLfo : processorRef.hpfLfo);
        bool changed =
            writeOverlay (highPassView, lfoParams (split ? &CGAP::splitLfo : &CGAP::hpfLfo), live, "cut", "res");
        changed |= assignPhase (highPassView, live.phase);
        changed |= assign (highPassView.highPass, ! split);
        if (changed)
            highPassView.repaint();
    }

    // 17: comb.
    {
        const LiveLfo live (processorRef.combLfo);
        bool changed = writeOverlay (combView, lfoParams (&CGAP::combLfo), live, "freq", "feed");
        changed |= assignPhase (combView, live.phase);
        if (changed)
            combView.repaint();
    }

    // 18: saturation and wave fold.
    {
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
            if (sp.active() && LfoUtils::movesSecond (sp.mode))
                tone = clamp01 (tone + unitSwing (satLive.value (true), sp.depth));

            satChanged |= assign (saturationView.showIcons, true);
            satChanged |= assign (saturationView.iconBlend, tone);
            if (saturationView.curveColours.empty())
                saturationView.curveColours.resize (1);
            satChanged |= assign (saturationView.curveColours[0], accent2.interpolatedWith (accent1, tone));

            const float drive = (float) satDriveKnob.getValue();
            float liveDrive = drive;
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
                satChanged |= clearCurve (saturationView.envelopeLow);
                satChanged |= clearCurve (saturationView.envelopeHigh);
            }
            if (satChanged)
                saturationView.repaint();
            updateSaturationPlot (liveDrive);
        }
        else
        {
            float symmetry = (float) wfSymmetryKnob.getValue();
            const float knobSymmetry = symmetry;
            if (wp.active() && LfoUtils::movesSecond (wp.mode))
                symmetry = clamp01 (symmetry + unitSwing (wfLive.value (true), wp.depth));

            if (assign (saturationView.showIcons, false))
                saturationView.repaint();
            if (waveFoldView.curveColours.empty())
                waveFoldView.curveColours.resize (1);
            wfChanged |= assign (waveFoldView.curveColours[0], accent2.interpolatedWith (accent1, symmetry));

            const float fold = (float) wfFoldKnob.getValue();
            float liveFold = fold;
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
                const float half = wp.depth * 0.5f;
                if (LfoUtils::movesFirst (wp.mode))
                {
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
                wfChanged |= assign (waveFoldView.lfoMode, 2);
                wfChanged |= assignModeCaption (waveFoldView.lfoLabel, 2, "fold", "symmetry");
            }
            if (wfChanged)
                waveFoldView.repaint();
            updateWaveFoldPlot (liveFold, symmetry);
        }
        if (satChanged && rawParam ("wf_mode"_p) > 0.5f)
            saturationView.repaint();
    }

    // 19: the saturation and wave-fold LFO buttons.
    {
        const bool wfPage = rawParam ("wf_mode"_p) > 0.5f;
        writeModeButton (satLfoModeButton, (int) rawParam ("sat_lfo_mode"_p));
        writeModeButton (wfLfoModeButton, (int) rawParam ("wf_lfo_mode"_p));
        satLfoFreeButton.setToggleState (rawParam ("sat_lfo_free"_p) > 0.5f, juce::dontSendNotification);
        wfLfoFreeButton.setToggleState (rawParam ("wf_lfo_free"_p) > 0.5f, juce::dontSendNotification);
        showEditState (satLfoEditButton, saturationView.phaseEditMode, saturationView.shapeEditMode);
        showEditState (wfLfoEditButton, waveFoldView.phaseEditMode, waveFoldView.shapeEditMode);
        setVisibleOf ({ &satLfoModeButton, &satLfoFreeButton, &satLfoEditButton }, ! wfPage);
        setVisibleOf ({ &wfLfoModeButton, &wfLfoFreeButton, &wfLfoEditButton }, wfPage);
    }

    // 20, 21.
    setCaption (wfModeButton, rawParam ("wf_mode"_p) > 0.5f ? "2" : "1");
    setCaption (flangerModeButton, rawParam ("flanger_mode"_p) > 0.5f ? "2" : "1");
    setCaption (phaserWowModeButton, rawParam ("phaser_wow_mode"_p) > 0.5f ? "2" : "1");
    writeModeButton (wowLfoModeButton, (int) rawParam ("wow_lfo_mode"_p));
    writeModeButton (phaserLfoModeButton, (int) rawParam ("phaser_lfo_mode"_p));
}

// Steps 14 and 22 to 30: which module of each pair shows, and the dimming of bypassed modules.
void CGAPE::tickPages()
{
    const float grindAlpha = bypassAlpha (rawParam ("bypass_grind"_p));
    setAlphaOf ({ &grindKnob, &grindLabel }, grindAlpha);

    // Noise and width, or tremolo.
    {
        const bool tremolo = rawParam ("tremolo_mode"_p) > 0.5f;
        const std::initializer_list<juce::Component*> noisePage { &noiseKnob,          &noiseLabel,
                                                                  &widthKnob,          &widthLabel,
                                                                  &noiseLfoModeButton, &noiseLfoFreeButton,
                                                                  &noiseLfoEditButton, &bypassNoiseWidthButton,
                                                                  &stereoView };
        const std::initializer_list<juce::Component*> tremoloPage { &tremoloFreeButton,   &tremoloEditButton,
                                                                    &vibratoDepthKnob,    &vibratoDepthLabel,
                                                                    &tremoloShapeKnob,    &tremoloShapeLabel,
                                                                    &bypassTremoloButton, &tremoloView };
        setVisibleOf (noisePage, ! tremolo);
        setVisibleOf (tremoloPage, tremolo);
        if (tremolo)
            setAlphaOf ({ &vibratoDepthKnob, &vibratoDepthLabel, &tremoloShapeKnob, &tremoloShapeLabel, &tremoloView },
                        bypassAlpha (rawParam ("bypass_tremolo"_p)));
        else
            setAlphaOf ({ &noiseKnob, &noiseLabel, &widthKnob, &widthLabel, &noiseLfoModeButton, &noiseLfoFreeButton,
                          &noiseLfoEditButton, &stereoView },
                        bypassAlpha (rawParam ("bypass_noise_width"_p)));
        tremoloModeButton.setAlpha (1.0f);
        setCaption (tremoloModeButton, tremolo ? "2" : "1");
    }

    // High-pass or split: one view for both.
    {
        const bool split = rawParam ("split_mode"_p) > 0.5f;
        const float hpBypass = rawParam ("bypass_hp"_p), splitBypass = rawParam ("bypass_split"_p);
        setVisibleOf ({ &hpCutKnob, &hpCutLabel, &hpResKnob, &hpResLabel, &hpfLfoModeButton, &hpfLfoFreeButton,
                        &hpfLfoEditButton, &bypassHpButton },
                      ! split);
        setVisibleOf ({ &splitLfoModeButton, &splitLfoFreeButton, &splitLfoEditButton, &splitCutKnob, &splitCutLabel,
                        &splitResKnob, &splitResLabel, &bypassSplitButton },
                      split);
        highPassView.setVisible (true);
        highPassView.setAlpha (bypassAlpha (split ? splitBypass : hpBypass));
        setAlphaOf ({ &hpCutKnob, &hpCutLabel, &hpResKnob, &hpResLabel }, bypassAlpha (hpBypass));
        setAlphaOf ({ &splitCutKnob, &splitCutLabel, &splitResKnob, &splitResLabel }, bypassAlpha (splitBypass));
        setAlphaOf ({ &hpfLfoModeButton, &hpfLfoFreeButton, &hpfLfoEditButton },
                    hpBypass > 0.5f || split ? dimmed : 1.0f);
        setAlphaOf ({ &splitLfoModeButton, &splitLfoFreeButton, &splitLfoEditButton, &splitFilterButton },
                    splitBypass > 0.5f || ! split ? dimmed : 1.0f);
        writeModeButton (hpfLfoModeButton, (int) rawParam ("hpf_lfo_mode"_p));
        writeModeButton (splitLfoModeButton, (int) rawParam ("split_lfo_mode"_p));

        bool changed = assign (highPassView.cutoff, (float) (split ? splitCutKnob : hpCutKnob).getValue());
        changed |= assign (highPassView.resonance, (float) (split ? splitResKnob : hpResKnob).getValue());
        if (changed)
            highPassView.repaint();
        setCaption (splitModeButton, split ? "2" : "1");
        setCaption (combModeButton, rawParam ("comb_mode"_p) > 0.5f ? "2" : "1");
    }

    // Low-pass or comb.
    {
        const bool comb = rawParam ("comb_mode"_p) > 0.5f;
        setVisibleOf ({ &lpCutKnob, &lpCutLabel, &lpResKnob, &lpResLabel, &lowPassView, &lpfLfoModeButton,
                        &lpfLfoFreeButton, &lpfLfoEditButton, &bypassLpButton },
                      ! comb);
        setVisibleOf ({ &combFreqKnob, &combFreqLabel, &combFeedbackKnob, &combFeedbackLabel, &combView,
                        &combLfoModeButton, &combLfoFreeButton, &combLfoEditButton, &bypassCombButton },
                      comb);
        if (comb)
        {
            writeModeButton (combLfoModeButton, (int) rawParam ("comb_lfo_mode"_p));
            setCaption (combFreqLabel, "COMB");
            setAlphaOf ({ &combFreqKnob, &combFreqLabel, &combFeedbackKnob, &combFeedbackLabel, &combView,
                          &combLfoModeButton, &combLfoFreeButton, &combLfoEditButton },
                        bypassAlpha (rawParam ("bypass_comb"_p)));
        }
        else
        {
            writeModeButton (lpfLfoModeButton, (int) rawParam ("lpf_lfo_mode"_p));
            setCaption (lpCutLabel, "LP CUT");
            setAlphaOf ({ &lpCutKnob, &lpCutLabel, &lpResKnob, &lpResLabel, &lowPassView, &lpfLfoModeButton,
                          &lpfLfoFreeButton, &lpfLfoEditButton },
                        bypassAlpha (rawParam ("bypass_lp"_p)));
        }
    }

    // Saturation or wave fold.
    {
        const bool wf = rawParam ("wf_mode"_p) > 0.5f;
        setVisibleOf ({ &satDriveKnob, &satDriveLabel, &satToneKnob, &satToneLabel, &bypassSatButton,
                        &autogainSatButton, &saturationView, &satLfoModeButton, &satLfoFreeButton, &satLfoEditButton },
                      ! wf);
        setVisibleOf ({ &wfFoldKnob, &wfFoldLabel, &wfSymmetryKnob, &wfSymmetryLabel, &bypassWfButton,
                        &autogainWavefoldButton, &waveFoldView, &wfLfoModeButton, &wfLfoFreeButton, &wfLfoEditButton },
                      wf);
        if (wf)
            setAlphaOf ({ &wfFoldKnob, &wfFoldLabel, &wfSymmetryKnob, &wfSymmetryLabel, &autogainWavefoldButton,
                          &waveFoldView, &wfLfoModeButton, &wfLfoFreeButton, &wfLfoEditButton },
                        bypassAlpha (rawParam ("bypass_wf"_p)));
        else
            setAlphaOf ({ &satDriveKnob, &satDriveLabel, &satToneKnob, &satToneLabel, &saturationView,
                          &satLfoModeButton, &satLfoFreeButton, &satLfoEditButton },
                        bypassAlpha (rawParam ("bypass_sat"_p)));
    }

    // Wow and chorus, the speed bar, the phaser: dimmed whichever page shows.
    const bool grindLfo = rawParam ("grind_lfo_enable"_p) > 0.5f;
    const float wowAlpha = bypassAlpha (rawParam ("bypass_wow_chorus"_p));
    const float phaserAlpha = bypassAlpha (rawParam ("bypass_phaser"_p));
    const std::initializer_list<juce::Component*> wowControls { &wowFlutterKnob,   &wowFlutterLabel, &chorusKnob,
                                                                &chorusLabel,      &wowChorusView,   &wowLfoModeButton,
                                                                &wowLfoFreeButton, &wowLfoEditButton };
    const std::initializer_list<juce::Component*> phaserControls { &phaserDepthKnob,     &phaserDepthLabel,
                                                                   &phaserRateKnob,      &phaserRateLabel,
                                                                   &phaserView,          &phaserLfoModeButton,
                                                                   &phaserLfoFreeButton, &phaserLfoEditButton };
    setAlphaOf (wowControls, wowAlpha);
    setAlphaOf ({ &speedSlider, &speedLabel }, grindLfo ? grindAlpha : wowAlpha);
    setAlphaOf (phaserControls, phaserAlpha);

    setAlphaOf ({ &gateSlider, &gateLabel }, ! grindLfo && rawParam ("gate"_p) <= 0.0f ? dimmed : 1.0f);

    // Reverb or flanger.
    {
        const bool flanger = rawParam ("flanger_mode"_p) > 0.5f;
        const std::initializer_list<juce::Component*> reverbPage { &reverbSizeKnob,      &reverbSizeLabel,
                                                                   &reverbMixKnob,       &reverbMixLabel,
                                                                   &reverbView,          &reverbLfoModeButton,
                                                                   &reverbLfoFreeButton, &reverbLfoEditButton };
        const std::initializer_list<juce::Component*> flangerPage { &flangerDepthKnob,     &flangerDepthLabel,
                                                                    &flangerRateKnob,      &flangerRateLabel,
                                                                    &flangerView,          &flangerLfoModeButton,
                                                                    &flangerLfoFreeButton, &flangerLfoEditButton };
        setVisibleOf (reverbPage, ! flanger);
        bypassReverbButton.setVisible (! flanger);
        setVisibleOf (flangerPage, flanger);
        bypassFlangerButton.setVisible (flanger);
        if (flanger)
            setAlphaOf (flangerPage, bypassAlpha (rawParam ("bypass_flanger"_p)));
        else
            setAlphaOf (reverbPage, bypassAlpha (rawParam ("bypass_reverb"_p)));
    }

    // Wow and chorus, or phaser.
    {
        const bool phaser = rawParam ("phaser_wow_mode"_p) > 0.5f;
        setVisibleOf (wowControls, ! phaser);
        bypassWowChorusButton.setVisible (! phaser);
        setVisibleOf (phaserControls, phaser);
        bypassPhaserButton.setVisible (phaser);
        setAlphaOf (phaser ? phaserControls : wowControls, phaser ? phaserAlpha : wowAlpha);
    }
}

// Step 31: the Grind LFO's switch, and its caption while it is on.
void CGAPE::tickGrindRow()
{
    const bool enabled = rawParam ("grind_lfo_enable"_p) > 0.5f;
    grindLfoButton.setToggleState (enabled, juce::dontSendNotification);
    grindLfoButton.setAlpha (enabled ? 1.0f : 0.5f);
    setVisibleOf ({ &grindLfoLabel, &grindLfoFreeButton, &grindLfoEditButton }, enabled);
    if (! enabled)
        return;

    const int editMode = (int) rawParam ("grind_lfo_edit"_p);
    const bool free = rawParam ("grind_lfo_free"_p) > 0.5f;
    const int percent = (int) (processorRef.grindLfo.phaseOffset * 100.0f);
    const int shape = juce::jlimit (0, 4, (int) rawParam ("grind_lfo_shape"_p));
    const float hz = processorRef.grindLfo.rateHz.load (std::memory_order_relaxed);
    const float rate = rawParam ("grind_lfo_rate"_p);
    const bool changed = editMode == 1   ? grindLfoShown.update (1, (float) percent)
                         : editMode == 2 ? grindLfoShown.update (2, (float) shape)
                         : free          ? grindLfoShown.update (3, hz)
                                         : grindLfoShown.update (4, rate);
    if (! changed)
        return;

    juce::String text;
    switch (editMode)
    {
        case 1: text = juce::String (percent) + "%"; break;
        case 2: text = shapeNames[shape]; break;
        default: text = free ? LfoUtils::hzLabel (hz) : grindRateLabel (rate); break;
    }
    grindLfoLabel.setText (text, juce::dontSendNotification);
}

// Step 32: free flags, phase offsets, shapes and edit states copied into every view. The
// views round their rates from lfoFree before this, so a change of a free switch reaches
// the rounding one tick later.
void CGAPE::tickLfoSettings()
{
    const bool split = rawParam ("split_mode"_p) > 0.5f;
    const auto on = [this] (int id) { return rawParam (id) > 0.5f; };
    const auto shapeOf = [this] (int id) { return juce::jlimit (0, 4, (int) rawParam (id)); };

    const std::pair<juce::Button*, int> freeButtons[] = {
        { &lpfLfoFreeButton, "lpf_lfo_free"_p },         { &hpfLfoFreeButton, "hpf_lfo_free"_p },
        { &splitLfoFreeButton, "split_lfo_free"_p },     { &satLfoFreeButton, "sat_lfo_free"_p },
        { &wfLfoFreeButton, "wf_lfo_free"_p },           { &reverbLfoFreeButton, "reverb_lfo_free"_p },
        { &flangerLfoFreeButton, "flanger_lfo_free"_p }, { &phaserLfoFreeButton, "phaser_lfo_free"_p },
        { &combLfoFreeButton, "comb_lfo_free"_p },       { &wowLfoFreeButton, "wow_lfo_free"_p },
        { &noiseLfoFreeButton, "noise_lfo_free"_p },     { &tremoloFreeButton, "tremolo_free"_p },
        { &grindLfoFreeButton, "grind_lfo_free"_p }
    };
    for (auto [button, id] : freeButtons)
        button->setToggleState (on (id), juce::dontSendNotification);

    struct ViewLfo
    {
        LfoOverlayComponent* view;
        LfoState CGAP::*lfo;
        float phaseOffset;
    };
    const auto offsetOf = [] (const LfoState& s) { return clamp01 (s.phaseOffset); };
    const auto hpLfo = split ? &CGAP::splitLfo : &CGAP::hpfLfo;
    const ViewLfo views[] = {
        { &lowPassView, &CGAP::lpfLfo, offsetOf (processorRef.lpfLfo) },
        { &highPassView, hpLfo, clamp01 (rawParam (split ? "split_lfo_phase"_p : "hpf_lfo_phase"_p)) },
        { &saturationView, &CGAP::satLfo, offsetOf (processorRef.satLfo) },
        { &waveFoldView, &CGAP::wfLfo, offsetOf (processorRef.wfLfo) },
        { &reverbView, &CGAP::reverbLfo, offsetOf (processorRef.reverbLfo) },
        { &flangerView, &CGAP::flangerLfo, offsetOf (processorRef.flangerLfo) },
        { &phaserView, &CGAP::phaserLfo, offsetOf (processorRef.phaserLfo) },
        { &combView, &CGAP::combLfo, offsetOf (processorRef.combLfo) },
        { &wowChorusView, &CGAP::wowLfo, clamp01 (rawParam ("wow_lfo_phase"_p)) },
        { &stereoView, &CGAP::noiseLfo, processorRef.noiseLfo.phaseOffset },
    };
    for (const auto& v : views)
    {
        const auto& row = lfoRow (v.lfo);
        bool changed = assign (v.view->lfoFree, on (row.free));
        changed |= assign (v.view->lfoPhaseOffset, v.phaseOffset);
        changed |= assign (v.view->lfoShape, shapeOf (row.shape));
        if (changed)
            v.view->repaint();
    }

    {
        bool changed = assign (tremoloView.lfoFree, on ("tremolo_free"_p));
        changed |= assign (tremoloView.lfoPhaseOffset, clamp01 (processorRef.tremoloLfo.phaseOffset));
        const float shape = clamp01 (rawParam ("tremolo_shape"_p));
        if (tremoloView.shape != shape)
        {
            tremoloView.setShape (shape);
            changed = true;
        }
        if (changed)
            tremoloView.repaint();
    }

    const std::pair<juce::Button*, const LfoOverlayComponent*> editButtons[] = {
        { &lpfLfoEditButton, &lowPassView },     { &hpfLfoEditButton, &highPassView },
        { &splitLfoEditButton, &highPassView },  { &satLfoEditButton, &saturationView },
        { &wfLfoEditButton, &waveFoldView },     { &reverbLfoEditButton, &reverbView },
        { &flangerLfoEditButton, &flangerView }, { &phaserLfoEditButton, &phaserView },
        { &combLfoEditButton, &combView },       { &wowLfoEditButton, &wowChorusView },
        { &noiseLfoEditButton, &stereoView }
    };
    for (auto [button, view] : editButtons)
        showEditState (*button, view->phaseEditMode, view->shapeEditMode);
    showEditState (tremoloEditButton, tremoloView.phaseEditMode, false);
    const int grindEdit = (int) rawParam ("grind_lfo_edit"_p);
    showEditState (grindLfoEditButton, grindEdit == 1, grindEdit == 2);
}

// Step 33: the frame animations follow the (modulated) Grind amount, and every knob an
// active LFO moves shows where the LFO has it now.
void CGAPE::tickMarkersAndFrames()
{
    const LiveLfo grind (processorRef.grindLfo);
    const float grindDepth = rawParam ("grind_lfo_depth"_p);
    const bool grindActive = grindDepth > LfoUtils::activeDepth;
    const float grindValue = (float) grindKnob.getValue();
    const float grindSwing = grindActive ? unitSwing (grind.value (true), grindDepth) : 0.0f;
    const float g = grindActive ? clamp01 (grindValue + grindSwing) : grindValue;
    if (canAnimEnabled)
        canvasAnimator.setFrame (g);
    if (bgAnimEnabled)
        bgAnimator.setFrame (g);
    writeMarker (grindKnob, grindActive, clamp01 (grindValue + grindSwing));

    enum class Kind { unit, cutoff, resonance, proportion };
    const auto moved = [] (QWSlider& knob, Kind kind, float v, float depth) -> double
    {
        const double value = knob.getValue();
        switch (kind)
        {
            case Kind::unit: return juce::jlimit (0.0, 1.0, value + (double) unitSwing (v, depth));
            case Kind::cutoff:
                return juce::jlimit (20.0, 20000.0,
                                     value * std::pow (2.0, (double) ((v - 0.5f) * 2.0f * depth * 24.0f / 12.0f)));
            case Kind::resonance: return juce::jlimit (0.1, 2.0, value + (double) rateSwing (v, depth));
            case Kind::proportion:
            {
                const double p =
                    juce::jlimit (0.0, 1.0, knob.valueToProportionOfLength (value) + (double) unitSwing (v, depth));
                return knob.proportionOfLengthToValue (p);
            }
        }
        return value;
    };

    struct Row
    {
        LfoState CGAP::*lfo;
        QWSlider& first;
        Kind firstKind;
        QWSlider& second;
        Kind secondKind;
        bool shown;
    };
    const bool split = rawParam ("split_mode"_p) > 0.5f;
    const Row rows[] = {
        { &CGAP::noiseLfo, noiseKnob, Kind::unit, widthKnob, Kind::unit, true },
        { &CGAP::hpfLfo, hpCutKnob, Kind::cutoff, hpResKnob, Kind::resonance, ! split },
        { &CGAP::splitLfo, splitCutKnob, Kind::cutoff, splitResKnob, Kind::resonance, split },
        { &CGAP::lpfLfo, lpCutKnob, Kind::cutoff, lpResKnob, Kind::resonance, true },
        { &CGAP::satLfo, satDriveKnob, Kind::unit, satToneKnob, Kind::unit, true },
        { &CGAP::wfLfo, wfFoldKnob, Kind::unit, wfSymmetryKnob, Kind::unit, true },
        { &CGAP::wowLfo, wowFlutterKnob, Kind::unit, chorusKnob, Kind::unit, true },
        { &CGAP::reverbLfo, reverbSizeKnob, Kind::unit, reverbMixKnob, Kind::unit, true },
        { &CGAP::flangerLfo, flangerDepthKnob, Kind::unit, flangerRateKnob, Kind::proportion, true },
        { &CGAP::phaserLfo, phaserDepthKnob, Kind::unit, phaserRateKnob, Kind::proportion, true },
        { &CGAP::combLfo, combFreqKnob, Kind::unit, combFeedbackKnob, Kind::unit, true },
    };
    for (const auto& r : rows)
    {
        const auto& row = lfoRow (r.lfo);
        const float depth = rawParam (row.depth);
        const int mode = (int) rawParam (row.mode);
        const bool active = r.shown && depth > LfoUtils::activeDepth && mode != 3;
        const float v = active ? LiveLfo (processorRef.*(r.lfo)).value (true) : 0.5f;
        const bool firstOn = active && LfoUtils::movesFirst (mode);
        const bool secondOn = active && LfoUtils::movesSecond (mode);
        writeMarker (r.first, firstOn, firstOn ? moved (r.first, r.firstKind, v, depth) : 0.0);
        writeMarker (r.second, secondOn, secondOn ? moved (r.second, r.secondKind, v, depth) : 0.0);
    }
}

// Step 34: the taps for synchronised delay times, or the free sliders with their rates.
void CGAPE::tickDelayRow()
{
    const bool free = rawParam ("delay_free"_p) > 0.5f;
    for (int i = 0; i < 8; ++i)
    {
        delayTapLButtons[i].setVisible (! free);
        delayTapRButtons[i].setVisible (! free);
    }
    setVisibleOf ({ &delayTimeLSlider, &delayTimeRSlider, &delayTimeLLabel, &delayTimeRLabel }, free);
    if (! free)
        return;

    const float beat = 60.0f / processorRef.currentBpm;
    const bool slow = rawParam ("slow_delay"_p) > 0.5f;
    const std::tuple<int, juce::Label*, ReadoutKey*> channels[] = {
        { "delay_time_l"_p, &delayTimeLLabel, &delayRateShown[0] },
        { "delay_time_r"_p, &delayTimeRLabel, &delayRateShown[1] }
    };
    for (auto [id, label, shown] : channels)
    {
        const float t = rawParam (id);
        float length;
        if (t > 7.0f)
            length = beat * 0.03125f;
        else if (t < 0.0f)
            length = beat;
        else
        {
            const int i = juce::jlimit (0, 6, (int) t);
            length = beat * (df[i] + (df[i + 1] - df[i]) * (t - (float) i));
        }
        float rate = 1.0f / length;
        if (slow)
            rate *= 0.5f;
        if (shown->update (0, rate))
            label->setText (LfoUtils::hzLabel (rate), juce::dontSendNotification);
    }
}

//==============================================================================
void CGAPE::updateSaturationPlot (float drive)
{
    if (! (drive >= 0.0f))
        drive = (float) satDriveKnob.getValue();
    float points[curvePoints];
    fillSaturationCurve (0.15f * drive, drive * drive * 23.0f + 1.0f, points);

    auto& curves = saturationView.curves;
    bool changed = curves.size() != 1;
    curves.resize (1);
    changed |= assignCurve (curves[0], points);
    if (changed)
        saturationView.repaint();
}

void CGAPE::updateWaveFoldPlot (float fold, float symmetry)
{
    if (! (fold >= 0.0f))
        fold = (float) wfFoldKnob.getValue();
    if (! (symmetry >= 0.0f))
        symmetry = (float) wfSymmetryKnob.getValue();
    float points[curvePoints];
    fillFoldCurve (fold, symmetry, points);

    auto& curves = waveFoldView.curves;
    bool changed = curves.size() != 1;
    curves.resize (1);
    changed |= assignCurve (curves[0], points);
    if (changed)
        waveFoldView.repaint();
}
