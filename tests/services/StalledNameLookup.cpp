/*
 * Replaces the C library's getaddrinfo for the whole test program. A name under the stalled domain
 * blocks on a shared condition variable, and every other name goes to the next definition the
 * dynamic linker finds. hold() starts a new generation and resets the count of begun lookups.
 * waitForLookups() and blocked() watch the counters, and release() lets every lookup begun so far
 * return EAI_NONAME.
 */
#include "StalledNameLookup.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>

namespace
{
struct StalledLookups
{
    std::mutex lock;
    std::condition_variable changed;
    int begun = 0;
    int blocked = 0;
    // A lookup blocks until the hold it began under is released.
    unsigned hold = 0, released = 0;
};

// Never destroyed: a lookup may still be blocked while the program ends.
StalledLookups& stalledLookups()
{
    static auto* l = new StalledLookups;
    return *l;
}

bool isInStalledDomain (const char* name)
{
    const auto nameLength = std::strlen (name);
    const auto domainLength = std::strlen (servicetest::stalledLookup::domain);

    // The name must end with "." plus the domain. "a.stalled.invalid" passes (17 > 15, and name[1]
    // is '.'). The bare domain fails the length test, and "xstalled.invalid" fails the dot test.
    return nameLength > domainLength && name[nameLength - domainLength - 1] == '.'
           && std::strcmp (name + nameLength - domainLength, servicetest::stalledLookup::domain) == 0;
}
}   // namespace

extern "C" int getaddrinfo (const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (name == nullptr || ! isInStalledDomain (name))
    {
        using Lookup = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
        // The next getaddrinfo is looked up once; the static's initialisation is thread-safe, so
        // concurrent first lookups agree.
        static const auto system = reinterpret_cast<Lookup> (::dlsym (RTLD_NEXT, "getaddrinfo"));
        return system (name, service, hints, result);
    }

    auto& l = stalledLookups();
    std::unique_lock<std::mutex> guard (l.lock);
    const auto hold = l.hold;
    ++l.begun;
    ++l.blocked;
    l.changed.notify_all();
    // Each lookup keeps the generation it began under. release() sets released to the current one,
    // which frees it. A later hold() raises hold past released, so only lookups begun after it
    // block again.
    l.changed.wait (guard, [&] { return l.released >= hold; });
    --l.blocked;
    l.changed.notify_all();
    return EAI_NONAME;
}

namespace servicetest::stalledLookup
{
void hold()
{
    auto& l = stalledLookups();
    std::lock_guard<std::mutex> guard (l.lock);
    ++l.hold;
    l.begun = 0;
}

bool waitForLookups (int count)
{
    auto& l = stalledLookups();
    std::unique_lock<std::mutex> guard (l.lock);
    return l.changed.wait_for (guard, std::chrono::seconds (60), [&] { return l.begun >= count; });
}

int blocked()
{
    auto& l = stalledLookups();
    std::lock_guard<std::mutex> guard (l.lock);
    return l.blocked;
}

void release()
{
    auto& l = stalledLookups();

    {
        std::lock_guard<std::mutex> guard (l.lock);
        l.released = l.hold;
    }

    l.changed.notify_all();
}
}   // namespace servicetest::stalledLookup
