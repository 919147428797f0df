#include "UpdateChecker.h"

#include "ProductInfo.h"
#include "WebAddress.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <vector>

#include <dlfcn.h>

namespace
{
// A name lookup cannot be abandoned (libcurl's own clean-up waits for it), and one that
// gets no answer lasts as long as the resolver's time-outs allow. The worker making it
// is left to end on its own, holding only its shared state; this module's code then
// stays loaded until the process ends, so that the worker never runs on in code a host
// has unloaded, and no one waits for it: not the window that closes, not the unloading
// of the module, not the end of the process.
void leaveToFinishAlone (std::thread worker)
{
    [[maybe_unused]] static const bool codeKept = []
    {
        Dl_info module {};

        if (::dladdr (reinterpret_cast<void*> (&leaveToFinishAlone), &module) == 0 || module.dli_fname == nullptr)
            return false;

        // Never closed. The main program is not found this way, and it is never unloaded.
        return ::dlopen (module.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();

    worker.detach();
}

// Well-formed UTF-8 only (RFC 3629): a byte sequence that decodes to a character only
// when read leniently (an overlong form, a surrogate, a value past U+10FFFF, a sequence
// cut short) would let the same text pass for another.
bool isWellFormedUtf8 (const unsigned char* bytes, std::size_t size)
{
    std::size_t i = 0;

    while (i < size)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The continuation bytes that may follow this lead, the second's range first.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead == 0xe0)
            length = 3, low = 0xa0;
        else if (lead == 0xed)
            length = 3, high = 0x9f;
        else if (lead >= 0xe1 && lead <= 0xef)
            length = 3;
        else if (lead == 0xf0)
            length = 4, low = 0x90;
        else if (lead == 0xf4)
            length = 4, high = 0x8f;
        else if (lead >= 0xf1 && lead <= 0xf3)
            length = 4;
        else
            return false;

        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (std::size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return false;

        i += length;
    }

    return true;
}
}   // namespace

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
    bool running = false;

    {
        std::lock_guard<std::mutex> guard (state->lock);
        state->stopping = true;
        running = state->workerRunning;
        dropped.swap (state->pending);
    }

    // Only asks: the request is stopped on its own threads, since stopping one can take
    // as long as the name lookup in progress.
    state->cancellation.cancel();

    if (updateThread.joinable())
    {
        if (running)
            leaveToFinishAlone (std::move (updateThread));
        else
            updateThread.join();   // it has left its loop and is ending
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
        && (std::memchr (bytes, 0, body.getSize()) != nullptr
            || ! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (bytes), body.getSize())))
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

    // JUCE's stream can block in one call for as long as a server keeps dripping
    // bytes, so the deadline is enforced from outside by cancelling the stream. The
    // watchdog does that on its own thread for a cancellation too: cancelling the
    // stream waits for a name lookup in progress, which must not hold up the thread
    // that cancels.
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool done = false;
    bool stopAsked = false;
    std::thread watchdog;

    try
    {
        watchdog = std::thread (
            [&]
            {
                std::unique_lock<std::mutex> guard (watchLock);

                if (watchWake.wait_until (guard, deadline, [&] { return done || stopAsked; }) && done)
                    return;

                guard.unlock();
                stream.cancel();
            });
    }
    catch (const std::system_error&)
    {
        return {};
    }

    const auto stopWatching = [&]
    {
        {
            std::lock_guard<std::mutex> guard (watchLock);
            done = true;
        }

        watchWake.notify_all();
        watchdog.join();
    };

    if (! cancellation.setCanceller (
            [&]
            {
                {
                    std::lock_guard<std::mutex> guard (watchLock);
                    stopAsked = true;
                }

                watchWake.notify_all();
            }))
    {
        stopWatching();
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
    stopWatching();
    return result;
}
