// The delay section's taps, time bars, mix knobs and free switch, the link button that
// decides which of them carry over to the other channel, and the crusher's algorithm row.
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::RangedAudioParameter* parameter (CGAPE& e, int id) { return &e.parameter (id); }

// 0 nothing linked, 1 times and mixes, 2 mixes only, 3 times only.
int linkState (CGAPE& e)
{
    const auto* link = parameter (e, "link"_p);
    return link != nullptr ? (int) std::nearbyint (link->getValue() * 3.0f) : 0;
}

bool timesLinked (CGAPE& e)
{
    const int m = linkState (e);
    return m == 1 || m == 3;
}

bool mixesLinked (CGAPE& e)
{
    const int m = linkState (e);
    return m == 1 || m == 2;
}

void selectTap (CGAPE& e, bool rightChannel, int index)
{
    if (auto* time = parameter (e, rightChannel ? "delay_time_r"_p : "delay_time_l"_p))
        time->setValueNotifyingHost ((float) index / 7.0f);
    auto* taps = rightChannel ? e.delayTapRButtons : e.delayTapLButtons;
    for (int j = 0; j < 8; ++j)
        taps[j].setToggleState (j == index, juce::dontSendNotification);
}

// Shift or a right click carries a tap over to the other channel whatever the link says.
void clickTap (CGAPE& e, bool rightChannel, int index)
{
    const bool force = juce::ModifierKeys::getCurrentModifiers().isShiftDown() || e.rightClickPending;
    e.rightClickPending = false;
    selectTap (e, rightChannel, index);
    if (force || timesLinked (e))
        selectTap (e, ! rightChannel, index);
}

// Copies a control the user moves onto its twin. A control that only follows its
// parameter (automation, a preset or a restored session, the twin's own copy) copies
// nothing: with the editor open a restored pair of different times would otherwise come
// back as two equal ones. The twin's notification comes later from the message queue.
void copyToTwin (CGAPE& e, juce::Slider& moved, juce::Slider& twin, bool linked)
{
    if (e.linkSyncGuard)
        return;
    const auto& inHand = e.delayControlsInHand;
    if (std::find (inHand.begin(), inHand.end(), &moved) == inHand.end())
        return;
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    if (! (mods.isShiftDown() || linked || mods.isRightButtonDown()))
        return;
    e.linkSyncGuard = true;
    twin.setValue (moved.getValue(), juce::sendNotificationAsync);
    e.linkSyncGuard = false;
}
}   // namespace

void CGAPE::wireDelayControls()
{
    for (int i = 0; i < 8; ++i)
    {
        delayTapLButtons[i].onClick = [this, i] { clickTap (*this, false, i); };
        delayTapRButtons[i].onClick = [this, i] { clickTap (*this, true, i); };
    }

    // JUCE brackets every change by the user (drag, wheel, double click, typed value) with
    // these two calls; a change from the parameter comes without them.
    for (juce::Slider* s : { (juce::Slider*) &delayTimeLSlider, (juce::Slider*) &delayTimeRSlider,
                             (juce::Slider*) &delayMixLKnob, (juce::Slider*) &delayMixRKnob })
    {
        s->onDragStart = [this, s] { delayControlsInHand.push_back (s); };
        s->onDragEnd = [this, s]
        {
            const auto it = std::find (delayControlsInHand.begin(), delayControlsInHand.end(), s);
            if (it != delayControlsInHand.end())
                delayControlsInHand.erase (it);
        };
    }
    delayTimeLSlider.onValueChange = [this]
    { copyToTwin (*this, delayTimeLSlider, delayTimeRSlider, timesLinked (*this)); };
    delayTimeRSlider.onValueChange = [this]
    { copyToTwin (*this, delayTimeRSlider, delayTimeLSlider, timesLinked (*this)); };
    delayMixLKnob.onValueChange = [this] { copyToTwin (*this, delayMixLKnob, delayMixRKnob, mixesLinked (*this)); };
    delayMixRKnob.onValueChange = [this] { copyToTwin (*this, delayMixRKnob, delayMixLKnob, mixesLinked (*this)); };

    // The attachment has written delay_free by now. Leaving free mode puts both channels
    // back on a tap (halves to the even one), whatever the link state.
    delayFreeButton.onClick = [this]
    {
        if (delayFreeButton.getToggleState())
            return;
        for (int id : { "delay_time_l"_p, "delay_time_r"_p })
        {
            if (auto* time = &parameter (id))
            {
                const double index = std::nearbyint (juce::jlimit (0.0, 7.0, valueOnStepGrid (*time)));
                time->setValueNotifyingHost ((float) (index / 7.0));
            }
        }
        updateDelayButtonStates();
    };

    linkButton.onClick = [this]
    {
        if (auto* link = &parameter ("link"_p))
            link->setValueNotifyingHost ((float) ((linkState (*this) + 1) % 4) / 3.0f);
        // The click has flipped the toggle on its own; show the state the parameter has.
        updateLinkButton();
    };

    // One of eight, even when the lit button is clicked again and its click switched it off.
    for (int i = 0; i < 8; ++i)
        algoButtons[i].onClick = [this, i]
        {
            if (auto* algo = &parameter ("grind_algo"_p))
                algo->setValueNotifyingHost ((float) i / 7.0f);
            updateBitcrushAlgoButton();
        };
}
