#include "../PluginProcessor.h"

void CGAP::processWidth (juce::AudioBuffer<float>&, Smoother&)
{
}

void CGAP::processTremolo (juce::AudioBuffer<float>&, float, float, float, float)
{
}

void CGAP::processVibrato (juce::AudioBuffer<float>&, float, float)
{
}

void CGAP::processWowFlutter (juce::AudioBuffer<float>&, float, float)
{
}

void CGAP::processChorus (juce::AudioBuffer<float>&, float, float)
{
}

void CGAP::processFlanger (juce::AudioBuffer<float>&, float, float)
{
}

void CGAP::processPhaser (juce::AudioBuffer<float>&, float, float)
{
}
