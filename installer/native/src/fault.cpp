// Only in the build for the tests (see fault.hpp).
#ifdef INSTALLER_TEST_HOOKS

#include "fault.hpp"

#include "installer/test_hooks.hpp"

namespace installer {
namespace {

FaultHook& fault_hook() {
    static FaultHook hook;
    return hook;
}

}  // namespace

void set_fault_hook(FaultHook hook) { fault_hook() = std::move(hook); }

int detail::injected_fault(std::string_view step, const std::string& path) {
    const FaultHook& hook = fault_hook();
    return hook ? hook(step, path) : 0;
}

}  // namespace installer

#endif
