// Another user racing an install, for the tests: as the user given, it watches a file and, the
// moment it is opened, exchanges two names. It runs until its standard input closes, then prints
// how many exchanges it made.
// Usage: installer_test_racer UID GID WATCHED A B

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    const auto gid = static_cast<gid_t>(std::strtoul(argv[2], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return 3;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, argv[3], IN_OPEN) < 0) return 4;
    if (::write(STDOUT_FILENO, "r\n", 2) != 2) return 5;
    long exchanges = 0;
    pollfd fds[2] = {{watch, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {}
            if (::renameat2(AT_FDCWD, argv[4], AT_FDCWD, argv[5], RENAME_EXCHANGE) == 0) ++exchanges;
        }
        if (fds[1].revents) {
            char ch = 0;
            if (::read(STDIN_FILENO, &ch, 1) <= 0) break;
        }
    }
    ::dprintf(STDOUT_FILENO, "%ld\n", exchanges);
    return 0;
}
