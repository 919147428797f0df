#pragma once
// The state the commands keep between calls: the loaded manifest and its base folder.

#include <filesystem>
#include <mutex>
#include <optional>

#include "installer/manifest.hpp"
#include "installer/sizes.hpp"

namespace installer {

// Two slots behind one lock, held only while values are copied in or out: a load that stores a
// manifest and its base folder is never seen half done. A std::mutex cannot be left broken by a
// failing holder, so no command ever has to report a broken lock.
class AppState {
public:
    // `executable` stands in for the running program's path when the base folder is searched
    // for; without it the system's answer is used.
    explicit AppState(std::optional<std::filesystem::path> executable = std::nullopt);

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    std::optional<InstallManifest> manifest() const;
    std::optional<std::filesystem::path> base_path() const;

    // Both slots as one load stored them.
    struct Loaded {
        std::optional<InstallManifest> manifest;
        std::optional<std::filesystem::path> base_path;
    };
    Loaded loaded() const;

    // Replaces both slots at once, and starts walking the sizes of its sources.
    void store(const InstallManifest& manifest, const std::filesystem::path& base);

    // The sizes of the stored manifest's sources, walked once.
    PayloadSizes& sizes() const { return sizes_; }

    std::optional<std::filesystem::path> executable() const;

private:
    mutable std::mutex lock_;
    std::optional<InstallManifest> manifest_;
    std::optional<std::filesystem::path> base_path_;
    const std::optional<std::filesystem::path> executable_;
    // Last, so that its walk stops before anything else goes.
    mutable PayloadSizes sizes_;
};

// A command's value, or the text the page shows to the user unchanged.
template <class T> class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
    static Outcome failure(std::string text) {
        Outcome o;
        o.error_ = std::move(text);
        return o;
    }
    bool ok() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const std::string& error() const { return error_; }

private:
    Outcome() = default;
    std::optional<T> value_;
    std::string error_;
};

}  // namespace installer
