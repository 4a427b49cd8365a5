#include "core/json.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

#include "core/text.h"

namespace orvane {
namespace {

std::int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
}

}  // namespace

Json parse_json_refusing_repeats(std::string_view text) {
    std::vector<std::set<std::string>> keys;
    std::string repeated;
    Json::parser_callback_t cb = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!keys.empty()) keys.pop_back();
        } else if (event == Json::parse_event_t::key && !keys.empty()) {
            auto name = parsed.get<std::string>();
            if (!keys.back().insert(name).second && repeated.empty()) repeated = std::move(name);
        }
        return true;
    };
    Json value;
    try {
        value = Json::parse(text.begin(), text.end(), cb);
    } catch (const Json::parse_error& e) {
        throw JsonSyntaxError(e.what(), e.byte);
    } catch (const Json::exception& e) {
        throw JsonSyntaxError(e.what(), 0);
    }
    if (!repeated.empty()) throw JsonRepeatedKeyError(repeated);
    return value;
}

const Json* json_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> lenient_text(const Json& v, bool booleans) {
    switch (v.type()) {
        case Json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            if (s.empty()) return std::nullopt;
            return s;
        }
        case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
        case Json::value_t::number_float: return v.dump();
        case Json::value_t::boolean:
            if (!booleans) return std::nullopt;
            return v.get<bool>() ? "true" : "false";
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> lenient_int(const Json& v, LenientIntRules rules) {
    switch (v.type()) {
        case Json::value_t::number_integer: return v.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                if (!rules.reals) return std::nullopt;
                return std::numeric_limits<std::int64_t>::max();
            }
            return static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float:
            if (!rules.reals) return std::nullopt;
            return saturate(v.get<double>());
        case Json::value_t::boolean:
            if (!rules.booleans) return std::nullopt;
            return v.get<bool>() ? 1 : 0;
        case Json::value_t::string: {
            const std::string& s = v.get_ref<const std::string&>();
            if (!rules.reals) return parse_signed_decimal(s);
            const auto trimmed = trim_unicode(s);
            if (auto i = parse_signed_decimal(trimmed)) return i;
            if (auto d = parse_decimal_real(trimmed)) return saturate(*d);
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::optional<double> parse_decimal_real(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t i = 0, digits = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++exp_digits; }
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace orvane
