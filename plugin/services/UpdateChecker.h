#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct UpdateCheckLimits
{
    // The name lookup and the connection together; also ends a transfer slower than
    // 100 bytes/s for that long.
    int connectTimeoutMs = 5000;
    int deadlineMs = 10000;   // from asking to the answer, name lookup to last byte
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
// Every check answers by its deadline, counted from the moment it is asked for,
// whatever its request or any other check is doing: each has a worker of its own, and
// the checker, which polls for answers on the message thread, gives up on a request
// still running at its deadline and answers "no connection" itself. The deadline is
// the bound, not what answers most requests that get nowhere: a name lookup or a
// connection that gets no answer is given up by the connect time-out (5 s, the lookup
// counted in), and a server that sends less than 100 bytes/s for 5 s by the speed
// limit; either answers "no connection" about 5 s after that step began. The deadline
// answers what stays slow over several steps: a redirect whose lookup stalls after
// earlier steps took their time, or a server that sends just fast enough.
// Answers arrive in the order the checks were asked for; asking never blocks the
// message thread.
//
// Redirects are followed, at most five, to http and https addresses only, and never
// from https to http: an https request is never answered over a connection anyone on
// the way could read or change.
//
// Destroying the checker cancels its requests and no callback runs afterwards. It never
// waits for a worker: one still busy is handed to the keeper of abandoned workers
// (AbandonedWorkers.h), which joins it when JUCE shuts down or the code is unloaded. A
// cancelled request ends at once (libcurl leaves a name lookup in progress to its
// resolver thread and no longer waits for it), so that join is short, and a worker
// never reaches JUCE after its shutdown.
class UpdateChecker : private juce::Timer
{
public:
    using Callback = std::function<void (bool connected, bool updateAvailable, juce::String downloadUrl)>;
    using Limits = UpdateCheckLimits;
    using Clock = std::chrono::steady_clock;

    struct Result
    {
        bool connected = false;
        bool updateAvailable = false;
        juce::String downloadUrl;

        bool operator== (const Result&) const = default;
    };

    // Lets the checker stop a request in progress from another thread. A request
    // registers how to ask itself to stop while it runs; that function runs on the
    // cancelling thread (the message thread), so it only asks and never waits. Once
    // cancelled, a request that has not started yet does not start.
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

    // Performs one request on the check's worker thread, and should end by the
    // deadline; the checker answers without it when it does not.
    using Transport =
        std::function<Result (const juce::String& address, const Limits&, Clock::time_point deadline, Cancellation&)>;

    explicit UpdateChecker (juce::String baseAddress = defaultBaseAddress(), Limits limits = {},
                            Transport transport = httpGet);
    ~UpdateChecker() override;

    // Message thread. Starts a check and returns at once; the callback is called
    // exactly once on the message thread, by the check's deadline, unless this checker
    // is destroyed first.
    void performUpdateCheck (Callback callback);

    // base + "/update/cindergate/" + version + "/" + operatingSystemWord().
    static juce::String requestAddress (const juce::String& baseAddress);
    static juce::String operatingSystemWord();
    static juce::String defaultBaseAddress();

    // Whether a request to from may follow a redirect to to: both http or https (in any
    // case), and to not plain http when from is https.
    static bool mayFollowRedirect (const juce::String& from, const juce::String& to);

    // The HTTP request through libcurl, ended by the deadline or the cancellation.
    static Result httpGet (const juce::String& address, const Limits& limits, Clock::time_point deadline,
                           Cancellation& cancellation);

    // What the body of a 200 answer means (see above).
    static Result interpretAnswer (const juce::MemoryBlock& body);

private:
    // What a check's worker shares with the checker; the worker touches nothing else.
    struct Request;

    struct Check
    {
        std::shared_ptr<Request> request;
        Callback callback;
        Clock::time_point deadline;
        std::thread updateThread;
    };

    // How often the message thread looks for answers while checks are open.
    static constexpr int answerPollMs = 20;

    void timerCallback() override;
    static void letGo (Check& check);

    const juce::String base;
    const Limits limits;
    const Transport transport;

    std::deque<Check> checks;   // in the order asked for; message thread only
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
