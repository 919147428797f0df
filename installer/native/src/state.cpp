/*
 * Holds the loaded manifest and its base folder under one lock, so loaded() always returns a pair
 * stored together, and hands each stored payload to the size walker.
 */
#include "installer/state.hpp"

#include "installer/paths.hpp"

namespace installer {

AppState::AppState(std::optional<std::filesystem::path> executable) : executable_(std::move(executable)) {}

std::optional<InstallManifest> AppState::manifest() const {
    std::lock_guard lock(lock_);
    return manifest_;
}

std::optional<std::filesystem::path> AppState::base_path() const {
    std::lock_guard lock(lock_);
    return base_path_;
}

AppState::Loaded AppState::loaded() const {
    std::lock_guard lock(lock_);
    return Loaded{manifest_, base_path_};
}

// Sizes are started after the lock is released, with the caller's own manifest and base.
void AppState::store(const InstallManifest& manifest, const std::filesystem::path& base) {
    {
        // Copied before the lock is taken, so that it is held only for the moves.
        std::optional<InstallManifest> m = manifest;
        std::optional<std::filesystem::path> b = base;
        std::lock_guard lock(lock_);
        manifest_ = std::move(m);
        base_path_ = std::move(b);
    }
    std::vector<std::string> sources;
    for (const auto& entry : manifest.files) {
        // Only entries with a linux destination are measured, in manifest order; duplicates are
        // dropped by PayloadSizes::start.
        if (entry.dest.count("linux") != 0) sources.push_back(entry.source);
    }
    sizes_.start(base, sources);
}

std::optional<std::filesystem::path> AppState::executable() const {
    // An executable given at construction takes precedence over what current_executable returns.
    if (executable_) return executable_;
    return current_executable();
}

}  // namespace installer
