#include "UpdateChecker.h"

#include "AbandonedWorkers.h"
#include "ProductInfo.h"
#include "WebAddress.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <curl/curl.h>
#include <dlfcn.h>

// CURLOPT_QUICK_EXIT: a name lookup left behind on a cancel or a time-out no longer
// holds up the end of the request.
#if LIBCURL_VERSION_NUM < 0x075700
#error "libcurl 7.87 or later is needed (CURLOPT_QUICK_EXIT)"
#endif

namespace
{
// Once per process, whoever else uses libcurl: its global set-up is thread-safe from
// 7.84 on, and it is never undone, since a name lookup left behind may still run on it.
bool updateCurlReady()
{
    static const bool ready = ::curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// A request ended while its name lookup was in progress leaves the lookup to finish on
// libcurl's resolver thread, which then frees what it used, in libcurl's code: libcurl
// must stay loaded until the process ends even if this module, which brought it in, is
// unloaded. This module itself is not kept.
void keepCurlLoadedForItsResolver()
{
    [[maybe_unused]] static const bool kept = []
    {
        Dl_info library {};

        if (::dladdr (reinterpret_cast<void*> (&::curl_easy_init), &library) == 0 || library.dli_fname == nullptr)
            return false;

        // Never closed.
        return ::dlopen (library.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
}

struct UpdateBody
{
    std::string bytes;
    std::size_t cap = 0;
    bool overflow = false;
    CURL* easy = nullptr;
};

std::size_t collectUpdateBody (char* data, std::size_t size, std::size_t count, void* user)
{
    auto& body = *static_cast<UpdateBody*> (user);
    const auto length = size * count;

    // A redirect's own page is no answer, whatever its length: it is let by.
    if (long status = 0;
        ::curl_easy_getinfo (body.easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 300 && status <= 399)
        return length;

    if (length > body.cap - body.bytes.size())
    {
        body.overflow = true;
        return 0;   // ends the transfer
    }

    body.bytes.append (data, length);
    return length;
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
struct UpdateChecker::Request
{
    Cancellation cancellation;

    std::mutex lock;
    std::optional<Result> result;   // set once by the worker

    std::atomic<bool> ended { false };   // the worker has left and touches nothing more

    static void work (std::shared_ptr<Request> shared, Transport transport, juce::String address, Limits limits,
                      Clock::time_point deadline)
    {
        auto& r = *shared;

        const WorkerEnded ended { r.ended };

        auto result = r.cancellation.isCancelled() ? Result {} : transport (address, limits, deadline, r.cancellation);

        const std::lock_guard<std::mutex> guard (r.lock);
        r.result = std::move (result);
    }
};

UpdateChecker::UpdateChecker (juce::String baseAddress, Limits limitsToUse, Transport transportToUse)
    : base (baseAddress.trimCharactersAtEnd ("/")), limits (limitsToUse), transport (std::move (transportToUse))
{}

UpdateChecker::~UpdateChecker()
{
    stopTimer();

    // Only asks: a request stops on its own thread. The callbacks of the checks die here,
    // on the message thread, without being called.
    for (auto& check : checks)
    {
        check.request->cancellation.cancel();
        letGo (check);
    }
}

void UpdateChecker::letGo (Check& check)
{
    if (! check.updateThread.joinable())
        return;

    if (check.request->ended)
        check.updateThread.join();   // it has left its function and is ending
    else
        abandonedWorkers().adopt (std::move (check.updateThread), [r = check.request] { return r->ended.load(); });
}

void UpdateChecker::performUpdateCheck (Callback callback)
{
    // Counted from here, before anything that could wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds (limits.deadlineMs);

    Check check { std::make_shared<Request>(), std::move (callback), deadline, {} };

    try
    {
        check.updateThread =
            std::thread (Request::work, check.request, transport, requestAddress (base), limits, deadline);
    }
    catch (const std::system_error&)
    {
        check.request->result = Result {};
    }

    checks.push_back (std::move (check));

    // Answers are looked for on the message thread while checks are open: the workers
    // post nothing, so none reaches the message manager, whatever state JUCE is in.
    if (! isTimerRunning())
        startTimer (answerPollMs);
}

void UpdateChecker::timerCallback()
{
    const std::weak_ptr<bool> stillHere = alive;

    while (! checks.empty())
    {
        auto& first = checks.front();
        std::optional<Result> result;

        {
            const std::lock_guard<std::mutex> guard (first.request->lock);
            result = first.request->result;
        }

        if (! result.has_value())
        {
            if (Clock::now() < first.deadline)
                break;

            // Its time is up: answered without the request, whatever holds it up.
            first.request->cancellation.cancel();
            result = Result {};
        }

        auto check = std::move (first);
        checks.pop_front();
        letGo (check);

        // The callback may ask again, or destroy this checker.
        check.callback (result->connected, result->updateAvailable, result->downloadUrl);

        if (stillHere.expired())
            return;
    }

    if (checks.empty())
        stopTimer();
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

bool UpdateChecker::mayFollowRedirect (const juce::String& from, const juce::String& to)
{
    // The scheme, in any case; nothing for an address that names none of the two.
    const auto rank = [] (const juce::String& address)
    {
        const auto scheme = address.upToFirstOccurrenceOf (":", false, false);

        if (! address.containsChar (':'))
            return -1;

        if (scheme.equalsIgnoreCase ("http"))
            return 0;

        if (scheme.equalsIgnoreCase ("https"))
            return 1;

        return -1;
    };

    const int fromRank = rank (from), toRank = rank (to);
    return fromRank >= 0 && toRank >= fromRank;
}

UpdateChecker::Result UpdateChecker::httpGet (const juce::String& address, const Limits& limits,
                                              Clock::time_point deadline, Cancellation& cancellation)
{
    const auto msLeft = [deadline]
    { return std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count(); };

    if (! updateCurlReady() || msLeft() <= 0)
        return {};

    // Each request has its own handles, connection and name cache: nothing of one
    // request waits for another.
    CURLM* const multi = ::curl_multi_init();
    CURL* const easy = ::curl_easy_init();
    bool added = false;

    const auto cleanUp = [&]
    {
        if (added)
            ::curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            ::curl_easy_cleanup (easy);

        if (multi != nullptr)
            ::curl_multi_cleanup (multi);
    };

    UpdateBody body;
    const auto userAgent = std::string ("curl/") + ::curl_version_info (CURLVERSION_NOW)->version;
    const long slowSeconds = std::max (1L, ((long) limits.connectTimeoutMs + 999) / 1000);

    const auto set = [easy] (CURLoption option, auto value)
    { return ::curl_easy_setopt (easy, option, value) == CURLE_OK; };

    // No signals (a worker thread); the threaded resolver; QUICK_EXIT so that ending the
    // request never joins a resolver thread stuck in a lookup that gets no answer.
    // Redirects are followed here, one at a time, so that each is judged on its own.
    if (multi == nullptr || easy == nullptr || ! set (CURLOPT_HTTPGET, 1L) || ! set (CURLOPT_NOSIGNAL, 1L)
        || ! set (CURLOPT_QUICK_EXIT, 1L) || ! set (CURLOPT_PROTOCOLS_STR, "http,https")
        || ! set (CURLOPT_FOLLOWLOCATION, 0L) || ! set (CURLOPT_USERAGENT, userAgent.c_str())
        || ! set (CURLOPT_LOW_SPEED_LIMIT, 100L) || ! set (CURLOPT_LOW_SPEED_TIME, slowSeconds)
        || ! set (CURLOPT_WRITEFUNCTION, collectUpdateBody) || ! set (CURLOPT_WRITEDATA, &body))
    {
        cleanUp();
        return {};
    }

    // Wakes the worker from its wait; it then sees the cancellation and ends.
    if (! cancellation.setCanceller ([multi] { ::curl_multi_wakeup (multi); }))
    {
        cleanUp();
        return {};
    }

    std::string url = address.toStdString();
    bool finished = false;
    CURLcode outcome = CURLE_OK;
    long status = 0;
    bool refused = false;

    for (int redirects = 0;; ++redirects)
    {
        const auto left = msLeft();
        const long connectMs = (long) std::min<long long> (limits.connectTimeoutMs, left);

        body = { {}, limits.maxBodyBytes, false, easy };
        finished = false;

        if (left <= 0 || ! set (CURLOPT_URL, url.c_str()) || ! set (CURLOPT_CONNECTTIMEOUT_MS, std::max (1L, connectMs))
            || ! set (CURLOPT_TIMEOUT_MS, (long) left) || ::curl_multi_add_handle (multi, easy) != CURLM_OK)
            break;

        added = true;

        for (;;)
        {
            int running = 0;

            if (::curl_multi_perform (multi, &running) != CURLM_OK)
                break;

            int queued = 0;

            while (const auto* message = ::curl_multi_info_read (multi, &queued))
            {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                {
                    finished = true;
                    outcome = message->data.result;
                }
            }

            if (finished || running == 0 || cancellation.isCancelled())
                break;

            const auto wait = msLeft();

            if (wait <= 0
                || ::curl_multi_poll (multi, nullptr, 0, (int) std::min<long long> (wait, 1000), nullptr) != CURLM_OK)
                break;
        }

        if (! finished || outcome != CURLE_OK || cancellation.isCancelled())
            break;

        status = 0;
        ::curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        const char* next = nullptr;

        // Only a redirect that names where to go leads anywhere; at most five of them.
        if (status < 300 || status > 399 || ::curl_easy_getinfo (easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK
            || next == nullptr)
            break;

        if (redirects == 5 || ! mayFollowRedirect (juce::String::fromUTF8 (url.c_str()), juce::String::fromUTF8 (next)))
        {
            refused = true;
            break;
        }

        url = next;
        ::curl_multi_remove_handle (multi, easy);
        added = false;
    }

    // From here nothing wakes the handles that are about to go.
    cancellation.clearCanceller();

    if (! finished || outcome == CURLE_OPERATION_TIMEDOUT)
        keepCurlLoadedForItsResolver();

    cleanUp();

    if (refused || ! finished || outcome != CURLE_OK || status != 200 || body.overflow)
        return {};

    return interpretAnswer (juce::MemoryBlock (body.bytes.data(), body.bytes.size()));
}
