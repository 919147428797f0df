/*
 * Tests UpdateChecker from outside. Most checks run against a LoopbackHttpServer whose handler
 * scripts the reply, or against the stalled domain, whose name lookups block. Each is waited for
 * with pumpUntil on the message loop. Tables of server scripts, raw bodies and redirect pairs fix
 * which replies give which (connected, updateAvailable, downloadUrl) triple. Other tests destroy a
 * checker mid-request and expect it to return within seconds, with its callbacks destroyed
 * uncalled. Tests using the stalled domain call hold() first and end with release(), then wait
 * until no lookup is blocked.
 */
#include "LoopbackHttpServer.h"
#include "ServiceTestSupport.h"
#include "StalledNameLookup.h"
#include "services/AbandonedWorkers.h"
#include "services/ProductInfo.h"
#include "services/UpdateChecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ostream>

using servicetest::LoopbackHttpServer;
using servicetest::pumpUntil;
namespace stalledLookup = servicetest::stalledLookup;
using Connection = LoopbackHttpServer::Connection;
using Clock = std::chrono::steady_clock;

// Lets gtest print a Result as its triple when an EXPECT_EQ on results fails.
void PrintTo (const UpdateChecker::Result& r, std::ostream* os)
{
    *os << "(" << r.connected << ", " << r.updateAvailable << ", \"" << r.downloadUrl << "\")";
}

namespace
{
// Short limits keep the stalled cases quick; the ones in use are the defaults.
const UpdateChecker::Limits testLimits { 1000, 2000, 4096 };

// Far beyond the deadline: a check that is not ended by its own limits fails here.
constexpr auto timeBound = std::chrono::seconds (10);

// The path every check asks for below its base address. Tests compare server.paths() against it to
// count requests and redirects.
const std::string requestPath = std::string ("/update/cindergate/") + ProductInfo::version + "/linux";

// The triple for any reply that is not a usable answer, as well as for no reply at all.
const UpdateChecker::Result noConnection { false, false, {} };
const UpdateChecker::Result upToDate { true, false, {} };

// Builds the triple expected when the body is an acceptable address, decoding it as UTF-8 as the
// checker's url is expected to be.
UpdateChecker::Result updateAt (const char* address) { return { true, true, juce::String::fromUTF8 (address) }; }

struct Outcome
{
    UpdateChecker::Result result;
    // Set by the callback, so each test can require that answers arrive on the message thread.
    bool onMessageThread = false;
    // Measured from just before performUpdateCheck to the callback, and compared with timeBound.
    Clock::duration took {};
};

// One check, waited for on the message loop.
Outcome checkOnce (const std::string& base, UpdateChecker::Limits limits = testLimits)
{
    Outcome outcome;
    // Read by pumpUntil and written by the callback, both on the message thread, so a plain bool
    // serves.
    bool done = false;
    // The checker lives until this function returns, which is after the callback, so no test here
    // destroys a running check.
    UpdateChecker checker (base, limits);
    const auto start = Clock::now();

    checker.performUpdateCheck (
        [&] (bool connected, bool available, juce::String url)
        {
            outcome.result = { connected, available, url };
            outcome.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            outcome.took = Clock::now() - start;
            done = true;
        });

    // pumpUntil reports false when it gives up; the expectation then fails, and the outcome is
    // returned as it stands.
    EXPECT_TRUE (pumpUntil ([&] { return done; })) << "no answer long after the deadline";
    return outcome;
}

// Status 200 with the given body, the only status the table treats as a possible answer.
void answer (Connection& c, const std::string& body) { c.respond (200, body); }

// One server behaviour. The name doubles as the first path segment, so one server routes each
// request to its row.
struct ServerCase
{
    const char* name;
    std::function<void (Connection&)> script;
    UpdateChecker::Result expected;
};

void PrintTo (const ServerCase& c, std::ostream* os) { *os << c.name; }

// bodyAtCap sends 9 + 4087 = 4096 bytes and is read; bodyOverCap sends 9 + 4088 = 4097 bytes and
// gives noConnection.
const ServerCase serverCases[] = {
    { "noUpdate", [] (auto& c) { answer (c, "no-update"); }, upToDate },
    { "noUpdateWithLineBreak", [] (auto& c) { answer (c, "no-update\r\n"); }, upToDate },
    { "noUpdateWithBlanks", [] (auto& c) { answer (c, "  no-update \t"); }, upToDate },
    { "noUpdateInOtherCase", [] (auto& c) { answer (c, "No-Update"); }, noConnection },
    { "address", [] (auto& c) { answer (c, "https://example.com/get/1.2"); },
      updateAt ("https://example.com/get/1.2") },
    { "addressWithBlanks", [] (auto& c) { answer (c, "\n https://example.com/get \n"); },
      updateAt ("https://example.com/get") },
    { "addressInUtf8", [] (auto& c) { answer (c, "https://example.com/caf\xc3\xa9"); },
      updateAt ("https://example.com/caf\xc3\xa9") },
    { "addressInCapitals", [] (auto& c) { answer (c, "HTTPS://EXAMPLE.COM/GET"); },
      updateAt ("HTTPS://EXAMPLE.COM/GET") },
    // Status 200 with anything but the two answers is no usable answer.
    { "captivePortalLoginPage",
      [] (auto& c)
      { answer (c, "<!DOCTYPE html>\n<html><body><form action=\"/login\">Log in</form></body></html>\n"); },
      noConnection },
    { "plainHttpAddress", [] (auto& c) { answer (c, "http://example.com/get"); }, noConnection },
    { "fileAddress", [] (auto& c) { answer (c, "file:///etc/passwd"); }, noConnection },
    { "scriptAddress", [] (auto& c) { answer (c, "javascript:alert(1)"); }, noConnection },
    { "httpsWithoutHost", [] (auto& c) { answer (c, "https:///get"); }, noConnection },
    { "plainText", [] (auto& c) { answer (c, "Service temporarily unavailable"); }, noConnection },
    { "commandAsAddress", [] (auto& c) { answer (c, "https://example.com/$(reboot) now"); }, noConnection },
    { "notUtf8", [] (auto& c) { answer (c, "https://example.com/\xff\xfe"); }, noConnection },
    { "emptyBody", [] (auto& c) { answer (c, ""); }, noConnection },
    { "bodyAtCap", [] (auto& c) { answer (c, "no-update" + std::string (4096 - 9, ' ')); }, upToDate },
    { "bodyOverCap", [] (auto& c) { answer (c, "no-update" + std::string (4097 - 9, ' ')); }, noConnection },
    { "notFoundPage", [] (auto& c) { c.respond (404, "no-update"); }, noConnection },
    { "serverError", [] (auto& c) { c.respond (500, "https://example.com/get"); }, noConnection },
    { "captivePortalRedirectWithoutTarget", [] (auto& c) { c.respond (302, "<html>log in</html>"); }, noConnection },
    { "stallBeforeHeaders", [] (auto& c) { c.stall(); }, noConnection },
    { "stallAfterHeaders",
      [] (auto& c)
      {
          // The headers promise 9 bytes, but only 3 arrive before the stall, so the body never
          // completes.
          c.send ("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nno-");
          c.stall();
      },
      noConnection },
    { "bodyCutShort", [] (auto& c) { c.send ("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nno-"); }, noConnection },
    { "slowDrip",
      [] (auto& c)
      {
          // 40 bytes every 100 ms: fast enough for curl's low-speed guard, never ending.
          if (! c.send ("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
              return;
          // send fails once the checker drops the connection, and a true pause also ends the
          // script, so the server thread never loops forever.
          while (c.send (std::string (40, ' ')) && ! c.pause (std::chrono::milliseconds (100))) {}
      },
      noConnection },
    { "dripOfHeaders",
      [] (auto& c)
      {
          if (! c.send ("HTTP/1.1 200 OK\r\n"))
              return;
          // About 60 bytes of header every 100 ms; the blank line that ends the headers never
          // comes.
          while (c.send ("X-Drip: 0123456789012345678901234567890123456789\r\n")
                 && ! c.pause (std::chrono::milliseconds (100)))
          {}
      },
      noConnection },
    { "floodOfOneMegabyte", [] (auto& c) { answer (c, std::string (1024 * 1024, 'x')); }, noConnection },
    { "endlessBody",
      [] (auto& c)
      {
          if (! c.send ("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nno-update"))
              return;
          // With no length and "Connection: close", the body ends only when the connection does,
          // so this runs until the checker hangs up.
          while (c.send (std::string (4096, ' '))) {}
      },
      noConnection },
    { "aByteASecond",
      [] (auto& c)
      {
          if (! c.send ("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"))
              return;
          // Reading all 9 bytes would take about nine seconds; the check is expected to end with
          // noConnection inside timeBound instead.
          for (char byte : std::string ("no-update"))
              if (! c.send (std::string (1, byte)) || c.pause (std::chrono::seconds (1)))
                  return;
      },
      noConnection },
    { "redirectToAnotherScheme", [] (auto& c) { c.respond (302, "", "Location: ftp://127.0.0.1/no-update\r\n"); },
      noConnection },
};

class UpdateAnswer : public ::testing::TestWithParam<ServerCase>
{};

// Every row is answered with the row's triple, on the message thread, within timeBound, and after
// exactly one request.
TEST_P (UpdateAnswer, GivesItsTripleInBoundedTime)
{
    LoopbackHttpServer server (
        [] (const std::string& path, Connection& c)
        {
            // Paths outside the table fall through to a 404, which maps to noConnection.
            for (auto& row : serverCases)
                if (path == std::string ("/") + row.name + requestPath)
                    return row.script (c);

            c.respond (404, "unknown");
        });

    // The row's name becomes part of the base, so the request reaches the row's script.
    const auto outcome = checkOnce (server.baseAddress() + "/" + GetParam().name);

    EXPECT_EQ (outcome.result, GetParam().expected);
    EXPECT_TRUE (outcome.onMessageThread);
    EXPECT_LT (outcome.took, timeBound);
    // Exactly one request shows there was no retry and that the refused redirect in
    // redirectToAnotherScheme was not followed.
    EXPECT_EQ (server.paths(), std::vector<std::string> { std::string ("/") + GetParam().name + requestPath });
}

INSTANTIATE_TEST_SUITE_P (Server, UpdateAnswer, ::testing::ValuesIn (serverCases),
                          [] (const auto& row) { return std::string (row.param.name); });

// What a 200 answer's body means when it is anything but well-formed: bytes that read
// as an address or as "no-update" only when decoded leniently, and addresses whose
// authority does not parse.
struct BodyCase
{
    const char* name;
    std::string body;
    UpdateChecker::Result expected;
};

void PrintTo (const BodyCase& c, std::ostream* os) { *os << c.name; }

// nulInside passes an explicit length of 10, so the byte after "no-update" stays in the body; the
// literal alone would drop it.
const BodyCase bodyCases[] = {
    { "overlongSlash", "https://x.example/\xc0\xaf", noConnection },
    { "overlongThreeBytes", "https://x.example/\xe0\x80\xaf", noConnection },
    { "overlongFourBytes", "https://x.example/\xf0\x80\x80\xaf", noConnection },
    { "surrogate", "https://x.example/\xed\xa0\x80", noConnection },
    { "pastTheLastCharacter", "https://x.example/\xf4\x90\x80\x80", noConnection },
    { "leadByteBeyondF4", "https://x.example/\xf5\x80\x80\x80", noConnection },
    { "strayContinuation", "https://x.example/\x80", noConnection },
    { "sequenceCutShort", "https://x.example/\xe2\x82", noConnection },
    { "overlongNoUpdate", "no\xc0\xadupdate", noConnection },
    { "nulInside", std::string ("no-update\0", 10), noConnection },
    { "bracketNeverClosed", "https://[", noConnection },
    { "notAnIPv6Address", "https://[x.example]/get", noConnection },
    { "textAfterTheBracket", "https://[::1]x/get", noConnection },
    { "portNotANumber", "https://x.example:http/get", noConnection },
    { "portTooLarge", "https://x.example:65536/get", noConnection },
    { "twoAtSigns", "https://a@b@x.example/get", noConnection },
    { "hostWithABadEscape", "https://x%zz.example/get", noConnection },
    { "hostWithAnAngleBracket", "https://x<y.example/get", noConnection },
    // The largest characters of each length, the smallest of three and four bytes (of
    // two, the first that is no control character) and those around the surrogates
    // are well formed.
    { "everyLength",
      "https://x.example/"
      "\xc2\xa1\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
      updateAt ("https://x.example/"
                "\xc2\xa1\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf") },
    { "ipv6Host", "https://[2001:db8::1]:443/get", updateAt ("https://[2001:db8::1]:443/get") },
    { "userPortAndEscapes", "https://u:p@x%41.example:8443/a%20b", updateAt ("https://u:p@x%41.example:8443/a%20b") },
    { "internationalHost", "https://caf\xc3\xa9.example/get", updateAt ("https://caf\xc3\xa9.example/get") },
};

class UpdateBody : public ::testing::TestWithParam<BodyCase>
{};

TEST_P (UpdateBody, IsAnAnswerOnlyWhenWellFormed)
{
    const auto& body = GetParam().body;
    // No server: the bytes go straight to interpretAnswer, and the MemoryBlock keeps an embedded
    // NUL.
    EXPECT_EQ (UpdateChecker::interpretAnswer (juce::MemoryBlock (body.data(), body.size())), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Bodies, UpdateBody, ::testing::ValuesIn (bodyCases),
                          [] (const auto& row) { return std::string (row.param.name); });

// A relative Location is resolved against the server that sent it, and the answer after the hop is
// used.
TEST (UpdateCheck, FollowsARedirectToTheAnswer)
{
    LoopbackHttpServer server (
        [] (const std::string& path, Connection& c)
        {
            if (path == "/moved" + requestPath)
                c.respond (302, "", "Location: /new/place\r\n");
            else if (path == "/new/place")
                c.respond (200, "no-update");
            else
                c.respond (404, "");
        });

    // The base ends with a slash, yet the expected path has one slash before the request path, as
    // requestAddress gives in the last test.
    EXPECT_EQ (checkOnce (server.baseAddress() + "/moved/").result, upToDate);
    EXPECT_EQ (server.paths(), (std::vector<std::string> { "/moved" + requestPath, "/new/place" }));
}

TEST (UpdateCheck, ARedirectLoopEndsAfterFiveRedirects)
{
    // Every path redirects to itself, so only the checker's own count can end the chain.
    LoopbackHttpServer server ([] (const std::string& path, Connection& c)
                               { c.respond (302, "", "Location: " + path + "\r\n"); });

    EXPECT_EQ (checkOnce (server.baseAddress()).result, noConnection);
    // Six requests: the first plus five followed redirects; the sixth reply's redirect is not
    // followed and gives noConnection.
    EXPECT_EQ (server.paths(), std::vector<std::string> (6, requestPath));
}

// A redirect never lowers the scheme: an https request follows https only, an http one
// http and https; any other scheme, or none, is never followed. The scheme counts in any
// case. Each hop is judged on its own, from the address it leaves, so a chain that went
// up to https cannot come down again. An https request cannot be made here (the test
// servers speak plain http): this is the rule the request asks before every hop.
TEST (UpdateCheck, ARedirectNeverLowersTheScheme)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool follows;
    };

    // Upper or mixed case still counts as http or https. "https//" with no colon, a
    // scheme-relative address and an empty one are never followed.
    const Case cases[] = {
        { "https://a.example/x", "https://b.example/y", true },  { "https://a.example/x", "http://b.example/y", false },
        { "https://a.example/x", "HTTP://b.example/y", false },  { "HTTPS://a.example/x", "Http://b.example/y", false },
        { "https://a.example/x", "HTTPS://b.example/y", true },  { "http://a.example/x", "http://b.example/y", true },
        { "http://a.example/x", "https://b.example/y", true },   { "http://a.example/x", "HTTPS://b.example/y", true },
        { "https://a.example/x", "ftp://b.example/y", false },   { "http://a.example/x", "file:///etc/passwd", false },
        { "https://a.example/x", "httpx://b.example/y", false }, { "https://a.example/x", "https//b.example/y", false },
        { "https://a.example/x", "//b.example/y", false },       { "https://a.example/x", "", false },
        { "ftp://a.example/x", "https://b.example/y", false },   { "", "https://b.example/y", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::mayFollowRedirect (c.from, c.to), c.follows) << c.from << " -> " << c.to;

    // Every scheme in letters of any case, on either side.
    const char* const schemes[] = { "http", "https", "ftp", "file", "httpx", "" };
    // Index 0 (http) ranks 0, index 1 (https) ranks 1, and every other scheme, empty included,
    // ranks -1.
    const auto rank = [] (int scheme) { return scheme == 0 ? 0 : scheme == 1 ? 1 : -1; };
    // A fixed seed makes the 2000 rounds the same on every run.
    juce::Random random (53);

    for (int round = 0; round < 2000; ++round)
    {
        const int from = random.nextInt (6), to = random.nextInt (6);
        // Each letter independently upper or lower case, so "https" might come out as "hTtPS".
        const auto spell = [&random] (const char* scheme)
        {
            juce::String s;
            for (const char* c = scheme; *c != 0; ++c)
                s << juce::String::charToString (random.nextBool() ? juce::CharacterFunctions::toUpperCase (*c) : *c);
            return s;
        };
        const auto fromAddress = spell (schemes[from]) + "://127.0.0.1:8080/a";
        const auto toAddress = spell (schemes[to]) + "://b.example/" + juce::String (round);
        // For example, http to https gives 0 >= 0 and 1 >= 0, so it is followed. https to http
        // gives 0 < 1, so it is not. Anything from or to ftp, file, httpx or an empty scheme is
        // refused by the -1 rank.
        const bool follows = rank (from) >= 0 && rank (to) >= rank (from);
        EXPECT_EQ (UpdateChecker::mayFollowRedirect (fromAddress, toAddress), follows)
            << fromAddress << " -> " << toAddress;
    }
}

// Redirects that keep or raise the scheme are still followed, with the scheme written in
// capitals, and a redirect's own page of any length is let by.
TEST (UpdateCheck, FollowsRedirectsThatKeepTheScheme)
{
    // The handler captures base by reference; it is filled in once the server has an address and
    // before any check is made.
    std::string base;   // the server's address in capitals, set before any request
    LoopbackHttpServer server (
        [&base] (const std::string& path, Connection& c)
        {
            // The 100000-byte body is far over the 4096-byte cap of testLimits, yet it must not
            // stop the redirect.
            if (path == "/first" + requestPath)
                c.respond (301, std::string (100000, 'x'), "Location: " + base + "/second\r\n");
            else if (path == "/second")
                c.respond (307, "", "Location: /third\r\n");
            else if (path == "/third")
                c.respond (200, "no-update");
            else
                c.respond (404, "");
        });

    // Swaps the address's leading "http" for capitals. The first hop's Location is absolute and in
    // capitals, while the second is relative.
    base = "HTTP" + server.baseAddress().substr (4);
    EXPECT_EQ (checkOnce (server.baseAddress() + "/first").result, upToDate);
    EXPECT_EQ (server.paths(), (std::vector<std::string> { "/first" + requestPath, "/second", "/third" }));
}

TEST (UpdateCheck, ARedirectToANameThatGetsNoAnswerIsAnsweredByTheDeadline)
{
    // Lookups of the stalled domain block from here on, and the count of begun ones restarts at
    // zero.
    stalledLookup::hold();
    LoopbackHttpServer server (
        [] (const std::string&, Connection& c)
        { c.respond (302, "", std::string ("Location: ") + stalledLookup::baseAddress + "/\r\n"); });

    // Shorter limits than testLimits keep this test quick, since only the deadline can end the
    // blocked lookup.
    const auto outcome = checkOnce (server.baseAddress(), { 500, 1000, 4096 });
    EXPECT_EQ (outcome.result, noConnection);
    // The lookup did begin, so it was the deadline, not a refusal to follow, that gave
    // noConnection.
    EXPECT_TRUE (stalledLookup::waitForLookups (1));

    stalledLookup::release();
    // The blocked lookup returns EAI_NONAME once released. Waiting until none is blocked keeps a
    // later test's blocked() from counting it.
    ASSERT_TRUE (pumpUntil ([] { return stalledLookup::blocked() == 0; }));
}

TEST (UpdateCheck, UnreachableServerIsNoConnection)
{
    // A port that was just free and has no listener: the connection is refused.
    int port = 0;
    {
        // The server's constructor picks a free port, and its destructor stops the listener, so
        // the port is left with nothing listening.
        LoopbackHttpServer closed ([] (auto&, auto&) {});
        port = std::stoi (closed.baseAddress().substr (closed.baseAddress().rfind (':') + 1));
    }

    const auto outcome = checkOnce ("http://127.0.0.1:" + std::to_string (port));
    EXPECT_EQ (outcome.result, noConnection);
    EXPECT_LT (outcome.took, timeBound);
}

TEST (UpdateCheck, DestroyedDuringAStallReturnsSoonAndNeverCallsBack)
{
    LoopbackHttpServer server ([] (const std::string&, Connection& c) { c.stall(); });

    // Default limits: only the destruction can end this check quickly.
    auto checker = std::make_unique<UpdateChecker> (server.baseAddress());
    // The only owners left are the two callbacks and observe, so the use count shows when the
    // callbacks are gone.
    auto ran = std::make_shared<std::atomic<int>> (0);
    std::weak_ptr<std::atomic<int>> watch = ran;

    checker->performUpdateCheck ([ran] (bool, bool, juce::String) { ++*ran; });
    checker->performUpdateCheck ([ran] (bool, bool, juce::String) { ++*ran; });
    const auto observe = ran;
    ran.reset();
    // Both requests are stalled at the server before destruction, so the checker is destroyed
    // mid-request.
    ASSERT_TRUE (server.waitForRequests (2));

    const auto start = Clock::now();
    checker.reset();
    // Default limits would leave this check running far longer; only destruction ends it within
    // three seconds.
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (3));

    // Both callbacks are destroyed (on the message loop) without being called.
    ASSERT_TRUE (pumpUntil ([&] { return observe.use_count() == 1; }));
    EXPECT_EQ (observe->load(), 0);
}

TEST (UpdateCheck, RequestThatIgnoresCancellationDoesNotHoldUpClosing)
{
    // Stands for a name lookup that curl cannot abandon.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };

    // The gate is shared with the request function, which keeps running after the checker is
    // destroyed.
    auto gate = std::make_shared<Gate>();
    // The third argument stands in for the HTTP request. This one ignores the Cancellation and
    // returns only when the gate opens.
    auto checker =
        std::make_unique<UpdateChecker> ("https://updates.example", UpdateChecker::Limits {},
                                         [gate] (const juce::String&, const UpdateChecker::Limits&,
                                                 UpdateChecker::Clock::time_point, UpdateChecker::Cancellation&)
                                         {
                                             std::unique_lock<std::mutex> guard (gate->lock);
                                             gate->entered = true;
                                             gate->changed.notify_all();
                                             gate->changed.wait (guard, [&] { return gate->open; });
                                             return UpdateChecker::Result { true, false, {} };
                                         });

    auto ran = std::make_shared<std::atomic<int>> (0);
    checker->performUpdateCheck ([ran] (bool, bool, juce::String) { ++*ran; });
    const auto observe = ran;
    ran.reset();

    {
        std::unique_lock<std::mutex> guard (gate->lock);
        // Waits until the request is running, so destruction happens while it is blocked.
        ASSERT_TRUE (gate->changed.wait_for (guard, std::chrono::seconds (60), [&] { return gate->entered; }));
    }

    const auto start = Clock::now();
    checker.reset();
    // Destruction must return while the request still blocks, leaving the worker behind.
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (3));

    // The request ends later; its result is dropped without a call.
    {
        std::lock_guard<std::mutex> guard (gate->lock);
        // The request can now return its upToDate result, which must be dropped because its
        // checker is gone.
        gate->open = true;
    }

    gate->changed.notify_all();
    ASSERT_TRUE (pumpUntil ([&] { return observe.use_count() == 1; }));
    EXPECT_EQ (observe->load(), 0);
}

TEST (UpdateCheck, ClosingNeverWaitsForANameLookupThatGetsNoAnswer)
{
    stalledLookup::hold();
    // Default limits, so neither the deadline nor a time-out ends the lookup during the test.
    auto checker = std::make_unique<UpdateChecker> (stalledLookup::baseAddress);
    auto ran = std::make_shared<std::atomic<int>> (0);
    checker->performUpdateCheck ([ran] (bool, bool, juce::String) { ++*ran; });
    const auto observe = ran;
    ran.reset();
    ASSERT_TRUE (stalledLookup::waitForLookups (1));

    // If destruction blocks on the lookup, the watcher releases it after 60 seconds, so the test
    // fails instead of hanging.
    stalledLookup::ReleaseIfStuck guard;
    checker.reset();
    // Read before finish(), because a release by the guard would unblock the lookup and hide what
    // destruction left behind.
    const auto lookupStillBlocked = stalledLookup::blocked() > 0;
    EXPECT_FALSE (guard.finish()) << "the checker's destruction waited for the name lookup";
    EXPECT_TRUE (lookupStillBlocked);

    // When the lookup ends at last, the worker ends without calling back.
    stalledLookup::release();
    // The worker drops its callback once the released lookup returns, and no lookup stays blocked
    // for later tests.
    ASSERT_TRUE (pumpUntil ([&] { return observe.use_count() == 1 && stalledLookup::blocked() == 0; }));
    EXPECT_EQ (observe->load(), 0);
}

TEST (UpdateCheck, ANameLookupThatGetsNoAnswerIsAnsweredByTheDeadline)
{
    stalledLookup::hold();
    // The stalled name is the base itself, so the very first lookup blocks and only the 1000
    // deadline, or the 500, can end the check.
    const auto outcome = checkOnce (stalledLookup::baseAddress, { 500, 1000, 4096 });
    EXPECT_EQ (outcome.result, noConnection);
    // Even an answer made by a deadline is delivered on the message thread.
    EXPECT_TRUE (outcome.onMessageThread);

    stalledLookup::release();
    ASSERT_TRUE (pumpUntil ([] { return stalledLookup::blocked() == 0; }));
}

TEST (UpdateCheck, ChecksAskedAgainAndAgainDuringAStalledLookupAllAnswerInOrder)
{
    stalledLookup::hold();
    std::vector<int> answered;
    {
        // One checker is asked eight times. Its scope ends only after all eight answers, so its
        // destruction never cuts one short.
        UpdateChecker checker (stalledLookup::baseAddress, { 500, 1000, 4096 });

        // The settings overlay's button pressed again and again: no check waits for another.
        for (int i = 0; i < 8; ++i)
            checker.performUpdateCheck (
                [&answered, i] (bool connected, bool, juce::String)
                {
                    EXPECT_FALSE (connected);
                    // answered is pushed to on the message thread only, where every callback is
                    // expected to run.
                    answered.push_back (i);
                });

        EXPECT_TRUE (pumpUntil ([&] { return answered.size() == 8; }));
    }

    // Answers arrive in the order they were asked, although all eight lookups block at once.
    EXPECT_EQ (answered, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));

    stalledLookup::release();
    ASSERT_TRUE (pumpUntil ([] { return stalledLookup::blocked() == 0; }));
}

// Another editor's check (another instance in the host, or the same editor reopened)
// while one check's name lookup gets no answer, the stalled check still running or its
// editor already closed.
struct NeighbourCase
{
    const char* name;
    // Whether the stalled check's checker is destroyed before the second check starts.
    bool stalledOneClosed;
    const char* answer;
    UpdateChecker::Result expected;
};

void PrintTo (const NeighbourCase& c, std::ostream* os) { *os << c.name; }

// Each row gives a different answer, so a reply meant for one check cannot pass as the other's.
const NeighbourCase neighbourCases[] = {
    { "stalledStillRunning", false, "no-update", upToDate },
    { "stalledOneClosed", true, "https://example.com/get", updateAt ("https://example.com/get") },
};

class CheckBesideAStalledLookup : public ::testing::TestWithParam<NeighbourCase>
{};

TEST_P (CheckBesideAStalledLookup, AnswersFromItsServer)
{
    stalledLookup::hold();

    // Default limits: the stalled check is not ended by its own time-outs during the test.
    auto stalled = std::make_unique<UpdateChecker> (stalledLookup::baseAddress);
    // The empty callback lets this check be left running or destroyed without touching the test's
    // state.
    stalled->performUpdateCheck ([] (bool, bool, juce::String) {});
    ASSERT_TRUE (stalledLookup::waitForLookups (1));

    if (GetParam().stalledOneClosed)
        stalled.reset();

    // GetParam is static in gtest's TestWithParam, so the handler can read the row without a
    // capture while it runs on the server's thread.
    LoopbackHttpServer server ([] (const std::string&, Connection& c) { answer (c, GetParam().answer); });
    const auto outcome = checkOnce (server.baseAddress());
    EXPECT_EQ (outcome.result, GetParam().expected);
    // One request at the server, made by the second check alone; the stalled one never got past
    // its lookup.
    EXPECT_EQ (server.paths(), std::vector<std::string> { requestPath });

    // Destroying first means the released lookup meets no live checker. The wait after release
    // leaves no lookup blocked.
    stalled.reset();
    stalledLookup::release();
    ASSERT_TRUE (pumpUntil ([] { return stalledLookup::blocked() == 0; }));
}

INSTANTIATE_TEST_SUITE_P (Neighbours, CheckBesideAStalledLookup, ::testing::ValuesIn (neighbourCases),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (UpdateCheck, AClosedCheckIsJoinedAtShutdownWithoutWaitingForItsNameLookup)
{
    stalledLookup::hold();

    // Held by the worker's copy of the request for as long as the worker runs.
    auto running = std::make_shared<int> (0);
    // Forwards to httpGet unchanged; it exists only to hold running in its capture for the
    // worker's lifetime.
    auto checker = std::make_unique<UpdateChecker> (
        stalledLookup::baseAddress, UpdateChecker::Limits {},
        [running] (const juce::String& address, const UpdateChecker::Limits& limits,
                   UpdateChecker::Clock::time_point deadline, UpdateChecker::Cancellation& cancellation)
        { return UpdateChecker::httpGet (address, limits, deadline, cancellation); });
    checker->performUpdateCheck ([] (bool, bool, juce::String) {});
    ASSERT_TRUE (stalledLookup::waitForLookups (1));

    stalledLookup::ReleaseIfStuck guard;
    checker.reset();

    // What JUCE's shutdown and the unloading of the code do: every worker left behind is
    // joined, so none reaches JUCE or this code afterwards.
    abandonedWorkers().joinAll();
    // Read before finish(), so a release by the guard cannot make a join that waited look as if it
    // returned at once.
    const auto lookupStillBlocked = stalledLookup::blocked() > 0;
    EXPECT_FALSE (guard.finish()) << "joining the worker waited for its name lookup";
    EXPECT_TRUE (lookupStillBlocked);
    // A count of one means the worker's copy of the request function is gone, so the worker no
    // longer runs.
    EXPECT_EQ (running.use_count(), 1) << "the worker still ran after the workers left behind were joined";

    stalledLookup::release();
    ASSERT_TRUE (pumpUntil ([] { return stalledLookup::blocked() == 0; }));
}

// The program runs this test again in a child process, where the name lookup is never
// answered: the child must end all the same, leaving the lookup behind.
TEST (UpdateCheck, TheProgramEndsWhileANameLookupGetsNoAnswer)
{
    // Set only in the environment of the child this test starts; its presence selects the child's
    // branch.
    constexpr const char* childRole = "CG_UPDATE_CHECK_CHILD";

    // The child starts a stalled check with default limits and returns while the lookup still
    // blocks. Destruction and the program's end must not wait for it.
    if (std::getenv (childRole) != nullptr)
    {
        stalledLookup::hold();
        UpdateChecker checker (stalledLookup::baseAddress);
        checker.performUpdateCheck ([] (bool, bool, juce::String) {});
        ASSERT_TRUE (stalledLookup::waitForLookups (1));
        return;
    }

    juce::ChildProcess child;
    {
        // The variable is set only while the child starts, so this process's later tests do not
        // see it.
        servicetest::ScopedEnv role (childRole, "1");
        // Runs this same executable, filtered to this one test, and reads both of its output
        // streams.
        ASSERT_TRUE (child.start (
            juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                "--gtest_filter=UpdateCheck.TheProgramEndsWhileANameLookupGetsNoAnswer" },
            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    }

    // The bound only keeps a child that never ends from hanging the run.
    const auto ended = child.waitForProcessToFinish (60000);

    // A child still running after 60 seconds is killed, so it cannot outlive the run.
    if (! ended)
        child.kill();

    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (ended) << "the child did not end while its name lookup went unanswered";
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // gtest's summary line shows that the child's test passed, not merely that the child exited.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST (UpdateCheck, ChecksBackToBackAnswerInOrderWithoutBlocking)
{
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    std::atomic<bool> releasedByTest { false };
    std::atomic<int> served { 0 };

    LoopbackHttpServer server (
        [&] (const std::string&, Connection& c)
        {
            // Only the first request is held; served counts requests across the server's threads.
            if (served++ == 0)
            {
                // The first request is held until the test opens the gate; the bound only
                // keeps a blocked test from hanging, and shows as a failure.
                std::unique_lock<std::mutex> guard (gateLock);
                // False only if 30 seconds pass without the gate opening, which is checked below.
                releasedByTest = gateChanged.wait_for (guard, std::chrono::seconds (30), [&] { return gateOpen; });
                // Unlocked before answering, so the test's gate lock is never held during network
                // output.
                guard.unlock();
                c.respond (200, "no-update");
            }
            else
                c.respond (200, "https://example.com/second");
        });

    UpdateChecker checker (server.baseAddress());
    std::vector<UpdateChecker::Result> results;
    const auto record = [&] (bool c, bool a, juce::String url) { results.push_back ({ c, a, url }); };

    checker.performUpdateCheck (record);
    // Waits until the first request is at the server, so the second ask happens while it is held.
    ASSERT_TRUE (server.waitForRequests (1));

    // The first request is being held: asking again must return at once.
    checker.performUpdateCheck (record);

    {
        std::lock_guard<std::mutex> guard (gateLock);
        gateOpen = true;
    }

    gateChanged.notify_all();

    ASSERT_TRUE (pumpUntil ([&] { return results.size() == 2; }));
    EXPECT_TRUE (releasedByTest);
    // The first answer is the held request's no-update, although the second request's reply came
    // from the server later in the handler's order.
    EXPECT_EQ (results, (std::vector<UpdateChecker::Result> { upToDate, updateAt ("https://example.com/second") }));
    EXPECT_EQ (server.paths(), (std::vector<std::string> { requestPath, requestPath }));
}

TEST (UpdateCheck, RequestAddressNamesProductVersionAndSystem)
{
    // The base's trailing slash is dropped, so the path starts with a single slash.
    EXPECT_EQ (UpdateChecker::requestAddress ("https://updates.example/"),
               "https://updates.example/update/cindergate/1.1.1/linux");
    // The product version used in the request path is the one the plugin build defines.
    EXPECT_STREQ (ProductInfo::version, JucePlugin_VersionString);
    // Only the default base is checked for https; the test servers speak plain http.
    EXPECT_TRUE (UpdateChecker::defaultBaseAddress().startsWith ("https://"));
}
}
