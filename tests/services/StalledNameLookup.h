#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A name server that never answers, for one made-up domain: the test program defines
// getaddrinfo itself (libcurl's resolver calls it), and a lookup of a name under
// stalledDomain blocks like one waiting for a reply that never comes, until release().
// Every other name is looked up as usual.
namespace servicetest::stalledLookup
{
inline constexpr const char* domain = "stalled.invalid";
inline constexpr const char* baseAddress = "https://updates.stalled.invalid";

// Makes the lookups of the domain block from now on and restarts the count of begun
// ones; lookups blocked earlier stay blocked until the next release().
void hold();

// Until at least this many lookups of the domain have begun since hold(); false only
// past a bound far beyond any expected wait.
bool waitForLookups (int count);

// Lookups of the domain begun and not yet returned.
int blocked();

// Every blocked lookup, and any later one until the next hold(), fails at once ("no
// such name").
void release();

// Stands by while something that must not wait for a blocked lookup runs: if it is
// still running far beyond any expected time, the lookups are released so that the
// test fails instead of hanging. finish() tells whether that was needed.
class ReleaseIfStuck
{
public:
    ReleaseIfStuck()
        : watcher (
            [this]
            {
                std::unique_lock<std::mutex> guard (lock);

                if (! changed.wait_for (guard, std::chrono::seconds (60), [this] { return finished; }))
                {
                    stuck = true;
                    release();
                }
            })
    {}

    ~ReleaseIfStuck() { finish(); }

    bool finish()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            finished = true;
        }

        changed.notify_all();

        if (watcher.joinable())
            watcher.join();

        return stuck;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool stuck = false;
    std::thread watcher;
};
}   // namespace servicetest::stalledLookup
