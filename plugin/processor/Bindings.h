#pragma once

#include "../LfoUtils.h"
#include "BlockValues.h"

// How the processor's smoothers and LFOs are bound to their parameters: one row each,
// in the processor's tables (PluginProcessor.cpp).

// perBlock: the stages read the value once per block, so the block-rate skip-ahead
// moves it; hostRate: it runs after down-sampling.
struct SmootherRow
{
    Smoother CGAP::*smoother;
    int param;
    bool perBlock;
    bool hostRate = false;
};

// An LFO's parameters (-1 where it has none), whether its depth is read per block, and
// where its value at the start of the block goes when the chain reads it per block.
// The tremolo steps through its own table.
struct LfoRow
{
    LfoState CGAP::*lfo;
    int rate, free, phase, shape, mode, depth;
    bool depthPerBlock;
    float LfoBlockValues::*blockValue;
    bool tremoloSteps = false;
};

// A smoother of either table, with its parameter.
struct BoundSmoother
{
    Smoother* smoother;
    int param;
    bool perBlock;
    bool hostRate;
};

inline constexpr int smootherCount = 25, lfoCount = 13, lfoDepthCount = 12;
