#include "../PluginProcessor.h"

void CGAP::processHighpass (juce::AudioBuffer<float>&, Smoother&, Smoother&, LfoState&, float)
{
}

void CGAP::processLowpass (juce::AudioBuffer<float>&, Smoother&, Smoother&, LfoState&, float)
{
}

void CGAP::processComb (juce::AudioBuffer<float>&, Smoother&, Smoother&, LfoState&, float)
{
}
