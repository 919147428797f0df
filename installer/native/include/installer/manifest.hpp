#pragma once
// The records of "install.json": what to show, what can be chosen, and what to copy where.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace installer {

struct ColorPalette {
    std::optional<std::string> background;
    std::optional<std::string> surface;
    std::optional<std::string> surface_alt;
    std::optional<std::string> primary;
    std::optional<std::string> text;
    std::optional<std::string> text_muted;
    std::optional<std::string> text_bright;
    std::optional<std::string> danger;
    bool operator==(const ColorPalette&) const = default;
};

struct UIOptions {
    std::optional<std::string> title;
    std::optional<std::string> heading;
    std::optional<std::string> message;
    std::optional<std::string> footer;
    std::optional<std::string> icon;
    std::optional<std::string> background;
    std::optional<std::string> screenshot;
    std::optional<bool> show_readme;
    std::optional<std::string> readme_file;
    std::optional<bool> show_license;
    std::optional<std::string> license_file;
    std::optional<bool> show_options;
    std::optional<std::string> complete_message;
    std::optional<std::string> error_message;
    std::optional<std::string> already_installed_message;
    std::optional<ColorPalette> colors;
    bool operator==(const UIOptions&) const = default;
};

struct OptionEntry {
    std::string id;
    std::string label;
    std::optional<std::string> description;
    std::optional<bool> default_;  // the key "default"
    bool operator==(const OptionEntry&) const = default;
};

struct FileEntry {
    std::string source;
    std::optional<std::string> option;
    std::map<std::string, std::string> dest;  // platform word -> destination folder
    bool operator==(const FileEntry&) const = default;
};

struct InstallManifest {
    std::string name;
    std::string version;
    UIOptions ui;
    std::optional<std::vector<OptionEntry>> options;
    std::vector<FileEntry> files;
    bool operator==(const InstallManifest&) const = default;
};

// Either the manifest or the reader's text ("<description> at line L column C").
using ManifestParse = std::variant<InstallManifest, std::string>;

ManifestParse parse_manifest(std::string_view text);

// Compact JSON, every key present in declaration order, absent values as null.
std::string write_manifest(const InstallManifest& manifest);
void write_manifest(std::string& out, const InstallManifest& manifest);

}  // namespace installer
