#include "../PluginProcessor.h"

void CGAP::processNoiseGate (juce::AudioBuffer<float>&, float, double)
{
}

void CGAP::processMix (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, Smoother&)
{
}

void CGAP::processLimiter (juce::AudioBuffer<float>&)
{
}

void CGAP::processDCFilter (juce::AudioBuffer<float>&)
{
}

void CGAP::processScope (juce::AudioBuffer<float>&)
{
}

void CGAP::processAutoGain (juce::AudioBuffer<float>&, float, double, float, float)
{
}
