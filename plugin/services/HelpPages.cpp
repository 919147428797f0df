/*
 * Makes the help pages on one worker thread, which sleeps until some page up to wantedUpTo is not
 * made at wantedSize. The message thread's prepare widens the wanted range or changes the size and
 * wakes the worker; isReady and image read its results under the shared lock. Each size change
 * bumps generation and raises abandon, so a page in hand for an older size is thrown away.
 * Finished pages are announced on the message thread through a weak pointer, which finds no owner
 * once this object is gone.
 */
#include "HelpPages.h"
#include "HelpPagesShared.h"

#include "AbandonedWorkers.h"
#include "kit/QWReduce.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>

namespace
{
constexpr std::chrono::milliseconds quietBeforeMaking { 1000 };
}   // namespace

HelpPages::HelpPages (std::array<Source, count> sources) : shared (std::make_shared<Shared> (sources))
{
    shared->owner = this;
    // The worker holds its own reference to the shared state, so that state outlives this object
    // when the worker is adopted.
    worker = std::thread (run, shared);
}

HelpPages::~HelpPages()
{
    bool decoding = false;
    {
        const std::lock_guard<std::mutex> l (shared->lock);
        shared->quit = true;
        shared->abandon = true;
        decoding = shared->busy;
    }
    shared->wake.notify_all();
    // From here on, announcements already posted find no owner and call nothing.
    shared->owner = nullptr;

    // A page cannot be stopped half decoded; the window does not wait for it.
    if (decoding)
        abandonedWorkers().adopt (std::move (worker), [s = shared] { return s->ended.load(); });
    else
        worker.join();
}

void HelpPages::prepare (int upToPage, juce::Rectangle<int> size)
{
    if (size.isEmpty())
        return;

    {
        const std::lock_guard<std::mutex> l (shared->lock);
        // The range only grows and is capped at count: with 2 wanted, asking for 1 keeps 2, and
        // asking for 5 gives 3.
        shared->wantedUpTo = juce::jlimit (shared->wantedUpTo, count, upToPage);
        shared->urgent = shared->urgent || upToPage > 1;
        if (shared->wantedSize != size.withZeroOrigin())
        {
            shared->wantedSize = size.withZeroOrigin();
            ++shared->generation;
            shared->abandon = true;
            // Each new size moves the start back, so a drag waits until one second after its last
            // size.
            shared->notBefore = std::chrono::steady_clock::now() + quietBeforeMaking;
        }
    }
    shared->wake.notify_all();
}

bool HelpPages::isReady (int page) const
{
    if (page < 1 || page > count)
        return false;
    const std::lock_guard<std::mutex> l (shared->lock);
    // An empty size is never ready, even though madeAt starts out empty.
    return ! shared->wantedSize.isEmpty() && shared->madeAt[(size_t) page - 1] == shared->wantedSize;
}

juce::Image HelpPages::image (int page) const
{
    if (page < 1 || page > count)
        return {};
    const std::lock_guard<std::mutex> l (shared->lock);
    return shared->images[(size_t) page - 1];
}

void HelpPages::run (std::shared_ptr<Shared> shared)
{
    auto& s = *shared;
    const WorkerEnded ended { s.ended };
    std::unique_lock<std::mutex> l (s.lock);

    for (;;)
    {
        s.wake.wait (l, [&s] { return s.quit || s.nextWanted() != 0; });
        // A loop, because a wait can end early or notBefore can move; a quit or an urgent request
        // ends it.
        while (! s.quit && ! s.urgent && std::chrono::steady_clock::now() < s.notBefore)
            s.wake.wait_until (l, s.notBefore);
        if (s.quit)
            return;
        // While waiting, the size may have returned to one the pages are already made at.
        if (s.nextWanted() == 0)
            continue;

        const int page = s.nextWanted();
        const auto size = s.wantedSize;
        const auto generation = s.generation;
        const auto source = s.sources[(size_t) page - 1];
        // Cleared for this page only; a prepare or the destructor raises it again and skips the
        // scaling.
        s.abandon = false;
        s.busy = true;
        l.unlock();

        // Shrunk from the full-size page with every pixel counted, so the small print stays
        // whole at small window sizes; the full-size page lives only for this step.
        juce::Image made;
        {
            juce::MemoryInputStream in (source.data, (size_t) juce::jmax (0, source.size), false);
            juce::PNGImageFormat png;
            const auto full = png.decodeImage (in);
            if (full.isValid() && ! s.abandon.load())
                made = QWReduce::to (full, size.getWidth(), size.getHeight());
        }

        l.lock();
        s.busy = false;
        if (s.quit)
            return;
        // The stale page is not stored, and the outer loop picks the same page again at the new
        // size.
        if (generation != s.generation)
            continue;   // asked for at another size meanwhile

        // A page that does not decode stays blank, and counts as ready all the same.
        s.images[(size_t) page - 1] = made;
        s.madeAt[(size_t) page - 1] = size;
        s.idle.notify_all();

        juce::MessageManager::callAsync (
            [weak = std::weak_ptr<Shared> (shared), page]
            {
                if (auto alive = weak.lock(); alive != nullptr && alive->owner != nullptr && alive->owner->onReady)
                    alive->owner->onReady (page);
            });
    }
}
