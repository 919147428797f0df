/*
 * Path and disk-space helpers for the installer. They expand "~" and %NAME% in destination paths,
 * find the manifest folder beside or above the running executable, sum the on-disk size of
 * sources, and ask df for free space under a deadline. measure_disk_space ties them together. For
 * each selected entry it sizes the source and climbs from the expanded destination to the nearest
 * existing folder. It groups the needs by device, queries each device once, and reports the one
 * with the least room left.
 */
#include "installer/paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

#include "installer/text.hpp"

// Passed to posix_spawnp so the child runs with this process's environment unchanged.
extern char** environ;

namespace installer {
namespace fs = std::filesystem;

namespace {

// A path with an embedded NUL would be cut short by c_str, so it is rejected first; stat follows
// links, so a dangling link counts as not reachable.
bool reachable(const fs::path& p) {
    if (has_nul(p.native())) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// The code point at s[i] when it is well-formed UTF-8, with its length; else U+FFFD and 1.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b0 < 0x80) return b0;
    // The lead byte picks the length, and is_valid_utf8 then rejects stray continuation bytes and
    // bad sequences. Example: C3 A9 gives n = 2 and cp = (0xC3 & 0x1F) << 6 | (0xA9 & 0x3F) = 0x03
    // << 6 | 0x29 = U+00E9.
    const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    if (i + n > s.size() || !is_valid_utf8(s.substr(i, n))) return 0xFFFD;
    len = n;
    char32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// ASCII tab through carriage return, space, NEL, no-break space, and the Unicode space separators
// and line/paragraph separators.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Runs of spaces collapse, so "a  b " gives ["a", "b"] with no empty pieces; malformed bytes
// decode to U+FFFD, which is not a space, so they stay inside a piece.
std::vector<std::string_view> split_whitespace(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    std::size_t start = std::string_view::npos;
    while (i < line.size()) {
        std::size_t len = 1;
        const char32_t c = decode_at(line, i, len);
        if (is_unicode_space(c)) {
            if (start != std::string_view::npos) pieces.push_back(line.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (start != std::string_view::npos) pieces.push_back(line.substr(start));
    return pieces;
}

// Accepts an optional '+' and then decimal digits only: "", "+" and "-1" all give none.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(ch - '0');
        // Rejects when v * 10 + d would pass UINT64_MAX. With v = 1844674407370955161, d = 5 is
        // accepted (giving exactly UINT64_MAX) but d = 6 is rejected, since (MAX - 6) / 10 =
        // 1844674407370955160 < v.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// The bytes a copy of a file or link takes on the disk: its allocated blocks, so that holes count
// as nothing, but never more than its length rounded up to whole blocks (room reserved past the
// end of a file is not copied).
std::uint64_t allocated(const struct stat& st) {
    // st_blocks is counted in 512-byte units regardless of the file system block size.
    const auto blocks = static_cast<std::uint64_t>(st.st_blocks) * 512;
    const auto block = static_cast<std::uint64_t>(st.st_blksize > 0 ? st.st_blksize : 4096);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Example with blksize 4096: a 5000-byte file caps at 8192. A sparse 1 MiB file with 8 blocks
    // counts 4096, and a file preallocated far past its end counts only the cap.
    return std::min(blocks, size / block * block + (size % block ? block : 0));
}

// Inside a folder the copy makes links as links, so they are not followed here either.
std::uint64_t folder_size(const fs::path& path, const std::atomic<bool>& stopping) {
    // Recursion follows folder depth; an unreadable folder adds 0, and when `stopping` is set the
    // partial total so far is returned.
    std::uint64_t total = 0;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return 0;
    while (const dirent* e = ::readdir(dir)) {
        if (stopping.load(std::memory_order_relaxed)) break;
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Resolving the name relative to the open folder's descriptor; an entry that vanished or
        // cannot be examined is skipped.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            total += folder_size(path / name, stopping);
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            total += allocated(st);
        }
    }
    ::closedir(dir);
    return total;
}

// Runs a program found on the search path with stdout captured; none when it cannot be
// started or does not finish in time.
std::optional<std::string> run_captured(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child except through the dup2 onto stdout, which gives
    // the child a copy without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }

    // One deadline covers both reading the output and waiting for the exit.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto remaining_ms = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::int64_t>(0, left.count()));
    };
    std::string out;
    bool timed_out = false;
    char buf[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Once the deadline has passed, remaining_ms is 0, so poll returns at once with 0 and the
        // run counts as timed out; any poll error other than EINTR counts the same.
        const int ready = ::poll(&p, 1, remaining_ms());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timed_out = true;
            break;
        }
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // 0 is end-of-file (the child closed stdout).
        if (n <= 0) break;
        // A well-behaved df prints a few lines; do not let a strange one fill the memory.
        if (out.size() < (1u << 20)) out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);

    int status = 0;
    // The exit status is not examined: output collected before a normal exit is returned whatever
    // the exit code.
    while (!timed_out) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        // An error such as ECHILD ends the wait but still returns the output read.
        if (w == pid || (w < 0 && errno != EINTR)) break;
        if (remaining_ms() == 0) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // After SIGKILL the child is polled for reaping about 50 × 2 ms = 100 ms at most.
    if (timed_out) {
        ::kill(pid, SIGKILL);
        // A process stuck in the kernel may not die at once; do not wait for it for long.
        for (int i = 0; i < 50; ++i) {
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid || w < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> home_dir() {
    // A non-empty HOME wins over the password database.
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when there is no limit; 16384 bytes is used then.
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        *result->pw_dir) {
        return std::string(result->pw_dir);
    }
    return std::nullopt;
}

// The home folder is looked up again on every call.
std::string expand_path(std::string_view path) { return expand_path(path, home_dir()); }

// Every '~' anywhere in the path is replaced, not only a leading one: "~/a~b" with home "/h" gives
// "/h/a/hb". %NAME% is expanded afterwards, so a '~' inside a variable's value stays as it is.
std::string expand_path(std::string_view path, const std::optional<std::string>& home) {
    std::string tilded;
    if (home) {
        const std::string h = utf8_lossy(*home);
        for (const char c : path) {
            if (c == '~') {
                tilded += h;
            } else {
                tilded += c;
            }
        }
    } else {
        tilded = std::string(path);
    }

    std::string out;
    std::size_t i = 0;
    while (i < tilded.size()) {
        const char c = tilded[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t close = tilded.find('%', i + 1);
        // A lone '%' with no closing one, as in "50%", is copied through unchanged.
        if (close == std::string::npos) {
            out.append(tilded, i, std::string::npos);
            break;
        }
        const std::string name = tilded.substr(i + 1, close - i - 1);
        const char* value = nullptr;
        // "%%" and names holding '=' or NUL are never looked up and stay as written.
        if (!name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos) {
            value = std::getenv(name.c_str());
        }
        if (value && is_valid_utf8(value)) {
            out += value;
        } else {
            out += '%';
            out += name;
            out += '%';
        }
        // Scanning resumes after the closing '%', so a substituted value is not itself expanded
        // again.
        i = close + 1;
    }
    return out;
}

// Purely lexical: links are not resolved and ".." is an ordinary name. "/a/b/" and "/a/b/." give
// "/a", "/a" gives "/", "a" gives the empty path (the current folder), and "" or "/" give none.
std::optional<fs::path> parent_of(const fs::path& p) {
    std::string s = p.native();
    const auto strip_slashes = [&] {
        while (s.size() > 1 && s.back() == '/') s.pop_back();
    };
    strip_slashes();
    // A trailing "." names nothing of its own.
    while (s.size() >= 2 && s.compare(s.size() - 2, 2, "/.") == 0) {
        s.resize(s.size() - 2);
        // "/." shrinks to nothing and is put back as "/", which then has no parent.
        if (s.empty()) s.assign(1, '/');
        strip_slashes();
    }
    if (s.empty() || s == "/") return std::nullopt;
    const std::size_t slash = s.rfind('/');
    if (slash == std::string::npos) return fs::path();
    std::string parent = s.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    if (parent.empty()) parent.assign(1, '/');
    return fs::path(parent);
}

bool has_manifest(const fs::path& folder) {
    // The manifest may sit in the folder itself or in its ".qwind" subfolder.
    return reachable(folder / "install.json") || reachable(folder / ".qwind" / "install.json");
}

std::optional<fs::path> current_executable() {
    std::error_code ec;
    // On Linux this link names the running binary's absolute path.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

std::optional<fs::path> find_base_dir(const fs::path& executable) {
    const auto folder = parent_of(executable);
    if (!folder) return std::nullopt;
    const auto up1 = parent_of(*folder);
    const auto up2 = up1 ? parent_of(*up1) : std::nullopt;
    const auto up3 = up2 ? parent_of(*up2) : std::nullopt;
    // Order matters, as the first with a manifest wins. For /opt/app/bin/tool the order is
    // /opt/app/bin, /opt/Payload, /opt/app, then /.
    std::vector<fs::path> candidates{*folder};
    if (up2) candidates.push_back(*up2 / "Payload");
    if (up1) candidates.push_back(*up1);
    if (up3) candidates.push_back(*up3);
    for (const auto& c : candidates) {
        if (has_manifest(c)) return c;
    }
    return std::nullopt;
}

std::uint64_t dir_size(const fs::path& path) {
    // A flag that is never set, so the whole tree is measured.
    const std::atomic<bool> never{false};
    return dir_size(path, never);
}

std::uint64_t dir_size(const fs::path& path, const std::atomic<bool>& stopping) {
    // An entry that is itself a link is followed, as the install follows it.
    struct stat st {};
    // A missing path, or one of any other type, measures 0.
    if (has_nul(path.native()) || ::stat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return allocated(st);
    return S_ISDIR(st.st_mode) ? folder_size(path, stopping) : 0;
}

// The header line is skipped. The fourth column of the first data line whose value parses is
// taken, with commas dropped; under df -B1 this is the available byte count. "/dev/sda1 100 40 60
// 40% /" gives 60.
std::optional<std::uint64_t> parse_df_output(std::string_view output) {
    const std::string text = utf8_lossy(output);
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            continue;
        }
        const auto pieces = split_whitespace(line);
        if (pieces.size() < 4) continue;
        std::string digits;
        for (const char c : pieces[3]) {
            if (c != ',') digits += c;
        }
        if (auto v = parse_u64(digits)) return v;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> query_free_space(const fs::path& folder, std::chrono::milliseconds timeout) {
    std::string arg = folder.native();
    if (has_nul(arg)) return std::nullopt;
    // df would read a leading "-" as an option.
    if (!arg.empty() && arg.front() == '-') arg = "./" + arg;
    // -B1 asks df for sizes in bytes.
    const auto out = run_captured({"df", "-B1", arg}, timeout);
    if (!out) return std::nullopt;
    return parse_df_output(*out);
}

// An entry is chosen when it has no option or its option is among `options`, and it has a "linux"
// destination.
bool is_selected(const FileEntry& entry, const std::vector<std::string>& options) {
    if (entry.option && std::find(options.begin(), options.end(), *entry.option) == options.end()) return false;
    return entry.dest.count("linux") != 0;
}

DiskSpaceInfo measure_disk_space(const InstallManifest& manifest, const fs::path& base,
                                 const std::vector<std::string>& options, const SizeOf& size_of,
                                 std::chrono::milliseconds timeout) {
    // What the selected entries need on each file system, the one first named being asked about
    // its free space; the install writes every file beside its destination.
    struct FileSystem {
        dev_t device;
        fs::path folder;
        std::uint64_t required = 0;
    };
    std::vector<FileSystem> systems;
    std::uint64_t total = 0;
    const auto is_folder = [](const fs::path& p, struct stat& st) {
        // An empty path stands for the current folder; stat follows links.
        return ::stat(p.empty() ? "." : p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    for (const auto& entry : manifest.files) {
        if (!is_selected(entry, options)) continue;
        // A caller-given size_of replaces measuring the source under `base`.
        const std::uint64_t size = size_of ? size_of(entry.source) : dir_size(base / entry.source);
        total += size;
        // The install creates the missing folders, so the room that counts is that of the
        // nearest folder that exists; a relative destination lies below the current folder.
        std::optional<fs::path> ask = expand_path(entry.dest.at("linux"));
        struct stat st {};
        // An entry skipped here or below still counts in `total`, only not toward any file system.
        if (has_nul(ask->native())) ask.reset();
        while (ask && !is_folder(*ask, st)) ask = parent_of(*ask);
        if (!ask) continue;
        auto it =
            std::find_if(systems.begin(), systems.end(), [&](const FileSystem& f) { return f.device == st.st_dev; });
        if (it == systems.end()) {
            // df needs a non-empty argument.
            systems.push_back({st.st_dev, ask->empty() ? fs::path(".") : *ask});
            it = systems.end() - 1;
        }
        it->required += size;
    }
    // The tightest file system is shown: the one with the least room left, short or not.
    // Where the free space cannot be told, nothing is known to be short; when no file system
    // answers, the whole need is shown beside an unknown free space.
    DiskSpaceInfo shown{kUnknownSpace, total};
    bool found = false;
    for (const auto& f : systems) {
        const auto available = query_free_space(f.folder, timeout);
        // An answer equal to the unknown marker is treated as no answer.
        if (!available || *available == kUnknownSpace) continue;
        // Widened so the difference of two 64-bit counts can go negative: 10 GB available against
        // 12 GB required gives -2 GB.
        const auto margin = static_cast<__int128>(*available) - static_cast<__int128>(f.required);
        // The first file system that answers is always taken; later ones replace it only with a
        // strictly smaller margin.
        if (!found || margin < static_cast<__int128>(shown.available) - static_cast<__int128>(shown.required)) {
            shown = {*available, f.required};
            found = true;
        }
    }
    return shown;
}

bool check_path_writable(std::string_view path) {
    const fs::path p = expand_path(path);
    if (has_nul(p.native())) return false;
    struct stat st {};
    // Any of the three write bits counts, whoever it belongs to.
    if (::stat(p.c_str(), &st) == 0) return (st.st_mode & 0222) != 0;
    const auto parent = parent_of(p);
    // A missing path passes when its lexical parent exists, whatever that parent's bits.
    return parent && reachable(*parent);
}

}  // namespace installer
