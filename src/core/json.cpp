/*
 * Reads JSON text through the library's event interface into an insertion-ordered value, refusing
 * nesting past a depth limit and, per entry point, ignoring, refusing or noting keys an object
 * names twice; it also holds the lenient converters of loosely typed fields. Every public reader
 * goes through read_capped, which drives CappedDomReader, turns library exceptions into
 * JsonSyntaxError, and only after the parse checks the depth flag and the first refused repeat.
 * The reader keeps a stack of frames in step with the open containers, so a repeat's place becomes
 * a JSON pointer without searching the built value.
 */
#include "core/json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/text.h"

namespace orvane {
namespace {

// Truncates toward zero and clamps to the signed 64-bit range; NaN gives 0. The upper literal is
// 2^63 as a double, so every smaller value fits the cast: 3.9 gives 3, -3.9 gives -3, and 1e19 or
// infinity give the maximum.
std::int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
}

enum class Repeats { Ignored, Refused, Noted };

// Builds the value like the library's own reader, counting the depth as it
// goes and, when asked, watching for keys an object names twice: the first
// one refused, or every object's first one noted with where it stands.
// A key is a repeat when the object it goes into does not grow, so watching
// costs no search of its own.
class CappedDomReader : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    CappedDomReader(Json& result, int max_depth, Repeats repeats)
        : Base(result, /*allow_exceptions=*/true), root_(result), max_depth_(max_depth), repeats_(repeats) {
        // Requests and replies rarely nest deeper: one allocation, not one per level.
        if (repeats_ != Repeats::Ignored) frames_.reserve(8);
    }

    // Depth is checked before the library opens the container, so a refused level is never built;
    // returning false stops the parse without an exception, which is why read_capped looks at
    // too_deep afterwards.
    bool start_object(std::size_t len) {
        if (!enter() || !Base::start_object(len)) return false;
        open_frame();
        return true;
    }
    bool end_object() {
        leave();
        return Base::end_object();
    }
    bool start_array(std::size_t len) {
        if (!enter() || !Base::start_array(len)) return false;
        open_frame();
        return true;
    }
    bool end_array() {
        leave();
        return Base::end_array();
    }
    // A repeat shows as the ordered object not growing: a new key is appended, so its place is the
    // old size, and only an existing key costs a search for its first place. f.member is set
    // either way, so in {"a":1,"a":{}} the second "a" leaves the size at 1, f.member becomes 0,
    // and the object opened next is found at place 0.
    bool key(string_t& name) {
        if (repeats_ == Repeats::Ignored) return Base::key(name);
        Frame& f = frames_.back();
        const auto& members = f.container->get_ref<const Json::object_t&>();
        const std::size_t before = members.size();
        Base::key(name);
        if (members.size() > before) {
            f.member = before;
            return true;
        }
        const auto same = [&](const auto& member) { return member.first == name; };
        f.member = static_cast<std::size_t>(std::find_if(members.begin(), members.end(), same) - members.begin());
        repeated(f, name);
        return true;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& first_repeat() const { return first_repeat_; }
    std::vector<JsonRepeatedKey> take_notes() { return std::move(notes_); }

private:
    // One open array or object, as built so far.
    struct Frame {
        Json* container;
        std::size_t member = 0;      // object: the place of the member being read
        std::size_t first_note = 0;  // notes taken before the object began
        // Set once the object has a note, so each object is noted at most once, for its first
        // repeated key.
        bool noted = false;
    };

    // Arrays and objects count alike: with max_depth 2, [[1]] is read, while [[[1]]] sets
    // too_deep_ at its third bracket.
    bool enter() {
        if (depth_ >= max_depth_) {
            too_deep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    void leave() {
        --depth_;
        if (repeats_ != Repeats::Ignored) frames_.pop_back();
    }

    // The container just begun is the root, the last element of an array
    // or the member being read. Its place stays put while it is open: its
    // parent takes no other value meanwhile.
    void open_frame() {
        if (repeats_ == Repeats::Ignored) return;
        Json* container = &root_;
        if (!frames_.empty()) container = &child_of(frames_.back());
        frames_.push_back({container, 0, notes_.size(), false});
    }

    // An array's child just opened is its last element, since the library appends it before
    // start_array or start_object returns; an object's is the member at f.member, set by key().
    static Json& child_of(const Frame& f) {
        if (f.container->is_array()) return f.container->back();
        auto& members = f.container->get_ref<Json::object_t&>();
        return std::next(members.begin(), static_cast<std::ptrdiff_t>(f.member))->second;
    }

    static const std::string& member_key(const Frame& f) {
        const auto& members = f.container->get_ref<const Json::object_t&>();
        return std::next(members.begin(), static_cast<std::ptrdiff_t>(f.member))->first;
    }

    // The library keeps the last value of a repeated key in the first
    // key's place.
    void repeated(Frame& f, const std::string& name) {
        // Only the first repeated name in the whole text is kept; later repeats in this or any
        // other object leave it unchanged.
        if (repeats_ == Repeats::Refused) {
            if (first_repeat_.empty()) first_repeat_ = name;
            return;
        }
        // The pointer is built from each outer frame's open child, the last index of an array or
        // the member key of an object; the innermost frame is f itself and adds nothing.
        Json::json_pointer where;
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
            const Frame& outer = frames_[i];
            if (outer.container->is_array())
                where /= outer.container->size() - 1;
            else
                where /= member_key(outer);
        }
        // What the earlier value held is replaced, and so are its repeats.
        if (notes_.size() > f.first_note) {
            // Notes in the earlier value lie at or under this pointer plus the key and were all
            // taken after the object opened, so the scan starts at f.first_note. In
            // {"a":{"b":1,"b":2},"a":0} the note at /a goes when the second top-level a is read.
            const std::string replaced = (where / name).to_string();
            const auto gone = std::remove_if(notes_.begin() + static_cast<std::ptrdiff_t>(f.first_note), notes_.end(),
                                             [&](const JsonRepeatedKey& note) {
                                                 return json_pointer_within(note.object.to_string(), replaced);
                                             });
            notes_.erase(gone, notes_.end());
        }
        if (!f.noted) {
            notes_.push_back({std::move(where), name});
            f.noted = true;
        }
    }

    Json& root_;
    int max_depth_;
    Repeats repeats_;
    int depth_ = 0;
    bool too_deep_ = false;
    std::vector<Frame> frames_;
    std::string first_repeat_;
    std::vector<JsonRepeatedKey> notes_;
};

// Errors come in a fixed order: a syntax error thrown during the parse, then too-deep, then a
// refused repeat, so a repeat before a syntax error is never reported. strict makes text after the
// value an error, and comments are not accepted.
Json read_capped(std::string_view text, int max_depth, Repeats repeats,
                 std::vector<JsonRepeatedKey>* notes = nullptr) {
    Json value;
    CappedDomReader reader(value, max_depth, repeats);
    try {
        Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json,
                        /*strict=*/true, /*ignore_comments=*/false);
    } catch (const Json::parse_error& e) {
        throw JsonSyntaxError(e.what(), e.byte);
    } catch (const Json::exception& e) {
        // Other library exceptions carry no position, so they report byte 0.
        throw JsonSyntaxError(e.what(), 0);
    }
    if (reader.too_deep()) throw JsonTooDeepError(max_depth);
    if (repeats == Repeats::Refused && !reader.first_repeat().empty()) throw JsonRepeatedKeyError(reader.first_repeat());
    if (notes) *notes = reader.take_notes();
    return value;
}

}  // namespace

Json parse_json(std::string_view text, int max_depth) { return read_capped(text, max_depth, Repeats::Ignored); }

// JsonTooDeepError derives from JsonSyntaxError, so too-deep text also yields the discarded value.
Json parse_json_or_discarded(std::string_view text, int max_depth) {
    try {
        return read_capped(text, max_depth, Repeats::Ignored);
    } catch (const JsonSyntaxError&) {
        return Json(Json::value_t::discarded);
    }
}

Json parse_json_refusing_repeats(std::string_view text, int max_depth) {
    return read_capped(text, max_depth, Repeats::Refused);
}

JsonNotingRepeats parse_json_noting_repeats(std::string_view text, int max_depth) {
    JsonNotingRepeats out;
    out.value = read_capped(text, max_depth, Repeats::Noted, &out.repeats);
    return out;
}

// A prefix test that needs a separator next: /a/b and /a are within /a, /ab is not. The empty
// container, the whole document, holds every pointer text that is empty or starts with a slash.
bool json_pointer_within(std::string_view pointer, std::string_view container) {
    return pointer.substr(0, container.size()) == container &&
           (pointer.size() == container.size() || pointer[container.size()] == '/');
}

// The prefix is cut off, so with where /a a note at /a/b becomes /b and one at /a becomes the
// empty pointer.
std::vector<JsonRepeatedKey> json_repeats_within(const std::vector<JsonRepeatedKey>& repeats,
                                                 const Json::json_pointer& where) {
    const std::string base = where.to_string();
    std::vector<JsonRepeatedKey> out;
    for (const auto& r : repeats) {
        const std::string at = r.object.to_string();
        if (json_pointer_within(at, base)) out.push_back({Json::json_pointer(at.substr(base.size())), r.key});
    }
    return out;
}

const Json* json_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An empty string counts as absent, as do null, arrays and objects; a real goes through dump, so
// it reads as the library writes it.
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

// Without reals a string goes to parse_signed_decimal untrimmed; with them it is trimmed and tried
// as an integer first, keeping large integer texts exact, then as a real through saturate, so "
// 12.9 " gives 12. An unsigned value above the signed maximum likewise clamps only under reals.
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

// Strings are trimmed before the strict integer reading; other types use lenient_int's default
// rules, so booleans, reals and unsigned values past the signed range give none.
std::optional<std::int64_t> json_int_field(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    if (!member) return std::nullopt;
    if (member->is_string()) return parse_signed_decimal(trim_unicode(member->get_ref<const std::string&>()));
    return lenient_int(*member, {});
}

// The grammar is checked by hand so texts strtod would accept or partly read, such as inf, nan or
// hex, are refused. digits counts both sides of the point, so .5 and 5. pass but a lone point does
// not; 1e fails for want of exponent digits.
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
    // strtod needs a terminated string, which a string_view need not end in. A text too large for
    // a double, like 1e999, comes back as HUGE_VAL, which saturate clamps.
    const std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace orvane
