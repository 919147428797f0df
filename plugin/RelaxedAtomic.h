#pragma once

#include <atomic>

// A value the audio thread writes and the editor reads while blocks run: every access
// is an atomic load or store with relaxed ordering, which on this platform costs the
// same as a plain one. Nothing is ordered against it; a reader sees the value of this
// block or the last one. Meant for one writing thread.
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic (T initial = T()) noexcept : value (initial) {}

    RelaxedAtomic (const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator= (const RelaxedAtomic&) = delete;

    operator T() const noexcept { return value.load (std::memory_order_relaxed); }
    T load() const noexcept { return value.load (std::memory_order_relaxed); }

    RelaxedAtomic& operator= (T v) noexcept
    {
        value.store (v, std::memory_order_relaxed);
        return *this;
    }

    // Read-modify-write by the one writer; not atomic as a whole.
    RelaxedAtomic& operator+= (T v) noexcept { return *this = load() + v; }

private:
    std::atomic<T> value;
    static_assert (std::atomic<T>::is_always_lock_free);
};
