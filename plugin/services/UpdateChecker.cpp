#include "UpdateChecker.h"

#include "ProductInfo.h"
#include "WebAddress.h"

#include <juce_events/juce_events.h>

#include <cstring>

UpdateChecker::UpdateChecker (juce::String baseAddress, Limits limitsToUse)
    : base (baseAddress.trimCharactersAtEnd ("/")), limits (limitsToUse)
{
}

UpdateChecker::~UpdateChecker()
{
    *alive = false;

    std::deque<Job> dropped;

    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        dropped.swap (pending);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    wake.notify_all();

    if (updateThread.joinable())
        updateThread.join();

    // The callbacks of checks that never started die here, on the message thread.
}

juce::String UpdateChecker::defaultBaseAddress()
{
    return ProductInfo::updateServerBase;
}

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
    return baseAddress.trimCharactersAtEnd ("/") + "/update/" + ProductInfo::updateProductWord
           + "/" + ProductInfo::version + "/" + operatingSystemWord();
}

UpdateChecker::Result UpdateChecker::interpretAnswer (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto size = static_cast<int> (body.getSize());

    // Bytes that are not UTF-8 text are an answer, but no address.
    if (size > 0 && (std::memchr (bytes, 0, body.getSize()) != nullptr
                     || ! juce::CharPointer_UTF8::isValidString (bytes, size)))
        return { true, true, {} };

    const auto answer = juce::String::fromUTF8 (bytes, size).trim();

    if (answer == "no-update")
        return { true, false, {} };

    return { true, true, WebAddress::safeOrEmpty (answer) };
}

void UpdateChecker::performUpdateCheck (Callback callback)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        pending.push_back ({ requestAddress (base), std::move (callback) });

        if (workerRunning)
            return;

        workerRunning = true;
    }

    // The previous worker has already left its loop (it clears workerRunning as its
    // last step), so this join returns at once.
    if (updateThread.joinable())
        updateThread.join();

    try
    {
        updateThread = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        std::deque<Job> failed;

        {
            std::lock_guard<std::mutex> guard (lock);
            workerRunning = false;
            failed.swap (pending);
        }

        for (auto& job : failed)
            deliver (std::move (job.callback), {});
    }
}

void UpdateChecker::run()
{
    for (;;)
    {
        Job job;

        {
            std::lock_guard<std::mutex> guard (lock);

            if (stopping || pending.empty())
            {
                workerRunning = false;
                return;
            }

            job = std::move (pending.front());
            pending.pop_front();
        }

        const auto result = fetch (job.address);
        deliver (std::move (job.callback), result);
    }
}

void UpdateChecker::deliver (Callback callback, Result result)
{
    juce::MessageManager::callAsync ([isAlive = alive, callback = std::move (callback), result]
    {
        if (*isAlive)
            callback (result.connected, result.updateAvailable, result.downloadUrl);
    });
}

UpdateChecker::Result UpdateChecker::fetch (const juce::String& address)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limits.deadlineMs);

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (limits.connectTimeoutMs).withNumRedirectsToFollow (5);

    {
        std::lock_guard<std::mutex> guard (lock);

        if (stopping)
            return {};

        activeStream = &stream;
    }

    // JUCE's stream can block in one call for as long as a server keeps dripping
    // bytes, so the deadline is enforced from outside by cancelling the stream.
    bool done = false;
    std::thread watchdog;

    try
    {
        watchdog = std::thread ([&]
        {
            std::unique_lock<std::mutex> guard (lock);

            if (! wake.wait_until (guard, deadline, [&] { return done || stopping; }))
                stream.cancel();
        });
    }
    catch (const std::system_error&)
    {
        std::lock_guard<std::mutex> guard (lock);
        activeStream = nullptr;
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

    {
        std::lock_guard<std::mutex> guard (lock);
        done = true;
        activeStream = nullptr;
    }

    wake.notify_all();
    watchdog.join();
    return result;
}
