#include "installer/install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "installer/json.hpp"
#include "installer/text.hpp"

namespace installer {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoManifest = "Manifest not loaded";
constexpr const char* kNoBase = "Base path not loaded";

bool reachable(const std::string& p) {
    if (has_nul(p)) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool is_dir(const std::string& p) {
    if (has_nul(p)) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The whole of a regular file of at most `max_bytes`, or the errno of the failure. Everything the
// installer reads is read on the window's thread: a pipe or a device is never opened, and the
// open does not wait should one be put in its place.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes, int& err) {
    if (has_nul(path)) {
        err = kNulInName;
        return std::nullopt;
    }
    const auto refuse = [&err, max_bytes](const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            if (static_cast<std::uintmax_t>(st.st_size) <= max_bytes) return false;
            err = EFBIG;
        } else {
            err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        }
        return true;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return std::nullopt;
    }
    if (refuse(st)) return std::nullopt;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        err = errno;
        return std::nullopt;
    }
    if (::fstat(fd.get(), &st) != 0) {
        err = errno;
        return std::nullopt;
    }
    if (refuse(st)) return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            err = EFBIG;
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Creates a folder and its missing parents; 0 or the errno of the failure.
int create_dir_all(const fs::path& p) {
    if (p.empty()) return 0;
    if (has_nul(p.native())) return kNulInName;
    if (::mkdir(p.c_str(), 0777) == 0) return 0;
    int err = errno;
    if (err != ENOENT) return is_dir(p) ? 0 : err;
    const auto parent = parent_of(p);
    if (!parent) return err;
    if (const int e = create_dir_all(*parent)) return e;
    if (::mkdir(p.c_str(), 0777) == 0) return 0;
    err = errno;
    return is_dir(p) ? 0 : err;
}

bool copy_by_read_write(int in, int out, int& err) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) return true;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                err = errno;
                return false;
            }
            done += w;
        }
    }
}

// Opens `dst` for writing, emptied or created with `mode`; the descriptor, or -1 with errno set.
// A read-only file that the user owns, as an earlier install leaves a read-only source, is made
// writable for the copy, which then gives it the source's bits; should it still not open, its
// own bits are put back.
int open_target(const std::string& dst, mode_t mode) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int fd = ::open(dst.c_str(), kFlags, mode);
    if (fd >= 0 || errno != EACCES) return fd;
    const int denied = errno;
    struct stat st {};
    if (::lstat(dst.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & S_IWUSR) != 0 || ::chmod(dst.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        errno = denied;
        return -1;
    }
    const int again = ::open(dst.c_str(), kFlags, mode);
    if (again < 0) {
        const int e = errno;
        ::chmod(dst.c_str(), st.st_mode & 07777);
        errno = e;
    }
    return again;
}

// Copies a regular file's content and permission bits over `dst`. Returns the failure's text.
std::optional<std::string> copy_file_to(const std::string& src, const struct stat& src_st, const std::string& dst) {
    if (!S_ISREG(src_st.st_mode))
        return std::string("the source path is neither a regular file nor a symlink to a regular file");
    // Opening the target for writing would empty the source when both are the same file.
    if (struct stat dst_st{};
        ::stat(dst.c_str(), &dst_st) == 0 && dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) {
        return std::nullopt;
    }
    Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return os_error_text(errno);
    Fd out(open_target(dst, src_st.st_mode & 0777));
    if (out.get() < 0) return os_error_text(errno);

    bool kernel_copy = true;
    bool copied_any = false;
    while (kernel_copy) {
        const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, std::size_t{1} << 30, 0);
        if (n > 0) {
            copied_any = true;
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        const int e = errno;
        if (!copied_any && (e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == EBADF || e == EPERM)) {
            kernel_copy = false;
            break;
        }
        return os_error_text(e);
    }
    if (!kernel_copy) {
        int e = 0;
        if (!copy_by_read_write(in.get(), out.get(), e)) return os_error_text(e);
    }

    struct stat written {};
    if (::fstat(out.get(), &written) == 0 && S_ISREG(written.st_mode)) {
        if (::fchmod(out.get(), src_st.st_mode & 07777) != 0) return os_error_text(errno);
    }
    if (::close(out.release()) != 0) return os_error_text(errno);
    return std::nullopt;
}

using DirId = std::pair<dev_t, ino_t>;

// Merges the folder `src` into `target` (created when missing). Returns the failure's text.
std::optional<std::string> copy_tree(const std::string& src, const std::string& target, std::set<DirId>& on_path) {
    if (::mkdir(target.c_str(), 0777) != 0) {
        const int e = errno;
        if (!(e == EEXIST && is_dir(target))) return "cannot create folder " + target + ": " + os_error_text(e);
    }
    DIR* dir = ::opendir(src.c_str());
    if (!dir) return "cannot read folder " + src + ": " + os_error_text(errno);
    std::optional<std::string> failure;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = src + "/" + std::string(name);
        const std::string child_target = target + "/" + std::string(name);
        struct stat st {};
        if (::stat(child.c_str(), &st) != 0) {
            failure = "cannot read " + child + ": " + os_error_text(errno);
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder that is already being copied further up is reached again through a
            // link: entering it would never end.
            const DirId id{st.st_dev, st.st_ino};
            if (on_path.count(id)) continue;
            on_path.insert(id);
            failure = copy_tree(child, child_target, on_path);
            on_path.erase(id);
            if (failure) break;
        } else if (auto e = copy_file_to(child, st, child_target)) {
            failure = "cannot copy " + child + ": " + *e;
            break;
        }
    }
    ::closedir(dir);
    return failure;
}

std::optional<std::string> real_path(const std::string& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r) return std::nullopt;
    std::string out(r);
    std::free(r);
    return out;
}

// Copies the folder `src` so that it lies at `target` inside `dest`. Returns the copier's text.
std::optional<std::string> copy_folder(const std::string& src, const struct stat& src_st, const std::string& dest,
                                       const std::string& name, const std::string& target) {
    // A target inside the source would be copied into itself again and again.
    const auto real_src = real_path(src);
    std::optional<std::string> real_target = real_path(target);
    if (!real_target) {
        if (auto real_dest = real_path(dest.empty() ? "." : dest)) real_target = *real_dest + "/" + name;
    }
    if (real_src && real_target && *real_target != *real_src) {
        const std::string prefix = *real_src == "/" ? "/" : *real_src + "/";
        if (real_target->compare(0, prefix.size(), prefix) == 0) {
            return "the destination " + target + " lies inside the folder itself";
        }
    }
    std::set<DirId> on_path{{src_st.st_dev, src_st.st_ino}};
    return copy_tree(src, target, on_path);
}

// The text after the last ".": none for ".hidden" or a name without "."; empty for "name.".
std::optional<std::string> extension_of(const std::string& name) {
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool deliver(EventSink& events, const std::string& event, const std::string& payload, std::string& failure) {
    try {
        events.emit(event, payload);
        return true;
    } catch (const std::exception& e) { failure = e.what(); } catch (...) {
        failure = "event could not be delivered";
    }
    return false;
}

}  // namespace

// ---- payloads -----------------------------------------------------------------------------

std::string to_json(const InstalledFile& row) {
    std::string out = "{\"source\":";
    json::write_string(out, row.source);
    out += ",\"dest\":";
    json::write_string(out, row.dest);
    out += '}';
    return out;
}

std::string to_json(const std::vector<InstalledFile>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out += to_json(rows[i]);
    }
    out += ']';
    return out;
}

std::string to_json(const ProgressPayload& p) {
    std::string out =
        "{\"current\":" + std::to_string(p.current) + ",\"total\":" + std::to_string(p.total) + ",\"file\":";
    json::write_string(out, p.file);
    out += '}';
    return out;
}

std::string to_json(const ErrorPayload& p) {
    std::string out = "{\"file\":";
    json::write_string(out, p.file);
    out += ",\"error\":";
    json::write_string(out, p.error);
    out += '}';
    return out;
}

std::string to_json(const DiskSpaceInfo& d) {
    return "{\"available\":" + std::to_string(d.available) + ",\"required\":" + std::to_string(d.required) + "}";
}

// ---- commands -----------------------------------------------------------------------------

std::optional<std::string> last_component(std::string_view path) {
    std::vector<std::string_view> parts;
    const bool absolute = !path.empty() && path.front() == '/';
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t slash = std::min(path.find('/', i), path.size());
        const std::string_view piece = path.substr(i, slash - i);
        // "." only counts at the start of a relative path; "a/./b" and "a/." name a and b.
        if (!piece.empty() && !(piece == "." && (absolute || !parts.empty() || i != 0))) parts.push_back(piece);
        i = slash + 1;
    }
    if (parts.empty()) return std::nullopt;
    const std::string_view last = parts.back();
    if (last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

Outcome<InstallManifest> load_manifest(AppState& state, const std::optional<std::string>& path) {
    using R = Outcome<InstallManifest>;
    fs::path base;
    if (path) {
        base = *path;
    } else {
        std::optional<fs::path> found;
        if (const auto exe = state.executable()) found = find_base_dir(*exe);
        if (!found)
            return R::failure("Could not find install.json. Make sure the installer is in the correct directory.");
        base = *found;
    }
    const fs::path in_assets = base / ".qwind" / "install.json";
    const fs::path file = reachable(in_assets) ? in_assets : base / "install.json";
    int read_err = 0;
    const auto text = read_regular_file(file, kMaxManifestBytes, read_err);
    if (!text) return R::failure("Failed to read install.json: " + os_error_text(read_err));
    if (!is_valid_utf8(*text)) return R::failure("Failed to read install.json: stream did not contain valid UTF-8");
    auto parsed = parse_manifest(*text);
    if (auto* err = std::get_if<std::string>(&parsed)) return R::failure("Invalid install.json: " + *err);
    auto& manifest = std::get<InstallManifest>(parsed);
    state.store(manifest, base);
    return std::move(manifest);
}

fs::path resolve_asset_path(const fs::path& base, std::string_view name) {
    fs::path candidate = base / ".qwind" / fs::path(name);
    if (reachable(candidate)) return candidate;
    return base / fs::path(name);
}

Outcome<std::string> read_text_asset(const AppState& state, const std::string& path) {
    const auto base = state.base_path();
    if (!base) return Outcome<std::string>::failure(kNoBase);
    int err = 0;
    auto bytes = read_regular_file(resolve_asset_path(*base, path), kMaxAssetBytes, err);
    if (!bytes) return Outcome<std::string>::failure("Failed to read " + path + ": " + os_error_text(err));
    if (!is_valid_utf8(*bytes))
        return Outcome<std::string>::failure("Failed to read " + path + ": stream did not contain valid UTF-8");
    return std::move(*bytes);
}

Outcome<std::string> read_image_asset(const AppState& state, const std::string& path) {
    const auto base = state.base_path();
    if (!base) return Outcome<std::string>::failure(kNoBase);
    const fs::path resolved = resolve_asset_path(*base, path);
    int err = 0;
    const auto bytes = read_regular_file(resolved, kMaxAssetBytes, err);
    if (!bytes) return Outcome<std::string>::failure("Failed to read " + path + ": " + os_error_text(err));
    std::string ext = "png";
    if (const auto name = last_component(resolved.native())) {
        if (auto e = extension_of(*name); e && is_valid_utf8(*e)) ext = *e;
    }
    return "data:image/" + ext + ";base64," + base64_encode(*bytes);
}

Outcome<std::vector<InstalledFile>> install(const AppState& state, const std::vector<std::string>& options,
                                            EventSink& events) {
    using R = Outcome<std::vector<InstalledFile>>;
    const auto manifest = state.manifest();
    if (!manifest) return R::failure(kNoManifest);
    const auto base = state.base_path();
    if (!base) return R::failure(kNoBase);

    std::vector<const FileEntry*> selected;
    for (const auto& entry : manifest->files) {
        if (is_selected(entry, options)) selected.push_back(&entry);
    }
    const std::uint64_t total = selected.size();
    std::uint64_t counter = 0;
    std::vector<InstalledFile> rows;
    std::string failure;

    for (const FileEntry* entry : selected) {
        const std::string src = (*base / entry->source).native();
        ++counter;
        const fs::path dest = expand_path(entry->dest.at("linux"));

        struct stat src_st {};
        if (has_nul(src) || ::stat(src.c_str(), &src_st) != 0) {
            std::string ignored;
            deliver(events, "install-error", to_json(ErrorPayload{entry->source, "Source file not found"}), ignored);
            continue;
        }
        if (const int e = create_dir_all(dest)) {
            return R::failure("Failed to create directory " + quote_path(dest.native()) + ": " + os_error_text(e));
        }
        const auto name = last_component(src);
        if (!name) return R::failure("Invalid source path: " + entry->source);
        const fs::path target = dest / *name;

        if (S_ISDIR(src_st.st_mode)) {
            if (auto e = copy_folder(src, src_st, dest.native(), *name, target.native())) {
                return R::failure("Failed to copy directory " + entry->source + ": " + *e);
            }
        } else if (auto e = copy_file_to(src, src_st, target.native())) {
            return R::failure("Failed to copy file " + entry->source + ": " + *e);
        }
        rows.push_back(InstalledFile{entry->source, utf8_lossy(target.native())});
        if (!deliver(events, "install-progress", to_json(ProgressPayload{counter, total, entry->source}), failure)) {
            return R::failure(failure);
        }
    }
    if (!deliver(events, "install-done", "null", failure)) return R::failure(failure);
    return rows;
}

Outcome<DiskSpaceInfo> get_disk_space(const AppState& state, const std::vector<std::string>& options) {
    const auto manifest = state.manifest();
    if (!manifest) return Outcome<DiskSpaceInfo>::failure(kNoManifest);
    const auto base = state.base_path();
    if (!base) return Outcome<DiskSpaceInfo>::failure(kNoBase);
    return measure_disk_space(*manifest, *base, options);
}

}  // namespace installer
