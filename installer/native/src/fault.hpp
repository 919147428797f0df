#pragma once
// The points where the tests make a step of the install fail, or stop the process, as the system
// would. Only a build for the tests has them: the installer users run asks nothing of anybody.

#include <string>
#include <string_view>

namespace installer::detail {

#ifdef INSTALLER_TEST_HOOKS
// What the tests' hook answers for the step; 0 when there is none.
int injected_fault(std::string_view step, const std::string& path);
#else
inline int injected_fault(std::string_view, const std::string&) { return 0; }
#endif

}  // namespace installer::detail
