#include "AbandonedWorkers.h"

#include <juce_events/juce_events.h>

#include <utility>

// When JUCE shuts down (the program quits, or a host lets go of the last instance) it
// deletes its shared objects, newest first, and a worker still drawing would make one of
// them again: JUCE's typeface cache, for the font every graphics context starts with. The
// late object is reported and leaked, or a worker uses one while it is being deleted.
// This watch is one of those objects, made anew with each adopted worker, so it is newer
// than anything the workers use and JUCE deletes it first: the workers end before
// anything they use goes.
class AbandonedWorkers::JuceShutdownWatch : private juce::DeletedAtShutdown
{
public:
    explicit JuceShutdownWatch (AbandonedWorkers& keeper) : owner (keeper) {}

    ~JuceShutdownWatch() override
    {
        bool current = false;
        {
            const std::lock_guard<std::mutex> guard (owner.lock);
            current = owner.juceShutdownWatch == this;
            if (current)
                owner.juceShutdownWatch = nullptr;
        }
        // A watch replaced by a newer one leaves the waiting to that one.
        if (current)
            owner.joinAll();
    }

private:
    AbandonedWorkers& owner;
};

AbandonedWorkers::~AbandonedWorkers()
{
    joinAll();

    // JUCE still up (the code is unloaded without its shutdown): the watch leaves JUCE's list.
    JuceShutdownWatch* watch = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);
        watch = juceShutdownWatch;
    }
    delete watch;
}

void AbandonedWorkers::adopt (std::thread thread, std::function<bool()> hasEnded)
{
    JuceShutdownWatch* replaced = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);

        std::erase_if (workers,
                       [] (Worker& w)
                       {
                           if (! w.hasEnded())
                               return false;

                           w.thread.join();
                           return true;
                       });

        workers.push_back ({ std::move (thread), std::move (hasEnded) });
        replaced = std::exchange (juceShutdownWatch, new JuceShutdownWatch (*this));
    }
    delete replaced;
}

void AbandonedWorkers::joinAll()
{
    std::vector<Worker> leaving;
    {
        const std::lock_guard<std::mutex> guard (lock);
        leaving.swap (workers);
    }
    for (auto& w : leaving)
        w.thread.join();
}

AbandonedWorkers& abandonedWorkers()
{
    static AbandonedWorkers workers;
    return workers;
}
