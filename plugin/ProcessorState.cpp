#include "PluginProcessor.h"

void CGAP::getStateInformation (juce::MemoryBlock&)
{
}

void CGAP::setStateInformation (const void*, int)
{
}
