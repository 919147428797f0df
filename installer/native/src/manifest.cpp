/*
 * Reads and writes install manifest JSON through tables that describe each record type. A
 * RecordType lists its Fields in a fixed order, each with a key, a required flag and function
 * pointers that read a value from a json::Reader into the record and write the member back out.
 * read_record accepts a record either as an object keyed by field name or as an array in field
 * order, and nested records call it again through the field readers. put_record always writes the
 * object form with every field, absent ones as null. parse_manifest reads the top-level record,
 * checks what follows it, and returns either the manifest or the error text with the reader's
 * position placed into it.
 */
#include "installer/manifest.hpp"

#include <array>
#include <bitset>

#include "installer/json.hpp"

namespace installer {
namespace {

using json::Reader;

// One key of a record: how it is read into the record and written out of it.
template <class R> struct Field {
    // The JSON name, matched exactly against object keys in read_record and written as the key by
    // put_record.
    const char* key;
    // Checked only for the object form; in the array form min_elements alone decides what may be
    // left out.
    bool required;
    // Called with the reader at the start of the value, after the colon or the comma has been
    // consumed.
    void (*read)(Reader&, R&);
    void (*write)(std::string&, const R&);
};

// The order of fields is both the element order of the array form and the key order of written
// output.
template <class R, std::size_t N> struct RecordType {
    const char* name;  // "InstallManifest"
    std::array<Field<R>, N> fields;
    // For example, kOptionEntry sets 3 of its 4, so [id, label, description] is accepted and
    // default keeps its value-initialized state.
    std::size_t min_elements;  // the array form may stop after this many
};

// Declared ahead because the field lambdas in the tables below call it, while its definition
// follows the tables.
template <class R, std::size_t N> R read_record(Reader& r, const RecordType<R, N>& type);

// ---- writing helpers ----------------------------------------------------------------------

void put(std::string& out, const std::string& s) { json::write_string(out, s); }

// An absent value is written as null rather than left out, so written objects always carry every
// key.
void put(std::string& out, const std::optional<std::string>& s) {
    if (s) {
        json::write_string(out, *s);
    } else {
        out += "null";
    }
}

void put(std::string& out, const std::optional<bool>& b) {
    if (b) {
        out += *b ? "true" : "false";
    } else {
        out += "null";
    }
}

// std::map iterates in key order, so the output is sorted by key whatever the input order was.
void put(std::string& out, const std::map<std::string, std::string>& m) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : m) {
        if (!first) out += ',';
        first = false;
        json::write_string(out, k);
        out += ':';
        json::write_string(out, v);
    }
    out += '}';
}

// Writes all N fields in table order and never skips an empty one.
template <class R, std::size_t N> void put_record(std::string& out, const R& rec, const RecordType<R, N>& type) {
    out += '{';
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        json::write_string(out, type.fields[i].key);
        out += ':';
        type.fields[i].write(out, rec);
    }
    out += '}';
}

// ---- reading helpers ----------------------------------------------------------------------

std::optional<std::string> opt_string(Reader& r) {
    return json::read_optional(r, [](Reader& x) { return json::read_string(x); });
}

std::optional<bool> opt_bool(Reader& r) {
    return json::read_optional(r, [](Reader& x) { return json::read_bool(x); });
}

std::map<std::string, std::string> read_dest(Reader& r) {
    std::map<std::string, std::string> out;
    const auto c = r.skip_whitespace();
    // End of input is reported before the type check, so an empty value gives an EOF error instead
    // of a type error.
    if (!c) throw r.peek_error("EOF while parsing a value");
    if (*c != '{') r.invalid_type("a map");
    json::read_container(r, false, [&] {
        bool first = true;
        while (r.map_next_key(first)) {
            r.eat();
            std::string key = r.parse_str();
            r.parse_object_colon();
            out[std::move(key)] = json::read_string(r);  // a repeated key keeps the later folder
        }
    });
    return out;
}

// ---- the five record types ----------------------------------------------------------------

#define TEXT_FIELD(R, member, req)                                                                                     \
    Field<R> {                                                                                                         \
#member, req, [](Reader & r, R & o) { o.member = json::read_string(r); },                                      \
                                                                               [](std::string & out,                   \
                                                                                  const R& o) { put(out, o.member); }  \
    }
// Like TEXT_FIELD the key is the stringified member name, but the field is never required and
// accepts null.
#define OPT_TEXT_FIELD(R, member)                                                                                      \
    Field<R> {                                                                                                         \
#member, false, [](Reader & r, R & o) { o.member = opt_string(r); }, [](std::string & out,                     \
                                                                                const R& o) { put(out, o.member); }    \
    }
// The key is passed separately so the member default_ can map to the JSON key "default", which is
// a C++ keyword.
#define OPT_BOOL_FIELD(R, member, key)                                                                                 \
    Field<R> {                                                                                                         \
        key, false, [](Reader& r, R& o) { o.member = opt_bool(r); },                                                   \
            [](std::string& out, const R& o) { put(out, o.member); }                                                   \
    }

// Every field is optional by key, yet min_elements is 8, so the array form must give all eight,
// with null for unset colors.
const RecordType<ColorPalette, 8> kColorPalette{
    "ColorPalette",
    {OPT_TEXT_FIELD(ColorPalette, background), OPT_TEXT_FIELD(ColorPalette, surface),
     OPT_TEXT_FIELD(ColorPalette, surface_alt), OPT_TEXT_FIELD(ColorPalette, primary),
     OPT_TEXT_FIELD(ColorPalette, text), OPT_TEXT_FIELD(ColorPalette, text_muted),
     OPT_TEXT_FIELD(ColorPalette, text_bright), OPT_TEXT_FIELD(ColorPalette, danger)},
    8};

// min_elements equals N, so the array form must list all sixteen entries in this order.
const RecordType<UIOptions, 16> kUIOptions{
    "UIOptions",
    {OPT_TEXT_FIELD(UIOptions, title), OPT_TEXT_FIELD(UIOptions, heading), OPT_TEXT_FIELD(UIOptions, message),
     OPT_TEXT_FIELD(UIOptions, footer), OPT_TEXT_FIELD(UIOptions, icon), OPT_TEXT_FIELD(UIOptions, background),
     OPT_TEXT_FIELD(UIOptions, screenshot), OPT_BOOL_FIELD(UIOptions, show_readme, "show_readme"),
     OPT_TEXT_FIELD(UIOptions, readme_file), OPT_BOOL_FIELD(UIOptions, show_license, "show_license"),
     OPT_TEXT_FIELD(UIOptions, license_file), OPT_BOOL_FIELD(UIOptions, show_options, "show_options"),
     OPT_TEXT_FIELD(UIOptions, complete_message), OPT_TEXT_FIELD(UIOptions, error_message),
     OPT_TEXT_FIELD(UIOptions, already_installed_message),
     Field<UIOptions>{"colors", false,
                      [](Reader& r, UIOptions& o) {
                          // colors may be null; otherwise the palette is read by read_record and
                          // so may itself take either form.
                          o.colors = json::read_optional(r, [](Reader& x) { return read_record(x, kColorPalette); });
                      },
                      [](std::string& out, const UIOptions& o) {
                          if (o.colors) {
                              put_record(out, *o.colors, kColorPalette);
                          } else {
                              out += "null";
                          }
                      }}},
    16};

// Only the trailing default may be dropped from the array form.
const RecordType<OptionEntry, 4> kOptionEntry{"OptionEntry",
                                              {TEXT_FIELD(OptionEntry, id, true), TEXT_FIELD(OptionEntry, label, true),
                                               OPT_TEXT_FIELD(OptionEntry, description),
                                               OPT_BOOL_FIELD(OptionEntry, default_, "default")},
                                              3};

// option is not required by key, but with min_elements 3 the array form must still give it, as
// null if unused.
const RecordType<FileEntry, 3> kFileEntry{
    "FileEntry",
    {TEXT_FIELD(FileEntry, source, true), OPT_TEXT_FIELD(FileEntry, option),
     Field<FileEntry>{"dest", true, [](Reader& r, FileEntry& o) { o.dest = read_dest(r); },
                      [](std::string& out, const FileEntry& o) { put(out, o.dest); }}},
    3};

// In the object form name, version, ui and files are required and options may be left out; the
// array form needs all five.
const RecordType<InstallManifest, 5> kInstallManifest{
    "InstallManifest",
    {TEXT_FIELD(InstallManifest, name, true), TEXT_FIELD(InstallManifest, version, true),
     Field<InstallManifest>{"ui", true, [](Reader& r, InstallManifest& o) { o.ui = read_record(r, kUIOptions); },
                            [](std::string& out, const InstallManifest& o) { put_record(out, o.ui, kUIOptions); }},
     Field<InstallManifest>{"options", false,
                            [](Reader& r, InstallManifest& o) {
                                o.options = json::read_optional(r, [](Reader& x) {
                                    return json::read_list(x, [](Reader& y) { return read_record(y, kOptionEntry); });
                                });
                            },
                            [](std::string& out, const InstallManifest& o) {
                                // Absent options are written as null rather than as an empty list,
                                // so null and [] stay distinct when read back.
                                if (!o.options) {
                                    out += "null";
                                    return;
                                }
                                out += '[';
                                for (std::size_t i = 0; i < o.options->size(); ++i) {
                                    if (i) out += ',';
                                    put_record(out, (*o.options)[i], kOptionEntry);
                                }
                                out += ']';
                            }},
     Field<InstallManifest>{"files", true,
                            [](Reader& r, InstallManifest& o) {
                                // Unlike options, files is read without read_optional.
                                o.files = json::read_list(r, [](Reader& y) { return read_record(y, kFileEntry); });
                            },
                            [](std::string& out, const InstallManifest& o) {
                                out += '[';
                                for (std::size_t i = 0; i < o.files.size(); ++i) {
                                    if (i) out += ',';
                                    put_record(out, o.files[i], kFileEntry);
                                }
                                out += ']';
                            }}},
    5};

#undef TEXT_FIELD
#undef OPT_TEXT_FIELD
#undef OPT_BOOL_FIELD

// Chooses the form from the first non-whitespace character: '[' for the array form, '{' for the
// object form.
template <class R, std::size_t N> R read_record(Reader& r, const RecordType<R, N>& type) {
    R out{};
    const auto c = r.skip_whitespace();
    if (!c) throw r.peek_error("EOF while parsing a value");
    if (*c == '[') {
        json::read_container(r, true, [&] {
            bool first = true;
            for (std::size_t i = 0; i < N; ++i) {
                // Running out of elements is allowed only at or past min_elements; for example, a
                // two-element OptionEntry array throws "invalid length 2, expected struct
                // OptionEntry with 4 elements".
                if (!r.seq_next(first)) {
                    if (i >= type.min_elements) return;
                    throw json::Error("invalid length " + std::to_string(i) + ", expected struct " + type.name +
                                      " with " + std::to_string(N) + " elements");
                }
                type.fields[i].read(r, out);
            }
        });
    } else if (*c == '{') {
        json::read_container(r, false, [&] {
            // Records which fields have been read, serving both the duplicate check and the
            // required check.
            std::bitset<N> seen;
            bool first = true;
            while (r.map_next_key(first)) {
                r.eat();
                const std::string key = r.parse_str();
                std::size_t idx = N;
                for (std::size_t i = 0; i < N; ++i) {
                    if (key == type.fields[i].key) {
                        idx = i;
                        break;
                    }
                }
                // An unknown key is not an error; its colon and whole value are consumed so
                // reading resumes at the next key.
                if (idx == N) {
                    r.parse_object_colon();
                    r.ignore_value();
                    continue;
                }
                // Refused before its value is looked at, so the position is the key's.
                if (seen[idx]) throw json::Error("duplicate field `" + key + "`");
                r.parse_object_colon();
                type.fields[idx].read(r, out);
                // Set only after the value was read, so a read that throws leaves the field
                // unmarked.
                seen[idx] = true;
            }
            // Checked after all keys, so key order does not matter; the first missing field in
            // table order is the one reported.
            for (std::size_t i = 0; i < N; ++i) {
                if (type.fields[i].required && !seen[i]) {
                    throw json::Error(std::string("missing field `") + type.fields[i].key + "`");
                }
            }
        });
    } else {
        // Any other start, such as a string or number, gives a type error naming the struct.
        r.invalid_type(std::string("struct ") + type.name);
    }
    return out;
}

}  // namespace

ManifestParse parse_manifest(std::string_view text) {
    Reader r(text);
    try {
        InstallManifest m = read_record(r, kInstallManifest);
        // Checks what remains after the record, so trailing content makes the parse fail instead
        // of being ignored.
        r.end();
        return m;
    } catch (json::Error& e) {
        // Places the reader's current position into the error before its text is taken, which is
        // why errors are thrown at the point they describe.
        r.place(e);
        // The error path returns the text alone, while the success path returns the manifest;
        // ManifestParse is built from either.
        return e.text();
    }
}

// Appends to out without clearing it, so callers may build on existing text.
void write_manifest(std::string& out, const InstallManifest& manifest) { put_record(out, manifest, kInstallManifest); }

std::string write_manifest(const InstallManifest& manifest) {
    std::string out;
    write_manifest(out, manifest);
    return out;
}

}  // namespace installer
