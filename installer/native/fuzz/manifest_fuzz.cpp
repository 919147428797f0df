// libFuzzer target for the manifest reader: any input must end in a manifest or a refusal,
// without a crash, a hang or a leak; an accepted manifest must survive writing and reading.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "installer/json.hpp"
#include "installer/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = installer::parse_manifest(text);
    if (const auto* m = std::get_if<installer::InstallManifest>(&parsed)) {
        const std::string written = installer::write_manifest(*m);
        const auto again = installer::parse_manifest(written);
        const auto* m2 = std::get_if<installer::InstallManifest>(&again);
        if (!m2 || !(*m2 == *m) || installer::write_manifest(*m2) != written) __builtin_trap();
    }
    // The generic reader used for command arguments takes the same input.
    try {
        installer::json::parse_value_text(text);
    } catch (const installer::json::Error&) {}
    return 0;
}
