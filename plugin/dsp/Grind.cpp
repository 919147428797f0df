#include "../PluginProcessor.h"

void CGAP::processBitcrush (juce::AudioBuffer<float>&, float, float, int, float, float, bool)
{
}

void CGAP::processLpSplitCrush (juce::AudioBuffer<float>&, Smoother&, Smoother&, LfoState&, float, float, int, float, float, bool, bool, float)
{
}

void CGAP::processSlew (juce::AudioBuffer<float>&, float, float)
{
}
