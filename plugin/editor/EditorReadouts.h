#pragma once

#include <juce_core/juce_core.h>

// The unit readouts of the editor's knobs: what a knob shows under its dial and how text
// typed into that readout becomes a value. Numbers with decimals are printed as the C
// library prints them (an exact half goes to the even digit, a negative value that rounds
// to zero keeps its sign); whole numbers round halves away from zero.
namespace Readouts
{
// "12.3 kHz" from 1000 Hz up, "999 Hz" below.
juce::String frequency (double hz);

// Accepts "2k", "1.5 kHz", "1,200 hz" and the like; unreadable text reads as 0. The
// result is limited to 20..upperHz.
double parseFrequency (const juce::String& text, double upperHz);

// Output gain as decibels with one decimal; any gain up to 0.001 is "-inf dB".
juce::String decibels (double gain);

// Decibels typed (a trailing unit is ignored) to a linear gain; "-inf", as the readout
// shows its lowest value, is a gain of 0.
double parseDecibels (const juce::String& text);

// Modulation rates 0.01..20 Hz: three decimals below 0.1, one below 10, else the whole part.
juce::String modulationRate (double hz);
}   // namespace Readouts

namespace LfoUtils
{
// A free-running rate: three decimals below 1 Hz, one below 10 Hz, else the whole part.
juce::String hzLabel (float hz);
}   // namespace LfoUtils
