#include "../PluginProcessor.h"

void CGAP::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    applyPendingReset();
}

void CGAP::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    applyPendingReset();
}
