// Preloaded into the standalone program by the quit test, never part of the product: it
// holds the help pages' worker in the middle of a page, so that the program is asked to
// quit while that work is under way, at a moment the test can wait for.
//
// It stands in for libpng's png_read_end, which the worker reaches once a full-size page
// has been decoded. For the first picture as wide as a help page, with
// CG_HOLD_HELP_PAGE naming a file, it makes that file and waits until the test removes
// it; every other call goes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace
{
// The help pages are 4838 pixels wide; nothing else the program decodes comes near.
constexpr std::uint32_t helpPageWidth = 4000;

std::atomic<bool> held { false };

bool exists (const char* path) { return ::access (path, F_OK) == 0; }

void holdUntilReleased (const char* marker)
{
    const int fd = ::open (marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    ::close (fd);

    // The test removes the file once the program's window is gone: the system says when.
    const int watch = ::inotify_init1 (IN_CLOEXEC);

    if (watch < 0)
        return;

    if (::inotify_add_watch (watch, marker, IN_DELETE_SELF) >= 0 && exists (marker))
    {
        alignas (inotify_event) char events[sizeof (inotify_event) + NAME_MAX + 1];

        // The watch ends with the file (IN_DELETE_SELF, then IN_IGNORED).
        while (::read (watch, events, sizeof events) < 0 && errno == EINTR) {}
    }

    ::close (watch);
}
}   // namespace

extern "C" void png_read_end (void* png, void* info)
{
    using ReadEnd = void (*) (void*, void*);
    using Width = std::uint32_t (*) (const void*, const void*);
    static const auto real = reinterpret_cast<ReadEnd> (::dlsym (RTLD_NEXT, "png_read_end"));
    static const auto width = reinterpret_cast<Width> (::dlsym (RTLD_NEXT, "png_get_image_width"));

    const char* marker = std::getenv ("CG_HOLD_HELP_PAGE");

    if (marker != nullptr && *marker != 0 && width != nullptr && width (png, info) >= helpPageWidth
        && ! held.exchange (true))
        holdUntilReleased (marker);

    if (real != nullptr)
        real (png, info);
}
