#pragma once
// Byte-level text helpers shared by the reader, the engine and the paths module.

#include <string>
#include <string_view>

namespace installer {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Stands in for an error number when a name holds a NUL character: no system call can take
// such a name, and passing it on would silently act on the part before the NUL.
inline constexpr int kNulInName = -1;

bool has_nul(std::string_view name);

// Stands in for an error number when a page asset is a device, a pipe or a socket: reading one
// could block the window or never end.
inline constexpr int kNotRegularFile = -2;

// "<description> (os error <n>)", the form in which every failed system call reaches the user.
std::string os_error_text(int err);

// A path in double quotes: backslash and quote escaped, control characters as escapes,
// bytes that are not UTF-8 as \xNN. Used where a folder name appears inside an error text.
std::string quote_path(std::string_view bytes);

// A text in double quotes with the same escapes, for the reader's "string ..." descriptions.
std::string quote_text(std::string_view text);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

}  // namespace installer
