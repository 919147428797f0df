#include "../PluginProcessor.h"

void CGAP::runChain (juce::AudioBuffer<float>&, double)
{
}
