#include "QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr int quitSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The handler only writes a byte into a pipe whose other end the message thread watches:
// nothing else a signal handler may do would reach the message thread safely. The pipe
// does not block, so a burst of signals that fills it loses bytes, never a thread.
int pipeEnds[2] = { -1, -1 };
juce::JUCEApplicationBase::CreateInstanceFunction createTheApplication = nullptr;

void onQuitSignal (int)
{
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void catchQuitSignal (int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    // Other threads' calls go on where the signal found them; only the pipe wakes anyone.
    action.sa_flags = SA_RESTART;
    sigaction (signalNumber, &action, nullptr);
}

// On the message thread. The first signal asks the application to quit as the system
// would; the handlers stay, so that any later one, up to the end of the program, only
// lands in the pipe: the quit under way goes on saving what it saves.
void onQuitRequested (int readEnd)
{
    static bool asked = false;
    char bytes[64];

    while (::read (readEnd, bytes, sizeof (bytes)) > 0) {}

    if (std::exchange (asked, true))
        return;

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
    else
        juce::JUCEApplicationBase::quit();
}

juce::JUCEApplicationBase* createApplicationHearingSignals()
{
    // The message manager exists by now, and with it JUCE's own SIGINT handler, which
    // quits without saving anything: ours replaces it. A SIGINT in between quits JUCE's way.
    catchQuitSignal (SIGINT);
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], onQuitRequested);
    return createTheApplication();
}
}   // namespace

juce::JUCEApplicationBase::CreateInstanceFunction
QuitSignals::quitOnSignals (juce::JUCEApplicationBase::CreateInstanceFunction createApplication)
{
    createTheApplication = createApplication;

    // Without the pipe the signals keep their defaults: the program still ends on them.
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return createApplication;

    // Caught from the start: a signal that comes while the program starts waits in the
    // pipe, and the quit follows as soon as the message thread runs. A SIGTERM or SIGHUP
    // that whoever started the program ignores (nohup ignores SIGHUP) stays ignored, as
    // it always was; SIGINT always quit the program (JUCE catches it whatever it finds).
    for (const auto signalNumber : quitSignals)
    {
        struct sigaction inherited = {};

        // A program starts with each signal at its default or ignored.
        if (signalNumber == SIGINT
            || (sigaction (signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN))
            catchQuitSignal (signalNumber);
    }

    return createApplicationHearingSignals;
}
