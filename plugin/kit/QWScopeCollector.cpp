/*
 * Stores each stereo pair interleaved in one float buffer at the slot the AbstractFifo hands out;
 * the consumer copies pairs out in up to two runs when the ring wraps.
 */
#include "QWScopeCollector.h"

QWScopeCollector::QWScopeCollector (int capacityToUse)
    : fifo (capacityToUse), buffer (static_cast<size_t> (2 * capacityToUse), 0.0f), capacity (capacityToUse)
{}

void QWScopeCollector::pushSample (float left, float right) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    // A one-pair write lands in the first block, or after a wrap in the second; neither means the
    // ring is full.
    const int slot = size1 > 0 ? start1 : (size2 > 0 ? start2 : -1);
    if (slot < 0)
        return;

    buffer[static_cast<size_t> (2 * slot)] = left;
    buffer[static_cast<size_t> (2 * slot + 1)] = right;
    fifo.finishedWrite (1);
}

int QWScopeCollector::pullSamples (float* left, float* right, int maxPairs) noexcept
{
    if (maxPairs <= 0)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToRead (maxPairs, start1, size1, start2, size2);

    // k runs on across both blocks, so left and right each need room for maxPairs values.
    int k = 0;
    const auto copy = [&] (int start, int count)
    {
        const float* src = buffer.data() + 2 * start;
        for (int i = 0; i < count; ++i, ++k)
        {
            left[k] = src[2 * i];
            right[k] = src[2 * i + 1];
        }
    };
    copy (start1, size1);
    copy (start2, size2);

    fifo.finishedRead (k);
    return k;
}
