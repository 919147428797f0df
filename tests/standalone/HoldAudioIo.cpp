// Preloaded into the standalone program by the quit test, never part of the product: it
// holds the audio thread inside its I/O, so that the program is asked to quit while the
// thread is there, and reports an audio thread that goes on with a handle another thread
// has closed.
//
// It stands in for ALSA's snd_pcm_readi and snd_pcm_writei. While the file that
// CG_HOLD_AUDIO names exists, a call makes "<file>.held" and is held before it goes on:
//  - CG_HOLD_AUDIO_MODE=stuck: as a device that stopped (a suspended sound server), the
//    call waits as ALSA waits, in poll(), going on waiting when a signal interrupts it,
//    unless the handle was aborted (snd_pcm_abort), in which case it returns -EINTR as
//    ALSA does;
//  - CG_HOLD_AUDIO_MODE=starved: as a thread that the machine does not run for a while,
//    it sleeps CG_HOLD_AUDIO_MS milliseconds whatever signals come.
// A held call whose handle is closed meanwhile, or one that is made with a closed or null
// handle, ends the program with "audio thread used a closed PCM handle" (SIGABRT): with a
// real device that is a use of freed memory, or ALSA's own assertion on a null handle.
// So does the close itself of a handle a call is held on (the thread may never come back
// to use it before the program ends), and a held call that never returned (a thread
// killed inside it) still counts as held.
// snd_pcm_open, snd_pcm_close and snd_pcm_nonblock are watched to know which handles are
// closed or aborted; every call still goes to ALSA.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
using Pcm = void;
using Frames = unsigned long;

// Handles by state; a handle that ALSA hands out again is taken off both lists.
struct HandleSet
{
    static constexpr int size = 256;
    std::atomic<Pcm*> slots[size] = {};

    void add (Pcm* pcm)
    {
        for (auto& slot : slots)
        {
            Pcm* expected = nullptr;

            if (slot.load() == pcm || slot.compare_exchange_strong (expected, pcm))
                return;
        }
    }

    void remove (Pcm* pcm)
    {
        for (auto& slot : slots)
        {
            Pcm* expected = pcm;
            slot.compare_exchange_strong (expected, nullptr);
        }
    }

    bool contains (Pcm* pcm) const
    {
        for (auto& slot : slots)
            if (slot.load() == pcm)
                return true;

        return false;
    }
};

HandleSet closedHandles, abortedHandles;
std::atomic<bool> markerMade { false };
std::atomic<Pcm*> heldHandle { nullptr };

template <typename Function>
Function real (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

template <std::size_t size>
[[noreturn]] void fail (const char (&message)[size])
{
    [[maybe_unused]] auto written = ::write (2, message, size - 1);
    std::abort();
}

[[noreturn]] void usedClosedHandle() { fail ("audio thread used a closed PCM handle\n"); }

void checkOpen (Pcm* pcm)
{
    if (pcm == nullptr || closedHandles.contains (pcm))
        usedClosedHandle();
}

const char* holdFile()
{
    const char* file = std::getenv ("CG_HOLD_AUDIO");
    return file != nullptr && *file != 0 && ::access (file, F_OK) == 0 ? file : nullptr;
}

void makeMarker (const char* file)
{
    if (markerMade.exchange (true))
        return;

    const std::string marker = std::string (file) + ".held";
    const int fd = ::open (marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);

    if (fd >= 0)
        ::close (fd);
}

long holdWhileMarked (Pcm* pcm);

// Returns the error the held call ends with, or 0 when the call goes on to ALSA.
long hold (Pcm* pcm)
{
    if (holdFile() == nullptr)
        return 0;

    // Cleared only by a call that returns.
    heldHandle = pcm;
    const auto result = holdWhileMarked (pcm);
    heldHandle = nullptr;
    return result;
}

long holdWhileMarked (Pcm* pcm)
{
    const char* file = holdFile();

    if (file == nullptr)
        return 0;

    makeMarker (file);
    const char* mode = std::getenv ("CG_HOLD_AUDIO_MODE");

    if (mode != nullptr && std::strcmp (mode, "starved") == 0)
    {
        const char* ms = std::getenv ("CG_HOLD_AUDIO_MS");
        const long total = ms != nullptr ? std::atol (ms) : 1000;
        timespec left { total / 1000, (total % 1000) * 1000000 };

        while (::nanosleep (&left, &left) != 0 && errno == EINTR) {}

        checkOpen (pcm);
        return 0;
    }

    // Stuck: the wait a closed handle ends (as closing a stuck handle wakes the thread)
    // is looked at every few milliseconds.
    while (holdFile() != nullptr)
    {
        const int polled = ::poll (nullptr, 0, 5);
        checkOpen (pcm);

        if (polled < 0 && errno == EINTR && abortedHandles.contains (pcm))
            return -EINTR;
    }

    return 0;
}
}   // namespace

extern "C" int snd_pcm_open (Pcm** pcm, const char* name, int stream, int mode)
{
    static const auto open = real<int (*) (Pcm**, const char*, int, int)> ("snd_pcm_open");
    const int result = open (pcm, name, stream, mode);

    if (result == 0)
    {
        closedHandles.remove (*pcm);
        abortedHandles.remove (*pcm);
    }

    return result;
}

extern "C" int snd_pcm_close (Pcm* pcm)
{
    static const auto close = real<int (*) (Pcm*)> ("snd_pcm_close");

    if (pcm != nullptr && heldHandle.load() == pcm)
        fail ("a PCM handle was closed while the audio thread was held inside a call on it\n");

    closedHandles.add (pcm);
    return close (pcm);
}

extern "C" int snd_pcm_nonblock (Pcm* pcm, int nonblock)
{
    static const auto setNonblock = real<int (*) (Pcm*, int)> ("snd_pcm_nonblock");

    if (nonblock == 2)
        abortedHandles.add (pcm);

    return setNonblock (pcm, nonblock);
}

extern "C" long snd_pcm_readi (Pcm* pcm, void* buffer, Frames size)
{
    static const auto read = real<long (*) (Pcm*, void*, Frames)> ("snd_pcm_readi");
    checkOpen (pcm);

    if (const auto error = hold (pcm); error != 0)
        return error;

    return read (pcm, buffer, size);
}

extern "C" long snd_pcm_writei (Pcm* pcm, const void* buffer, Frames size)
{
    static const auto write = real<long (*) (Pcm*, const void*, Frames)> ("snd_pcm_writei");
    checkOpen (pcm);

    if (const auto error = hold (pcm); error != 0)
        return error;

    return write (pcm, buffer, size);
}
