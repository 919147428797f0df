#include <cstdio>
#include <cstdlib>

#include "app.hpp"
#include "environment.hpp"

namespace installer {

// The command line is not read.
int main() {
    if (!shell::adjustEnvironmentForWebView()) {
        std::fputs("error while starting the installer: WEBKIT_DISABLE_DMABUF_RENDERER could not be set\n", stderr);
        return EXIT_FAILURE;
    }
    return installer_lib::run();
}

}  // namespace installer

int main() { return installer::main(); }
