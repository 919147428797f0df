#pragma once
// Places: where the payload lies, what a destination text stands for, sizes and free space.

#include <atomic>
#include <chrono>
#include <functional>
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
// The same, giving up (with what it has counted) once `stopping` is set.
std::uint64_t dir_size(const std::filesystem::path& path, const std::atomic<bool>& stopping);

// Free bytes from the output of "df -B1": the fourth column of the first data line that has one.
std::optional<std::uint64_t> parse_df_output(std::string_view output);

// Runs "df -B1 <folder>" (no shell) and parses it; none when it cannot tell in time.
std::optional<std::uint64_t> query_free_space(const std::filesystem::path& folder,
                                              std::chrono::milliseconds timeout = kDfTimeout);

// An entry of `files` is installed when its option is absent or chosen and it has a "linux" folder.
bool is_selected(const FileEntry& entry, const std::vector<std::string>& options);

// The size of a source as the manifest names it.
using SizeOf = std::function<std::uint64_t(const std::string& source)>;

// Each file system that the selected entries go to is compared with its own free space: the
// figures of the one with the least room left (the bytes bound for it and its free space). When
// no free space can be told, the bytes of every selected source and an unknown free space.
// Sizes come from `size_of`, or are walked here when it is empty.
DiskSpaceInfo measure_disk_space(const InstallManifest& manifest, const std::filesystem::path& base,
                                 const std::vector<std::string>& options, const SizeOf& size_of = {},
                                 std::chrono::milliseconds timeout = kDfTimeout);

// Whether a path looks writable: an existing one by its write bits, a missing one by its parent's existence.
bool check_path_writable(std::string_view path);

}  // namespace installer
