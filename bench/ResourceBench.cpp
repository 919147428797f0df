/*
 * Times decoding embedded images from the binary resources with ImageFileFormat::loadFrom, so each
 * iteration builds a new image from the raw bytes. decode handles one resource and reports its
 * byte size, while decodeBackgroundTheme decodes thirty frames per iteration.
 */
#include "BinaryData.h"

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
// What the editor pays to decode one embedded picture (no image cache in between).
void decode (benchmark::State& state, const char* data, int size)
{
    for (auto _ : state)
    {
        auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    // The counter holds the encoded size, not the size of the decoded image.
    state.counters["bytes"] = size;
}

void decodeBackgroundFrame (benchmark::State& state)
{
    decode (state, BinaryData::bgdark_0030_png, BinaryData::bgdark_0030_pngSize);
}
void decodeCanvasFrame (benchmark::State& state)
{
    decode (state, BinaryData::can_0060_png, BinaryData::can_0060_pngSize);
}
void decodeHelpPage (benchmark::State& state) { decode (state, BinaryData::help1_png, BinaryData::help1_pngSize); }

// A whole theme, as the editor loads it when the background animation is on.
void decodeBackgroundTheme (benchmark::State& state)
{
    std::vector<std::pair<const char*, int>> frames;
    for (int i = 1; i <= 30; ++i)
    {
        int size = 0;
        // For i = 7 the name is bgpb_0007_png; these lookups run once, before timing starts.
        const auto name = "bgpb_" + juce::String (i).paddedLeft ('0', 4) + "_png";
        frames.emplace_back (BinaryData::getNamedResource (name.toRawUTF8(), size), size);
    }
    for (auto _ : state)
        for (auto [data, size] : frames)
        {
            auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
            benchmark::DoNotOptimize (image.getPixelData());
        }
}
}   // namespace

BENCHMARK (decodeBackgroundFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeCanvasFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeHelpPage)->Unit (benchmark::kMillisecond);
// Fixed at three iterations, each decoding all thirty frames.
BENCHMARK (decodeBackgroundTheme)->Unit (benchmark::kMillisecond)->Iterations (3);
