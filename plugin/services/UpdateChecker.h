#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// Asks the update server whether a newer version exists: one GET of
// <base>/update/cindergate/<version>/<os> on a worker thread, the answer delivered
// on the message thread as (connected, updateAvailable, downloadUrl):
//   (false, false, "")   no usable answer: no connection, a status other than 200,
//                        a body over the cap, a stall or a drip past the deadline;
//   (true, false, "")    the body, trimmed, is exactly "no-update";
//   (true, true, url)    any other body; url is the trimmed body when it is a safe
//                        https address (WebAddress::isSafe), else empty.
//
// Checks run one after another on one worker, so results arrive in the order the
// checks were asked for, and asking never blocks the message thread. Destroying the
// checker cancels the running request, returns within about a second, and no
// callback runs afterwards; callbacks are also destroyed on the message thread.
struct UpdateCheckLimits
{
    int connectTimeoutMs = 5000;  // also ends a transfer slower than 100 bytes/s for that long
    int deadlineMs = 10000;       // the whole request, connection to last byte
    std::size_t maxBodyBytes = 4096;
};

class UpdateChecker
{
public:
    using Callback = std::function<void (bool connected, bool updateAvailable, juce::String downloadUrl)>;

    using Limits = UpdateCheckLimits;

    struct Result
    {
        bool connected = false;
        bool updateAvailable = false;
        juce::String downloadUrl;

        bool operator== (const Result&) const = default;
    };

    explicit UpdateChecker (juce::String baseAddress = defaultBaseAddress(), Limits limits = {});
    ~UpdateChecker();

    // Message thread. Queues a check and returns at once; the callback is called
    // exactly once on the message thread unless this checker is destroyed first.
    void performUpdateCheck (Callback callback);

    // base + "/update/cindergate/" + version + "/" + operatingSystemWord().
    static juce::String requestAddress (const juce::String& baseAddress);
    static juce::String operatingSystemWord();
    static juce::String defaultBaseAddress();

    // What a body of 200 answer means (see above).
    static Result interpretAnswer (const juce::MemoryBlock& body);

private:
    struct Job
    {
        juce::String address;
        Callback callback;
    };

    void run();
    Result fetch (const juce::String& address);
    void deliver (Callback callback, Result result);

    const juce::String base;
    const Limits limits;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> pending;
    bool workerRunning = false;
    bool stopping = false;
    juce::WebInputStream* activeStream = nullptr;  // guarded by lock; cancelled by the destructor and the deadline

    // Read and written on the message thread only; shared with posted results.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    std::thread updateThread;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
