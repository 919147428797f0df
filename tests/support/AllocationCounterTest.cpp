/*
 * Checks that a counter sees allocations made on its own thread and ignores those made on others.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST (AllocationCounter, CountsOnlyThisThreadWhileAlive)
{
    ScopedAllocationCount count;
    auto a = std::make_unique<int> (1);
    std::vector<float> v (100);
    // The lambda allocates on the other thread, so it is not counted; the std::thread's own state
    // is allocated here.
    std::thread other ([] { auto b = std::make_unique<double> (2.0); });
    other.join();
    EXPECT_EQ (count.count(), 3u) << "the unique_ptr, the vector and the std::thread state";
}
