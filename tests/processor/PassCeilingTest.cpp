#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using testutil::setParam;

// The chain's level rule: a pass that stays under +24 dBFS is left exactly as it is,
// one that would go over is brought back. So sessions that never get there sound as the
// chain did before any level rule (renders of that chain recorded as hashes), and no
// setting, slot list, automation, rate or block size takes the output past the ceiling.
namespace passlevel
{
constexpr float ceiling = 15.848932f;   // +24 dBFS
constexpr float limited = 1.9952623f;   // +6 dBFS, with the output limiter on
constexpr float silence = 0.001f;   // -60 dBFS

using Settings = std::vector<std::pair<std::string, float>>;

std::string db (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain), 1).toStdString() + " dBFS"; }

std::string slotId (int slot) { return "slot" + std::to_string (slot); }

// A processor at `rate` for blocks up to `block`, with plain and then normalised values
// set before it is prepared, and its randomness seeded.
std::unique_ptr<CGAP> makeProcessor (double rate, int block, const Settings& plain, const Settings& normalised = {})
{
    auto p = std::make_unique<CGAP>();
    for (const auto& [id, v] : plain)
        setParam (*p, id.c_str(), v);
    for (const auto& [id, v] : normalised)
        p->parameters.getParameter (id)->setValueNotifyingHost (v);
    p->prepareToPlay (rate, block);
    p->crackle.rng.setSeed (11);
    p->crusher.corruptRandom.setSeed (12);
    p->crusher.holdRandom.setSeed (13);
    return p;
}

// What came out of a render.
struct Trace
{
    std::uint64_t hash = 1469598103934665603ull;
    float peak = 0.0f;   // NaN counts as the loudest
    long loudestSample = -1;
    bool finite = true;
    // Samples past +6 dBFS: the first and the last.
    long firstOverLimited = -1, lastOverLimited = -1;
    // The longest stretch from a sample past +6 dBFS to the last one that follows it
    // with no gap longer than 10 ms.
    long longestOverLimited = 0;
    std::vector<double> sumOfSquares;   // per second
    float tailPeak = 0.0f;   // over the blocks `render` was told are the tail

    void take (const juce::AudioBuffer<float>& b, int n, long start, double rate, bool tail)
    {
        const long gap = (long) (0.01 * rate);
        for (int i = 0; i < n; ++i)
        {
            float loudest = 0.0f;
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
            {
                const float v = b.getSample (ch, i);
                std::uint32_t bits;
                std::memcpy (&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
                finite = finite && std::isfinite (v);
                loudest = std::max (loudest, std::abs (v));
                const auto second = (std::size_t) ((double) (start + i) / rate);
                if (sumOfSquares.size() <= second)
                    sumOfSquares.resize (second + 1);
                sumOfSquares[second] += (double) v * v / b.getNumChannels();
                if (! std::isfinite (v))
                    loudest = v;
            }
            const long at = start + i;
            if (! (loudest <= peak))
            {
                peak = loudest;
                loudestSample = at;
            }
            if (tail)
                tailPeak = std::max (tailPeak, loudest);
            if (! (loudest <= limited))
            {
                if (lastOverLimited < 0 || at - lastOverLimited > gap)
                    firstOverLimited = at;
                lastOverLimited = at;
                longestOverLimited = std::max (longestOverLimited, at - firstOverLimited + 1);
            }
        }
    }

    std::vector<double> rmsPerSecond (double rate) const
    {
        std::vector<double> r;
        for (double s : sumOfSquares)
            r.push_back (std::sqrt (s / rate));
        return r;
    }
};

// `blocks` blocks of `block` samples through `p`, the input from `fill` (block index,
// first sample), `automate` before each block; the last `tailBlocks` are the tail.
Trace render (CGAP& p, double rate, int block, int blocks,
              const std::function<void (juce::AudioBuffer<float>&, int, long)>& fill,
              const std::function<void (CGAP&, int)>& automate = {}, int tailBlocks = 0)
{
    juce::AudioBuffer<float> b (2, block);
    Trace t;
    long start = 0;
    for (int k = 0; k < blocks; ++k, start += block)
    {
        if (automate)
            automate (p, k);
        fill (b, k, start);
        testutil::process (p, b);
        t.take (b, block, start, rate, k >= blocks - tailBlocks);
    }
    return t;
}

// Uniform noise within ±level, its own on each side.
auto noise (float level, int seed = 5)
{
    return [level, rng = std::make_shared<juce::Random> (seed)] (juce::AudioBuffer<float>& b, int, long)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, level * (2.0f * rng->nextFloat() - 1.0f));
    };
}

auto sine (float level, double rate, long untilSample = -1)
{
    return [level, rate, untilSample] (juce::AudioBuffer<float>& b, int, long start)
    {
        testutil::fillSine (b, 440.0, rate, level, (int) start);
        if (untilSample >= 0)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    if (start + i >= untilSample)
                        b.setSample (ch, i, 0.0f);
    };
}
}

// Sessions whose passes stay well under the ceiling, with a module in several slots:
// bit for bit what the chain made before any level rule. The first three once came out
// quieter, from 6 dB to dying away, under a bound that scaled everything going into a
// module's later passes against a decaying reference; the comb's feedback was shared
// among its passes.
TEST (PassCeiling, StableSessionsRenderAsTheChainWithoutARule)
{
    using namespace passlevel;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto slot = [] (int i, ModuleId m) { return std::pair { slotId (i), (float) modules::index (m) }; };
    struct Case
    {
        const char* name;
        Settings settings;
        std::function<void (juce::AudioBuffer<float>&, int, long)> input;
        int blocks;
        std::uint64_t hash;
        std::function<void (CGAP&, int)> automate = {};
    };
    const Case cases[] {
        { "reverb at mix 0 in slots 12 and 13",
          { slot (12, ModuleId::reverb), { "reverb_mix", 0.0f } },
          sine (0.5f, rate),
          200,
          0xb439c08e2c828639ull },
        { "saturation between two delays",
          { slot (11, ModuleId::saturation), slot (12, ModuleId::delay), { "sat_drive", 1.0f } },
          sine (0.01f, rate),
          200,
          0x3d0dd55a43cbcef3ull },
        { "a frozen loop between two delays",
          { slot (12, ModuleId::delay) },
          sine (0.5f, rate, (long) rate),
          750,
          0x2fdb58eaf6db9031ull,
          [] (CGAP& p, int k)
          {
              if (k == 80)
                  setParam (p, "freeze", 1.0f);
          } },
        { "the comb in two slots at feedback 0.4",
          { slot (9, ModuleId::comb), { "comb_feedback", 0.4f }, { "comb_freq", 0.5f } },
          noise (0.25f),
          200,
          0xb590869d29c9862ull },
    };
    const bool print = std::getenv ("CG_PLAIN_PRINT") != nullptr;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor (rate, block, c.settings);
        const auto t = render (*p, rate, block, c.blocks, c.input, c.automate);
        if (print)
        {
            std::cout << c.name << ": 0x" << std::hex << t.hash << std::dec << ", peak " << t.peak
                      << ", RMS per second";
            for (double r : t.rmsPerSecond (rate))
                std::cout << ' ' << r;
            std::cout << '\n';
        }
        EXPECT_LT (t.peak, 2.0f);
        EXPECT_EQ (t.hash, c.hash) << "peak " << t.peak;
    }
}

namespace passlevel
{
// Never past the ceiling, nothing that is not finite, and with the limiter on, past
// +6 dBFS for no more than 10 ms at a time; `heard`: the tail is not silent.
void expectWithinCaps (const Trace& t, bool limiter, double rate, bool heard = true)
{
    EXPECT_TRUE (t.finite);
    EXPECT_LE (t.peak, ceiling) << "sample " << t.loudestSample << " reached " << db (t.peak);
    if (limiter)
    {
        EXPECT_LE ((double) t.longestOverLimited / rate, 0.01)
            << "past +6 dBFS from sample " << t.firstOverLimited << " to " << t.lastOverLimited;
    }
    if (heard)
    {
        EXPECT_GT (t.tailPeak, silence) << "the tail peaks at " << db (t.tailPeak);
    }
}

Settings slotsOf (ModuleId m, std::initializer_list<int> slots)
{
    Settings s;
    for (int i : slots)
        s.push_back ({ slotId (i), (float) modules::index (m) });
    return s;
}
}

// Loops and gains that run away with the chain as it was: the width module at full width
// adds 6 dB each pass, fifteen passes +78 dBFS and six +28 dBFS of noise at -12 dBFS;
// the Grind's split filter and slew in two slots with the chorus and vibrato between
// (values as a host automated them) +97 dBFS. Each is brought back within the caps,
// and the loop settles at a sound level rather than at the ceiling.
TEST (PassCeiling, RunawaysAreBroughtBack)
{
    using namespace passlevel;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    struct Case
    {
        const char* name;
        Settings plain, normalised;
        float settledPeak;   // the most the last second may reach, limiter off
    };
    auto width15 = slotsOf (ModuleId::noiseWidth, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 });
    width15.push_back ({ "width", 1.0f });
    auto width6 = slotsOf (ModuleId::noiseWidth, { 0, 1, 2, 3, 4, 5 });
    width6.push_back ({ "width", 1.0f });
    const Case cases[] {
        { "width in fifteen slots", width15, {}, ceiling },
        { "width in six slots", width6, {}, ceiling },
        { "the Grind's split filter and slew in two slots",
          {},
          { { "slot2", 0.857143f },
            { "slot6", 0.321644f },
            { "slot11", 0.714286f },
            { "slot13", 0.071429f },
            { "split_cut", 0.774375f },
            { "split_res", 0.850504f },
            { "bypass_split", 0.0f },
            { "chorus", 0.2672f },
            { "vibrato_depth", 0.435893f },
            { "slew", 0.73715f } },
          limited },
    };
    for (const auto& c : cases)
        for (bool limiter : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (limiter ? ", limiter on" : ", limiter off"));
            auto plain = c.plain;
            plain.push_back ({ "limiter", limiter ? 1.0f : 0.0f });
            auto p = makeProcessor (rate, block, plain, c.normalised);
            const int second = (int) std::ceil (rate / block);
            const auto t = render (*p, rate, block, 3 * second, noise (0.25f), {}, second);
            std::cout << c.name << (limiter ? ", limiter on" : ", limiter off") << ": peak " << db (t.peak)
                      << ", last second " << db (t.tailPeak) << ", longest past +6 dBFS "
                      << 1000.0 * (double) t.longestOverLimited / rate << " ms\n";
            expectWithinCaps (t, limiter, rate);
            if (! limiter)
            {
                EXPECT_LE (t.tailPeak, c.settledPeak);
            }
        }
}

// Automation moving modules into and out of slots while a pass is brought back: a
// module that comes into a slot starts at unity, whatever the slot held before. The
// width in every slot runs away; with the gate (at 0, so transparent) in slots 5 to 14
// the output is exactly that of a processor that had those slots all along (at the host
// rate); the width coming back is brought back again.
TEST (PassCeiling, AModuleComingIntoASlotStartsAtUnity)
{
    using namespace passlevel;
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    constexpr int phase = 50;   // half a second
    auto everywhere = slotsOf (ModuleId::noiseWidth, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 });
    auto gated = slotsOf (ModuleId::noiseWidth, { 0, 1, 2, 3, 4 });
    for (const auto& s : slotsOf (ModuleId::gate, { 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 }))
        gated.push_back (s);
    const auto setAll = [] (CGAP& p, const Settings& s)
    {
        for (const auto& [id, v] : s)
            setParam (p, id.c_str(), v);
    };
    Settings base { { "width", 1.0f }, { "limiter", 0.0f } };

    for (bool oversample : { false, true })
    {
        SCOPED_TRACE (oversample ? "oversampled" : "at the host rate");
        auto settings = base;
        settings.push_back ({ "oversample", oversample ? 1.0f : 0.0f });
        auto moved = settings, reference = settings;
        moved.insert (moved.end(), everywhere.begin(), everywhere.end());
        reference.insert (reference.end(), gated.begin(), gated.end());
        auto p = makeProcessor (rate, block, moved);
        auto ref = makeProcessor (rate, block, reference);

        juce::Random input (5);
        juce::AudioBuffer<float> b (2, block), r (2, block);
        Trace all;
        float largestDifference = 0.0f;
        for (int k = 0; k < 4 * phase; ++k)
        {
            const int inPhase = k / phase;
            if (k % phase == 0)
                setAll (*p, inPhase % 2 == 0 ? everywhere : gated);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    b.setSample (ch, i, 0.25f * (2.0f * input.nextFloat() - 1.0f));
            r.makeCopyOf (b, true);
            testutil::process (*p, b);
            testutil::process (*ref, r);
            all.take (b, block, (long) k * block, rate, true);
            if (inPhase % 2 == 1)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        largestDifference =
                            std::max (largestDifference, std::abs (b.getSample (ch, i) - r.getSample (ch, i)));
        }
        expectWithinCaps (all, false, rate);
        // Oversampled, the down-sampler's filters still ring with what came before.
        if (! oversample)
        {
            EXPECT_EQ (largestDifference, 0.0f);
        }
    }
}

// Random sessions as a hostile host makes them: a random rate, slots filled from a few
// modules (so most stand in several), every parameter at random (a module's bypass
// switch on one time in five), then 0.2 s in blocks of 1 to 1024 samples with up to
// three parameters moved before each, noise at -12 dBFS in. The output gain stays at
// unity and the host's bypass off; the mix, the oversampling switch and everything
// else move. Then every parameter but the slots goes back to its default, and the
// output must be heard again within 0.3 s, unless those settings mute it anyway: a pass
// brought back recovers once its cause has gone.
namespace passlevel
{
struct Worst
{
    float peak = 0.0f;
    int peakSeed = -1;
    double longestOverLimited = 0.0;
    int longestSeed = -1;
};

// One seed's session, with the limiter on or off; the worst so far takes it in.
void randomSession (int seed, bool limiter, Worst& worst)
{
    constexpr int maxBlock = 1024;
    SCOPED_TRACE ("seed " + std::to_string (seed) + (limiter ? ", limiter on" : ", limiter off"));
    juce::Random rng (seed);
    const double rate = std::array { 44100.0, 48000.0, 96000.0 }[(std::size_t) rng.nextInt (3)];

    auto p = std::make_unique<CGAP>();
    const auto params = p->getParameters();
    std::vector<juce::AudioProcessorParameter*> moving;
    for (auto* param : params)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        if (id != "bypass" && id != "output" && id != "limiter")
            moving.push_back (param);
    }
    // A module's bypass switch on one time in five, so that most modules run.
    for (auto* param : moving)
        param->setValueNotifyingHost (
            dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID().startsWith ("bypass_")
                ? (rng.nextFloat() < 0.2f ? 1.0f : 0.0f)
                : rng.nextFloat());
    std::array<int, 4> pool {};
    for (auto& m : pool)
        m = rng.nextInt (modules::count);
    const int poolSize = 1 + rng.nextInt (4);
    for (int i = 0; i < modules::count; ++i)
        setParam (*p, slotId (i).c_str(), (float) pool[(std::size_t) rng.nextInt (poolSize)]);
    setParam (*p, "limiter", limiter ? 1.0f : 0.0f);
    p->prepareToPlay (rate, maxBlock);
    p->crackle.rng.setSeed (seed);
    p->crusher.corruptRandom.setSeed (seed + 1);
    p->crusher.holdRandom.setSeed (seed + 2);

    juce::AudioBuffer<float> b (2, maxBlock);
    Trace t;
    long done = 0;
    const auto run = [&] (long samples, bool automate, long tailFrom)
    {
        for (const long end = done + samples; done < end;)
        {
            const int n = automate ? 1 + rng.nextInt (maxBlock) : 512;
            if (automate)
                for (int k = rng.nextInt (4); k > 0; --k)
                    moving[(std::size_t) rng.nextInt ((int) moving.size())]->setValueNotifyingHost (rng.nextFloat());
            juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    piece.setSample (ch, i, 0.25f * (2.0f * rng.nextFloat() - 1.0f));
            testutil::process (*p, piece);
            t.take (piece, n, done, rate, done >= tailFrom);
            done += n;
        }
    };
    run ((long) (0.2 * rate), true, std::numeric_limits<long>::max());

    Settings after { { "limiter", limiter ? 1.0f : 0.0f } };
    for (auto* param : moving)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto id = ranged->getParameterID();
        if (id.startsWith ("slot"))
            after.push_back ({ id.toStdString(), ranged->convertFrom0to1 (param->getValue()) });
        else
            param->setValueNotifyingHost (param->getDefaultValue());
    }
    run ((long) (0.4 * rate), false, done + (long) (0.3 * rate));

    expectWithinCaps (t, limiter, rate, false);
    // Silent only where those settings mute: then a processor that never saw the
    // session is silent too.
    if (! (t.tailPeak > silence))
    {
        auto fresh = makeProcessor (rate, 512, after);
        const auto heard =
            render (*fresh, rate, 512, (int) (0.4 * rate / 512), noise (0.25f), {}, (int) (0.1 * rate / 512));
        EXPECT_LE (heard.tailPeak, silence)
            << "the tail peaks at " << db (t.tailPeak) << " against " << db (heard.tailPeak) << " fresh";
    }
    if (! (t.peak <= worst.peak))
    {
        worst.peak = t.peak;
        worst.peakSeed = seed;
    }
    const double over = (double) t.longestOverLimited / rate;
    if (over > worst.longestOverLimited)
    {
        worst.longestOverLimited = over;
        worst.longestSeed = seed;
    }
}

// Each seed with the limiter off and on: the worst peak of each, and the longest time
// past +6 dBFS with it on. Stops at the first seed that fails.
void randomSessions (int firstSeed, int seeds)
{
    Worst off, on;
    for (int seed = firstSeed; seed < firstSeed + seeds && ! ::testing::Test::HasFailure(); ++seed)
    {
        randomSession (seed, false, off);
        randomSession (seed, true, on);
    }
    std::cout << "seeds " << firstSeed << " to " << firstSeed + seeds - 1 << ": limiter off, worst peak "
              << db (off.peak) << " (seed " << off.peakSeed << "); limiter on, worst peak " << db (on.peak) << " (seed "
              << on.peakSeed << "), longest past +6 dBFS " << 1000.0 * on.longestOverLimited << " ms (seed "
              << on.longestSeed << ")\n";
}
}

// A thousand seeds in two halves, which can run side by side.
TEST (PassCeiling, RandomSessionsStayWithinTheCapsFirstHalf) { passlevel::randomSessions (1, 500); }

TEST (PassCeiling, RandomSessionsStayWithinTheCapsSecondHalf) { passlevel::randomSessions (501, 500); }
