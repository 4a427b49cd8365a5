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

// Builds the value like the library's own reader, counting the depth as it
// goes and noting the first key an object repeats when asked to.
class CappedDomReader : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    CappedDomReader(Json& result, int max_depth, bool track_keys)
        : Base(result, /*allow_exceptions=*/true), max_depth_(max_depth), track_keys_(track_keys) {}

    bool start_object(std::size_t len) {
        if (!enter()) return false;
        if (track_keys_) keys_.emplace_back();
        return Base::start_object(len);
    }
    bool end_object() {
        --depth_;
        if (track_keys_ && !keys_.empty()) keys_.pop_back();
        return Base::end_object();
    }
    bool start_array(std::size_t len) { return enter() && Base::start_array(len); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    bool key(string_t& name) {
        if (track_keys_ && !keys_.empty() && !keys_.back().insert(name).second && repeated_.empty())
            repeated_ = name;
        return Base::key(name);
    }

    bool too_deep() const { return too_deep_; }
    const std::string& repeated() const { return repeated_; }

private:
    bool enter() {
        if (depth_ >= max_depth_) {
            too_deep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    int max_depth_;
    bool track_keys_;
    int depth_ = 0;
    bool too_deep_ = false;
    std::vector<std::set<std::string>> keys_;
    std::string repeated_;
};

Json read_capped(std::string_view text, int max_depth, bool refuse_repeats) {
    Json value;
    CappedDomReader reader(value, max_depth, refuse_repeats);
    try {
        Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json,
                        /*strict=*/true, /*ignore_comments=*/false);
    } catch (const Json::parse_error& e) {
        throw JsonSyntaxError(e.what(), e.byte);
    } catch (const Json::exception& e) {
        throw JsonSyntaxError(e.what(), 0);
    }
    if (reader.too_deep()) throw JsonTooDeepError(max_depth);
    if (refuse_repeats && !reader.repeated().empty()) throw JsonRepeatedKeyError(reader.repeated());
    return value;
}

}  // namespace

Json parse_json(std::string_view text, int max_depth) { return read_capped(text, max_depth, false); }

Json parse_json_or_discarded(std::string_view text, int max_depth) {
    try {
        return read_capped(text, max_depth, false);
    } catch (const JsonSyntaxError&) {
        return Json(Json::value_t::discarded);
    }
}

Json parse_json_refusing_repeats(std::string_view text, int max_depth) { return read_capped(text, max_depth, true); }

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

std::optional<std::int64_t> json_int_field(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    if (!member) return std::nullopt;
    if (member->is_string()) return parse_signed_decimal(trim_unicode(member->get_ref<const std::string&>()));
    return lenient_int(*member, {});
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
