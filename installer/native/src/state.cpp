#include "installer/state.hpp"

#include "installer/paths.hpp"

namespace installer {

AppState::AppState(std::optional<std::filesystem::path> executable) : executable_(std::move(executable)) {}

std::optional<InstallManifest> AppState::manifest() const {
    std::lock_guard lock(manifest_lock_);
    return manifest_;
}

std::optional<std::filesystem::path> AppState::base_path() const {
    std::lock_guard lock(base_lock_);
    return base_path_;
}

void AppState::store(const InstallManifest& manifest, const std::filesystem::path& base) {
    {
        std::lock_guard lock(manifest_lock_);
        manifest_ = manifest;
    }
    {
        std::lock_guard lock(base_lock_);
        base_path_ = base;
    }
    std::vector<std::string> sources;
    for (const auto& entry : manifest.files) {
        if (entry.dest.count("linux") != 0) sources.push_back(entry.source);
    }
    sizes_.start(base, sources);
}

std::optional<std::filesystem::path> AppState::executable() const {
    if (executable_) return executable_;
    return current_executable();
}

}  // namespace installer
