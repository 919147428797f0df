#include "UpdateChecker.h"

#include "AbandonedWorkers.h"
#include "ProductInfo.h"
#include "WebAddress.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

//==============================================================================
bool UpdateChecker::Cancellation::setCanceller (std::function<void()> stopRequest)
{
    std::lock_guard<std::mutex> guard (lock);

    if (cancelled)
        return false;

    canceller = std::move (stopRequest);
    return true;
}

void UpdateChecker::Cancellation::clearCanceller()
{
    // Once this returns, the registered function is not running and never runs.
    std::lock_guard<std::mutex> guard (lock);
    canceller = nullptr;
}

void UpdateChecker::Cancellation::cancel()
{
    std::lock_guard<std::mutex> guard (lock);
    cancelled = true;

    if (canceller)
        canceller();
}

bool UpdateChecker::Cancellation::isCancelled() const
{
    std::lock_guard<std::mutex> guard (lock);
    return cancelled;
}

//==============================================================================
UpdateChecker::State::State (juce::String baseToUse, Limits limitsToUse, Transport transportToUse)
    : base (baseToUse.trimCharactersAtEnd ("/")), limits (limitsToUse), transport (std::move (transportToUse))
{}

UpdateChecker::UpdateChecker (juce::String baseAddress, Limits limits, Transport transport)
    : state (std::make_shared<State> (baseAddress, limits, std::move (transport)))
{}

UpdateChecker::~UpdateChecker()
{
    *alive = false;

    std::deque<Job> dropped;

    {
        std::lock_guard<std::mutex> guard (state->lock);
        state->stopping = true;
        dropped.swap (state->pending);
    }

    state->cancellation.cancel();

    if (updateThread.joinable())
    {
        bool ended = false;

        {
            std::unique_lock<std::mutex> guard (state->lock);
            ended = state->idle.wait_for (guard, std::chrono::seconds (1), [this] { return ! state->workerRunning; });
        }

        if (ended)
            updateThread.join();
        else
            abandonedWorkers().adopt (std::move (updateThread),
                                      [s = state]
                                      {
                                          std::lock_guard<std::mutex> guard (s->lock);
                                          return ! s->workerRunning;
                                      });
    }

    // The callbacks of checks that never started die here, on the message thread.
}

juce::String UpdateChecker::defaultBaseAddress() { return ProductInfo::updateServerBase; }

juce::String UpdateChecker::operatingSystemWord()
{
    const auto type = juce::SystemStats::getOperatingSystemType();

    if (type == juce::SystemStats::Windows)
        return "win";

    if (type == juce::SystemStats::MacOSX)
        return "mac";

    return "linux";
}

juce::String UpdateChecker::requestAddress (const juce::String& baseAddress)
{
    return baseAddress.trimCharactersAtEnd ("/") + "/update/" + ProductInfo::updateProductWord + "/"
           + ProductInfo::version + "/" + operatingSystemWord();
}

UpdateChecker::Result UpdateChecker::interpretAnswer (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto size = static_cast<int> (body.getSize());

    // A captive portal's login page, an error text or bytes that are not text at all
    // also come with status 200: only the two answers the server gives count.
    if (size > 0
        && (std::memchr (bytes, 0, body.getSize()) != nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, size)))
        return {};

    const auto answer = juce::String::fromUTF8 (bytes, size).trim();

    if (answer == "no-update")
        return { true, false, {} };

    if (WebAddress::isSafe (answer))
        return { true, true, answer };

    return {};
}

void UpdateChecker::performUpdateCheck (Callback callback)
{
    {
        std::lock_guard<std::mutex> guard (state->lock);
        state->pending.push_back ({ requestAddress (state->base), std::move (callback) });

        if (state->workerRunning)
            return;

        state->workerRunning = true;
    }

    // The previous worker has already left its loop (clearing workerRunning is its
    // last step), so this join returns at once.
    if (updateThread.joinable())
        updateThread.join();

    try
    {
        updateThread = std::thread (run, state, alive);
    }
    catch (const std::system_error&)
    {
        std::deque<Job> failed;

        {
            std::lock_guard<std::mutex> guard (state->lock);
            state->workerRunning = false;
            failed.swap (state->pending);
        }

        for (auto& job : failed)
            deliver (alive, std::move (job.callback), {});
    }
}

void UpdateChecker::run (std::shared_ptr<State> state, std::shared_ptr<bool> alive)
{
    for (;;)
    {
        Job job;

        {
            std::lock_guard<std::mutex> guard (state->lock);

            if (state->stopping || state->pending.empty())
            {
                state->workerRunning = false;
                state->idle.notify_all();
                return;
            }

            job = std::move (state->pending.front());
            state->pending.pop_front();
        }

        const auto result = state->cancellation.isCancelled()
                                ? Result {}
                                : state->transport (job.address, state->limits, state->cancellation);

        deliver (alive, std::move (job.callback), result);
    }
}

void UpdateChecker::deliver (const std::shared_ptr<bool>& alive, Callback callback, Result result)
{
    juce::MessageManager::callAsync (
        [isAlive = alive, callback = std::move (callback), result]
        {
            if (*isAlive)
                callback (result.connected, result.updateAvailable, result.downloadUrl);
        });
}

UpdateChecker::Result UpdateChecker::httpGet (const juce::String& address, const Limits& limits,
                                              Cancellation& cancellation)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limits.deadlineMs);

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (limits.connectTimeoutMs).withNumRedirectsToFollow (5);

    if (! cancellation.setCanceller ([&stream] { stream.cancel(); }))
        return {};

    // JUCE's stream can block in one call for as long as a server keeps dripping
    // bytes, so the deadline is enforced from outside by cancelling the stream.
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool done = false;
    std::thread watchdog;

    try
    {
        watchdog = std::thread (
            [&]
            {
                std::unique_lock<std::mutex> guard (watchLock);

                if (! watchWake.wait_until (guard, deadline, [&] { return done; }))
                    stream.cancel();
            });
    }
    catch (const std::system_error&)
    {
        cancellation.clearCanceller();
        return {};
    }

    const auto readAnswer = [&]() -> Result
    {
        if (! stream.connect (nullptr) || stream.isError() || stream.getStatusCode() != 200)
            return {};

        juce::MemoryBlock body;
        char buffer[1024];

        while (! stream.isExhausted())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return {};

            const int got = stream.read (buffer, static_cast<int> (sizeof (buffer)));

            if (got < 0)
                return {};

            body.append (buffer, static_cast<size_t> (got));

            if (body.getSize() > limits.maxBodyBytes)
                return {};
        }

        // An error here means the body was cut short (reset, time-out, cancel).
        if (stream.isError())
            return {};

        return interpretAnswer (body);
    };

    const auto result = readAnswer();

    cancellation.clearCanceller();

    {
        std::lock_guard<std::mutex> guard (watchLock);
        done = true;
    }

    watchWake.notify_all();
    watchdog.join();
    return result;
}
