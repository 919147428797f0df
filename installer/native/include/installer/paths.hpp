#pragma once
// Places: where the payload lies, what a destination text stands for, sizes and free space.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/manifest.hpp"

namespace installer {

inline constexpr std::uint64_t kUnknownSpace = UINT64_MAX;

// How long "df" may take before the free space counts as unknown; a hung network mount
// must not freeze the installer.
inline constexpr std::chrono::milliseconds kDfTimeout{5000};

struct DiskSpaceInfo {
    std::uint64_t available = kUnknownSpace;
    std::uint64_t required = 0;
    bool operator==(const DiskSpaceInfo&) const = default;
};

// The current user's home folder: $HOME when set and not empty, else the password database.
std::optional<std::string> home_dir();

// "~" anywhere becomes the home folder, "%NAME%" the variable's value.
std::string expand_path(std::string_view path);
std::string expand_path(std::string_view path, const std::optional<std::string>& home);

// The parent by path text alone (trailing separators ignored); none for a root or an empty path.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& p);

// True when anything can be found (links followed) at folder/install.json or folder/.qwind/install.json.
bool has_manifest(const std::filesystem::path& folder);

// The running executable, links resolved; none when the system does not say.
std::optional<std::filesystem::path> current_executable();

// The first folder near the executable that holds a manifest.
std::optional<std::filesystem::path> find_base_dir(const std::filesystem::path& executable);

// Bytes that a copy of a file, or of everything below a folder, takes on the disk: allocated
// blocks, so that holes count as nothing; a link inside the folder counts as a link.
std::uint64_t dir_size(const std::filesystem::path& path);

// Free bytes from the output of "df -B1": the fourth column of the first data line that has one.
std::optional<std::uint64_t> parse_df_output(std::string_view output);

// Runs "df -B1 <folder>" (no shell) and parses it; none when it cannot tell in time.
std::optional<std::uint64_t> query_free_space(const std::filesystem::path& folder,
                                              std::chrono::milliseconds timeout = kDfTimeout);

// An entry of `files` is installed when its option is absent or chosen and it has a "linux" folder.
bool is_selected(const FileEntry& entry, const std::vector<std::string>& options);

// Bytes of every selected source, and the free space at the first selected destination.
DiskSpaceInfo measure_disk_space(const InstallManifest& manifest, const std::filesystem::path& base,
                                 const std::vector<std::string>& options,
                                 std::chrono::milliseconds timeout = kDfTimeout);

// Whether a path looks writable: an existing one by its write bits, a missing one by its parent's existence.
bool check_path_writable(std::string_view path);

}  // namespace installer
