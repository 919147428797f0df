#include "DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

std::string DisplayCheck::whyNoDisplay (const char* programName)
{
    const std::string program (programName);
    const char* name = std::getenv ("DISPLAY");

    // Xlib would try a display of its own choosing; a session without DISPLAY has none.
    if (name == nullptr || *name == 0)
        return program + " needs a display, and DISPLAY is not set.";

    // The system says whether it opens, as it will say to the window code.
    if (auto* display = ::XOpenDisplay (name))
    {
        ::XCloseDisplay (display);
        return {};
    }

    return program + " needs a display, and the display \"" + name + "\" (DISPLAY) could not be opened.";
}
