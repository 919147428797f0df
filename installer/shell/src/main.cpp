#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app.hpp"
#include "environment.hpp"

namespace installer {

namespace {

void noteFileSizeLimit(int) {}

}  // namespace

// The command line is not read.
int main() {
    // A copy past the user's file-size limit would end the program by a signal, window and
    // all; caught, the write fails instead and the install reports it. A handler, unlike
    // ignoring the signal, is not passed on to the programs the installer starts.
    struct sigaction limit {};
    limit.sa_handler = noteFileSizeLimit;
    sigemptyset(&limit.sa_mask);
    sigaction(SIGXFSZ, &limit, nullptr);
    if (!shell::adjustEnvironmentForWebView()) {
        std::fputs("error while starting the installer: WEBKIT_DISABLE_DMABUF_RENDERER could not be set\n", stderr);
        return EXIT_FAILURE;
    }
    return installer_lib::run();
}

}  // namespace installer

int main() { return installer::main(); }
