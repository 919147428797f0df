// What a careless host can hand the built bundle: blocks longer than it set up (through
// JUCE's hosting and through the raw VST3 interfaces), and rates from 1 Hz to 1 GHz. A
// case that crashes ends its own test process (each case is a test of its own).

#include "HostSupport.h"
#include "Parameters.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace
{
void setNormalised (juce::AudioPluginInstance& plugin, const char* id, float normalised)
{
    const int index = cgparams::indexOf (id);
    ASSERT_GE (index, 0) << id;
    plugin.getParameters()[index]->setValueNotifyingHost (normalised);
}

// Two tones, a different one on each side, continuing from `offset` samples in.
void fillTones (juce::AudioBuffer<float>& b, double rate, int offset)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i,
                         0.4f
                             * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch)
                                                 * (double) (offset + i) / rate));
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// The effect with its long lines and the reverb engaged, so that every size the
// rate and the block length set is used.
void engage (juce::AudioPluginInstance& plugin, bool oversampled)
{
    for (const auto& [id, v] :
         { std::pair { "reverb_mix", 0.5f }, std::pair { "delay_mix_l", 0.4f }, std::pair { "delay_mix_r", 0.4f },
           std::pair { "chorus", 0.5f }, std::pair { "comb_feedback", 0.5f } })
        setNormalised (plugin, id, v);
    setNormalised (plugin, "oversample", oversampled ? 1.0f : 0.0f);
}

// The plug-in's own audio interface behind an instance JUCE hosts.
class RawProcessor
{
public:
    explicit RawProcessor (juce::AudioPluginInstance& plugin)
    {
        if (auto* c = static_cast<Steinberg::Vst::IComponent*> (plugin.getPlatformSpecificData()))
            if (c->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk)
                processor = nullptr;
    }
    ~RawProcessor()
    {
        if (processor != nullptr)
            processor->release();
    }
    RawProcessor (const RawProcessor&) = delete;
    RawProcessor& operator= (const RawProcessor&) = delete;

    Steinberg::Vst::IAudioProcessor* get() const { return processor; }
    Steinberg::Vst::IAudioProcessor* operator->() const { return processor; }

private:
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

struct LongBlock
{
    int length;
    bool oversampled;
};

void PrintTo (const LongBlock& c, std::ostream* os) { *os << c.length << (c.oversampled ? " oversampled" : ""); }

class Vst3HostLongBlock : public ::testing::TestWithParam<LongBlock>
{};
}

// A block longer than the host prepared for comes out as the same blocks in pieces of
// the prepared length would: each instance below gets the same input, one in the long
// blocks and the other in pieces of 256.
TEST_P (Vst3HostLongBlock, IsProcessedAsPiecesOfThePreparedLength)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 256;
    const auto [length, oversampled] = GetParam();

    auto whole = loadBuiltPlugin (rate, prepared);
    auto pieces = loadBuiltPlugin (rate, prepared);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (pieces, nullptr);
    for (auto* plugin : { whole.get(), pieces.get() })
    {
        plugin->prepareToPlay (rate, prepared);
        engage (*plugin, oversampled);
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> input (2, length), long_ (2, length);
    for (int round = 0; round < 2; ++round)
    {
        fillTones (input, rate, round * length);
        long_.makeCopyOf (input);
        whole->processBlock (long_, midi);
        ASSERT_TRUE (allFinite (long_));
        EXPECT_GT (long_.getMagnitude (0, length), 0.01f);

        for (int start = 0; start < length; start += prepared)
        {
            const int n = std::min (prepared, length - start);
            juce::AudioBuffer<float> piece (2, n);
            for (int ch = 0; ch < 2; ++ch)
                piece.copyFrom (ch, 0, input, ch, start, n);
            pieces->processBlock (piece, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (long_.getSample (ch, start + i), piece.getSample (ch, i))
                        << "round " << round << " channel " << ch << " sample " << start + i;
        }
    }

    for (auto* plugin : { whole.get(), pieces.get() })
        plugin->releaseResources();
}

// The same over blocks of lengths drawn at random, shorter and longer than the prepared
// length in turn, as a careless host sends them: the long ones come out as their pieces.
TEST (Vst3HostLongBlocks, OfGeneratedLengthsAreProcessedAsTheirPieces)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 256;

    for (const bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled ? "oversampled" : "not oversampled");
        auto whole = loadBuiltPlugin (rate, prepared);
        auto pieces = loadBuiltPlugin (rate, prepared);
        ASSERT_NE (whole, nullptr);
        ASSERT_NE (pieces, nullptr);
        for (auto* plugin : { whole.get(), pieces.get() })
        {
            plugin->prepareToPlay (rate, prepared);
            engage (*plugin, oversampled);
        }

        std::mt19937 random (oversampled ? 2u : 1u);
        juce::MidiBuffer midi;
        int at = 0;
        for (int block = 0; block < 40; ++block)
        {
            const int length = std::uniform_int_distribution<int> (1, 5 * prepared) (random);
            SCOPED_TRACE (length);
            juce::AudioBuffer<float> input (2, length), long_ (2, length);
            fillTones (input, rate, at);
            at += length;
            long_.makeCopyOf (input);
            whole->processBlock (long_, midi);

            for (int start = 0; start < length; start += prepared)
            {
                const int n = std::min (prepared, length - start);
                juce::AudioBuffer<float> piece (2, n);
                for (int ch = 0; ch < 2; ++ch)
                    piece.copyFrom (ch, 0, input, ch, start, n);
                pieces->processBlock (piece, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (long_.getSample (ch, start + i), piece.getSample (ch, i))
                            << "block " << block << " channel " << ch << " sample " << start + i;
            }
        }

        for (auto* plugin : { whole.get(), pieces.get() })
            plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Lengths, Vst3HostLongBlock,
                          ::testing::Values (LongBlock { 257, false }, LongBlock { 1024, false },
                                             LongBlock { 8192, false }, LongBlock { 65536, false },
                                             LongBlock { 257, true }, LongBlock { 1024, true },
                                             LongBlock { 8192, true }, LongBlock { 65536, true }));

namespace
{
// A host talking to the plug-in's own interfaces, past JUCE's hosting: its setup, its
// activation and its process calls with buffers of its own.
struct RawCase
{
    const char* name;
    int setupMaximum;   // the longest block named in setupProcessing
    int length;   // the block process is given
    bool activated;
};

void PrintTo (const RawCase& c, std::ostream* os) { *os << c.name; }

class Vst3HostRawBlock : public ::testing::TestWithParam<RawCase>
{};
}

// The plug-in's answer is the block processed (or passed as it came, where it was never
// activated): finite, and as loud as a sound. A negative length holds no audio: the
// output buffers are left as they were.
TEST_P (Vst3HostRawBlock, NeverWritesPastWhatWasSetUp)
{
    using namespace Steinberg;
    const auto& c = GetParam();

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* component = static_cast<Vst::IComponent*> (plugin->getPlatformSpecificData());
    const RawProcessor processor (*plugin);
    ASSERT_NE (processor.get(), nullptr);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, c.setupMaximum, 48000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), kResultTrue);
    ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
    ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
    if (c.activated)
    {
        ASSERT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);
    }

    // Host buffers of the block's length, or of a few samples where the length is
    // negative, the output filled with a mark.
    const int frames = std::max (c.length, 16);
    juce::AudioBuffer<float> in (2, frames), out (2, frames);
    fillTones (in, 48000.0, 0);
    constexpr float mark = 3.0f;
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), mark, frames);

    float* inChannels[] { in.getWritePointer (0), in.getWritePointer (1) };
    float* outChannels[] { out.getWritePointer (0), out.getWritePointer (1) };
    Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inChannels;
    outBus.channelBuffers32 = outChannels;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = c.length;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    for (int call = 0; call < 3; ++call)
        processor->process (data);

    if (c.length < 0)
    {
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (ch), frames),
                       juce::Range<float> (mark, mark));
    }
    else
    {
        EXPECT_TRUE (allFinite (out));
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LT (out.getMagnitude (ch, 0, frames), mark) << "channel " << ch << " written";
            EXPECT_GT (out.getMagnitude (ch, 0, frames), 0.01f) << "channel " << ch;
        }
    }

    if (c.activated)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Setups, Vst3HostRawBlock,
    ::testing::Values (RawCase { "longerThanSetUpNeverActivated", 512, 2048, false },
                       RawCase { "longerThanSetUpActive", 512, 2048, true },
                       RawCase { "farLongerThanSetUpActive", 512, 100000, true },
                       RawCase { "noMaximumSetUp", 0, 64, true }, RawCase { "negativeMaximumSetUp", -1, 64, true },
                       RawCase { "negativeLength", 512, -1, true },
                       RawCase { "hugeMaximumSetUp", std::numeric_limits<int>::max(), 2048, true }));

// A rate no audio interface runs at is refused as a rate of 0 is: the instance takes the
// preparation without a crash, reports no latency (asked through its own interface, as
// the host side takes a change up later), and blocks pass as they came.
TEST (Vst3HostRates, PreparesOutsideTheSupportedRatesPassTheAudio)
{
    for (const double rate : { 1.0, 20.0, 25.0, 1000.0, 7999.0, 768001.0, 2.0e6, 1.0e7, 1.0e9 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        auto plugin = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        const RawProcessor processor (*plugin);
        ASSERT_NE (processor.get(), nullptr);
        engage (*plugin, true);
        plugin->prepareToPlay (48000.0, 256);
        ASSERT_GT (processor->getLatencySamples(), 0u) << "oversampling's latency before";

        plugin->releaseResources();
        plugin->prepareToPlay (rate, 256);
        EXPECT_EQ (processor->getLatencySamples(), 0u);

        juce::AudioBuffer<float> in (2, 256), b (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            fillTones (in, 48000.0, block * 256);
            b.makeCopyOf (in);
            plugin->processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (b.getSample (ch, i), in.getSample (ch, i)) << "block " << block;
        }
        plugin->releaseResources();
    }
}

// The top rates interfaces offer, twice over while oversampling, with the reverb in.
TEST (Vst3HostRates, TopRatesOversampledSound)
{
    for (const double rate : { 705600.0, 768000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        auto plugin = loadBuiltPlugin (rate, 512);
        ASSERT_NE (plugin, nullptr);
        engage (*plugin, true);
        plugin->prepareToPlay (rate, 512);

        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer midi;
        float loudest = 0.0f;
        // A tenth of a second.
        for (int block = 0; block < (int) (rate / 10.0) / 512; ++block)
        {
            fillTones (b, rate, block * 512);
            plugin->processBlock (b, midi);
            ASSERT_TRUE (allFinite (b)) << "block " << block;
            loudest = std::max (loudest, b.getMagnitude (0, 512));
        }
        EXPECT_GT (loudest, 0.05f);
        EXPECT_LT (loudest, 4.0f);
        plugin->releaseResources();
    }
}
