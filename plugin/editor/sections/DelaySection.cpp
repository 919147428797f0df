/*
 * Builds the delay block's controls as children of the editor, places them from a shared
 * LowerBlock geometry and refreshes them on each tick. The constructor prepares the freeze icon.
 * addTimeControls, addWidthBar and addTapsAndMixes then add and attach the controls in the
 * editor's back-to-front order, and the last of them calls wire for the click and value callbacks.
 * Those callbacks write the parameters and, depending on linkState, copy a change onto the other
 * channel. linkSyncGuard and delayControlsInHand keep that copying to changes the user makes by
 * hand. stopListening must run before the editor's members go, and the tick methods switch between
 * tap buttons and free time bars.
 */
#include "editor/sections/DelaySection.h"

#include "PluginEditor.h"
#include "editor/EditorReadouts.h"
#include "editor/EditorTickSupport.h"
#include "kit/QWUI.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace cgeditor
{
namespace
{
using namespace layout;
using namespace editortick;

juce::Image embedded (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}   // namespace

// Derives the lower-block geometry from M and K. d is 0.45 K. Two taps t wide with a 0.4 vw gap
// fill d. Four tap rows th high with three 0.4 vw gaps fill 25 vh, so yb sits 25 vh below yt.
// Example: K = 100 gives d = 45 and D = 67.5.
LowerBlock LowerBlock::under (float M, float K)
{
    LowerBlock b;
    b.d = 0.45f * K;
    b.t = (b.d - vw (0.4f)) / 2.0f;
    b.xL = vw (59.5f) + vw (0.5f) + b.t / 2.0f;
    b.xR = vw (82.0f) + (K - b.d) / 2.0f + b.d / 2.0f - b.t / 2.0f;
    b.Yr = M + K + vw (10.0f) + vh (2.5f) + vh (0.5f) + vh (4.0f) - vh (3.0f);
    b.Yd = b.Yr + vh (3.8f) + vh (2.0f);
    b.D = 1.5f * b.d;
    b.yt = b.Yd + b.D + vh (1.0f);
    // Four rows plus three gaps: 4 th + 3 gaps = 25 vh.
    b.th = (vh (25.0f) - 3.0f * vw (0.4f)) * 0.125f;
    b.yb = 4.0f * b.th + b.yt + 3.0f * vw (0.4f);
    return b;
}

// The same embedded icon is recoloured twice: text colour when off, accent1 when on.
DelaySection::DelaySection (CGAPE& e) : delayRightClickHandler (e), editor (e)
{
    using namespace QWPalette;
    freezeLookAndFeel.offImage = QWUI::recoloured (embedded (BinaryData::freeze_png, BinaryData::freeze_pngSize), text);
    freezeLookAndFeel.onImage =
        QWUI::recoloured (embedded (BinaryData::freeze_png, BinaryData::freeze_pngSize), accent1);
}

// The normalised link value has four steps, so scaling by 3 and rounding gives 0 to 3. For
// example, 0.667 becomes 2.
int DelaySection::linkState() const { return (int) std::nearbyint (editor.parameter ("link"_p).getValue() * 3.0f); }

void DelaySection::addTimeControls()
{
    using namespace QWPalette;
    auto& params = editor.processorRef.parameters;

    editor.setUpToggle (slowDelayButton, slowDelayButtonAttachment, "SLOW", "slow_delay"_p, "Slow delay time");

    QWButton::styleToggle (linkButton, bgLighter, accent1, text);
    linkButton.setTooltip ("Link delay channels (LNK / LNK1 / LNK2 / LNK3)");
    editor.addAndMakeVisible (linkButton);
    {
        // The weak-reference record must exist before a listener can run on another thread.
        juce::Component::SafePointer<CGAPE> self (&editor);
        juce::ignoreUnused (self);
        // Changes to link, from the host or a preset, reach the editor through refreshLink.
        startListening (params, linkListener, "link"_p, editor.makeParameterListener (CGAPE::refreshLink));
    }
    // Shows the current link value before any click or notification arrives.
    updateLinkButton();

    freezeButton.setLookAndFeel (&freezeLookAndFeel);
    freezeButton.setClickingTogglesState (true);
    freezeButton.setTooltip ("Freeze delay buffer");
    freezeButton.setAlpha (0.8f);
    editor.addAndMakeVisible (freezeButton);
    // From here on, the attachment keeps the button's toggle state and the freeze parameter in
    // step.
    freezeButtonAttachment = editor.attach ("freeze"_p, freezeButton);

    editor.setUpBar (delayTimeLSlider, &delayTimeLSliderAttachment, "delay_time_l"_p, accent1, true);
    editor.setUpBar (delayTimeRSlider, &delayTimeRSliderAttachment, "delay_time_r"_p, accent2, true);
    // The captions start empty; tickTimes writes the rate text only while the free bars are shown.
    CGAPE::setUpCaption (delayTimeLLabel, {}, 14.0f);
    CGAPE::setUpCaption (delayTimeRLabel, {}, 14.0f);
    editor.addAndMakeVisible (delayTimeLLabel);
    editor.addAndMakeVisible (delayTimeRLabel);

    // The readouts lie over the top of the bars, their shortest times: a press
    // there belongs to the bar beneath.
    delayTimeLLabel.setInterceptsMouseClicks (false, false);
    delayTimeRLabel.setInterceptsMouseClicks (false, false);
}

void DelaySection::addWidthBar()
{
    editor.setUpBar (delayWidthSlider, &delayWidthSliderAttachment, "delay_width"_p, QWPalette::accent1, false);
}

void DelaySection::addTapsAndMixes()
{
    using namespace QWPalette;
    // The inner loop adds the left tap and then the right tap for each index, so the editor gets
    // them as left/right pairs.
    for (int i = 0; i < 8; ++i)
    {
        for (auto* row : { delayTapLButtons, delayTapRButtons })
        {
            auto& tap = row[i];
            QWButton::styleToggle (tap, bgLighter, accent1, text);
            // A click does not toggle the tap itself. selectTap lights exactly one tap per
            // channel, so the row behaves like radio buttons.
            tap.setClickingTogglesState (false);
            // The tooltip shows the index 0 to 7, not the division caption set in layOut.
            tap.setTooltip (juce::String (row == delayTapLButtons ? "Left delay tap " : "Right delay tap ")
                            + juce::String (i));
            editor.addAndMakeVisible (tap);
        }
    }
    editor.setUpKnob (delayMixLKnob, delayMixLLabel, delayMixLKnobAttachment, "delay_mix_l"_p, "DLY L");
    CGAPE::showPercent (delayMixLKnob);
    delayMixLKnob.setColour (juce::Slider::rotarySliderFillColourId, accent1);
    editor.setUpKnob (delayMixRKnob, delayMixRLabel, delayMixRKnobAttachment, "delay_mix_r"_p, "DLY R");
    CGAPE::showPercent (delayMixRKnob);
    delayMixRKnob.setColour (juce::Slider::rotarySliderFillColourId, accent2);

    // One static look is shared by every section instance and lasts until program exit, so it
    // outlives the button.
    static QWButton::CompactRoundedLookAndFeel compactRlaf;
    delayFreeButton.setLookAndFeel (&compactRlaf);
    delayFreeButton.setColour (juce::TextButton::buttonColourId, bgLighter);
    delayFreeButton.setColour (juce::TextButton::buttonOnColourId, accent1);
    delayFreeButton.setColour (juce::TextButton::textColourOffId, text);
    delayFreeButton.setColour (juce::TextButton::textColourOnId, text);
    delayFreeButton.setClickingTogglesState (true);
    delayFreeButton.setTooltip ("Free delay time (continuous slider)");
    editor.addAndMakeVisible (delayFreeButton);
    delayFreeButtonAttachment = editor.attach ("delay_free"_p, delayFreeButton);
    // wire runs before updateTaps, so the taps are lit from the stored times without triggering
    // any click handler.
    wire();
    updateTaps();

    for (int i = 0; i < 8; ++i)
    {
        // The right-click handler watches the taps and mix knobs. clickTap reads and clears the
        // editor's rightClickPending flag for the next tap click.
        delayTapLButtons[i].addMouseListener (&delayRightClickHandler, false);
        delayTapRButtons[i].addMouseListener (&delayRightClickHandler, false);
    }
    delayMixLKnob.addMouseListener (&delayRightClickHandler, false);
    delayMixRKnob.addMouseListener (&delayRightClickHandler, false);

    auto& params = editor.processorRef.parameters;
    // Both time parameters feed the same refresh in the editor.
    startListening (params, delayTimeLListener, "delay_time_l"_p, editor.makeParameterListener (CGAPE::refreshDelay));
    startListening (params, delayTimeRListener, "delay_time_r"_p, editor.makeParameterListener (CGAPE::refreshDelay));
}

void DelaySection::stopListening()
{
    // Removes exactly the three listeners this section registered: link and both delay times.
    cgeditor::stopListening (editor.processorRef.parameters, { { &linkListener, "link"_p },
                                                               { &delayTimeLListener, "delay_time_l"_p },
                                                               { &delayTimeRListener, "delay_time_r"_p } });
}

//==============================================================================
namespace
{
// These follow the link encoding: 1 links both times and mixes, 2 links mixes only, 3 links times
// only.
bool timesLinked (int link) { return link == 1 || link == 3; }
bool mixesLinked (int link) { return link == 1 || link == 2; }
}   // namespace

void DelaySection::wire()
{
    auto* e = &editor;
    // Writes the tap index as a normalised value, so index 3 becomes 3/7 ≈ 0.43. It then lights
    // only that tap without notification, so no onClick fires again.
    const auto selectTap = [this, e] (bool rightChannel, int index)
    {
        e->parameter (rightChannel ? "delay_time_r"_p : "delay_time_l"_p).setValueNotifyingHost ((float) index / 7.0f);
        auto* taps = rightChannel ? delayTapRButtons : delayTapLButtons;
        for (int j = 0; j < 8; ++j)
            taps[j].setToggleState (j == index, juce::dontSendNotification);
    };
    // Shift or a right click carries a tap over to the other channel whatever the link says.
    const auto clickTap = [this, e, selectTap] (bool rightChannel, int index)
    {
        const bool force = juce::ModifierKeys::getCurrentModifiers().isShiftDown() || e->rightClickPending;
        // The flag is cleared at once so that one right click affects only this tap click.
        e->rightClickPending = false;
        selectTap (rightChannel, index);
        // The other channel takes the same tap index, not a copied value.
        if (force || timesLinked (linkState()))
            selectTap (! rightChannel, index);
    };
    for (int i = 0; i < 8; ++i)
    {
        delayTapLButtons[i].onClick = [clickTap, i] { clickTap (false, i); };
        delayTapRButtons[i].onClick = [clickTap, i] { clickTap (true, i); };
    }

    // JUCE brackets every change by the user (drag, wheel, double click, typed value) with
    // these two calls; a change from the parameter comes without them.
    for (juce::Slider* s : { (juce::Slider*) &delayTimeLSlider, (juce::Slider*) &delayTimeRSlider,
                             (juce::Slider*) &delayMixLKnob, (juce::Slider*) &delayMixRKnob })
    {
        // Every user gesture is recorded, so copyToTwin can tell a hand-made change from one that
        // came from the parameter.
        s->onDragStart = [this, s] { delayControlsInHand.push_back (s); };
        s->onDragEnd = [this, s]
        {
            const auto it = std::find (delayControlsInHand.begin(), delayControlsInHand.end(), s);
            if (it != delayControlsInHand.end())
                delayControlsInHand.erase (it);
        };
    }

    // Copies a control the user moves onto its twin. A control that only follows its
    // parameter (automation, a preset or a restored session, the twin's own copy) copies
    // nothing: with the editor open a restored pair of different times would otherwise come
    // back as two equal ones. The twin's notification comes later from the message queue.
    const auto copyToTwin = [this] (juce::Slider& moved, juce::Slider& twin, bool linked)
    {
        // Stops re-entry if setting the twin's value calls back into this lambda synchronously.
        if (linkSyncGuard)
            return;
        // Only a slider the user is holding copies its value. The twin's own queued notification
        // fails this check and stops here.
        if (std::find (delayControlsInHand.begin(), delayControlsInHand.end(), &moved) == delayControlsInHand.end())
            return;
        const auto mods = juce::ModifierKeys::getCurrentModifiers();
        // Shift or a held right button forces a copy even when the link state keeps the pair
        // apart.
        if (! (mods.isShiftDown() || linked || mods.isRightButtonDown()))
            return;
        linkSyncGuard = true;
        twin.setValue (moved.getValue(), juce::sendNotificationAsync);
        linkSyncGuard = false;
    };
    // The time bars use the times link, 1 or 3.
    delayTimeLSlider.onValueChange = [this, copyToTwin]
    { copyToTwin (delayTimeLSlider, delayTimeRSlider, timesLinked (linkState())); };
    delayTimeRSlider.onValueChange = [this, copyToTwin]
    { copyToTwin (delayTimeRSlider, delayTimeLSlider, timesLinked (linkState())); };
    // The mix knobs use the mixes link, 1 or 2.
    delayMixLKnob.onValueChange = [this, copyToTwin]
    { copyToTwin (delayMixLKnob, delayMixRKnob, mixesLinked (linkState())); };
    delayMixRKnob.onValueChange = [this, copyToTwin]
    { copyToTwin (delayMixRKnob, delayMixLKnob, mixesLinked (linkState())); };

    // The attachment has written delay_free by now. Leaving free mode puts both channels
    // back on a tap (halves to the even one), whatever the link state.
    delayFreeButton.onClick = [this, e]
    {
        // Switching free mode on changes nothing: the bars simply keep the current times.
        if (delayFreeButton.getToggleState())
            return;
        for (int id : { "delay_time_l"_p, "delay_time_r"_p })
        {
            auto& time = e->parameter (id);
            // nearbyint rounds half to even, so 2.5 goes to tap 2 and 3.5 to tap 4. The result is
            // clamped to the eight taps.
            const double index = std::nearbyint (juce::jlimit (0.0, 7.0, CGAPE::valueOnStepGrid (time)));
            time.setValueNotifyingHost ((float) (index / 7.0));
        }
        // Relights the taps to match the snapped times.
        updateTaps();
    };

    linkButton.onClick = [this, e]
    {
        // Steps the link value round 0, 1, 2, 3 and back to 0: from 3, (3 + 1) % 4 = 0 writes 0.0.
        e->parameter ("link"_p).setValueNotifyingHost ((float) ((linkState() + 1) % 4) / 3.0f);
        // The click has flipped the toggle on its own; show the state the parameter has.
        updateLinkButton();
    };
}

void DelaySection::updateLinkButton()
{
    static const char* const labels[4] = { "LNK", "LNK1", "LNK2", "LNK3" };
    // Rounded and clamped to 0..3 so that it can index the four labels safely.
    const int m = juce::jlimit (0, 3, juce::roundToInt (editor.parameter ("link"_p).getValue() * 3.0f));
    linkButton.setButtonText (labels[m]);
    // Any link mode other than 0 shows the button as lit.
    linkButton.setToggleState (m > 0, juce::dontSendNotification);
}

void DelaySection::updateTaps()
{
    const std::pair<int, juce::TextButton*> rows[] = { { "delay_time_l"_p, delayTapLButtons },
                                                       { "delay_time_r"_p, delayTapRButtons } };
    for (auto [id, taps] : rows)
    {
        // A free time between two taps lights the nearer one.
        const int idx = (int) (editor.parameter (id).getValue() * 7.0f + 0.5f);
        for (int j = 0; j < 8; ++j)
            taps[j].setToggleState (j == idx, juce::dontSendNotification);
    }
}

//==============================================================================
void DelaySection::layOut (const LowerBlock& b)
{
    const float d = b.d, t = b.t, xL = b.xL, xR = b.xR, Yd = b.Yd, D = b.D, yt = b.yt, th = b.th, yb = b.yb;
    // The mix knob is D = 1.5 d wide, so it shifts left by (D − d)/2 to centre over the d-wide tap
    // column.
    const float mixLX = xL - (D - d) / 2.0f;
    place (delayMixLKnob, mixLX, Yd, D, D);
    place (delayMixLLabel, mixLX, Yd + (D - vh (2.5f)) / 2.0f, D, vh (2.5f));
    place (delayMixRKnob, xR - (D - d) / 2.0f, Yd, D, D);
    place (delayMixRLabel, xR - (D - d) / 2.0f, Yd + (D - vh (2.5f)) / 2.0f, D, vh (2.5f));

    // Tap i shows captions[i]. The tooltip index and the parameter index both use the same i.
    static const char* const tapCaptions[8] = { "1", "2", "3", "4", "6", "8", "16", "32" };
    for (int i = 0; i < 8; ++i)
    {
        // i / 2 gives the row and i % 2 the column. For example, tap 5 sits in row 2, right
        // column.
        const float y = yt + (float) (i / 2) * (vw (0.4f) + th);
        const float dx = (float) (i % 2) * (t + vw (0.4f));
        place (delayTapLButtons[i], xL + dx, y, t, th);
        place (delayTapRButtons[i], xR + dx, y, t, th);
        delayTapLButtons[i].setButtonText (tapCaptions[i]);
        delayTapRButtons[i].setButtonText (tapCaptions[i]);
    }

    // Slow sits under the left tap grid and link under the right one, both just below yb.
    place (slowDelayButton, xL, yb + vh (0.5f), d, vh (3.8f));
    place (linkButton, xR, yb + vh (0.5f), d, vh (3.8f));
    place (delayWidthSlider, xL, yb + vh (0.5f) + vh (3.8f) + vh (0.3f), d, 0.3f * vw (10.0f));
    const float f = 0.75f * d;
    // The freeze button is a square 0.75 d wide, centred in the right column under link.
    place (freezeButton, xR + (d - f) / 2.0f, yb + vh (0.5f) + vh (3.8f) + vh (2.5f), f, f);
    place (delayFreeButton, mixLX - vw (1.5f), Yd + D + vh (0.3f) - vh (2.5f), d / 2.0f, d / 2.0f);
    // The time bars fill the same rectangle as the tap grid. tickTimes shows one or the other.
    place (delayTimeLSlider, xL, yt, d, yb - yt);
    place (delayTimeRSlider, xR, yt, d, yb - yt);
    // The readouts lie on the top strip of each bar, where the shortest times are.
    place (delayTimeLLabel, xL, vh (0.3f) + yt, d, vh (2.5f));
    place (delayTimeRLabel, xR, vh (0.3f) + yt, d, vh (2.5f));

    const auto font = captionFont (vh (1.46f));
    for (auto* l : { &delayMixLLabel, &delayMixRLabel, &delayTimeLLabel, &delayTimeRLabel })
        l->setFont (font);
}

//==============================================================================
void DelaySection::tickFreeze()
{
    // One turn every four beats at sixty ticks a second.
    const float step = editor.processorRef.currentBpm * twoPi / 14400.0f;
    // While the buffer is frozen the icon stops turning, but it keeps pulsing.
    if (! freezeButton.getToggleState())
        freezeLookAndFeel.rotation = std::fmod (freezeLookAndFeel.rotation + step, twoPi);
    freezeLookAndFeel.pulsePhase = std::fmod (freezeLookAndFeel.pulsePhase + step, twoPi);
    freezeButton.repaint();
}

void DelaySection::tickTimes()
{
    // In free mode the continuous bars replace the tap buttons; otherwise the taps are shown.
    const bool free = editor.rawParam ("delay_free"_p) > 0.5f;
    for (int i = 0; i < 8; ++i)
    {
        delayTapLButtons[i].setVisible (! free);
        delayTapRButtons[i].setVisible (! free);
    }
    setVisibleOf ({ &delayTimeLSlider, &delayTimeRSlider, &delayTimeLLabel, &delayTimeRLabel }, free);
    if (! free)
        return;

    // Seconds per beat: at 120 bpm this is 0.5 s.
    const float beat = 60.0f / editor.processorRef.currentBpm;
    const bool slow = editor.rawParam ("slow_delay"_p) > 0.5f;
    const std::tuple<int, juce::Label*, ReadoutKey*> channels[] = {
        { "delay_time_l"_p, &delayTimeLLabel, &delayRateShown[0] },
        { "delay_time_r"_p, &delayTimeRLabel, &delayRateShown[1] }
    };
    for (auto [id, label, shown] : channels)
    {
        // The raw time runs over the tap positions 0 to 7.
        const float t = editor.rawParam (id);
        float length;
        // Above the top tap the length is a thirty-second of a beat; below 0 it is one whole beat.
        if (t > 7.0f)
            length = beat * 0.03125f;
        else if (t < 0.0f)
            length = beat;
        else
        {
            // The index is clamped to 6 so that df[i + 1] stays in range. At t = 7 the fraction is
            // 1, which gives df[7] exactly.
            const int i = juce::jlimit (0, 6, (int) t);
            // Interpolates linearly between neighbouring entries. For example, t = 2.25 gives
            // df[2] + 0.25 × (df[3] − df[2]).
            length = beat * (df[i] + (df[i + 1] - df[i]) * (t - (float) i));
        }
        // Example: at 120 bpm with t below 0, the length is 0.5 s, giving 2 Hz, or 1 Hz with slow
        // on.
        float rate = 1.0f / length;
        if (slow)
            rate *= 0.5f;
        // The label is rewritten only when the readout key reports a new value, which avoids
        // setText on every tick.
        if (shown->update (0, rate))
            label->setText (LfoUtils::hzLabel (rate), juce::dontSendNotification);
    }
}
}   // namespace cgeditor
