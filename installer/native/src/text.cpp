/*
 * Turns raw bytes into text for messages: UTF-8 checking and lossy repair, quoting of paths and
 * text with escapes, OS error texts and base64. sequence_at is the single decoder behind the first
 * three. is_valid_utf8 stops at its first ill-formed sequence; utf8_lossy replaces each maximal
 * ill-formed prefix with one U+FFFD; quote writes those bytes as \xHH escapes, escapes control
 * characters among single bytes and copies well-formed multibyte sequences unchanged. quote_path
 * and quote_text share the same quoting.
 */
#include "installer/text.hpp"

#include <cstdint>
#include <cstring>

namespace installer {
namespace {

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when it is ill-formed. When 0,
// `bad` receives the length of the maximal ill-formed prefix (at least 1), so that it is
// replaced by a single U+FFFD as the Unicode standard recommends.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
    // Read as unsigned so bytes from 0x80 up compare as 128..255.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // Preset to 1 so that a bad lead byte is replaced on its own.
    bad = 1;
    if (c < 0x80) return 1;
    std::size_t need = 0;
    // Range allowed for the second byte; the lead bytes E0, ED, F0 and F4 narrow it to rule out
    // overlong forms, surrogates and code points above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out, since they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // A sequence cut off by the end is ill-formed, counting the valid bytes seen: E2 82 at the
        // end gives bad = 2, one U+FFFD for both.
        if (i + k >= s.size()) return 0;
        const unsigned char cc = b(i + k);
        const unsigned char l = k == 1 ? lo : 0x80;
        const unsigned char h = k == 1 ? hi : 0xBF;
        if (cc < l || cc > h) return 0;
        // After k valid continuation bytes the ill-formed prefix is k + 1 long; a bad byte itself
        // is not counted, so C3 28 gives bad = 1 and the 28 is read again as '('.
        bad = k + 1;
    }
    return need + 1;
}

void append_escaped_char(std::string& out, unsigned char c) {
    static const char* hex = "0123456789abcdef";
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\0': out += "\\0"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        out += "\\u{";
        if (c >= 0x10) out += hex[c >> 4];
        out += hex[c & 0xF];
        out += '}';
        return;
    }
    out += static_cast<char>(c);
}

std::string quote(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_at(s, i, bad);
        if (len == 0) {
            // Every byte of the ill-formed prefix gets its own uppercase \xHH, so nothing is lost
            // from a path that is not UTF-8.
            for (std::size_t k = 0; k < bad; ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
            i += bad;
        } else if (len == 1) {
            append_escaped_char(out, static_cast<unsigned char>(s[i]));
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    out += '"';
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII bytes skip the decoder.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequence_at(bytes, i, bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    // Valid input is copied unchanged, without the scan below.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // A little slack, as each replacement writes three bytes where it may consume one.
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_at(bytes, i, bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

bool has_nul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

std::string os_error_text(int err) {
    if (err == kNulInName) return "file name contained an unexpected NUL byte";
    if (err == kNotRegularFile) return "not a regular file";
    char buf[256];
    // The GNU variant may return a static string instead of filling buf.
    const char* msg = strerror_r(err, buf, sizeof buf);
    // Gives texts such as "No such file or directory (os error 2)".
    return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

std::string quote_path(std::string_view bytes) { return quote(bytes); }

std::string quote_text(std::string_view text) { return quote(text); }

std::string base64_encode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every started group of three bytes: 4 bytes give 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left gives two characters and "==", as "a" gives "YQ=="; two bytes give three and
    // "=", as "ab" gives "YWI=".
    if (rest == 1) {
        const std::uint32_t v = b(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (b(i) << 16) | (b(i + 1) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace installer
