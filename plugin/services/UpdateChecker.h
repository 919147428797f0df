#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct UpdateCheckLimits
{
    int connectTimeoutMs = 5000;   // also ends a transfer slower than 100 bytes/s for that long
    int deadlineMs = 10000;   // the whole request, connection to last byte
    std::size_t maxBodyBytes = 4096;
};

// Asks the update server whether a newer version exists: one GET of
// <base>/update/cindergate/<version>/<os> on a worker thread, the answer delivered
// on the message thread as (connected, updateAvailable, downloadUrl):
//   (false, false, "")   no usable answer: no connection, a status other than 200,
//                        a body over the cap, a stall or a drip past the deadline,
//                        or a body that is neither of the two answers below (a
//                        captive portal's page, another scheme, any other text,
//                        bytes that are not well-formed UTF-8);
//   (true, false, "")    the body, well-formed UTF-8 and trimmed, is exactly
//                        "no-update";
//   (true, true, url)    the body, trimmed, is a safe https address
//                        (WebAddress::isSafe), which url then holds.
//
// Checks run one after another on one worker, so results arrive in the order the
// checks were asked for, and asking never blocks the message thread. Destroying the
// checker cancels the running request and no callback runs afterwards. It never
// waits for the worker: one still busy (curl cannot abandon a name lookup in
// progress) is left to end on its own, and the code it runs then stays loaded until
// the process ends, so neither closing the editor nor unloading the plug-in waits for
// a check, and no thread runs on in unloaded code.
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

    // Lets the checker's owner stop a request in progress from another thread. A
    // request registers how to ask itself to stop while it runs; that function runs on
    // the cancelling thread (the message thread), so it only asks and never waits.
    // Once cancelled, a request that has not started yet does not start.
    class Cancellation
    {
    public:
        // False (and nothing registered) when already cancelled.
        bool setCanceller (std::function<void()> stopRequest);
        void clearCanceller();
        void cancel();
        bool isCancelled() const;

    private:
        mutable std::mutex lock;
        std::function<void()> canceller;
        bool cancelled = false;
    };

    // Performs one request; runs on the worker thread.
    using Transport = std::function<Result (const juce::String& address, const Limits&, Cancellation&)>;

    explicit UpdateChecker (juce::String baseAddress = defaultBaseAddress(), Limits limits = {},
                            Transport transport = httpGet);
    ~UpdateChecker();

    // Message thread. Queues a check and returns at once; the callback is called
    // exactly once on the message thread unless this checker is destroyed first.
    void performUpdateCheck (Callback callback);

    // base + "/update/cindergate/" + version + "/" + operatingSystemWord().
    static juce::String requestAddress (const juce::String& baseAddress);
    static juce::String operatingSystemWord();
    static juce::String defaultBaseAddress();

    // The HTTP request through JUCE's web stream, with the limits enforced.
    static Result httpGet (const juce::String& address, const Limits& limits, Cancellation& cancellation);

    // What the body of a 200 answer means (see above).
    static Result interpretAnswer (const juce::MemoryBlock& body);

private:
    struct Job
    {
        juce::String address;
        Callback callback;
    };

    // Everything the worker uses; shared with it so that a worker left behind
    // never touches a destroyed checker.
    struct State
    {
        State (juce::String baseToUse, Limits limitsToUse, Transport transportToUse);

        const juce::String base;
        const Limits limits;
        const Transport transport;
        Cancellation cancellation;

        std::mutex lock;
        std::deque<Job> pending;
        bool workerRunning = false;
        bool stopping = false;
    };

    static void run (std::shared_ptr<State> state, std::shared_ptr<bool> alive);
    static void deliver (const std::shared_ptr<bool>& alive, Callback callback, Result result);

    std::shared_ptr<State> state;

    // Read and written on the message thread only; shared with posted results.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    std::thread updateThread;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
