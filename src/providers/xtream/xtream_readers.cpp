// Readers of the panel's loosely typed JSON: a field may come as text,
// number or boolean, and an element without its id is dropped.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/utf8.h"
#include "core/text.h"
#include "providers/xtream/xtream.h"
#include "catalogue/channel_names.h"

namespace orvane {
namespace {

// The first n characters (not bytes) of UTF-8 text; a shorter text whole.
std::string first_chars(const std::string& text, std::size_t n) {
    // Steps by the lead byte: ASCII takes one byte, 110xxxxx two, 1110xxxx three, 11110xxx four,
    // and a stray continuation byte or invalid lead counts as a one-byte character. Example:
    // "2019-05-01" with n = 4 stops at i = 4 and gives "2019".
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        i += b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        ++count;
    }
    // The min is needed because a lead byte near the end of a cut-off sequence can push i past the
    // size of the text.
    return text.substr(0, std::min(i, text.size()));
}

template <typename T>
std::optional<T> either(std::optional<T> a, std::optional<T> b) {
    // Keeps a when it is present, even if it holds an empty text. Both arguments are computed by
    // the caller before the choice is made.
    return a ? a : b;
}

// "rating" wins when present. Otherwise "rating_5based" is doubled onto the ten-point scale, so
// 3.5 becomes 7.
std::optional<double> rating_of(const Json& v) {
    if (auto r = json_f64(v, "rating")) return r;
    if (auto r5 = json_f64(v, "rating_5based")) return *r5 * 2;
    return std::nullopt;
}

bool valid_utf8_without_controls(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step step = next_utf8(s, i);
        if (!step.valid) return false;
        const char32_t cp = step.scalar;
        // Tab, newline and carriage return are allowed. Any other C0 control, DEL or C1 code point
        // (0x80 to 0x9F) rejects the text, and so does any invalid UTF-8.
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F)) return false;
        i += step.length;
    }
    return true;
}

// Accepts both the standard alphabet ('+', '/') and the URL-safe one ('-', '_'). The value -1
// marks any other character, and the decoder then gives up.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> json_text(const Json& object, std::string_view key) {
    const Json* v = json_member(object, key);
    // A missing key gives none; how each JSON type becomes text is left to lenient_text.
    return v ? lenient_text(*v, true) : std::nullopt;
}

std::optional<std::int64_t> json_i64(const Json& object, std::string_view key) {
    const Json* v = json_member(object, key);
    // The options let booleans and reals be read as integers; a missing key gives none.
    return v ? lenient_int(*v, {.booleans = true, .reals = true}) : std::nullopt;
}

std::optional<double> json_f64(const Json& object, std::string_view key) {
    const Json* v = json_member(object, key);
    if (!v) return std::nullopt;
    // Numbers convert directly. Strings are trimmed of Unicode white space and parsed as a
    // decimal. Booleans, null, arrays and objects give none.
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return parse_decimal_real(trim_unicode(v->get_ref<const std::string&>()));
    return std::nullopt;
}

std::optional<XtreamCategory> read_xtream_category(const Json& v) {
    auto id = json_text(v, "category_id");
    // A category without a readable id is dropped.
    if (!id) return std::nullopt;
    XtreamCategory c;
    c.category_id = std::move(*id);
    c.name = json_text(v, "category_name").value_or("Sans nom");
    // Only a positive parent is kept, as text. A parent of 0 or below, or no parent, leaves the
    // category at the top level.
    if (auto parent = json_i64(v, "parent_id"); parent && *parent > 0) c.parent_id = std::to_string(*parent);
    return c;
}

std::optional<XtreamLiveItem> read_xtream_live_item(const Json& v) {
    auto id = json_text(v, "stream_id");
    if (!id) return std::nullopt;
    XtreamLiveItem item;
    item.stream_id = std::move(*id);
    item.name = json_text(v, "name").value_or("");
    item.stream_icon = json_text(v, "stream_icon");
    item.category_id = json_text(v, "category_id");
    item.epg_channel_id = json_text(v, "epg_channel_id");
    item.tv_archive = json_i64(v, "tv_archive").value_or(0);
    item.tv_archive_duration = json_i64(v, "tv_archive_duration").value_or(0);
    // The comparison is false for an absent value, so only a value read as 1 marks the item adult.
    item.is_adult = json_i64(v, "is_adult") == 1;
    item.num = json_i64(v, "num");
    return item;
}

std::optional<XtreamMovieItem> read_xtream_movie_item(const Json& v) {
    auto id = json_text(v, "stream_id");
    if (!id) return std::nullopt;
    XtreamMovieItem item;
    item.stream_id = std::move(*id);
    // "name" is preferred over "title"; the name is empty when neither is present.
    item.name = either(json_text(v, "name"), json_text(v, "title")).value_or("");
    item.poster = either(json_text(v, "stream_icon"), json_text(v, "cover"));
    item.category_id = json_text(v, "category_id");
    item.rating = rating_of(v);
    item.added = json_i64(v, "added");
    item.container_extension = json_text(v, "container_extension");
    item.year = json_text(v, "year");
    // The year falls back to the first four characters of the release date, so "2019-05-01" gives
    // "2019".
    if (!item.year)
        if (auto date = json_text(v, "release_date")) item.year = first_chars(*date, 4);
    item.plot = json_text(v, "plot");
    item.genre = json_text(v, "genre");
    item.tmdb_id = either(json_text(v, "tmdb"), json_text(v, "tmdb_id"));
    item.is_adult = json_i64(v, "is_adult") == 1;
    return item;
}

std::optional<XtreamSeriesItem> read_xtream_series_item(const Json& v) {
    auto id = json_text(v, "series_id");
    if (!id) return std::nullopt;
    XtreamSeriesItem item;
    item.series_id = std::move(*id);
    item.name = either(json_text(v, "name"), json_text(v, "title")).value_or("");
    item.cover = json_text(v, "cover");
    // The backdrop may be one string or an array whose first entry is a string; any other shape
    // leaves it unset.
    if (const Json* b = json_member(v, "backdrop_path")) {
        if (b->is_string()) item.backdrop = b->get<std::string>();
        else if (b->is_array() && !b->empty() && (*b)[0].is_string()) item.backdrop = (*b)[0].get<std::string>();
    }
    item.category_id = json_text(v, "category_id");
    item.rating = rating_of(v);
    item.year = json_text(v, "year");
    if (!item.year) {
        // "releaseDate" is tried before "release_date".
        if (auto date = json_text(v, "releaseDate")) item.year = first_chars(*date, 4);
        else if (auto date2 = json_text(v, "release_date")) item.year = first_chars(*date2, 4);
    }
    item.plot = json_text(v, "plot");
    item.genre = json_text(v, "genre");
    item.cast = json_text(v, "cast");
    item.director = json_text(v, "director");
    item.last_modified = json_i64(v, "last_modified");
    item.tmdb_id = either(json_text(v, "tmdb"), json_text(v, "tmdb_id"));
    // The trailer is kept as the raw JSON value, whatever its type.
    if (const Json* t = json_member(v, "youtube_trailer")) item.youtube_trailer = *t;
    return item;
}

std::optional<XShortEpg> read_xtream_listing(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    XShortEpg listing;
    const std::pair<const char*, std::string*> keys[] = {
        {"id", &listing.id},
        {"title", &listing.title},
        {"description", &listing.description},
        {"start_timestamp", &listing.start_timestamp},
        {"stop_timestamp", &listing.stop_timestamp},
    };
    // A missing key leaves its field empty, but a present key with a non-string value rejects the
    // whole listing.
    for (const auto& [key, target] : keys) {
        auto it = v.find(key);
        if (it == v.end()) continue;
        if (!it->is_string()) return std::nullopt;
        *target = it->get<std::string>();
    }
    return listing;
}

std::string decode_maybe_base64(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') compact.push_back(c);
    const std::string original(text);
    // White space is dropped before this check. An empty text, or a length that leaves 1 when
    // divided by 4 (for example 5 characters), cannot be base64, so the text comes back unchanged.
    if (compact.empty() || compact.size() % 4 == 1) return original;
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : compact) {
        // Decoding stops at the first '=', so anything after the padding is ignored.
        if (c == '=') break;
        const int value = base64_value(c);
        if (value < 0) return original;
        // Each character adds six bits, and a byte is written once eight are held. Example: 'T'
        // (19) and then 'W' (22) give twelve bits; the top eight, 0x4D, are written and four stay
        // in acc.
        acc = (acc << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // A decode that yields invalid UTF-8 or control characters is taken as not base64, and the
    // original text is kept.
    if (!valid_utf8_without_controls(out)) return original;
    return out;
}

}  // namespace orvane
