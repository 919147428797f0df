/*
 * Holds the window's height rule and the one-shot navigation check; neither touches GTK.
 */
#include "window_rules.hpp"

#include <algorithm>

#include "addresses.hpp"

namespace installer::shell {

int innerHeightFor(int workAreaHeight) {
    constexpr int kHeight = 700;
    constexpr int kLeast = 400;
    constexpr int kTitleBar = 48;  // room left for the window manager's title bar
    if (workAreaHeight <= 0) return kHeight;
    // A 600-pixel work area gives 552; 300 gives 400.
    return std::clamp(workAreaHeight - kTitleBar, kLeast, kHeight);
}

bool NavigationGate::allow(std::string_view target) {
    // A refused target does not use up the single load.
    if (loaded_ || !isOwnPage(target)) return false;
    loaded_ = true;
    return true;
}

}  // namespace installer::shell
