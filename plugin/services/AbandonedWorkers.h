#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Worker threads whose owner is gone before they could be stopped. They are joined when
// the next one arrives (those that have ended by then) and, at the latest, when the
// plug-in's code is unloaded, so no thread runs on in unloaded code and no owner has to
// wait for one while the user waits for a window to close.
class AbandonedWorkers
{
public:
    void adopt (std::thread thread, std::function<bool()> hasEnded)
    {
        std::lock_guard<std::mutex> guard (lock);

        std::erase_if (workers,
                       [] (Worker& w)
                       {
                           if (! w.hasEnded())
                               return false;

                           w.thread.join();
                           return true;
                       });

        workers.push_back ({ std::move (thread), std::move (hasEnded) });
    }

    ~AbandonedWorkers()
    {
        for (auto& w : workers)
            w.thread.join();
    }

private:
    struct Worker
    {
        std::thread thread;
        std::function<bool()> hasEnded;
    };

    std::mutex lock;
    std::vector<Worker> workers;
};

// The one keeper of the process.
AbandonedWorkers& abandonedWorkers();
