#pragma once
// The command layer between the installer's page and its native side.

#include <string>

#include "installer/install.hpp"
#include "installer/state.hpp"

namespace installer {

// ok: value is the JSON text of the result; !ok: value is the error text the page shows unchanged.
struct CommandResult {
    bool ok;
    std::string value;
};

// Runs one named command with its JSON object of arguments. Safe to call from any thread;
// the events of an install reach `events` in order, from the calling thread, before it returns.
// A name that is none of the seven commands answers "unknown command `<name>`"; an empty or
// null `argsJson` counts as an empty object.
CommandResult invokeCommand(AppState& state, const std::string& name, const std::string& argsJson, EventSink& events);

}  // namespace installer
