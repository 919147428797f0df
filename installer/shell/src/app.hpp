#pragma once
// The installer's application: one fixed-size window whose web view shows the
// embedded page and carries its calls to the native commands.

namespace installer_lib {

// Builds the window and runs the event loop until the window is closed. A
// shell that cannot be built ends the process with a fatal message.
int run();

}  // namespace installer_lib
