#include "journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "fault.hpp"
#include "installer/paths.hpp"
#include "installer/text.hpp"
#include "reach.hpp"

namespace installer::detail {

// ---- the format -----------------------------------------------------------------------------
//
// One record a line: a letter, its fields separated by blanks (bytes that could break a line or a
// field written as %XX), then a blank, "#" and the CRC-32 of what comes before it, in eight hex
// digits. A line without its end is one the kill cut off: the step it describes had not begun.
// A whole line whose check does not match is damage, and the journal is not acted on.
//
//   J 2 <sec> <nsec>      first: the version, and when the journal was made
//   T <path>              a destination of the install (its real path)
//   M <path> <mode>       a folder of the user's made writable; its mode before, without the
//                         owner's write bit
//   D <path>              a folder about to be created (a destination, or a folder above or
//                         below one)
//   F <path> [<name>]     temporary names (for `name` only, when given) may lie in this folder
//   I <dev> <ino> <kind> <size> <sec> <nsec> <folder> <temp> <name> <aside>
//                         a swap (SwapRecord), all listed before the first
//   S                     the swaps have begun
//   R                     a failure is being undone
//
// What the repair acts on, and only that: the journal and its folder are this user's and others
// may not write there; every record is whole and checked; every path is absolute and plain (no
// ".", "..", empty or trailing component); temporary and aside names are the installer's own
// for the name they stand beside, directly inside a folder at or below a destination the
// journal names; what lies there under such a name and no swap lists, and a folder the install
// says it created, are removed only when made no earlier than the journal, and such a folder
// only when empty; a mode is only given back by taking away the owner's write bit
// the install added; an old copy is removed only once the new item stands in its place (the same
// identity). Anything else refuses the whole journal before anything is changed.
//
// The root folder is never a destination. The journal starts no earlier than its file was made
// (its birth, which its writer cannot set back), whatever its first record says. Before acting,
// each destination must be one that nobody but this user (and root) may change, and no folder
// it acts in may lie behind a link; a folder listed for temporary names where a link stands now
// is passed by, never entered.

constexpr std::string_view kVersion = "2";
constexpr std::string_view kJournalEnd = ".journal";
constexpr std::string_view kKeptEnd = ".journal-kept";

std::uint32_t crc32(std::string_view text) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : text) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string checked(std::string_view body) {
    char tail[16];
    std::snprintf(tail, sizeof tail, " #%08x\n", crc32(body));
    return std::string(body) + tail;
}

std::string encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || u == '%' || u == '#') {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Only what encode writes: a "%" followed by two upper-case hex digits.
std::optional<std::string> decode(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u <= 0x20 || u == 0x7f || u == '#') return std::nullopt;
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

template <class T> std::optional<T> number(std::string_view text, int base = 10) {
    if (text.empty() || text.size() > 24) return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        const int d = c >= '0' && c <= '9' ? c - '0' : -1;
        if (d < 0 || d >= base) return std::nullopt;
        if (value > (ULLONG_MAX - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    const T out = static_cast<T>(value);
    if (out < 0 || static_cast<unsigned long long>(out) != value) return std::nullopt;
    return out;
}

// Absolute and in one spelling: no empty, "." or ".." component, no trailing "/", no NUL.
bool plain_absolute(const std::string& p) {
    if (p.empty() || p.front() != '/' || p.size() > PATH_MAX || p.find('\0') != std::string::npos) return false;
    if (p == "/") return true;
    if (p.back() == '/') return false;
    for (std::size_t at = 1; at <= p.size();) {
        const std::size_t slash = std::min(p.find('/', at), p.size());
        const std::string_view piece(p.data() + at, slash - at);
        if (piece.empty() || piece == "." || piece == "..") return false;
        at = slash + 1;
    }
    return true;
}

bool plain_name(const std::string& n) {
    return !n.empty() && n.size() <= kNameMax && n != "." && n != ".." && n.find('/') == std::string::npos &&
           n.find('\0') == std::string::npos;
}

// `inner` is `outer` or lies below it.
bool at_or_below(const std::string& inner, const std::string& outer) {
    if (inner == outer) return true;
    if (outer == "/") return true;
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

}  // namespace

std::optional<std::string> state_folder(std::string* why) {
    // Its whole path is judged as a destination's is, and the folder is then found where the
    // walk found it: nobody else can lead it elsewhere, now or later.
    // The folder itself is checked where it is used: the install takes the others' write bits
    // off its own, and the repair acts on none but its own.
    constexpr std::string_view kName = "com.installer.app";
    std::vector<std::string> refused;
    const auto judged = [&refused, kName](const std::string& parent) -> std::optional<std::string> {
        std::string resolved, looked_at;
        int look = 0;
        auto reason = others_reach(parent, look, looked_at, &resolved, true);
        if (look != 0) reason = quote_path(looked_at) + " could not be looked at (" + os_error_text(look) + ")";
        if (reason) {
            refused.push_back(quote_path(join(parent, kName)) + ": " + *reason);
            return std::nullopt;
        }
        return join(resolved, kName);
    };
    std::optional<std::string> place;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') {
        place = x;
    } else if (const auto home = home_dir(); home && !home->empty()) {
        place = join(*home, ".local/state");
    }
    if (place) {
        if (auto found = judged(*place)) return found;
    }
    // The home folder of the password database, as under sudo with the caller's environment.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/') {
        const std::string own = join(result->pw_dir, ".local/state");
        if (!place || own != *place) {
            if (auto found = judged(own)) return found;
        }
    }
    if (why) {
        *why = refused.empty() ? std::string("no home folder is known")
                               : "no folder to keep it in is safe from other users (" + refused.front() +
                                     (refused.size() > 1 ? "; " + refused.back() : std::string()) + ")";
    }
    return std::nullopt;
}

std::string swap_line(const SwapRecord& s) {
    return "I " + std::to_string(s.dev) + ' ' + std::to_string(s.ino) + ' ' + std::to_string(s.kind) + ' ' +
           std::to_string(s.size) + ' ' + std::to_string(s.mtime.tv_sec) + ' ' + std::to_string(s.mtime.tv_nsec) + ' ' +
           encode(s.folder) + ' ' + encode(s.temp) + ' ' + encode(s.name) + ' ' + encode(s.aside) + '\n';
}

// ---- writing --------------------------------------------------------------------------------

namespace {

// When an item was made: its birth, where the file system keeps one, else its last change of
// content (which an install's own new items have no earlier than their birth).
std::optional<timespec> made_at(int dirfd, const char* path, int flags) {
    struct statx sx {};
    if (::statx(dirfd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
    const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
}

// When the file open as `fd` was made, where the file system keeps that: nobody can set it back.
std::optional<timespec> birth_of(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return std::nullopt;
    return timespec{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
}

bool not_before(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

}  // namespace

int Journal::open(const std::string& folder, const std::vector<std::string>& destinations) {
    folder_ = folder;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd_.get() < 0; ++attempt) {
        temp = join(folder, part_name("journal"));
        fd_ = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd_.get() < 0 && errno != EEXIST) return errno;
    }
    if (fd_.get() < 0) return EEXIST;
    // Renamed to its final name only once held, so that no other start ever takes it for the
    // journal of a killed install.
    const auto born = made_at(fd_.get(), "", AT_EMPTY_PATH);
    int e = born ? 0 : EIO;
    if (e == 0 && ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) e = errno;
    // Never over another journal: a name is taken only while free.
    for (int attempt = 0; e == 0 && attempt < 100; ++attempt) {
        path_ = join(folder, part_name("journal").substr(part_prefix("journal").size())) + std::string(kJournalEnd);
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) break;
        e = errno == EEXIST ? 0 : errno;
        if (e == EINVAL || e == ENOSYS) {
            e = ::link(temp.c_str(), path_.c_str()) == 0 ? 0 : errno;
            if (e == 0) ::unlink(temp.c_str());
            if (e == 0 || e != EEXIST) break;
            e = 0;
        }
        if (attempt == 99) e = EEXIST;
    }
    if (e != 0) {
        ::unlink(temp.c_str());
        fd_ = Fd(-1);
        return e;
    }
    pending_ =
        "J " + std::string(kVersion) + ' ' + std::to_string(born->tv_sec) + ' ' + std::to_string(born->tv_nsec) + '\n';
    for (const std::string& d : destinations) pending_ += "T " + encode(d) + '\n';
    size_ = 0;
    broken_ = 0;
    named_ = false;
    return 0;
}

int Journal::append(const std::string& lines) {
    if (!active() || lines.empty()) return 0;
    if (const int e = injected_fault("journal", lines)) return e;
    std::string text;
    const std::string all = pending_ + lines;
    text.reserve(all.size() + all.size() / 8);
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        text += checked(std::string_view(all).substr(at, end - at));
        at = end + 1;
    }
    if (size_ + text.size() > kMaxJournalBytes) return EFBIG;
    if (broken_ != 0) return broken_;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            // Part of a line would join the next one into a damaged record, for which the next
            // start would leave everything as it is: what was written goes, or nothing more is.
            if (done != 0 && ::ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0) broken_ = e;
            return e;
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += text.size();
    pending_.clear();
    if (::fdatasync(fd_.get()) != 0) return errno;
    // The journal's name is on the disk with its first lines.
    if (!named_) {
        if (const int e = sync_folder(folder_)) return e;
        named_ = true;
    }
    return 0;
}

int Journal::remove() {
    if (!active()) return 0;
    // Only its own file: the name is not followed should something else stand there now.
    struct stat mine {
    }, there{};
    int e = 0;
    if (::fstat(fd_.get(), &mine) == 0 && ::lstat(path_.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
        mine.st_ino == there.st_ino)
        e = ::unlink(path_.c_str()) == 0 ? 0 : errno;
    fd_ = Fd(-1);
    if (e == 0) e = sync_folder(folder_);
    if (e == 0) injected_fault("journal-removed", path_);
    return e;
}

// ---- locks ----------------------------------------------------------------------------------

namespace {

// Two folders of one hash only wait for each other more often than needed.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

int DestinationLocks::take(const std::vector<std::string>& places, std::string& busy) {
    // Each folder once: exclusive when it is a place's own, shared when it only lies above one.
    std::map<std::string, std::pair<bool, std::string>> folders;  // folder: exclusive, place
    for (const std::string& place : places) {
        std::string at = place;
        while (!is_dir(at)) {
            const auto parent = parent_of(at);
            if (!parent || parent->empty()) break;
            at = parent->native();
        }
        auto& own = folders[at];
        own.first = true;
        own.second = place;
        for (auto up = parent_of(at); up && !up->empty(); up = parent_of(*up)) {
            auto& above = folders[up->native()];
            if (above.second.empty()) above.second = place;
            if (up->native() == "/") break;
        }
    }
    // Every user's installs meet in files of their own, one for each folder: a lock on a folder
    // itself could be taken by anyone who may read it, and no other user may keep an install from
    // running. Two users never share a place: nobody else may change the folders of one.
    const auto state = state_folder();
    if (!state) return ENOENT;
    const std::string own = join(*state, "locks");
    if (const int e = create_dir_all(own, 0700)) return e;
    struct stat st {};
    if (::lstat(own.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) return EPERM;
    Fd locks(::open(own.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (locks.get() < 0) return errno;
    for (const auto& [folder, how] : folders) {
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(fnv1a(folder)));
        Fd fd(::openat(locks.get(), name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (fd.get() < 0) {
            busy = how.second;
            return errno;
        }
        if (::flock(fd.get(), (how.first ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            const int e = errno;
            // What is busy is the folder held: another install runs into it or into a folder inside it.
            busy = folder == how.second ? folder : folder + " or a folder inside it";
            return e == EWOULDBLOCK ? EWOULDBLOCK : e;
        }
        held_.push_back(std::make_unique<Fd>(fd.release()));
    }
    return 0;
}

// ---- reading and checking -------------------------------------------------------------------

namespace {

struct Contents {
    timespec start{};
    std::vector<std::string> destinations;                                    // T
    std::vector<std::pair<std::string, mode_t>> modes;                        // M
    std::vector<std::string> made_folders;                                    // D
    std::vector<std::pair<std::string, std::optional<std::string>>> folders;  // F
    std::vector<SwapRecord> swaps;                                            // I
    bool swapping = false;                                                    // S
    bool rolling_back = false;                                                // R
};

// Why a journal is not acted on: the record (counted from 1) and what it names.
struct Refusal {
    std::size_t record = 0;
    std::string text, why;
};

std::string shown(std::string_view record) {
    std::string out = utf8_lossy(record.substr(0, 160));
    if (record.size() > 160) out += "…";
    return out;
}

std::variant<Contents, Refusal> read_journal(const std::string& text) {
    Contents j;
    std::size_t index = 0;
    bool started = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line cut off by the kill: its step never began
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++index;
        const auto refuse = [&](std::string why) { return Refusal{index, shown(line), std::move(why)}; };
        const std::size_t mark = line.rfind(" #");
        char expected[16];
        if (mark != std::string_view::npos)
            std::snprintf(expected, sizeof expected, "%08x", crc32(line.substr(0, mark)));
        if (mark == std::string_view::npos || line.substr(mark + 2) != expected)
            return refuse("is damaged: its check does not match");
        const std::string_view body = line.substr(0, mark);
        std::vector<std::string> f;
        for (std::size_t i = 0; i <= body.size();) {
            const std::size_t blank = std::min(body.find(' ', i), body.size());
            const auto piece = decode(body.substr(i, blank - i));
            if (!piece) return refuse("is damaged: a field is not written as the installer writes it");
            f.push_back(*piece);
            i = blank + 1;
        }
        const std::string& kind = f[0];
        if (!started) {
            if (kind != "J" || f.size() != 4 || f[1] != kVersion) return refuse("is not one this installer writes");
            const auto sec = number<time_t>(f[2]);
            const auto nsec = number<long>(f[3]);
            if (!sec || !nsec || *nsec >= 1000000000L) return refuse("is not one this installer writes");
            j.start = timespec{*sec, *nsec};
            started = true;
            continue;
        }
        // Every path a record names, with the rule it must keep.
        const auto in_destination = [&j](const std::string& p) {
            return plain_absolute(p) && std::any_of(j.destinations.begin(), j.destinations.end(),
                                                    [&p](const std::string& d) { return at_or_below(p, d); });
        };
        const auto outside = [&](const std::string& p) {
            return refuse("names " + quote_path(p) +
                          ", which is not a plain absolute path inside a destination the journal names");
        };
        if (kind == "T" && f.size() == 2) {
            if (!plain_absolute(f[1]))
                return refuse("names " + quote_path(f[1]) + ", which is not a plain absolute path");
            // No install goes to the root folder: everything would lie inside such a destination.
            if (f[1] == "/") return refuse("names the root folder as a destination, which no install does");
            j.destinations.push_back(f[1]);
        } else if (kind == "M" && f.size() == 3) {
            if (!in_destination(f[1])) return outside(f[1]);
            const auto mode = number<unsigned>(f[2], 8);
            // The install only opens a folder that lacks the owner's write bit.
            if (!mode || *mode > 07777 || (*mode & S_IWUSR) != 0)
                return refuse("gives " + quote_path(f[1]) + " a mode that no install took away");
            j.modes.emplace_back(f[1], static_cast<mode_t>(*mode));
        } else if (kind == "D" && f.size() == 2) {
            const std::string& p = f[1];
            if (!plain_absolute(p) ||
                std::none_of(j.destinations.begin(), j.destinations.end(),
                             [&p](const std::string& d) { return at_or_below(d, p) || at_or_below(p, d); }))
                return refuse("names " + quote_path(p) + ", which is no destination, nor a folder above or below one");
            j.made_folders.push_back(p);
        } else if (kind == "F" && (f.size() == 2 || f.size() == 3)) {
            if (!in_destination(f[1])) return outside(f[1]);
            if (f.size() == 3 && !plain_name(f[2]))
                return refuse("names " + quote_path(f[2]) + ", which is not a name");
            j.folders.emplace_back(f[1], f.size() == 3 ? std::optional(f[2]) : std::nullopt);
        } else if (kind == "I" && f.size() == 11) {
            SwapRecord s;
            const auto dev = number<dev_t>(f[1]);
            const auto ino = number<ino_t>(f[2]);
            const auto type = number<mode_t>(f[3]);
            const auto size = number<off_t>(f[4]);
            const auto sec = number<time_t>(f[5]);
            const auto nsec = number<long>(f[6]);
            if (!dev || !ino || !type || !size || !sec || !nsec) return refuse("is damaged: a number is not one");
            s = SwapRecord{*dev, *ino, *type, *size, timespec{*sec, *nsec}, f[7], f[8], f[9], f[10]};
            if (!in_destination(s.folder)) return outside(s.folder);
            if (!plain_name(s.name)) return refuse("names " + quote_path(s.name) + ", which is not a name");
            for (const std::string* own : {&s.temp, &s.aside}) {
                if (!is_part_name_of(*own, s.name))
                    return refuse("names " + quote_path(join(s.folder, *own)) +
                                  ", which is not a temporary name the installer makes for " + quote_path(s.name));
            }
            if (s.temp == s.aside) return refuse("names " + quote_path(join(s.folder, s.temp)) + " twice");
            j.swaps.push_back(std::move(s));
        } else if (kind == "S" && f.size() == 1) {
            j.swapping = true;
        } else if (kind == "R" && f.size() == 1) {
            j.rolling_back = true;
        } else {
            return refuse("is not a record this installer writes");
        }
    }
    return j;
}

// ---- the repair -----------------------------------------------------------------------------

// The folder a swap's items are in now: a swap made inside a folder that an earlier swap puts in
// place is in that folder's new place once it has been swapped.
class SwapPlaces {
public:
    explicit SwapPlaces(const std::vector<SwapRecord>& swaps) : swaps_(swaps) {
        for (std::size_t i = 0; i < swaps.size(); ++i) hosts_.emplace(join(swaps[i].folder, swaps[i].temp), i);
    }

    std::string folder_now(std::size_t i) const {
        const std::string& folder = swaps_[i].folder;
        for (std::size_t cut = folder.size(); cut != std::string::npos && cut > 0; cut = folder.rfind('/', cut - 1)) {
            const auto found = hosts_.find(folder.substr(0, cut));
            if (found == hosts_.end() || found->second >= i) continue;
            const SwapRecord& h = swaps_[found->second];
            const std::string host_folder = folder_now(found->second);
            const std::string placed = join(host_folder, h.name);
            return (holds(placed, h.dev, h.ino) ? placed : join(host_folder, h.temp)) + folder.substr(cut);
        }
        return folder;
    }

private:
    const std::vector<SwapRecord>& swaps_;
    std::unordered_map<std::string, std::size_t> hosts_;
};

// Whether what stands at `path` looks like the new item of `s`: of its kind, size and time, as
// a copy that keeps times (a backup put back) leaves it.
bool looks_new(const std::string& path, const SwapRecord& s) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IFMT) != s.kind) return false;
    if (S_ISREG(st.st_mode) && st.st_size != s.size) return false;
    return st.st_mtim.tv_sec == s.mtime.tv_sec && st.st_mtim.tv_nsec == s.mtime.tv_nsec;
}

std::string listing(const std::vector<std::string>& paths) {
    constexpr std::size_t kShown = 12;
    std::string out;
    for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) out += (i ? ", " : "") + quote_path(paths[i]);
    if (paths.size() > kShown) out += " and " + std::to_string(paths.size() - kShown) + " more";
    return out;
}

struct Repair {
    std::optional<std::string> line;  // what to tell; none when nothing needed doing
    enum class Journal { Remove, Keep, Aside } journal = Journal::Remove;
};

constexpr const char* kCompleted = "An install that was interrupted has been completed: its files are all in place.";
constexpr const char* kUndone =
    "An install that was interrupted has been undone: the files in place are as they were before it.";

// Why the repair may not act on the places of `j`, or none: each destination must be one that
// nobody but this user (and root) may change, and no folder it acts in may lie behind a link. A
// look that failed sets `blind` to where and why instead, and nothing is judged from it.
std::optional<std::string> out_of_reach(const Contents& j, const SwapPlaces& places, std::string& blind) {
    int look = 0;
    std::string looked_at;
    const auto failed = [&] {
        blind = looked_at + ": " + os_error_text(look);
        return std::nullopt;
    };
    for (const std::string& d : j.destinations) {
        auto why = others_reach(d, look, looked_at);
        if (look != 0) return failed();
        if (why) return "its destination " + quote_path(d) + " is not safe to work in: " + *why;
        if (!no_links_on(d, look, looked_at)) {
            if (look != 0) return failed();
            return "its destination " + quote_path(d) + " is reached through a link";
        }
    }
    // Where the install listed a folder that may hold its temporary names and a link stands now
    // (one it was to replace), nothing of its is there: those are passed by, never entered.
    std::vector<std::string> folders;
    for (const auto& [folder, mode] : j.modes) folders.push_back(folder);
    for (std::size_t i = 0; i < j.swaps.size(); ++i) folders.push_back(places.folder_now(i));
    for (const std::string& folder : folders) {
        if (!no_links_on(folder, look, looked_at)) {
            if (look != 0) return failed();
            return "a link at " + quote_path(folder) + " or above leads out of its destination";
        }
    }
    return std::nullopt;
}

Repair repair(const Contents& j) {
    const SwapPlaces places(j.swaps);
    // Nothing is decided from a look that failed: the first one keeps the journal for the next
    // start, and meanwhile what could not be looked at counts as not there, so nothing is
    // removed or put back on its account.
    std::optional<std::string> blind;
    const auto kept_for_later = [](const std::string& why) {
        return Repair{"An install that was interrupted could not be put right yet: " + why +
                          ". Its journal is kept, and the next start tries again.",
                      Repair::Journal::Keep};
    };
    {
        std::string looked_at;
        auto why = out_of_reach(j, places, looked_at);
        if (!looked_at.empty()) return kept_for_later(looked_at);
        if (why)
            return Repair{"An interrupted install was left as it is: " + *why + ". Nothing was changed;",
                          Repair::Journal::Aside};
    }
    const auto looked = [&blind](const std::string& path, struct stat& st) {
        bool found = false;
        if (const int e = look(path, st, found)) {
            if (!blind) blind = path + ": " + os_error_text(e);
            return false;
        }
        return found;
    };
    const auto there = [&looked](const std::string& path) {
        struct stat st {};
        return looked(path, st);
    };
    const auto holds_it = [&looked](const std::string& path, const SwapRecord& s) {
        struct stat st {};
        return looked(path, st) && st.st_dev == s.dev && st.st_ino == s.ino;
    };
    // The new item of a swap: of its identity, and made no earlier than the journal.
    const auto new_at = [&j, &holds_it, &blind](const std::string& path, const SwapRecord& s) {
        if (!holds_it(path, s)) return false;
        const auto born = made_at(AT_FDCWD, path.c_str(), 0);
        if (!born && !blind) blind = path + ": " + os_error_text(errno);
        return born && not_before(*born, j.start);
    };
    struct Seen {
        std::string folder, final, temp, aside;
        bool at_final = false, at_temp = false, other_temp = false, other_aside = false;
    };
    std::vector<Seen> seen(j.swaps.size());
    for (std::size_t i = 0; i < j.swaps.size(); ++i) {
        const SwapRecord& s = j.swaps[i];
        Seen& v = seen[i];
        v.folder = places.folder_now(i);
        v.final = join(v.folder, s.name);
        v.temp = join(v.folder, s.temp);
        v.aside = join(v.folder, s.aside);
        v.at_final = new_at(v.final, s);
        v.at_temp = new_at(v.temp, s);
        v.other_temp = !v.at_temp && there(v.temp);
        v.other_aside = !holds_it(v.aside, s) && there(v.aside);
    }
    if (blind) return kept_for_later(*blind);
    // A destination moved away since: what the install left there is out of its reach, and
    // nothing is claimed about it.
    if (!seen.empty() && std::none_of(seen.begin(), seen.end(), [](const Seen& v) { return is_dir(v.folder); })) {
        return Repair{"An install that was interrupted could not be put right: the folders it installed into are no "
                      "longer there (" +
                          listing(j.destinations) +
                          "), so nothing was changed. If they were moved, the names it was using for a while "
                          "(containing \".installing-\") are still in them.",
                      Repair::Journal::Aside};
    }
    // Once the swaps have begun, forward, when every new item is still there, in place or beside
    // it (as it is while what was replaced is removed); undone otherwise.
    bool forward = j.swapping && !j.rolling_back;
    for (const Seen& v : seen) forward = forward && (v.at_final || v.at_temp);
    // Undoing puts each old copy back; one that cannot go back, because something the install did
    // not make stands in its place, or two that claim one place, stop everything: nothing is
    // removed where the identities do not say what is what.
    if (!forward) {
        std::vector<std::string> new_in_place, old_in_place, old_copies, new_copies;
        bool unresolved = false;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const Seen& v = seen[i];
            const bool stuck =
                (v.other_temp && v.other_aside) || ((v.other_temp || v.other_aside) && !v.at_final && there(v.final));
            unresolved = unresolved || stuck;
        }
        if (unresolved) {
            for (std::size_t i = 0; i < seen.size(); ++i) {
                const Seen& v = seen[i];
                const SwapRecord& s = j.swaps[i];
                if (v.at_final || looks_new(v.final, s)) {
                    new_in_place.push_back(v.final);
                } else if (there(v.final)) {
                    old_in_place.push_back(v.final);
                }
                for (const std::string* p : {&v.temp, &v.aside}) {
                    if (!there(*p)) continue;
                    (new_at(*p, s) || looks_new(*p, s) ? new_copies : old_copies).push_back(*p);
                }
            }
            std::string line =
                "An install that was interrupted could not be finished or undone: the files it left are not the ones "
                "it made (put back from a copy?), so nothing was changed.";
            if (!new_in_place.empty()) line += " New files in place: " + listing(new_in_place) + ".";
            if (!old_in_place.empty()) line += " Old files in place: " + listing(old_in_place) + ".";
            if (!old_copies.empty()) line += " The old copies are kept at: " + listing(old_copies) + ".";
            if (!new_copies.empty()) line += " New copies not in place are kept at: " + listing(new_copies) + ".";
            return Repair{line, Repair::Journal::Aside};
        }
    }

    bool changed = false;
    std::optional<std::string> failure;
    const auto note = [&failure, &changed](const std::string& path, int e) {
        if (e == 0) {
            changed = true;
        } else if (!failure) {
            failure = path + ": " + os_error_text(e);
        }
    };
    // Removes what stands at `path` when it is the new item of `s` (`is_new`), or anything but it.
    const auto remove_if = [&note, &new_at, &there](const std::string& path, const SwapRecord& s, bool is_new) {
        if (!there(path) || new_at(path, s) != is_new) return;
        int e = injected_fault("repair", path);
        if (e == 0) e = remove_entry(path);
        note(path, e);
    };
    // A read-only folder of the user's that the install opened (its journal says so) is opened
    // again for what is removed or put back in it, and closed below, as the install would: a
    // kill meanwhile leaves it to the next start, which closes it.
    std::set<std::string> reopened;
    for (const auto& [folder, mode] : j.modes) {
        struct stat st {};
        if (!looked(folder, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if ((st.st_mode & 07777) != mode) continue;
        if (::chmod(folder.c_str(), mode | S_IWUSR) == 0) {
            reopened.insert(folder);
        } else if (!failure) {
            failure = "cannot open the read-only folder " + folder + " again: " + os_error_text(errno);
        }
    }
    if (forward) {
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const SwapRecord& s = j.swaps[i];
            Seen& v = seen[i];
            if (!v.at_final) {
                std::string away = v.aside;
                note(v.final, put_at(v.temp, v.final, away, v.folder, s.name, "repair"));
                v.at_final = new_at(v.final, s);
                if (v.at_final && !away.empty() && away != v.temp && away != v.aside) remove_if(away, s, false);
            }
            // What was replaced gives way only to the new item, standing in its place.
            if (v.at_final) {
                remove_if(v.temp, s, false);
                remove_if(v.aside, s, false);
            }
        }
    } else {
        for (std::size_t i = seen.size(); i-- > 0;) {
            const SwapRecord& s = j.swaps[i];
            const Seen& v = seen[i];
            const std::string old = v.other_temp ? v.temp : v.other_aside ? v.aside : std::string();
            if (v.at_final) {
                std::string away = old == v.temp ? std::string() : v.temp;
                if (!old.empty()) {
                    note(v.final, put_at(old, v.final, away, v.folder, s.name, "repair"));
                } else if (!there(v.temp)) {
                    int e = injected_fault("repair", v.final);
                    if (e == 0 && ::rename(v.final.c_str(), v.temp.c_str()) != 0) e = errno;
                    note(v.final, e);
                    away = v.temp;
                }
                for (const std::string& p : {v.temp, v.aside, away}) {
                    if (!p.empty()) remove_if(p, s, true);
                }
            } else {
                // A repair killed after it put the old item back leaves the new one under either name.
                remove_if(v.temp, s, true);
                remove_if(v.aside, s, true);
                if (!old.empty() && !there(v.final)) {
                    std::string away;
                    note(v.final, put_at(old, v.final, away, v.folder, s.name, "repair"));
                }
            }
        }
    }
    // What is left under a temporary name that no swap lists is what never took a place: removed
    // when this install made it (not before the journal), never an older item.
    std::unordered_set<std::string> listed;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        for (const std::string& f : {j.swaps[i].folder, seen[i].folder}) {
            listed.insert(join(f, j.swaps[i].temp));
            listed.insert(join(f, j.swaps[i].aside));
        }
    }
    std::set<std::pair<std::string, std::optional<std::string>>> scanned;
    for (const auto& [folder, name] : j.folders) {
        if (!scanned.emplace(folder, name).second) continue;
        int look_err = 0;
        std::string looked_at;
        if (!no_links_on(folder, look_err, looked_at)) {
            if (look_err != 0) note(looked_at, look_err);
            continue;
        }
        int listing = 0;
        const auto found = leftovers(folder, name, listing);
        if (listing != 0) note(folder, listing);
        for (const std::string& path : found) {
            if (listed.count(path)) continue;
            const auto born = made_at(AT_FDCWD, path.c_str(), 0);
            if (!born || !not_before(*born, j.start)) continue;
            int e = injected_fault("repair", path);
            if (e == 0) e = remove_entry(path);
            note(path, e);
        }
    }
    // The folders the install created go when it is undone, if they were made no earlier than
    // the journal and hold nothing.
    if (!forward) {
        for (auto it = j.made_folders.rbegin(); it != j.made_folders.rend(); ++it) {
            struct stat st {};
            if (!looked(*it, st) || !S_ISDIR(st.st_mode)) continue;
            int look_err = 0;
            std::string looked_at;
            if (!no_links_on(*it, look_err, looked_at)) {
                if (look_err != 0) note(looked_at, look_err);
                continue;
            }
            const auto born = made_at(AT_FDCWD, it->c_str(), 0);
            if (!born) note(*it, errno);
            if (!born || !not_before(*born, j.start)) continue;
            int e = injected_fault("repair", *it);
            if (e == 0 && ::rmdir(it->c_str()) != 0) e = errno;
            // One the user has filled since stays, as it is.
            if (e != ENOTEMPTY && e != EEXIST) note(*it, e);
        }
    }
    // The owner's write bit the install added is taken back; no other bit is touched.
    for (auto it = j.modes.rbegin(); it != j.modes.rend(); ++it) {
        struct stat st {};
        if (!looked(it->first, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if ((st.st_mode & 07777) != (it->second | S_IWUSR)) continue;
        // Closing what this start opened itself changes nothing.
        const int e = ::chmod(it->first.c_str(), it->second) == 0 ? 0 : errno;
        if (e != 0 || !reopened.count(it->first)) note(it->first, e);
    }
    if (!failure && blind) failure = *blind;
    if (failure)
        return Repair{"An install that was interrupted could not be put right yet: " + *failure +
                          ". Its journal is kept, and the next start tries again.",
                      Repair::Journal::Keep};
    if (!changed) return Repair{};
    return Repair{forward ? kCompleted : kUndone};
}

std::optional<std::string> read_fd(int fd, std::size_t max_bytes, int& err) {
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return std::nullopt;
        }
        if (n == 0) return out;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            err = EFBIG;
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<std::string> repair_interrupted() {
    std::vector<std::string> done;
    const auto folder = state_folder();
    if (!folder) return done;
    const uid_t me = ::geteuid();
    DIR* dir = ::opendir(folder->c_str());
    if (!dir) return done;
    std::vector<std::string> journals;
    int listing = 0;
    while (const dirent* e = next_entry(dir, listing)) {
        const std::string_view n = e->d_name;
        if (n.size() > kJournalEnd.size() && n.ends_with(kJournalEnd) && n.front() != '.')
            journals.push_back(join(*folder, n));
    }
    if (listing != 0)
        done.push_back("The journals of interrupted installs in " + quote_path(*folder) + " could not all be listed (" +
                       os_error_text(listing) + "): those not listed are put right by a later start.");
    struct stat folder_st {};
    const bool own_folder = ::fstat(::dirfd(dir), &folder_st) == 0 && S_ISDIR(folder_st.st_mode) &&
                            folder_st.st_uid == me && (folder_st.st_mode & 022) == 0;
    if (own_folder) {
        // A journal that was never named holds nothing yet: it is removed unless still being made.
        ::rewinddir(dir);
        while (const dirent* e = ::readdir(dir)) {
            if (!is_part_name(e->d_name) || !std::string_view(e->d_name).starts_with(part_prefix("journal"))) continue;
            Fd fd(::openat(::dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            struct stat st {};
            if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
                ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(::dirfd(dir), e->d_name, 0);
        }
    }
    ::closedir(dir);
    if (journals.empty()) return done;
    if (!own_folder) {
        done.push_back("The journals of interrupted installs in " + quote_path(*folder) +
                       " were left as they are: the folder is not this user's, or others may write in it.");
        return done;
    }
    std::sort(journals.begin(), journals.end());
    for (const std::string& path : journals) {
        // Only a regular file is opened (the folder is this user's alone, so it stays one); the
        // open may wait, as for any file another program holds.
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) continue;
        Fd fd(S_ISREG(named.st_mode) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY)
                                     : ::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() < 0) continue;
        // A journal still locked is that of an install running now.
        if (S_ISREG(named.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        const std::string kept = path.substr(0, path.size() - kJournalEnd.size()) + std::string(kKeptEnd);
        const auto keep_aside = [&]() {
            if (::rename(path.c_str(), kept.c_str()) == 0) {
                sync_folder(*folder);
                return "the journal is kept as " + quote_path(kept) + ".";
            }
            return "its journal " + quote_path(path) + " could not be kept aside: " + os_error_text(errno) + ".";
        };
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) continue;
        std::optional<std::string> text;
        int err = 0;
        if (!S_ISREG(st.st_mode) || st.st_uid != me || (st.st_mode & 022) != 0) {
            done.push_back("An interrupted install's journal " + quote_path(path) +
                           " is not a file of this user's that only they may write, so nothing was done with it; " +
                           keep_aside());
            continue;
        }
        // One longer than any install writes is not read at all.
        if (static_cast<std::uintmax_t>(st.st_size) > kMaxJournalBytes) {
            err = EFBIG;
        } else {
            text = read_fd(fd.get(), kMaxJournalBytes, err);
        }
        if (!text) {
            done.push_back("An interrupted install's journal " + quote_path(path) + " could not be read (" +
                           os_error_text(err) + "), so nothing was done with it; " + keep_aside());
            continue;
        }
        auto read = read_journal(*text);
        if (const auto* refused = std::get_if<Refusal>(&read)) {
            done.push_back("An interrupted install was left as it is: record " + std::to_string(refused->record) +
                           " of its journal (" + refused->text + ") " + refused->why + ". Nothing was changed; " +
                           keep_aside());
            continue;
        }
        Contents& contents = std::get<Contents>(read);
        // Its start is no earlier than the journal file was made, whatever it says.
        if (const auto born = birth_of(fd.get()); born && !not_before(contents.start, *born)) contents.start = *born;
        // The same locks as an install into these places: never while one runs there.
        DestinationLocks locks;
        std::string busy;
        if (const int e = locks.take(contents.destinations, busy)) {
            done.push_back("An install that was interrupted could not be put right yet: " +
                           (e == EWOULDBLOCK
                                ? "another install is running into " + busy
                                : "its destination " + busy + " could not be locked (" + os_error_text(e) + ")") +
                           ". Its journal is kept, and the next start tries again.");
            continue;
        }
        const Repair outcome = repair(contents);
        switch (outcome.journal) {
        case Repair::Journal::Keep: break;
        case Repair::Journal::Aside: done.push_back(*outcome.line + " " + keep_aside()); continue;
        case Repair::Journal::Remove:
            if (::unlink(path.c_str()) == 0) {
                sync_folder(*folder);
            } else if (outcome.line) {
                done.push_back(*outcome.line + " Its journal " + quote_path(path) +
                               " could not be removed: " + os_error_text(errno) + ".");
                continue;
            }
            break;
        }
        if (outcome.line) done.push_back(*outcome.line);
    }
    return done;
}

}  // namespace installer::detail
