// The stages on their own, without a processor: only the stage library's headers.
#include "dsp/Comb.h"
#include "dsp/Delay.h"
#include "dsp/Filters.h"
#include "dsp/Modulation.h"
#include "dsp/Reverb.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Both rates and both block sizes are equal, so each stage is prepared at one plain 48 kHz rate
// with 512-sample blocks on two channels.
const StageSpec spec { rate, rate, block, block, 2 };

// Sets current and target together, so the smoother holds this value from the first sample with no
// ramp.
Smoother steady (float value)
{
    Smoother s;
    s.reset (960);
    s.setCurrentAndTargetValue (value);
    return s;
}

// A stage with memory, driven through one block at a time.
struct StageRig
{
    // The lambdas capture the stages by reference, so a rig is only usable while those local
    // stages live.
    const char* name;
    std::function<void()> prepare;
    std::function<void (juce::AudioBuffer<float>&)> process;
    std::function<void()> reset;
};

// A unit sample at index 0 on both channels, the rest zero.
juce::AudioBuffer<float> impulse()
{
    juce::AudioBuffer<float> b (2, block);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    return b;
}

juce::AudioBuffer<float> silence()
{
    juce::AudioBuffer<float> b (2, block);
    b.clear();
    return b;
}
}

// Each stage rings on after an impulse, and after a reset it is silent again: what a
// preset load or a panic relies on, shown with no processor around the stage.
TEST (StageAlone, RingsAfterAnImpulseAndIsSilentAfterAReset)
{
    CombStage comb;
    Smoother combFeedback = steady (0.8f), combFrequency = steady (0.5f);
    LfoState combLfo;

    DelayStage delay;

    ReverbStage reverb;

    // Constructed at the top cutoff; the 200 Hz cutoff it is tested at comes from the smoother
    // passed to process.
    SvfStage lowpass { SvfStage::Type::lowpass, svf::maxCutoff };
    Smoother cutoff = steady (200.0f), resonance = steady (1.5f);
    LfoState filterLfo;

    FlangerStage flanger;

    const StageRig rigs[] = {
        { "comb", [&] { comb.prepare (spec); },
          [&] (auto& b) { comb.process (b, combFeedback, combFrequency, combLfo, 3, (float) rate); },
          [&] { comb.reset(); } },
        { "delay", [&] { delay.prepare (spec); },
          [&] (auto& b)
          {
              // Both delay times are read from the stage's own time fields, so the length is
              // whatever the stage holds after prepare.
              delay.process (b, delay.time[0], delay.time[1], 1.0f, 1.0f, 0.85f, 0.85f, 480.0f, false, 0.5f,
                             (float) rate, false, false, nullptr, nullptr);
          },
          [&] { delay.reset(); } },
        { "reverb", [&] { reverb.prepare (spec); }, [&] (auto& b) { reverb.process (b, 0.8f, 1.0f); },
          [&] { reverb.reset(); } },
        { "low-pass", [&] { lowpass.prepare (spec); },
          [&] (auto& b) { lowpass.process (b, cutoff, resonance, filterLfo, 3, (float) rate); },
          [&] { lowpass.reset(); } },
        { "flanger", [&] { flanger.prepare (spec); }, [&] (auto& b) { flanger.process (b, 1.0f, 0.5f); },
          [&] { flanger.reset(); } },
    };

    for (const auto& rig : rigs)
    {
        SCOPED_TRACE (rig.name);
        rig.prepare();

        auto first = impulse();
        rig.process (first);
        // Only the four silent blocks after the impulse count (2048 samples, about 43 ms), so the
        // impulse itself never counts as ringing.
        float ringing = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            auto b = silence();
            rig.process (b);
            ringing = std::max (ringing, b.getMagnitude (0, block));
        }
        EXPECT_GT (ringing, 1e-4f) << "the stage holds nothing to clear";

        // After the reset, eight silent blocks must come out exactly zero: any sample left in a
        // line or filter memory would show here.
        rig.reset();
        float afterReset = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            auto b = silence();
            rig.process (b);
            afterReset = std::max (afterReset, b.getMagnitude (0, block));
        }
        EXPECT_EQ (afterReset, 0.0f);
    }
}
