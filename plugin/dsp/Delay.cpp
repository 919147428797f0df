#include "../PluginProcessor.h"

void CGAP::processDelay (juce::AudioBuffer<float>&, Smoother&, Smoother&, float, float, float, float, float, bool, float, float, bool, bool, float*, float*)
{
}
