/*
 * Replaces every global operator new and delete of the program with versions built on malloc,
 * aligned_alloc and free, and counts each allocation made while at least one ScopedAllocationCount
 * is alive on the same thread. A counter records the thread's running tally when it is made, and
 * count() returns how far the tally has moved since. Nested counters each see everything allocated
 * since their own start, other threads' allocations never reach them, and deletes are never
 * counted.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Only ever grows, and is never reset: counters work by subtracting their starting value.
thread_local std::size_t allocationsOnThisThread = 0;
// The number of live counters on this thread. Allocations are tallied only while it is above zero.
thread_local int activeCounters = 0;

void* allocate (std::size_t size)
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;
    // A zero-size request becomes one byte, so new still returns a distinct non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;
    const auto a = static_cast<std::size_t> (align);
    // aligned_alloc wants a size that is a multiple of the alignment. For example, size 10 with
    // alignment 16 gives (10 + 15) / 16 * 16 = 16.
    const auto rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
}

ScopedAllocationCount::ScopedAllocationCount() noexcept : start (allocationsOnThisThread) { ++activeCounters; }
ScopedAllocationCount::~ScopedAllocationCount() noexcept { --activeCounters; }
std::size_t ScopedAllocationCount::count() const noexcept { return allocationsOnThisThread - start; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms count the same way and turn bad_alloc into a null return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Every form can use free, because every new above gets its memory from malloc or aligned_alloc.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
