/*
 * Tests a two-channel sample queue: pairs pushed one at a time come out in order through
 * pullSamples, which copies up to a given count into left and right arrays and returns how many it
 * copied. A full queue keeps what it holds and drops new pairs, so a queue made with 2048 holds
 * 2047. The tests cover empty pulls, overflow, partial pulls across the end of the ring, and a
 * producer thread racing a consumer.
 */
#include "kit/QWScopeCollector.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
struct Pulled
{
    std::vector<float> l, r;
    int n = 0;
};

Pulled pull (QWScopeCollector& q, int maxPairs, float fill = -99.0f)
{
    // Both arrays get at least one slot, even for maxPairs 0, and are prefilled with fill, so a
    // slot the pull never wrote still reads -99.
    Pulled p { std::vector<float> ((size_t) std::max (maxPairs, 1), fill),
               std::vector<float> ((size_t) std::max (maxPairs, 1), fill) };
    p.n = q.pullSamples (p.l.data(), p.r.data(), maxPairs);
    return p;
}

void pushRange (QWScopeCollector& q, int from, int to)
{
    // Pair i is (i, -i), so order and pairing can both be checked from the values.
    for (int i = from; i < to; ++i)
        q.pushSample ((float) i, (float) -i);
}
}

TEST (ScopeCollector, EmptyQueueLeavesArraysAlone)
{
    QWScopeCollector q (2048);
    auto p = pull (q, 2048);
    EXPECT_EQ (p.n, 0);
    EXPECT_EQ (p.l[0], -99.0f);
    EXPECT_EQ (pull (q, 0).n, 0);
}

TEST (ScopeCollector, FullQueueKeepsTheOldestAndDropsTheRest)
{
    QWScopeCollector q (2048);
    pushRange (q, 0, 3000);
    auto p = pull (q, 2048);
    // Pushing 3000 pairs keeps only the first 2047, one fewer than 2048.
    ASSERT_EQ (p.n, 2047);
    for (int i = 0; i < 2047; ++i)
    {
        ASSERT_EQ (p.l[(size_t) i], (float) i);
        ASSERT_EQ (p.r[(size_t) i], (float) -i);
    }
    EXPECT_EQ (p.l[2047], -99.0f);
    EXPECT_EQ (pull (q, 2048).n, 0);
}

TEST (ScopeCollector, PartialPullsAndWrapKeepOrderAndPairing)
{
    QWScopeCollector q (2048);
    pushRange (q, 0, 10);
    auto a = pull (q, 4);
    ASSERT_EQ (a.n, 4);
    EXPECT_EQ (a.l[3], 3.0f);
    auto b = pull (q, 2048);
    ASSERT_EQ (b.n, 6);
    EXPECT_EQ (b.l[0], 4.0f);
    EXPECT_EQ (b.r[5], -9.0f);

    // Walk the write position round the end of the ring several times.
    int next = 10;
    // Each round pushes 1500 pairs, fewer than 2047, so nothing is dropped while the write
    // position wraps.
    for (int round = 0; round < 5; ++round)
    {
        pushRange (q, next, next + 1500);
        auto c = pull (q, 2048);
        ASSERT_EQ (c.n, 1500);
        for (int i = 0; i < c.n; ++i)
        {
            ASSERT_EQ (c.l[(size_t) i], (float) (next + i));
            ASSERT_EQ (c.r[(size_t) i], (float) -(next + i));
        }
        next += 1500;
    }
}

TEST (ScopeCollector, ProducerAndConsumerOnTwoThreads)
{
    QWScopeCollector q (2048);
    constexpr int total = 200000;
    std::atomic<bool> done { false };

    std::thread producer (
        [&]
        {
            for (int i = 0; i < total; ++i)
                q.pushSample ((float) i, (float) (i + 1));
            done = true;
        });

    // Pairs may be dropped when the consumer falls behind, but what arrives is in
    // order and never torn between left and right.
    std::vector<float> l (256), r (256);
    float last = -1.0f;
    int received = 0;
    for (;;)
    {
        // done is read before the pull: if it was already true and the pull still returns 0, every
        // push came before the pull and nothing is left.
        const bool finished = done.load();
        const int n = q.pullSamples (l.data(), r.data(), 256);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_GT (l[(size_t) i], last);
            // The producer pushes (i, i + 1), so right is left plus 1 in every pair that arrives
            // whole.
            ASSERT_EQ (r[(size_t) i], l[(size_t) i] + 1.0f);
            last = l[(size_t) i];
        }
        received += n;
        if (finished && n == 0)
            break;
    }
    producer.join();
    EXPECT_GT (received, 0);
}
