/*
 * Builds the grind block as children of the editor: the row of eight bitcrush algorithm buttons,
 * the grind knob, the slew bar, the anti-alias and quantize switches, and the gate and speed bars
 * with the grind LFO buttons. The gate and speed bars are shared. bindBars moves their attachments
 * between the wow speed and gate parameters and the grind LFO's parameters, following the LFO
 * enable switch and edit mode. The applyGrindLfoView function is assigned in wireLfoControls,
 * which must run before it is called. The layout methods place the column, switch row and bars.
 * The tick methods update the LFO readout, gate meter and bar markers from the processor.
 */
#include "editor/sections/GrindSection.h"

#include "PluginEditor.h"
#include "editor/EditorReadouts.h"
#include "editor/EditorTickSupport.h"
#include "kit/QWUI.h"

#include <cmath>

namespace cgeditor
{
namespace
{
using namespace layout;
using namespace editortick;
}   // namespace

void GrindSection::addAlgorithmRow()
{
    using namespace QWPalette;
    for (int i = 0; i < 8; ++i)
    {
        auto& b = algoButtons[i];
        editor.addAndMakeVisible (b);
        QWButton::styleToggle (b, bgLighter, accent1, text);
        // The caption and tooltip come from the processor's algorithm names, indexed 0 to 7.
        b.setButtonText (CGAP::bitcrushAlgoNames[(size_t) i]);
        b.setTooltip (juce::String ("Bitcrush algorithm: ") + CGAP::bitcrushAlgoNames[(size_t) i]);
        // One of eight, even when the lit button is clicked again and its click switched it off.
        b.onClick = [this, i]
        {
            // Writes the algorithm as a normalised value: i / 7, so button 2 writes 0.286.
            editor.parameter ("grind_algo"_p).setValueNotifyingHost ((float) i / 7.0f);
            // Relights the row from the parameter. This also re-lights a button whose repeat click
            // had switched it off.
            updateAlgorithmRow();
        };
    }
}

void GrindSection::addKnob()
{
    editor.setUpKnob (grindKnob, grindLabel, grindKnobAttachment, "grind"_p, "GRIND");
    CGAPE::showPercent (grindKnob);
}

void GrindSection::addSlewBar()
{
    editor.setUpBar (slewSlider, &slewSliderAttachment, "slew"_p, QWPalette::accent1, false);
}

void GrindSection::addAntiAliasSwitch()
{
    editor.setUpToggle (antiAliasButton, antiAliasButtonAttachment, "AA", "anti_alias"_p, "Anti-alias filter");
}

void GrindSection::addQuantizeSwitch()
{
    editor.setUpToggle (quantizeButton, quantizeButtonAttachment, "QUANT", "quantize"_p, "Quantize grind");
}

void GrindSection::addBarsAndLfoControls()
{
    using namespace QWPalette;
    CGAPE::setUpCaption (gateLabel, "GATE", 14.0f);
    editor.addAndMakeVisible (gateLabel);
    // Both bars start with no attachment; bindBars at the end of this method gives each one its
    // parameter.
    editor.setUpBar (gateSlider, nullptr, "gate"_p, accent1, false);
    CGAPE::setUpCaption (speedLabel, "wow + chorus speed", 16.0f);
    editor.addAndMakeVisible (speedLabel);
    editor.setUpBar (speedSlider, nullptr, "wow_speed"_p, accent2, false);

    QWButton::styleBypassToggle (grindLfoButton, bgLighter, accent2, text);
    // The toggle state is set by hand from grind_lfo_enable, in onClick and in tick.
    grindLfoButton.setClickingTogglesState (false);
    grindLfoButton.setTooltip ("Toggle grind LFO modulation view");
    editor.addAndMakeVisible (grindLfoButton);
    editor.setUpFreeButton (grindLfoFreeButton);
    editor.setUpEditButton (grindLfoEditButton);
    CGAPE::setUpCaption (grindLfoLabel, {}, 14.0f);
    // Added hidden; tick shows it only while the LFO is enabled.
    editor.addChildComponent (grindLfoLabel);

    // Must run first: it assigns applyGrindLfoView, which the last line of this method calls.
    wireLfoControls();
    const bool enabled = editor.rawParam ("grind_lfo_enable"_p) > 0.5f;
    // The raw edit mode is truncated to 0 (rate), 1 (phase) or 2 (shape).
    const int editMode = (int) editor.rawParam ("grind_lfo_edit"_p);
    grindLfoButton.setToggleState (enabled, juce::dontSendNotification);
    grindLfoEditButton.setToggleState (editMode != 0, juce::dontSendNotification);
    grindLfoEditButton.setButtonText (LfoControls::editCaption (editMode));
    applyGrindLfoView (enabled, editMode);
}

void GrindSection::listenToParameters()
{
    auto& params = editor.processorRef.parameters;
    // Changes to the algorithm from outside the editor reach it through refreshAlgo.
    startListening (params, bitcrushAlgoListener, "grind_algo"_p, editor.makeParameterListener (CGAPE::refreshAlgo));
    startListening (params, grindLfoEnableListener, "grind_lfo_enable"_p,
                    editor.makeParameterListener (CGAPE::refreshGrindLfo));
    // A preset, a restored state or the host can switch the edit mode while the view
    // stays on: the speed bar must then serve the rate, phase or shape its caption names.
    startListening (params, grindLfoEditListener, "grind_lfo_edit"_p,
                    editor.makeParameterListener (CGAPE::refreshGrindLfo));
}

void GrindSection::stopListening()
{
    cgeditor::stopListening (editor.processorRef.parameters, { { &bitcrushAlgoListener, "grind_algo"_p },
                                                               { &grindLfoEnableListener, "grind_lfo_enable"_p },
                                                               { &grindLfoEditListener, "grind_lfo_edit"_p } });
}

void GrindSection::updateAlgorithmRow()
{
    // The raw value is truncated to an index. Only the matching button is lit, without
    // notifications.
    const int selected = (int) editor.rawParam ("grind_algo"_p);
    for (int i = 0; i < 8; ++i)
        algoButtons[i].setToggleState (i == selected, juce::dontSendNotification);
}

//==============================================================================
// The Grind LFO has no view: "K" lends it the two bars of the Grind section.
void GrindSection::wireLfoControls()
{
    grindLfoButton.onClick = [this]
    {
        auto& enable = editor.parameter ("grind_lfo_enable"_p);
        // Flips the stored enable value, not the button's current state.
        const bool enabled = ! (enable.getValue() > 0.5f);
        enable.setValueNotifyingHost (enabled ? 1.0f : 0.0f);
        grindLfoButton.setToggleState (enabled, juce::dontSendNotification);
        applyGrindLfoView (enabled, (int) editor.rawParam ("grind_lfo_edit"_p));
    };
    grindLfoEditButton.onClick = [this]
    {
        auto& edit = editor.parameter ("grind_lfo_edit"_p);
        // The normalised values 0, 0.5 and 1 map to modes 0, 1 and 2, and the mode cycles. For
        // example, 0.5 gives 1, the next mode is 2, and 1.0 is written.
        const int e = ((int) (2.0f * edit.getValue() + 0.5f) + 1) % 3;
        edit.setValueNotifyingHost ((float) e / 2.0f);
        grindLfoEditButton.setToggleState (e != 0, juce::dontSendNotification);
        grindLfoEditButton.setButtonText (LfoControls::editCaption (e));
        // With the LFO off the bars stay on wow speed and gate, so only the caption and state
        // change.
        if (editor.rawParam ("grind_lfo_enable"_p) > 0.5f)
            applyGrindLfoView (true, e);
    };
    // Leaving free mode puts the rate back on the nearest division; halves go to the even one.
    grindLfoFreeButton.onClick = [this]
    {
        auto& free = editor.parameter ("grind_lfo_free"_p);
        const bool wasFree = free.getValue() > 0.5f;
        if (wasFree)
        {
            auto& rate = editor.parameter ("grind_lfo_rate"_p);
            // The rate has 17 divisions, 0 to 16. The snap rounds half to even and is written back
            // as k / 16.
            const double k = juce::jlimit (0.0, 16.0, std::nearbyint (CGAPE::valueOnStepGrid (rate)));
            rate.setValueNotifyingHost ((float) (k / 16.0));
        }
        // The rate is snapped before free is cleared, so the last free value never leaves free
        // mode unsnapped.
        free.setValueNotifyingHost (wasFree ? 0.0f : 1.0f);
    };

    // Kept as a function member so the click handlers and the editor can rebind the bars through
    // one entry point.
    applyGrindLfoView = [this] (bool enabled, int editMode) { bindBars (enabled, editMode); };
}

void GrindSection::bindBars (bool enabled, int editMode)
{
    // Each bar is bound by exactly one slot afterwards; the old binding goes first, so
    // the bar's jump to its new parameter's value writes nothing back into the old one.
    wowSpeedAttachment.reset();
    gateAttachment.reset();
    grindRateAttachment.reset();
    grindDepthAttachment.reset();
    grindPhaseShapeAttachment.reset();

    if (enabled)
    {
        // Phase and shape share one slot because only one of them is on the speed bar at a time.
        if (editMode == 1)
        {
            grindPhaseShapeAttachment = editor.attach ("grind_lfo_phase"_p, speedSlider);
            speedLabel.setText ("PHASE", juce::dontSendNotification);
        }
        else if (editMode == 2)
        {
            grindPhaseShapeAttachment = editor.attach ("grind_lfo_shape"_p, speedSlider);
            speedLabel.setText ("SHAPE", juce::dontSendNotification);
        }
        else
        {
            grindRateAttachment = editor.attach ("grind_lfo_rate"_p, speedSlider);
            speedLabel.setText ("grind rate", juce::dontSendNotification);
        }
        // In every enabled mode the gate bar carries the LFO depth.
        grindDepthAttachment = editor.attach ("grind_lfo_depth"_p, gateSlider);
        gateLabel.setText ("GRIND DEPTH", juce::dontSendNotification);
    }
    else
    {
        wowSpeedAttachment = editor.attach ("wow_speed"_p, speedSlider);
        gateAttachment = editor.attach ("gate"_p, gateSlider);
        speedLabel.setText ("wow + chorus speed", juce::dontSendNotification);
        gateLabel.setText ("GATE", juce::dontSendNotification);
    }
}

//==============================================================================
float GrindSection::algorithmGridRight (float K)
{
    // Repeats the algorithm-grid geometry from layOutColumn; the two must stay in step. The column
    // width c is three quarters of half of K minus the 0.5 vw gap.
    const float c = (K - vw (0.5f)) * 0.5f * 0.75f;
    const float g = 2.0f * c + vw (0.5f);
    const float x0 = vw (59.5f) + (K - g) / 2.0f;
    return x0 + g;
}

GrindSection::SwitchPair GrindSection::layOutColumn (float T, float K)
{
    place (grindKnob, vw (59.5f), T, K, K);
    place (grindLabel, vw (59.5f), T + (K - vh (2.5f)) / 2.0f, K, vh (2.5f));
    grindLabel.setFont (captionFont (vh (2.92f)));

    // The pair over the knob, 0.6 vw apart, is centred on the knob as it was placed.
    const float k = (float) grindKnob.getWidth();
    const float q = 0.35f * k;
    // Two switches q wide with a 0.6 vw gap, centred over the knob and raised 2.5 vh above its top
    // edge.
    const SwitchPair pair { vw (59.5f) + (k - (2.0f * q + vw (0.6f))) / 2.0f, T - 0.8f * vh (3.8f) - vh (2.5f), q,
                            0.8f * vh (3.8f), 0.0f };
    // Only quantize is placed here; the caller places the partner at partnerX.
    place (quantizeButton, pair.x, pair.y, pair.width, pair.height);

    // The algorithm grid under the knob: two columns, four rows.
    const float c = (K - vw (0.5f)) * 0.5f * 0.75f;
    const float g = 2.0f * c + vw (0.5f);
    const float x0 = vw (59.5f) + (K - g) / 2.0f;
    for (int i = 0; i < 4; ++i)
    {
        // Rows are 3 vh apart, the first starting 3.5 vh below the knob's bottom edge.
        const float y = (float) i * vh (3.0f) + (T + K + vh (3.0f)) + vh (0.5f);
        // Even indices go in the left column and odd indices in the right one.
        place (algoButtons[2 * i], x0, y, c, vh (2.5f));
        place (algoButtons[2 * i + 1], x0 + c + vw (0.5f), y, c, vh (2.5f));
    }

    auto placed = pair;
    placed.partnerX = pair.x + q + vw (0.6f);
    return placed;
}

void GrindSection::layOutSwitchRow (const LowerBlock& b, float K)
{
    // The slew bar is 7 vw wide, centred in the left d column and nudged 0.1 vw left.
    place (slewSlider, b.xL + (b.d - vw (7.0f)) / 2.0f - vw (0.1f), b.Yr, vw (7.0f), vh (3.8f));
    const int slewRight = slewSlider.getRight();
    // Anti-alias stretches from the slew bar's right edge to 0.25 vw short of the algorithm grid's
    // right edge.
    place (antiAliasButton, (float) slewRight, b.Yr, algorithmGridRight (K) - (float) slewRight - vw (0.25f),
           vh (3.8f));
}

void GrindSection::layOutBars (float Hc)
{
    const float slot = vw (1.875f);
    const float Y = Hc - vh (6.0f) - vh (2.5f) - vw (20.0f) - vw (2.0f) + vw (10.0f) + 0.5f * vw (2.0f) + vw (10.0f)
                    + vw (2.0f) + vh (1.0f);
    const float barH = 0.35f * vw (10.0f);
    place (speedSlider, vw (3.0f), Y, vw (20.0f), barH);
    place (speedLabel, vw (3.0f), Y - vh (2.5f), vw (20.0f), vh (2.5f));
    // The LFO button column starts 4 vh above the bar's vertical centre line for a slot-high
    // button.
    const float Yk = Y + (barH - slot) / 2.0f - vh (4.0f);
    place (grindLfoButton, vw (24.5f) + vw (0.2f), Yk, slot, slot);
    place (grindLfoFreeButton, vw (24.7f), Yk + slot + vw (0.2f), slot, slot);
    place (grindLfoEditButton, vw (24.7f), Yk + 2.0f * (vw (0.2f) + slot) + vh (0.25f), slot, slot);
    // Over the speed bar; clicks go through to it.
    place (grindLfoLabel, vw (3.0f), Y, vw (20.0f), barH);
    grindLfoLabel.setInterceptsMouseClicks (false, false);
    place (gateSlider, vw (28.0f), Y, vw (20.0f), barH);
    place (gateLabel, vw (28.0f), Y - vh (2.5f), vw (20.0f), vh (2.5f));

    gateLabel.setFont (captionFont (vh (1.46f)));
    speedLabel.setFont (captionFont (vh (1.67f)));
    grindLfoLabel.setFont (captionFont (vh (1.46f)));
}

//==============================================================================
void GrindSection::tick()
{
    const bool enabled = editor.rawParam ("grind_lfo_enable"_p) > 0.5f;
    grindLfoButton.setToggleState (enabled, juce::dontSendNotification);
    // The LFO button is dimmed to half opacity while the LFO is off.
    grindLfoButton.setAlpha (enabled ? 1.0f : 0.5f);
    setVisibleOf ({ &grindLfoLabel, &grindLfoFreeButton, &grindLfoEditButton }, enabled);
    if (! enabled)
        return;

    const auto& lfo = editor.processorRef.grindLfo;
    const int editMode = (int) editor.rawParam ("grind_lfo_edit"_p);
    const bool free = editor.rawParam ("grind_lfo_free"_p) > 0.5f;
    // The phase is truncated to whole percent: 0.257 shows as 25 %.
    const int percent = (int) (lfo.phaseOffset * 100.0f);
    // The shape is clamped to 0..4 so that it can index shapeNames.
    const int shape = juce::jlimit (0, 4, (int) editor.rawParam ("grind_lfo_shape"_p));
    const float hz = lfo.rateHz.load (std::memory_order_relaxed);
    const float rate = editor.rawParam ("grind_lfo_rate"_p);
    // Each kind of readout passes its own slot number: phase 1, shape 2, free Hz 3, synced rate 4.
    const bool changed = editMode == 1   ? grindLfoShown.update (1, (float) percent)
                         : editMode == 2 ? grindLfoShown.update (2, (float) shape)
                         : free          ? grindLfoShown.update (3, hz)
                                         : grindLfoShown.update (4, rate);
    // The text is rebuilt only when the readout key reports a change.
    if (! changed)
        return;

    juce::String text;
    switch (editMode)
    {
        case 1: text = juce::String (percent) + "%"; break;
        case 2: text = shapeNames[shape]; break;
        // In free mode the processor's running rate is shown in Hz; otherwise the synced rate
        // value is passed to grindRateLabel.
        default: text = free ? LfoUtils::hzLabel (hz) : grindRateLabel (rate); break;
    }
    grindLfoLabel.setText (text, juce::dontSendNotification);
}

void GrindSection::tickGateMeter()
{
    // The meter gets the processor's gate level in dB together with the raw gate setting.
    gateSlider.setLevel (editor.processorRef.gateLevelDb.load(), editor.rawParam ("gate"_p));
}

void GrindSection::tickBarMarkers()
{
    // Markers are drawn only while the bars serve wow speed and gate, that is, with the LFO off.
    const bool markers = editor.rawParam ("grind_lfo_enable"_p) <= 0.5f;
    // The speed bar's repaint waits until after its phase moves, so a switch and a step cost one
    // repaint.
    const bool speedMarkerSwitched = assign (speedSlider.showMarker, markers);
    if (assign (gateSlider.showMarker, markers))
        gateSlider.repaint();
    // markerSpeed is not drawn; the moving marker repaints only the way it moved.
    if (markers)
    {
        const float u = (float) speedSlider.getValue();
        speedSlider.markerSpeed = u;
        // The phase advances by a quarter of (0.075 u + 0.005) per tick, so u = 1 gives 0.02 per
        // tick. It wraps back below 1.
        float phase = speedSlider.markerPhase + (u * 0.075f + 0.005f) * 0.25f;
        if (phase > 1.0f)
            phase -= 1.0f;
        speedSlider.setMarkerPhase (phase);
    }
    else
    {
        // With the LFO on the marker speed is zeroed and the phase is left where it was.
        speedSlider.markerSpeed = 0.0f;
    }
    if (speedMarkerSwitched)
        speedSlider.repaint();
}
}   // namespace cgeditor
