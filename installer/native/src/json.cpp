/*
 * A JSON reader and writer. A Reader cursor walks a byte view, and three things are built on its
 * primitives: typed field readers (read_string, read_bool), a recursive tree parser (parse_any,
 * behind parse_value_text) and an iterative skipper for unwanted values. Numbers keep the
 * narrowest kind the text allows: unsigned, signed 64-bit, or a double scaled with a fixed
 * powers-of-ten table. Strings are decoded with their escapes and must be valid UTF-8. Every
 * failure is thrown as an Error whose line and column come from the cursor, and enter counts
 * nesting depth down so that deep input is refused. write_string produces quoted, escaped output.
 */
#include "installer/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "installer/text.hpp"

namespace installer::json {
namespace {

// Messages shared by several readers, so that the same failure reads the same wherever it is
// found.
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kInvalidEscape = "invalid escape";

// Only JSON's four whitespace bytes count; form feed or vertical tab stops the skip and then fails
// as an unexpected character.
bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Gives the value of one hex digit of either case, or -1 so that callers can finish reading all
// four digits before reporting.
int hex_val(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes a code point as UTF-8 in one to four bytes. For example, 0xE9 gives 0xC3 0xA9: 0xE9 >> 6
// is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9. Lone surrogates are rejected before
// they get here.
void push_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Powers of ten as exact double literals: the scaling below must give the same result on
// every build, so no pow() whose rounding may differ between libraries.
const std::array<double, 309>& pow10_table() {
    // Holds 309 entries, 1e0 through 1e308, the largest power below the double limit. Each entry
    // comes from strtod on a decimal literal, so it is the correctly rounded value. buf has room
    // for "1e308" and its terminator.
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (int k = 0; k < 309; ++k) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "1e%d", k);
            t[static_cast<std::size_t>(k)] = std::strtod(buf, nullptr);
        }
        return t;
    }();
    return table;
}

// Tells whether value * 10 + digit would pass the uint64 maximum, without computing it. The
// maximum is 18446744073709551615, so max / 10 is 1844674407370955161 and max % 10 is 5; at that
// value, digit 6 overflows and digit 5 does not.
bool u64_overflows(std::uint64_t value, std::uint64_t digit) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

// Same test for a 32-bit exponent: from 214748364, digits up to 7 fit and 8 or 9 overflow.
bool i32_overflows(std::int32_t value, std::int32_t digit) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

// Shortest round-trip digits, written out without an exponent; a whole number gets ".0".
std::string format_float(double f) {
    // NaN and infinities have no digits to lay out, so they get fixed words.
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    char buf[64];
    // Scientific form without a precision gives the shortest digits that read back to the same
    // double; the exponent is then used to place the decimal point by hand.
    const auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);  // "-1.2345e+19"
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exp = std::atoi(sci.c_str() + e + 1);
    std::string out;
    if (!mantissa.empty() && mantissa[0] == '-') {
        out += '-';
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits += c;
    }
    const int n = static_cast<int>(digits.size());
    // The exponent reaches past the last digit, so zeros fill the gap: 1.5e+20 has digits "15" and
    // n = 2, giving "15" followed by 19 zeros and ".0".
    if (exp >= n - 1) {
        out += digits + std::string(static_cast<std::size_t>(exp - (n - 1)), '0') + ".0";
    } else if (exp >= 0) {
        out += digits.substr(0, static_cast<std::size_t>(exp + 1)) + "." +
               digits.substr(static_cast<std::size_t>(exp + 1));
    } else {
        // Negative exponent: 1.234e-03 gives "0." + "00" + "1234", that is 0.001234.
        out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
    return out;
}

}  // namespace

// Errors built without a position give only their description; the rest append a 1-based line and
// a 0-based column.
std::string Error::text() const {
    if (!positioned_) return description_;
    return description_ + " at line " + std::to_string(line_) + " column " + std::to_string(column_);
}

std::string Number::describe() const {
    switch (kind) {
    case Kind::Unsigned: return "integer `" + std::to_string(u) + "`";
    case Kind::Signed: return "integer `" + std::to_string(i) + "`";
    // Floats are shown without an exponent, so 1e20 reads as `100000000000000000000.0`.
    case Kind::Float: return "floating point `" + format_float(f) + "`";
    }
    return {};
}

// ---- cursor -------------------------------------------------------------------------------

std::optional<unsigned char> Reader::peek() const {
    // An empty optional marks the end of input, which callers turn into their own EOF message.
    if (index_ < s_.size()) return static_cast<unsigned char>(s_[index_]);
    return std::nullopt;
}

// The 0 returned at the end is never a digit, '.', 'e' or sign, so number scanning stops there as
// it would at any other byte.
unsigned char Reader::peek_or_null() const { return peek().value_or(0); }

std::optional<unsigned char> Reader::next() {
    auto c = peek();
    if (c) ++index_;
    return c;
}

std::optional<unsigned char> Reader::skip_whitespace() {
    while (index_ < s_.size() && is_ws(static_cast<unsigned char>(s_[index_]))) ++index_;
    return peek();
}

// Counts newlines before the last line start to get the line, and takes the distance from that
// start as the column. For "ab\ncd" at index 4, the last newline is at 2, so start is 3, the line
// is 2 and the column is 1.
std::size_t Reader::line_of(std::size_t index, std::size_t& column) const {
    const std::string_view head = s_.substr(0, index);
    const std::size_t nl = head.rfind('\n');
    const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    std::size_t line = 1;
    for (std::size_t k = 0; k < start; ++k) {
        if (s_[k] == '\n') ++line;
    }
    column = index - start;
    return line;
}

Error Reader::error(std::string description) const {
    std::size_t column = 0;
    const std::size_t line = line_of(index_, column);
    return Error(std::move(description), line, column);
}

// Points one byte past the cursor, clamped to the input length, at the byte that was peeked but
// not consumed.
Error Reader::peek_error(std::string description) const {
    std::size_t column = 0;
    const std::size_t line = line_of(std::min(s_.size(), index_ + 1), column);
    return Error(std::move(description), line, column);
}

// Keeps a position that an error already carries, so an error thrown deep inside is not moved to
// where it is caught.
void Reader::place(Error& e) const {
    if (e.positioned()) return;
    std::size_t column = 0;
    const std::size_t line = line_of(index_, column);
    e.place(line, column);
}

void Reader::enter() {
    // Each container entered lowers the remaining depth; reaching zero throws instead of nesting
    // further.
    if (--remaining_depth_ == 0) throw peek_error("recursion limit exceeded");
}

// ---- literals and strings -----------------------------------------------------------------

void Reader::parse_ident(std::string_view rest) {
    // The first letter has already been consumed by the caller; this checks the rest byte by byte,
    // so "nul" at the end is an EOF and "nulx" is a mismatch.
    for (char expected : rest) {
        const auto c = next();
        if (!c) throw error(kEofValue);
        if (*c != static_cast<unsigned char>(expected)) throw error("expected ident");
    }
}

std::uint16_t Reader::decode_hex_escape() {
    // With fewer than four bytes left, the cursor is moved to the end so that the EOF is reported
    // there.
    if (s_.size() - index_ < 4) {
        index_ = s_.size();
        throw error(kEofString);
    }
    int v = 0;
    bool ok = true;
    // All four bytes are read even after a bad one, so an invalid escape is reported after the
    // whole group.
    for (int k = 0; k < 4; ++k) {
        const int h = hex_val(static_cast<unsigned char>(s_[index_ + static_cast<std::size_t>(k)]));
        if (h < 0) ok = false;
        v = (v << 4) | (h < 0 ? 0 : h);
    }
    index_ += 4;
    if (!ok) throw error(kInvalidEscape);
    return static_cast<std::uint16_t>(v);
}

void Reader::parse_unicode_escape(std::string& out) {
    std::uint32_t n = decode_hex_escape();
    if (n >= 0xDC00 && n <= 0xDFFF) throw error("lone leading surrogate in hex escape");
    // Anything that is not a leading surrogate (D800 to DBFF) is a complete code point on its own.
    if (n < 0xD800 || n > 0xDBFF) {
        push_code_point(out, n);
        return;
    }
    const auto backslash = peek();
    if (!backslash) throw error(kEofString);
    eat();
    if (*backslash != '\\') throw error("unexpected end of hex escape");
    const auto u = peek();
    if (!u) throw error(kEofString);
    eat();
    if (*u != 'u') throw error("unexpected end of hex escape");
    const std::uint32_t n2 = decode_hex_escape();
    if (n2 < 0xDC00 || n2 > 0xDFFF) throw error("lone leading surrogate in hex escape");
    push_code_point(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
}

void Reader::parse_escape(std::string& out) {
    const auto c = next();
    if (!c) throw error(kEofString);
    switch (*c) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case '/': out += '/'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': parse_unicode_escape(out); break;
    default: throw error(kInvalidEscape);
    }
}

// Runs of plain bytes between escapes are appended as whole slices, not byte by byte; start marks
// the beginning of the current run.
std::string Reader::parse_str() {
    std::string out;
    std::size_t start = index_;
    for (;;) {
        while (index_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[index_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++index_;
        }
        if (index_ == s_.size()) throw error(kEofString);
        const auto c = static_cast<unsigned char>(s_[index_]);
        if (c == '"') {
            out.append(s_.substr(start, index_ - start));
            ++index_;
            // Text handed in as bytes may hold anything; a record only ever holds UTF-8.
            if (!is_valid_utf8(out)) throw error("invalid unicode code point");
            return out;
        }
        if (c == '\\') {
            out.append(s_.substr(start, index_ - start));
            ++index_;
            parse_escape(out);
            start = index_;
            continue;
        }
        ++index_;
        // Raw bytes below 0x20 must be escaped in JSON; the cursor steps past the byte so the
        // error points after it.
        throw error("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

// The raw bytes are not checked as UTF-8 here. Escapes are decoded into a scratch buffer that is
// cleared before each one, so their validity is still enforced.
void Reader::skip_str() {
    // Same rules as parse_str, but nothing is kept. Escapes must still be valid.
    std::string scratch;
    for (;;) {
        while (index_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[index_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++index_;
        }
        if (index_ == s_.size()) throw error(kEofString);
        const auto c = static_cast<unsigned char>(s_[index_]);
        if (c == '"') {
            ++index_;
            return;
        }
        if (c == '\\') {
            ++index_;
            scratch.clear();
            parse_escape(scratch);
            continue;
        }
        ++index_;
        throw error("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

// ---- numbers ------------------------------------------------------------------------------

Number Reader::parse_integer(bool positive) {
    const auto c = next();
    if (!c) throw error(kEofValue);
    // A leading zero must stand alone: "01" is refused, but "0", "0.5" and "0e3" go on.
    if (*c == '0') {
        const unsigned char p = peek_or_null();
        if (p >= '0' && p <= '9') throw peek_error(kInvalidNumber);
        return parse_number(positive, 0);
    }
    if (*c < '1' || *c > '9') throw error(kInvalidNumber);
    std::uint64_t significand = *c - '0';
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p < '0' || p > '9') return parse_number(positive, significand);
        const std::uint64_t digit = p - '0';
        // Once a further digit would overflow uint64, the number is continued as a double, with
        // the digits so far as its significand.
        if (u64_overflows(significand, digit)) {
            Number n;
            n.kind = Number::Kind::Float;
            n.f = parse_long_integer(positive, significand);
            return n;
        }
        eat();
        significand = significand * 10 + digit;
    }
}

Number Reader::parse_number(bool positive, std::uint64_t significand) {
    Number n;
    const unsigned char p = peek_or_null();
    if (p == '.') {
        n.kind = Number::Kind::Float;
        n.f = parse_decimal(positive, significand, 0);
    } else if (p == 'e' || p == 'E') {
        n.kind = Number::Kind::Float;
        n.f = parse_exponent(positive, significand, 0);
    } else if (positive) {
        n.kind = Number::Kind::Unsigned;
        n.u = significand;
    } else {
        // Negation is done in unsigned arithmetic and then read as int64. For 9223372036854775808
        // (2^63) this wraps to INT64_MIN, which is stored as Signed. For 2^63 + 1 or 0, the result
        // is not negative, so the value becomes the double -significand (-0.0 for "-0").
        const auto neg = static_cast<std::int64_t>(0 - significand);
        if (neg >= 0) {  // -0, or below the smallest signed value
            n.kind = Number::Kind::Float;
            n.f = -static_cast<double>(significand);
        } else {
            n.kind = Number::Kind::Signed;
            n.i = neg;
        }
    }
    return n;
}

// Digits past the uint64 range are not kept; each one only raises the decimal exponent. For
// "18446744073709551616", the significand 1844674407370955161 with exponent 1 gives
// 1.8446744073709552e19.
double Reader::parse_long_integer(bool positive, std::uint64_t significand) {
    int exponent = 0;
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p >= '0' && p <= '9') {
            eat();
            ++exponent;
        } else if (p == '.') {
            return parse_decimal(positive, significand, exponent);
        } else if (p == 'e' || p == 'E') {
            return parse_exponent(positive, significand, exponent);
        } else {
            return f64_from_parts(positive, significand, exponent);
        }
    }
}

// Each fraction digit is folded into the significand and lowers the exponent by one: "1.25"
// becomes 125 with exponent -2.
double Reader::parse_decimal(bool positive, std::uint64_t significand, int exponent_before) {
    eat();  // '.'
    int after = 0;
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p < '0' || p > '9') break;
        const std::uint64_t digit = p - '0';
        if (u64_overflows(significand, digit)) {
            return parse_decimal_overflow(positive, significand, exponent_before + after);
        }
        eat();
        significand = significand * 10 + digit;
        --after;
    }
    // A '.' with no digit after it is invalid, and the message tells a bad byte from the end of
    // input.
    if (after == 0) {
        if (peek()) throw peek_error(kInvalidNumber);
        throw peek_error(kEofValue);
    }
    const int exponent = exponent_before + after;
    const unsigned char p = peek_or_null();
    if (p == 'e' || p == 'E') return parse_exponent(positive, significand, exponent);
    return f64_from_parts(positive, significand, exponent);
}

// Fraction digits beyond uint64 precision are consumed but dropped, leaving the exponent
// unchanged.
double Reader::parse_decimal_overflow(bool positive, std::uint64_t significand, int exponent) {
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p < '0' || p > '9') break;
        eat();
    }
    const unsigned char p = peek_or_null();
    if (p == 'e' || p == 'E') return parse_exponent(positive, significand, exponent);
    return f64_from_parts(positive, significand, exponent);
}

double Reader::parse_exponent(bool positive, std::uint64_t significand, int starting_exp) {
    eat();  // 'e'
    bool positive_exp = true;
    if (const unsigned char p = peek_or_null(); p == '+') {
        eat();
    } else if (p == '-') {
        eat();
        positive_exp = false;
    }
    const auto c = next();
    if (!c) throw error(kEofValue);
    // At least one exponent digit is required after 'e' and its optional sign.
    if (*c < '0' || *c > '9') throw error(kInvalidNumber);
    std::int32_t exp = *c - '0';
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p < '0' || p > '9') break;
        eat();
        const std::int32_t digit = p - '0';
        // The digit has already been consumed. Exponents beyond int32 are decided without
        // computing them.
        if (i32_overflows(exp, digit)) return parse_exponent_overflow(positive, significand == 0, positive_exp);
        exp = exp * 10 + digit;
    }
    // The sum with the exponent carried from the mantissa is widened to 64 bits and clamped to
    // int32; f64_from_parts then turns such extremes into infinity (refused) or zero.
    const std::int64_t wide =
        positive_exp ? static_cast<std::int64_t>(starting_exp) + exp : static_cast<std::int64_t>(starting_exp) - exp;
    const auto final_exp = static_cast<int>(std::clamp<std::int64_t>(wide, std::numeric_limits<std::int32_t>::min(),
                                                                     std::numeric_limits<std::int32_t>::max()));
    return f64_from_parts(positive, significand, final_exp);
}

// A huge positive exponent on a nonzero significand cannot be represented, so it is refused. Every
// other case (a zero significand, or a huge negative exponent) is a zero with the number's sign,
// and the remaining exponent digits are skipped.
double Reader::parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp) {
    if (!zero_significand && positive_exp) throw error("number out of range");
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p < '0' || p > '9') break;
        eat();
    }
    return positive ? 0.0 : -0.0;
}

// Exponents within the table take one multiply or divide. Larger negative ones are divided down by
// 1e308 per round until they fit: 5e-320 becomes 5 / 1e308 = 5e-308 with exponent -12, then 5e-308
// / 1e12. An infinite product is refused, while a zero significand ends the loop at once whatever
// the exponent.
double Reader::f64_from_parts(bool positive, std::uint64_t significand, int exponent) {
    const auto& pow10 = pow10_table();
    double f = static_cast<double>(significand);
    for (;;) {
        const std::uint64_t magnitude = exponent < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(exponent))
                                                     : static_cast<std::uint64_t>(exponent);
        if (magnitude < pow10.size()) {
            if (exponent >= 0) {
                f *= pow10[magnitude];
                if (std::isinf(f)) throw error("number out of range");
            } else {
                f /= pow10[magnitude];
            }
            break;
        }
        if (f == 0.0) break;
        if (exponent >= 0) throw error("number out of range");
        f /= 1e308;
        exponent += 308;
    }
    return positive ? f : -f;
}

// Same grammar as parse_integer, checked without building a value or testing ranges. The first
// byte is consumed before it is checked, so a bad byte is reported after itself.
void Reader::ignore_integer() {
    const unsigned char c = peek_or_null();
    if (peek()) eat();
    if (c == '0') {
        const unsigned char p = peek_or_null();
        if (p >= '0' && p <= '9') throw peek_error(kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
        for (;;) {
            const unsigned char p = peek_or_null();
            if (p < '0' || p > '9') break;
            eat();
        }
    } else {
        throw error(kInvalidNumber);
    }
    const unsigned char p = peek_or_null();
    if (p == '.') {
        ignore_decimal();
    } else if (p == 'e' || p == 'E') {
        ignore_exponent();
    }
}

void Reader::ignore_decimal() {
    eat();
    bool digit = false;
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p < '0' || p > '9') break;
        eat();
        digit = true;
    }
    // A '.' must be followed by at least one digit, as in parse_decimal.
    if (!digit) throw peek_error(kInvalidNumber);
    const unsigned char p = peek_or_null();
    if (p == 'e' || p == 'E') ignore_exponent();
}

void Reader::ignore_exponent() {
    eat();
    if (const unsigned char p = peek_or_null(); p == '+' || p == '-') eat();
    const unsigned char c = peek_or_null();
    if (peek()) eat();
    if (c < '0' || c > '9') throw error(kInvalidNumber);
    for (;;) {
        const unsigned char p = peek_or_null();
        if (p < '0' || p > '9') break;
        eat();
    }
}

// ---- structure ----------------------------------------------------------------------------

void Reader::ignore_value() {
    // Iterative, so that a deep value in an unknown key cannot exhaust the stack; the depth
    // limit still applies.
    std::vector<unsigned char> stack;
    std::optional<unsigned char> enclosing;
    const int depth_at_start = remaining_depth_;
    for (;;) {
        const auto peeked = skip_whitespace();
        if (!peeked) throw peek_error(kEofValue);
        std::optional<unsigned char> frame;
        switch (*peeked) {
        case 'n':
            eat();
            parse_ident("ull");
            break;
        case 't':
            eat();
            parse_ident("rue");
            break;
        case 'f':
            eat();
            parse_ident("alse");
            break;
        case '-':
            eat();
            ignore_integer();
            break;
        case '"':
            eat();
            skip_str();
            break;
        case '[':
        case '{':
            // The container we were inside moves onto the stack before the new one becomes
            // current.
            if (enclosing) stack.push_back(*enclosing);
            enclosing.reset();
            enter();
            eat();
            frame = *peeked;
            break;
        default:
            if (*peeked >= '0' && *peeked <= '9') {
                ignore_integer();
                break;
            }
            throw peek_error("expected value");
        }
        // accept_comma is false just after an opening bracket, so a leading comma is refused
        // there, and true after a member.
        bool accept_comma = false;
        unsigned char current = 0;
        if (frame) {
            current = *frame;
        } else if (enclosing) {
            accept_comma = true;
            current = *enclosing;
            enclosing.reset();
        } else if (!stack.empty()) {
            accept_comma = true;
            current = stack.back();
            stack.pop_back();
        } else {
            remaining_depth_ = depth_at_start;
            return;
        }
        for (;;) {
            const auto p = skip_whitespace();
            if (!p) throw peek_error(current == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
            if (*p == ',' && accept_comma) {
                eat();
                break;
            }
            // Closing the current container leaves a level and pops the parent. The inner loop
            // repeats so that "]]}" closes several levels in a row, each followed by ',' or a
            // further close.
            const bool closes = (*p == ']' && current == '[') || (*p == '}' && current == '{');
            if (!closes) {
                if (accept_comma) { throw peek_error(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`"); }
                break;
            }
            eat();
            leave();
            if (stack.empty()) {
                // The saved depth is restored on return, so a skipped value never changes the
                // depth left for the caller.
                remaining_depth_ = depth_at_start;
                return;
            }
            current = stack.back();
            stack.pop_back();
            accept_comma = true;
        }
        // Every object member, including the first, begins with a string key and ':' before its
        // value is read on the next pass.
        if (current == '{') {
            const auto p = skip_whitespace();
            if (!p) throw peek_error("EOF while parsing an object");
            if (*p != '"') throw peek_error("key must be a string");
            eat();
            skip_str();
            const auto colon = skip_whitespace();
            if (!colon) throw peek_error("EOF while parsing an object");
            if (*colon != ':') throw peek_error("expected `:`");
            eat();
        }
        enclosing = current;
    }
}

void Reader::parse_object_colon() {
    const auto c = skip_whitespace();
    if (!c) throw peek_error("EOF while parsing an object");
    if (*c != ':') throw peek_error("expected `:`");
    eat();
}

void Reader::end() {
    if (skip_whitespace()) throw peek_error("trailing characters");
}

// Reads the offending scalar only to describe it, then always throws. Containers are named but not
// consumed. The error is placed after whatever was read.
void Reader::invalid_type(const std::string& expected) {
    std::string found;
    const unsigned char c = peek_or_null();
    switch (c) {
    case 'n':
        eat();
        parse_ident("ull");
        found = "null";
        break;
    case 't':
        eat();
        parse_ident("rue");
        found = "boolean `true`";
        break;
    case 'f':
        eat();
        parse_ident("alse");
        found = "boolean `false`";
        break;
    case '-':
        eat();
        found = parse_integer(false).describe();
        break;
    case '"':
        eat();
        found = "string " + quote_text(parse_str());
        break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
        if (c >= '0' && c <= '9') {
            found = parse_integer(true).describe();
            break;
        }
        throw peek_error("expected value");
    }
    throw error("invalid type: " + found + ", expected " + expected);
}

// Returns true with the cursor on the next element, not consumed. The first element needs no
// comma; later ones need one, and a comma before ']' is a trailing comma.
bool Reader::seq_next(bool& first) {
    auto p = skip_whitespace();
    if (!p) throw peek_error("EOF while parsing a list");
    if (*p == ']') return false;
    if (*p == ',' && !first) {
        eat();
        p = skip_whitespace();
    } else if (first) {
        first = false;
    } else {
        throw peek_error("expected `,` or `]`");
    }
    if (!p) throw peek_error(kEofValue);
    if (*p == ']') throw peek_error("trailing comma");
    return true;
}

// Returns true with the cursor on the key's opening quote, not consumed; the caller eats it before
// parse_str.
bool Reader::map_next_key(bool& first) {
    auto p = skip_whitespace();
    if (!p) throw peek_error("EOF while parsing an object");
    if (*p == '}') return false;
    if (*p == ',' && !first) {
        eat();
        p = skip_whitespace();
    } else if (first) {
        first = false;
    } else {
        throw peek_error("expected `,` or `}`");
    }
    if (!p) throw peek_error(kEofValue);
    if (*p == '"') return true;
    if (*p == '}') throw peek_error("trailing comma");
    throw peek_error("key must be a string");
}

// Ends a list that must have no more elements: a ',' is reported as a trailing comma only when ']'
// follows it, and as trailing characters otherwise.
void Reader::end_seq() {
    const auto p = skip_whitespace();
    if (!p) throw peek_error("EOF while parsing a list");
    if (*p == ']') {
        eat();
        return;
    }
    if (*p == ',') {
        eat();
        const auto q = skip_whitespace();
        if (q && *q == ']') throw peek_error("trailing comma");
    }
    throw peek_error("trailing characters");
}

void Reader::end_map() {
    const auto p = skip_whitespace();
    if (!p) throw peek_error("EOF while parsing an object");
    if (*p == '}') {
        eat();
        return;
    }
    if (*p == ',') throw peek_error("trailing comma");
    throw peek_error("trailing characters");
}

// ---- field readers ------------------------------------------------------------------------

std::string read_string(Reader& r) {
    const auto c = r.skip_whitespace();
    if (!c) throw r.peek_error(kEofValue);
    if (*c != '"') r.invalid_type("a string");
    r.eat();
    return r.parse_str();
}

bool read_bool(Reader& r) {
    const auto c = r.skip_whitespace();
    if (!c) throw r.peek_error(kEofValue);
    if (*c == 't') {
        r.eat();
        r.parse_ident("rue");
        return true;
    }
    if (*c == 'f') {
        r.eat();
        r.parse_ident("alse");
        return false;
    }
    // invalid_type always throws, so control never reaches past it.
    r.invalid_type("a boolean");
}

// ---- generic values -----------------------------------------------------------------------

namespace {

// Recursion follows the nesting of the input. Containers go through read_container, with true for
// a list and false for an object, and the lambda reads the members.
Value parse_any(Reader& r) {
    const auto c = r.skip_whitespace();
    if (!c) throw r.peek_error(kEofValue);
    Value v;
    switch (*c) {
    case 'n':
        r.eat();
        r.parse_ident("ull");
        return v;
    case 't':
        r.eat();
        r.parse_ident("rue");
        v.kind = Value::Kind::Bool;
        v.b = true;
        return v;
    case 'f':
        r.eat();
        r.parse_ident("alse");
        v.kind = Value::Kind::Bool;
        return v;
    case '-':
        r.eat();
        v.kind = Value::Kind::Number;
        v.n = r.parse_integer(false);
        return v;
    case '"':
        r.eat();
        v.kind = Value::Kind::String;
        v.s = r.parse_str();
        return v;
    case '[':
        v.kind = Value::Kind::Array;
        read_container(r, true, [&] {
            bool first = true;
            while (r.seq_next(first)) v.items.push_back(parse_any(r));
        });
        return v;
    case '{':
        v.kind = Value::Kind::Object;
        read_container(r, false, [&] {
            bool first = true;
            while (r.map_next_key(first)) {
                r.eat();
                std::string key = r.parse_str();
                r.parse_object_colon();
                Value member = parse_any(r);
                // Keys and values are kept in input order in two parallel vectors, and duplicate
                // keys are all kept.
                v.keys.push_back(std::move(key));
                v.values.push_back(std::move(member));
            }
        });
        return v;
    default:
        if (*c >= '0' && *c <= '9') {
            v.kind = Value::Kind::Number;
            v.n = r.parse_integer(true);
            return v;
        }
        throw r.peek_error("expected value");
    }
}

}  // namespace

// Scans every key and keeps the last match, so with a duplicate key the later value wins; nullptr
// means absent.
const Value* Value::find(std::string_view key) const {
    const Value* found = nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) found = &values[i];
    }
    return found;
}

std::string Value::describe() const {
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return b ? "boolean `true`" : "boolean `false`";
    case Kind::Number: return n.describe();
    case Kind::String: return "string " + quote_text(s);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    }
    return {};
}

// The whole text must be one value; end refuses anything but whitespace after it.
Value parse_value_text(std::string_view text) {
    Reader r(text);
    Value v = parse_any(r);
    r.end();
    return v;
}

// ---- writing ------------------------------------------------------------------------------

void write_string(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    // The text is first passed through utf8_lossy, so the output is built from that result.
    const std::string safe = utf8_lossy(text);
    out += '"';
    for (const char ch : safe) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

}  // namespace installer::json
