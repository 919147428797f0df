/*
 * Finds an embedded page file by a linear scan of its address path, then inflates its brotli data
 * into a buffer of exactly the recorded size.
 */
#include "assets.hpp"

#include <brotli/decode.h>

namespace installer::shell {

const EmbeddedAsset* findAsset(std::string_view path) {
    if (path == "/") path = "/index.html";
    for (const EmbeddedAsset& asset : embeddedAssets()) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

std::optional<std::string> decompress(const EmbeddedAsset& asset) {
    std::string out(asset.size, '\0');
    size_t decoded = out.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(),
                                                               &decoded, reinterpret_cast<uint8_t*>(out.data()));
    // A short stream leaves decoded below asset.size, so it fails here too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
    return out;
}

}  // namespace installer::shell
