/*
 * Keeps a ring of recent input for each channel and returns each block delayed by a given latency,
 * so the dry copy lines up with the wet path. prepare sizes the rings and the output buffer and
 * must run before process. process writes the whole block first, then reads the block back
 * starting from where this block's writing began, minus the latency.
 */
#include "DryPath.h"

void DryPath::prepare (const StageSpec& s)
{
    length = s.hostBlock + 128;
    ring[0].assign ((size_t) length, 0.0f);
    ring[1].assign ((size_t) length, 0.0f);
    writePos = 0;
    buffer.setSize (2, s.hostBlock);
}

void DryPath::process (const juce::AudioBuffer<float>& input, int latency) noexcept
{
    const int n = input.getNumSamples();
    const int c = input.getNumChannels();
    const int len = length;

    if (n > 0 && c > 0)
    {
        const auto write = [&] (std::vector<float>& line, const float* src)
        {
            int pos = writePos;
            for (int i = 0; i < n; ++i)
            {
                line[(size_t) pos] = src[i];
                if (++pos == len)
                    pos = 0;
            }
        };
        const auto read = [&] (const std::vector<float>& line, float* dst)
        {
            // Reading starts latency samples before this block's first write, so a latency of 0
            // returns the block just written. Adding len keeps the modulo non-negative as long as
            // latency does not exceed len.
            int pos = (writePos - latency + len) % len;
            for (int i = 0; i < n; ++i)
            {
                dst[i] = line[(size_t) pos];
                if (++pos == len)
                    pos = 0;
            }
        };

        write (ring[0], input.getReadPointer (0));
        if (c >= 2)
            write (ring[1], input.getReadPointer (1));

        read (ring[0], buffer.getWritePointer (0));
        if (c >= 2)
            read (ring[1], buffer.getWritePointer (1));
    }

    // Advanced once after both reads, because each read must start from the block's starting write
    // position.
    writePos = (writePos + n) % len;
}
