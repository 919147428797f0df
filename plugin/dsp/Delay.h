#pragma once

#include "Stage.h"

#include <vector>

// The tempo-synchronised stereo delay: one line per channel with a 3 kHz damping
// one-pole in its feedback path. With the feedback loop closed around the chain, the
// stage records its input and the chain's output is written back into the lines
// once every module after the delay has run.
class DelayStage
{
public:
    // Lines as long as the longest delay at the host rate, silent; the times start at
    // step 4 and glide over 50 ms.
    void prepare (const StageSpec&);

    // Only the loop buffers follow the work block; the lines stay at the host rate.
    void setRate (const StageSpec&);

    // Samples of the longest delay at a host rate; none at a rate outside the supported
    // ones, where the formula's length would not fit an int or the memory.
    static int lineLength (double hostRate) noexcept
    {
        return hostRates::supported (hostRate) ? (int) (1152000.0 / (hostRate / 48000.0)) : 0;
    }

    // Write positions back to the start. Zeroing the lines would cost more than a
    // block's deadline; instead they read as silence wherever nothing has been written
    // since.
    void reset() noexcept;

    // Echoes of the block, added to it. Without loop mode the lines take the input plus
    // the damped echo times the feedback; in loop mode the input goes to loopL/loopR
    // and the lines are left for the write-back.
    void process (juce::AudioBuffer<float>&, Smoother& timeL, Smoother& timeR, float mixL, float mixR, float feedbackL,
                  float feedbackR, float bpm, bool slow, float width, float sampleRate, bool free, bool loopMode,
                  float* loopL, float* loopR) noexcept;

    // Loop mode over the stage's own times and loop buffers. Does nothing when no side
    // is fed (left mix at 0, and no right mix or no second channel).
    void processLooped (juce::AudioBuffer<float>&, float mixL, float mixR, float feedbackL, float feedbackR, float bpm,
                        bool slow, float width, float sampleRate, bool free) noexcept;

    // After the chain: writes the chain's output times the feedback plus the recorded
    // input where the last looped block's entries belong, limited to ±2.
    void closeLoop (const juce::AudioBuffer<float>& chainOutput) noexcept;

    int length = 0;
    std::vector<float> line[2];
    int writePos[2] {};
    // Until a line's write position has gone round once after a reset, only the
    // entries before the write position hold audio.
    bool filled[2] { true, true };
    float damp[2] {};
    std::vector<float> loop[2];
    Smoother time[2];

private:
    struct PendingLoop
    {
        bool due = false;
        bool side[2] {};
        int start[2] {};
        float feedback[2] {};
    };
    PendingLoop pending;
};
