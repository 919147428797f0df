#pragma once
// The install engine: loading the manifest, reading the page's assets, copying the payload.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/manifest.hpp"
#include "installer/paths.hpp"
#include "installer/state.hpp"

namespace installer {

// Receives the named events of an install ("install-copying", "install-progress", "install-error",
// "install-removing", "install-done") and of a start that put a killed install right
// ("install-repaired") with their JSON payload text, in order. An emit that throws counts as not
// delivered.
struct EventSink {
    virtual ~EventSink() = default;
    virtual void emit(const std::string& event, const std::string& payloadJson) = 0;
};

struct InstalledFile {
    std::string source;  // as the manifest writes it
    std::string dest;    // where the copy now lies
    bool operator==(const InstalledFile&) const = default;
};

struct ProgressPayload {
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    std::string file;
};

struct ErrorPayload {
    std::string file;
    std::string error;
};

// Payload of "install-copying": the entry being copied (its position among the selected entries,
// from 1, and its source) and how many of the bytes the whole install writes are written.
struct CopyingPayload {
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    std::string file;
    std::uint64_t written = 0;
    std::uint64_t size = 0;
};

// The line that follows the text of a failed install when nothing installed before was changed,
// and the one that follows when only the final event could not be delivered.
inline constexpr const char* kNothingChanged = "Nothing was installed: the files already in place are as they were.";
inline constexpr const char* kAllInPlace = "Every file was installed.";
// The line that follows the text of a failed install that cannot be undone (a file it replaced
// could not be kept for a rollback, on a file system without exchange or hard links).
inline constexpr const char* kFinishedNextStart =
    "The install is incomplete and cannot be undone: the next start of the installer finishes it.";

// Compact JSON of the records that travel between page and native side.
std::string to_json(const InstalledFile& row);
std::string to_json(const std::vector<InstalledFile>& rows);
std::string to_json(const ProgressPayload& p);
std::string to_json(const ErrorPayload& p);
std::string to_json(const CopyingPayload& p);
std::string to_json(const DiskSpaceInfo& d);

// The largest manifest that is read; a bigger one fails as "File too large". Even a long list of
// files stays far below it.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{4} << 20;

// Finds (or takes) the base folder, reads its manifest and stores both in the state. The manifest
// is read on the window's thread, so only a regular file of at most kMaxManifestBytes is read,
// without waiting on the open. First, every install of this user that was killed is carried out
// to the end or undone (see install), and each is told to `events` as "install-repaired" with
// the line to show as its payload.
Outcome<InstallManifest> load_manifest(AppState& state, const std::optional<std::string>& path,
                                       EventSink* events = nullptr);

// base/.qwind/name when anything is there, else base/name.
std::filesystem::path resolve_asset_path(const std::filesystem::path& base, std::string_view name);

// The largest README or licence text and the largest image the page is handed; a bigger one
// fails as "File too large". The page lays out what it is given at once: these are sizes it
// renders without keeping the window waiting.
inline constexpr std::size_t kMaxTextAssetBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxImageAssetBytes = std::size_t{4} << 20;

// Texts and images are read on the window's thread: only regular files are read, without
// waiting on the open, and at most their limit of them.
Outcome<std::string> read_text_asset(const AppState& state, const std::string& path);

// "data:image/<extension>;base64,<data>"
Outcome<std::string> read_image_asset(const AppState& state, const std::string& path);

// Copies every selected entry into its destination folder, announcing each step to `events`.
// All or nothing: every file is written in full under a temporary name before any of them takes
// its place, and a failure before then leaves every installed file as it was. Across a kill too:
// the install keeps a journal in the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state, then "com.installer.app"), and the next load_manifest or install of the user
// finishes or undoes an install that was killed (journal.cpp says what it checks first). One
// install at a time into each destination, or into any folder around or inside it, whoever runs
// it: another one fails at once, saying so. Every new file and folder is on the disk before the
// install is done. After the copy, the removal of what was replaced is a step of its own, told
// as "install-removing" (a ProgressPayload without a file).
Outcome<std::vector<InstalledFile>> install(const AppState& state, const std::vector<std::string>& options,
                                            EventSink& events);

Outcome<DiskSpaceInfo> get_disk_space(const AppState& state, const std::vector<std::string>& options);

// The last named component of a path; none for a root, an empty path or one ending in "..".
std::optional<std::string> last_component(std::string_view path);

}  // namespace installer
