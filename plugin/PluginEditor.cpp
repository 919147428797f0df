#include "PluginEditor.h"

CGAPE::CGAPE (CGAP& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p)
{
}

CGAPE::~CGAPE() = default;
