#include "window_rules.hpp"

#include "addresses.hpp"

namespace installer::shell {

bool NavigationGate::allow(std::string_view target) {
    if (loaded_ || !isOwnPage(target)) return false;
    loaded_ = true;
    return true;
}

}  // namespace installer::shell
