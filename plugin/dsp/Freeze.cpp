#include "../PluginProcessor.h"

void CGAP::processFreeze (juce::AudioBuffer<float>&, float, float)
{
}
