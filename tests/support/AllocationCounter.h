#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while a ScopedAllocationCount
// is alive. The global operator new of the test executable feeds it.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount() noexcept;

    std::size_t count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    std::size_t start;
};
