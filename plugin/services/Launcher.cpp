#include "Launcher.h"

#include "WebAddress.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Launcher
{
namespace
{
// Resolved here rather than with execvp in the child: after fork only
// async-signal-safe calls are allowed. Empty PATH entries (the current folder)
// are skipped on purpose.
std::string findOnPath (const std::string& name)
{
    const char* pathVariable = std::getenv ("PATH");
    const std::string path = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";

    std::size_t start = 0;

    while (start <= path.size())
    {
        auto end = path.find (':', start);

        if (end == std::string::npos)
            end = path.size();

        const auto folder = path.substr (start, end - start);
        start = end + 1;

        if (folder.empty() || folder.front() != '/')
            continue;

        const auto candidate = folder + "/" + name;
        struct stat info
        {};

        if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }

    return {};
}

[[noreturn]] void execDetached (const char* program, char* const* argv, int maxFd)
{
    ::setsid();

    struct sigaction defaultAction
    {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);

    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction (sig, &defaultAction, nullptr);

    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);

    const int devNull = ::open ("/dev/null", O_RDONLY);

    if (devNull >= 0 && devNull != 0)
        ::dup2 (devNull, 0);

    if (::syscall (SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < maxFd; ++fd)
            ::close (fd);

    ::execve (program, argv, environ);
    ::_exit (127);
}

bool spawnDetached (const std::string& program, const std::string& argument)
{
    // Everything the children need is prepared before fork.
    std::string argument0 = program;
    std::string argument1 = argument;
    std::vector<char*> argv { argument0.data(), argument1.data(), nullptr };

    const auto openMax = ::sysconf (_SC_OPEN_MAX);
    const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int> (openMax) : 65536;

    // No signal handler of the host may run in the children before exec.
    sigset_t all, previous;
    sigfillset (&all);
    ::pthread_sigmask (SIG_SETMASK, &all, &previous);

    const pid_t child = ::fork();

    if (child == 0)
    {
        const pid_t grandchild = ::fork();

        if (grandchild == 0)
            execDetached (program.c_str(), argv.data(), maxFd);

        ::_exit (grandchild < 0 ? 1 : 0);
    }

    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);

    if (child < 0)
        return false;

    int status = 0;
    pid_t waited;

    do
        waited = ::waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR);

    // A host that ignores SIGCHLD has its children reaped for it (ECHILD).
    if (waited < 0)
        return errno == ECHILD;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool open (const juce::String& target)
{
    const auto program = findOnPath ("xdg-open");

    if (program.empty())
        return false;

    return spawnDetached (program, target.toStdString());
}
}

bool openWebAddress (const juce::String& address)
{
    if (! WebAddress::isSafe (address))
        return false;

    return open (address);
}

bool openFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    // A full path starts with '/', so it can never be taken for an option.
    if (! path.startsWithChar ('/'))
        return false;

    return open (path);
}
}
