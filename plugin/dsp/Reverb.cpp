#include "../PluginProcessor.h"

void CGAP::processReverb (juce::AudioBuffer<float>&, float, float)
{
}
