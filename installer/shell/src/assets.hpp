#pragma once
// The page's files, compiled into the program brotli-compressed.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace installer::shell {

struct EmbeddedAsset {
    std::string_view path;         // address path, for example "/index.html"
    std::string_view contentType;  // for example "text/html"
    std::span<const unsigned char> compressed;
    std::size_t size;  // once decompressed
};

std::span<const EmbeddedAsset> embeddedAssets();

// The script given to the page before its own scripts run.
std::string_view bridgeScript();

// The asset served for an address path; "/" stands for the entry document.
const EmbeddedAsset* findAsset(std::string_view path);

// None when the data does not decode to exactly the recorded size.
std::optional<std::string> decompress(const EmbeddedAsset& asset);

}  // namespace installer::shell
