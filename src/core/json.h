#pragma once
// The program's JSON value and its shared readers. Every record keeps the
// key order it defines, so the value type preserves insertion order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace orvane {

using Json = nlohmann::ordered_json;

// The value, or null when there is none. A number that is not finite (NaN,
// infinity) has no JSON form and is written as null too.
template <typename T>
Json json_or_null(const std::optional<T>& value) {
    if (!value) return nullptr;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(*value)) return nullptr;
    }
    return Json(*value);
}

// Text that is not JSON; `byte` is where the reader stopped.
class JsonSyntaxError : public Error {
public:
    JsonSyntaxError(const std::string& what, std::size_t byte) : Error(what), byte(byte) {}
    std::size_t byte;
};

// An object that names `key` twice (the plain parser would keep the last one).
class JsonRepeatedKeyError : public Error {
public:
    explicit JsonRepeatedKeyError(const std::string& key) : Error("duplicate field `" + key + "`"), key(key) {}
    std::string key;
};

// Nesting past this many levels of arrays and objects is refused. No answer,
// file or request the program reads comes near it, and values much deeper
// than this would overflow the stack of the code that copies, writes or
// frees them recursively.
inline constexpr int kMaxJsonDepth = 256;

// Nesting deeper than the reader allows. It is a syntax error, so callers
// that refuse unreadable text refuse it the same way.
class JsonTooDeepError : public JsonSyntaxError {
public:
    explicit JsonTooDeepError(int max_depth)
        : JsonSyntaxError("JSON nested deeper than " + std::to_string(max_depth) + " levels", 0) {}
};

// Every text from outside the program is read by one of these readers.
// They refuse nesting deeper than `max_depth` before building any of it.

// Reads JSON text; throws JsonSyntaxError (or JsonTooDeepError).
Json parse_json(std::string_view text, int max_depth = kMaxJsonDepth);

// The same, with a discarded value (`is_discarded()`) in place of an error.
Json parse_json_or_discarded(std::string_view text, int max_depth = kMaxJsonDepth);

// Reads JSON text, refusing an object that names a key twice at any depth.
// A syntax error wins over a repeated key.
Json parse_json_refusing_repeats(std::string_view text, int max_depth = kMaxJsonDepth);

// A key that an object of a JSON text names more than once.
struct JsonRepeatedKey {
    Json::json_pointer object;  // where the object stands in the document
    std::string key;            // the first key it repeats
};

struct JsonNotingRepeats {
    Json value;  // as parse_json reads it: the last of two equal keys wins
    // In the order of the text; a value that a repeated key replaced
    // leaves no note of its own.
    std::vector<JsonRepeatedKey> repeats;
};

// Reads JSON text like parse_json, noting the first key each object repeats.
JsonNotingRepeats parse_json_noting_repeats(std::string_view text, int max_depth = kMaxJsonDepth);

// Whether the JSON pointer text `pointer` is `container` or lies under it.
bool json_pointer_within(std::string_view pointer, std::string_view container);

// The repeats at or under `where`, their places relative to it.
std::vector<JsonRepeatedKey> json_repeats_within(const std::vector<JsonRepeatedKey>& repeats,
                                                 const Json::json_pointer& where);

// The lenient readers of loosely typed provider answers, where a field may
// come as text, number or boolean.

// The member, or null when the value is not an object or lacks the key.
const Json* json_member(const Json& object, std::string_view key);

// A non-empty string as is, an integer in decimal, a real as JSON writes it;
// booleans as "true"/"false" when asked, else none.
std::optional<std::string> lenient_text(const Json& value, bool booleans);

struct LenientIntRules {
    bool booleans = false;  // true and false read as 1 and 0
    // Reals (numbers, or texts trimmed of white space) read truncated and
    // saturated, as do integers beyond the signed range; otherwise only
    // exact integers and strict decimal texts are read.
    bool reals = false;
};
std::optional<std::int64_t> lenient_int(const Json& value, LenientIntRules rules);

// The member `key` as an integer: a JSON integer within the signed 64-bit
// range, or a text of an optionally signed decimal integer with white space
// around it ignored; none for anything else (a missing member, a fraction,
// a boolean, an overflow).
std::optional<std::int64_t> json_int_field(const Json& value, std::string_view key);

// A decimal real as text: sign, digits with an optional point, optional
// exponent; nothing else.
std::optional<double> parse_decimal_real(std::string_view text);

}  // namespace orvane
