/*
 * Turns a command name plus its JSON argument text into a CommandResult holding a success flag and
 * reply text. invokeCommand checks the name against a fixed list and parses the argument text into
 * an object, treating blank text or null as an empty object. It then passes the object to
 * dispatch, wrapped in Args, which pulls typed values out by key and throws ArgError with a
 * message naming both the key and the command. dispatch runs the matching operation, and answer
 * turns its Outcome into either the error text or the value written as JSON. ArgError and standard
 * exceptions are caught in invokeCommand and returned as a failed result.
 */
#include "installer/lib.hpp"

#include <functional>
#include <optional>
#include <vector>

#include "installer/json.hpp"
#include "installer/paths.hpp"

namespace installer {
namespace {

using json::Value;

// An argument that cannot be decoded; its text is what the caller sees.
struct ArgError {
    std::string text;
};

// Holds references to the command name and the argument object, so an Args must not outlive
// either; in invokeCommand both live for the whole dispatch call.
class Args {
public:
    Args(const std::string& command, const Value& object) : command_(command), object_(object) {}

    std::string text(const char* key) const { return as_text(key, require(key)); }

    // A missing key and an explicit null both give no value; any other non-string still throws
    // through as_text.
    std::optional<std::string> optional_text(const char* key) const {
        const Value* v = object_.find(key);
        if (!v || v->kind == Value::Kind::Null) return std::nullopt;
        return as_text(key, *v);
    }

    // The first item that is not a string throws, and the message names the key but not the item's
    // index.
    std::vector<std::string> texts(const char* key) const {
        const Value& v = require(key);
        if (v.kind != Value::Kind::Array)
            throw ArgError{prefix(key) + "invalid type: " + v.describe() + ", expected a sequence"};
        std::vector<std::string> out;
        out.reserve(v.items.size());
        for (const Value& item : v.items) out.push_back(as_text(key, item));
        return out;
    }

private:
    std::string prefix(const char* key) const {
        return std::string("invalid args `") + key + "` for command `" + command_ + "`: ";
    }

    const Value& require(const char* key) const {
        const Value* v = object_.find(key);
        // For example, "install" called without "options" gives "invalid args `options` for
        // command `install`: command install missing required key options".
        if (!v) throw ArgError{prefix(key) + "command " + command_ + " missing required key " + key};
        return *v;
    }

    std::string as_text(const char* key, const Value& v) const {
        if (v.kind != Value::Kind::String)
            throw ArgError{prefix(key) + "invalid type: " + v.describe() + ", expected a string"};
        return v.s;
    }

    const std::string& command_;
    const Value& object_;
};

// On failure the error text passes through unchanged; only on success is the value rendered by
// to_text, so a reply is JSON only when ok is true.
template <class T> CommandResult answer(const Outcome<T>& outcome, std::string (*to_text)(const T&)) {
    if (!outcome.ok()) return {false, outcome.error()};
    return {true, to_text(outcome.value())};
}

// Quotes and escapes s as a JSON string literal, so text and image asset contents reach the caller
// as JSON strings.
std::string string_json(const std::string& s) {
    std::string out;
    json::write_string(out, s);
    return out;
}

std::string manifest_json(const InstallManifest& m) { return write_manifest(m); }
std::string rows_json(const std::vector<InstalledFile>& rows) { return to_json(rows); }
std::string disk_json(const DiskSpaceInfo& d) { return to_json(d); }

CommandResult dispatch(AppState& state, const std::string& name, const Args& args, EventSink& events) {
    if (name == "install") {
        const auto options = args.texts("options");
        return answer(install(state, options, events), rows_json);
    }
    // The reply is already JSON text, so the quotes are part of the string; no arguments are read.
    if (name == "get_platform") return {true, "\"linux\""};
    if (name == "load_manifest") {
        const auto path = args.optional_text("path");
        // Unlike install, load_manifest receives the event sink by pointer.
        return answer(load_manifest(state, path, &events), manifest_json);
    }
    if (name == "get_disk_space") {
        const auto options = args.texts("options");
        return answer(get_disk_space(state, options), disk_json);
    }
    if (name == "read_text_asset") {
        const auto path = args.text("path");
        return answer(read_text_asset(state, path), string_json);
    }
    if (name == "read_image_asset") {
        const auto path = args.text("path");
        return answer(read_image_asset(state, path), string_json);
    }
    if (name == "check_path_writable") {
        const auto path = args.text("path");
        // The reply is bare JSON boolean text, and this command never reports failure.
        return {true, check_path_writable(path) ? "true" : "false"};
    }
    // Reached only if a name is in is_command's list but has no branch above.
    return {false, "unknown command `" + name + "`"};
}

bool is_command(const std::string& name) {
    // Must name the same commands as dispatch, since a name missing here is refused before its
    // arguments are parsed.
    static const char* const names[] = {"install",         "get_platform",     "load_manifest",      "get_disk_space",
                                        "read_text_asset", "read_image_asset", "check_path_writable"};
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

}  // namespace

CommandResult invokeCommand(AppState& state, const std::string& name, const std::string& argsJson, EventSink& events) {
    // Checked before parsing, so an unknown name with malformed arguments reports the name, not
    // the JSON error.
    if (!is_command(name)) return {false, "unknown command `" + name + "`"};
    Value object;
    object.kind = Value::Kind::Object;
    // No argument text at all, or null, is taken as an empty object.
    if (argsJson.find_first_not_of(" \t\r\n") != std::string::npos) {
        try {
            object = json::parse_value_text(argsJson);
        } catch (const json::Error& e) { return {false, "invalid args for command `" + name + "`: " + e.text()}; }
        // A JSON null is turned into an empty object, so commands with only optional keys still
        // run, while a required key then fails in require with its own message.
        if (object.kind == Value::Kind::Null) {
            object.kind = Value::Kind::Object;
        } else if (object.kind != Value::Kind::Object) {
            // For example, argument text "[1]" is refused here with the parser's description of an
            // array.
            return {false,
                    "invalid args for command `" + name + "`: invalid type: " + object.describe() + ", expected a map"};
        }
    }
    try {
        // The Args temporary lives until dispatch returns, which keeps its references valid.
        return dispatch(state, name, Args(name, object), events);
    } catch (const ArgError& e) { return {false, e.text}; } catch (const std::exception& e) {
        // A failure of a command must reach the page, never end the program.
        return {false, e.what()};
    }
}

}  // namespace installer
