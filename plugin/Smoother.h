#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The parameter smoother of the processor and of every stage: a linear ramp.
using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
