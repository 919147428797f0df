// The on-screen editor tests: the GUI harness with a real (virtual) display. Without a
// display every test here skips itself.

#include "GuiHarness.h"

// Xlib's one call used here, declared by hand: its header's macros clash with JUCE's names.
extern "C"
{
    using XErrorHandlerFunction = int (*) (void* display, void* event);
    XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

namespace
{
// JUCE installs an X error handler only in its own applications; without one, the first
// harmless X error (a window property the bare server does not know) ends the process.
int ignoreXError (void*, void*) { return 0; }
}   // namespace

int main (int argc, char** argv)
{
    return gui::runTests (argc, argv, "cg-screen-home", [] { XSetErrorHandler (ignoreXError); });
}
