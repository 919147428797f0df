#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Worker threads whose owner is gone before they could be stopped. They are joined when
// the next one arrives (those that have ended by then), when JUCE shuts down (before it
// deletes the shared objects a worker may still be using) and, at the latest, when the
// plug-in's code is unloaded, so no thread runs on in unloaded code or reaches JUCE after
// it has gone, and no owner has to wait for one while the user waits for a window to close.
class AbandonedWorkers
{
public:
    AbandonedWorkers() = default;
    ~AbandonedWorkers();

    void adopt (std::thread thread, std::function<bool()> hasEnded);

    // Waits for every worker adopted so far.
    void joinAll();

private:
    struct Worker
    {
        std::thread thread;
        std::function<bool()> hasEnded;
    };
    class JuceShutdownWatch;

    std::mutex lock;
    std::vector<Worker> workers;
    JuceShutdownWatch* juceShutdownWatch = nullptr;   // JUCE deletes it when it shuts down
};

// The one keeper of the process.
AbandonedWorkers& abandonedWorkers();

// Raises a worker's "ended" flag, the one its adopter asks about, as the worker's function
// returns. Made first in that function, it goes last: after the lock the worker holds is
// released, when nothing of the worker touches the shared state any more.
struct WorkerEnded
{
    std::atomic<bool>& flag;
    ~WorkerEnded() { flag = true; }
};
