#include "environment.hpp"

#include <glib.h>

#include <cstdlib>
#include <cstring>

namespace installer::shell {

namespace {

// A variable counts only when it is set and its value is valid UTF-8.
bool holdsText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && g_utf8_validate(value, static_cast<gssize>(std::strlen(value)), nullptr);
}

}  // namespace

bool adjustEnvironmentForWebView() {
    if (!holdsText("WAYLAND_DISPLAY")) return true;
    if (holdsText("WEBKIT_DISABLE_DMABUF_RENDERER")) return true;
    return setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1) == 0;
}

}  // namespace installer::shell
