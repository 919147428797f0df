#pragma once
// Which addresses the installer's web view may show, and which it hands to
// the desktop.

#include <string_view>

namespace installer::shell {

inline constexpr std::string_view kPageScheme = "installer";
inline constexpr std::string_view kPageAddress = "installer://app/index.html";

// The entry document under the application's own scheme (a fragment or query
// is allowed). The web view navigates nowhere else, and the bridge answers
// only this page.
bool isOwnPage(std::string_view address);

// Addresses given to the default browser: http, https, mailto and tel only.
bool opensOutside(std::string_view address);

}  // namespace installer::shell
