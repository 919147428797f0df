#pragma once

#include "Stage.h"

#include <vector>

// The freeze: while off it records the signal; switched on it loops the last stretch
// of the record, one loop per channel as long as the delay time of that side, and it
// crossfades 5 ms between live and loop at either switch.
class FreezeStage
{
public:
    // The controls the stage reads, once per block.
    struct Controls
    {
        bool on = false, free = false, slow = false;
        float timeL = 0.0f, timeR = 0.0f, width = 0.5f;
    };

    // Records as long as the delay lines, silent; the loop times glide over 10 ms at
    // the host rate.
    void prepare (const StageSpec&);
    // The records hold time at the host rate: nothing follows the processing rate.
    void setRate (const StageSpec&) noexcept {}

    // Recording restarts and the loop is dropped. The records are not zeroed (that
    // would cost more than a block's deadline): until a record's write position has
    // gone round once, only the entries before it hold audio.
    void reset() noexcept;

    void process (juce::AudioBuffer<float>&, float bpm, float sampleRate, const Controls&) noexcept;

    int length = 0;
    std::vector<float> record[2];
    int writePos[2] {};
    bool filled[2] { true, true };
    int loopStart[2] {};
    float loopPos[2] {};
    float loopLength[2] {};
    bool looping = false, wasOn = false;
    Smoother loopTime[2];
    // The live signal during a crossfade; long enough for 5 ms at any supported rate.
    std::vector<float> snapshot[2];
    int fadePos = 0, fadeLength = 0;
};
