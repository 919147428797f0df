#pragma once
// The journal of an install: what it is doing, written to the disk before each step, so that the
// next start can finish or undo an install that was killed. Its format, the checks a journal must
// pass before anything is done with it, and the repair, are all in journal.cpp.

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"

namespace installer::detail {

// No install writes a longer journal: a reinstall of a hundred thousand files writes about a
// quarter of it. A longer one is refused unread.
inline constexpr std::size_t kMaxJournalBytes = std::size_t{64} << 20;

// Bytes that could break a line or a field are written as %XX.
std::string encode(std::string_view text);

// Where this user's installs keep their journals and locks: $XDG_STATE_HOME, else
// ~/.local/state, then "com.installer.app", resolved; the home folder of the password database
// when another user could change where that place leads (as under sudo with the caller's
// environment). None, with `why`, when neither is safe.
std::optional<std::string> state_folder(std::string* why = nullptr);

// One swap: the new item, made as `temp` in `folder` and of the identity given, takes the place
// of `name`; what stood there goes to `temp` (exchanged) or to `aside`. The kind, size and time
// of the new item tell it from another where identities no longer match (a restored copy).
struct SwapRecord {
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t kind = 0;
    off_t size = 0;
    timespec mtime{};
    std::string folder, temp, name, aside;
};

std::string swap_line(const SwapRecord& s);

class Journal {
public:
    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Makes a new journal in `folder`, locked; its version, its start and the install's
    // destinations (real paths) go to the disk with the first lines appended. 0 or an errno.
    int open(const std::string& folder, const std::vector<std::string>& destinations);

    bool active() const { return fd_.get() >= 0; }

    // Appends whole lines, each with its check, and waits until they are on the disk. 0 or an
    // errno (EFBIG past kMaxJournalBytes).
    int append(const std::string& lines);

    // The install has ended, one way or the other: the journal goes, and its removal is on the
    // disk before the install says so. 0 or an errno.
    int remove();

    // The install stops with work left that only a next start can finish: the journal stays.
    void keep() { fd_ = Fd(-1); }

    const std::string& path() const { return path_; }

private:
    Fd fd_{-1};
    std::string folder_, path_, pending_;
    std::size_t size_ = 0;
    bool named_ = false;
    int broken_ = 0;  // a part of a line that could not be taken back: nothing more is appended
};

// Holds locks on the places of an install (or of a repair) for as long as it lives: each place's
// deepest existing folder exclusively, every folder above it shared. Two installs whose places
// nest, or are one, never hold them at once. They are files in the user's own state folder,
// one for each folder, which no other user can hold.
class DestinationLocks {
public:
    // 0, EWOULDBLOCK when another install holds one (`busy` names the place), or another errno.
    int take(const std::vector<std::string>& places, std::string& busy);

private:
    std::vector<std::unique_ptr<Fd>> held_;
};

// Finishes or undoes every install of this user that was killed; the lines say what was done,
// and what was refused.
std::vector<std::string> repair_interrupted();

}  // namespace installer::detail
