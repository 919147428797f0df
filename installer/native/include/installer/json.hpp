#pragma once
// A strict JSON reader that decodes straight into typed records, and the compact writer.
//
// The reader works on a byte cursor and reports each problem with the line and byte column
// where it was seen. Two kinds of position exist: "consumed" (the last byte taken, so the
// column is that byte's 1-based column) and "peeked" (the byte looked at but not taken).
// Problems found by the record layer (missing or duplicate keys, wrong lengths) carry no
// position when raised; the record that raised them places them after it has read up to
// its own closing bracket.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace installer::json {

class Error {
public:
    explicit Error(std::string description) : description_(std::move(description)) {}
    Error(std::string description, std::size_t line, std::size_t column)
        : description_(std::move(description)), line_(line), column_(column), positioned_(true) {}

    const std::string& description() const { return description_; }
    bool positioned() const { return positioned_; }
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }
    void place(std::size_t line, std::size_t column) {
        line_ = line;
        column_ = column;
        positioned_ = true;
    }
    // "<description> at line L column C", or the bare description when it has no position.
    std::string text() const;

private:
    std::string description_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    bool positioned_ = false;
};

// A JSON number as the reader classifies it: whole numbers that fit stay whole.
struct Number {
    enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    // "integer `5`" or "floating point `1.5`".
    std::string describe() const;
};

// Nesting deeper than this many arrays and objects is refused.
inline constexpr int kMaxDepth = 128;

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // Cursor.
    std::optional<unsigned char> peek() const;
    unsigned char peek_or_null() const;
    void eat() { ++index_; }
    std::optional<unsigned char> next();
    std::optional<unsigned char> skip_whitespace();  // takes whitespace, looks at what follows

    // Errors at the consumed and at the peeked position.
    Error error(std::string description) const;
    Error peek_error(std::string description) const;
    void place(Error& e) const;  // gives an unpositioned error the consumed position

    // Pieces of the grammar.
    void parse_ident(std::string_view rest);  // after the first letter of true/false/null
    std::string parse_str();                  // after the opening quote
    Number parse_integer(bool positive);      // at the first digit (the sign already taken)
    void ignore_value();                      // any well-formed value, discarded
    void parse_object_colon();
    void end();  // nothing but whitespace may follow the root value

    // Refuses the value ahead as being of the wrong type. `expected` is e.g. "a string".
    [[noreturn]] void invalid_type(const std::string& expected);

    // Array and object bodies. `first` starts true; each returns false at the closing bracket
    // (not taken) and true when an element, or a key's opening quote, is next.
    bool seq_next(bool& first);
    bool map_next_key(bool& first);
    void end_seq();
    void end_map();

    // Depth accounting around one array or object; `enter` is called at its opening bracket.
    void enter();
    void leave() { ++remaining_depth_; }

private:
    std::size_t line_of(std::size_t index, std::size_t& column) const;
    std::uint16_t decode_hex_escape();
    void parse_escape(std::string& out);
    void parse_unicode_escape(std::string& out);
    double parse_long_integer(bool positive, std::uint64_t significand);
    double parse_decimal(bool positive, std::uint64_t significand, int exponent_before);
    double parse_decimal_overflow(bool positive, std::uint64_t significand, int exponent);
    double parse_exponent(bool positive, std::uint64_t significand, int starting_exp);
    double parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp);
    double f64_from_parts(bool positive, std::uint64_t significand, int exponent);
    Number parse_number(bool positive, std::uint64_t significand);
    void ignore_integer();
    void ignore_decimal();
    void ignore_exponent();
    void skip_str();

    std::string_view s_;
    std::size_t index_ = 0;
    int remaining_depth_ = kMaxDepth;
};

// Reads one array or object the way every container of the reader is read: the body runs,
// then the closing bracket is expected even when the body failed (so that an unpositioned
// failure of the body lands on the bracket), and the body's failure wins over the bracket's.
template <class Body> void read_container(Reader& r, bool is_array, Body&& body) {
    r.enter();
    r.eat();
    std::optional<Error> failure;
    try {
        body();
    } catch (Error& e) { failure = std::move(e); }
    r.leave();
    try {
        if (is_array) {
            r.end_seq();
        } else {
            r.end_map();
        }
    } catch (Error& e) {
        if (!failure) failure = std::move(e);
    }
    if (failure) {
        r.place(*failure);
        throw *failure;
    }
}

// Field readers with the reader's type rules.
std::string read_string(Reader& r);
bool read_bool(Reader& r);

template <class F> auto read_optional(Reader& r, F&& inner) -> std::optional<decltype(inner(r))> {
    if (auto c = r.skip_whitespace(); c && *c == 'n') {
        r.eat();
        r.parse_ident("ull");
        return std::nullopt;
    }
    return inner(r);
}

template <class F> auto read_list(Reader& r, F&& element) -> std::vector<decltype(element(r))> {
    std::vector<decltype(element(r))> out;
    const auto c = r.skip_whitespace();
    if (!c) throw r.peek_error("EOF while parsing a value");
    if (*c != '[') r.invalid_type("a sequence");
    read_container(r, true, [&] {
        bool first = true;
        while (r.seq_next(first)) out.push_back(element(r));
    });
    return out;
}

// A generic value, used for the arguments of commands.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool b = false;
    Number n;
    std::string s;
    std::vector<Value> items;
    std::vector<std::string> keys;  // object members, keys[i] naming values[i];
    std::vector<Value> values;      // a repeated key: the later one counts

    const Value* find(std::string_view key) const;
    // What the reader's "invalid type" descriptions call this value.
    std::string describe() const;
};

// Parses a whole text into a Value; throws Error.
Value parse_value_text(std::string_view text);

// Compact writing.
void write_string(std::string& out, std::string_view text);

}  // namespace installer::json
