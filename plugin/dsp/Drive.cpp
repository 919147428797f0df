#include "../PluginProcessor.h"

void CGAP::processSaturation (juce::AudioBuffer<float>&, Smoother&, LfoState&, float)
{
}

void CGAP::processTone (juce::AudioBuffer<float>&, float, Smoother&, LfoState&)
{
}

void CGAP::processWaveFold (juce::AudioBuffer<float>&, Smoother&, Smoother&, LfoState&, float)
{
}

void CGAP::processSatAutoGain (juce::AudioBuffer<float>&, double, float, float, float)
{
}

void CGAP::processWaveFoldAutoGain (juce::AudioBuffer<float>&, double, float, float, float)
{
}
