/*
 * Builds the argument error messages shown to the page. describe_arg_value names a JSON value by
 * its type and, for scalars, by its value. Floats go through float_text, which reshapes the
 * shortest scientific form from std::to_chars, and strings go through quoted, which escapes them.
 * The remaining *_text functions wrap that description, or the command and key names, in fixed
 * sentences.
 */
#include "commands/arg_error_text.h"

#include <charconv>
#include <cstdio>

namespace orvane {

namespace {

// Shortest decimal form of a double laid out the way the argument texts
// have always shown numbers: 1.0, 1.5, 1e20, 1.5e-7.
std::string float_text(double value) {
    char buf[64];
    // Shortest round-trip scientific form: 1.5 gives "1.5e+00" and 1e20 gives "1e+20".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = !sci.empty() && sci[0] == '-';
    if (negative) sci.erase(0, 1);
    std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = std::stoi(sci.substr(e + 1));
    std::string digits;
    // The mantissa's digits without the point, so "1.5" gives "15".
    for (char c : mantissa)
        if (c != '.') digits += c;
    int length = static_cast<int>(digits.size());
    int point = exponent + 1;  // position of the decimal point within digits

    std::string out = negative ? "-" : "";
    // Whole numbers with at most 16 digits before the point. For 1.0, digits is "1", the exponent
    // is 0 and point is 1, giving "1" with no padding zeros, then ".0". For 1e15, fifteen zeros
    // are padded.
    if (0 <= exponent - length + 1 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (0 < point && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (-5 < point && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

// A text quoted and escaped as the argument texts show strings.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Walks the bytes as unsigned, so bytes of 0x80 and above pass through unchanged instead of
    // comparing as negative.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char esc[16];
                std::snprintf(esc, sizeof esc, "\\u{%x}", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string describe_arg_value(const Json& value) {
    // Signed and unsigned integers are printed from their own types, so a value above INT64_MAX
    // still prints exactly. Any type not listed, such as binary, is called "value".
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
        return "string " + quoted(value.get<std::string>());
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

std::string invalid_type_text(const Json& found, const char* expected) {
    return "invalid type: " + describe_arg_value(found) + ", expected " + expected;
}

// For example, found true with expected "an integer" gives: invalid value: boolean `true`,
// expected an integer.
std::string invalid_value_text(const Json& found, const char* expected) {
    return "invalid value: " + describe_arg_value(found) + ", expected " + expected;
}

// Names are not quoted here, unlike in invalid_args_text: command get_channel with key id gives
// "command get_channel missing required key id".
std::string missing_key_text(const std::string& command, const std::string& key) {
    return "command " + command + " missing required key " + key;
}

// For example, key q, command get_movies and reason "invalid type: null, expected a map" give:
// invalid args `q` for command `get_movies`: invalid type: null, expected a map.
std::string invalid_args_text(const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

}  // namespace orvane
