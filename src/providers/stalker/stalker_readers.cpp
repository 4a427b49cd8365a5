// Lenient readers of a portal's loosely typed replies: numbers that come as
// text, texts that come as numbers, and the records built from them.
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/error.h"
#include "core/text.h"
#include "providers/stalker/stalker.h"

namespace orvane {
namespace {

// Reads integers only: lenient_int is told never to take reals, and takes JSON booleans only when
// the caller passes true.
std::optional<std::int64_t> int_of(const Json& v, bool booleans) {
    return lenient_int(v, {.booleans = booleans, .reals = false});
}

// Gives the member only when it is a JSON string of at least one byte. A number, null, a missing
// key or "" all give none, so nothing is converted to text here.
std::optional<std::string> nonempty_string(const Json& object, std::string_view key) {
    const Json* v = json_member(object, key);
    if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
    return std::nullopt;
}

// Maps one character of the standard base64 alphabet to its 6-bit value, 0 to 63. Any other
// character, including '=' and the URL-safe '-' and '_', gives -1.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard alphabet, padding required; nothing for any other text.
std::optional<std::string> decode_base64_strict(std::string_view s) {
    // Only whole groups of four characters are read, so the empty text and lengths like 5 or 7 are
    // refused at once.
    if (s.empty() || s.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 4) {
        const bool last = i + 4 == s.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s[i + k];
            // Padding may fill only positions 2 and 3 of the final group. An '=' earlier in that
            // group, or in any group before the last, refuses the text.
            if (c == '=') {
                if (!last || k < 2) return std::nullopt;
                ++pad;
                v[k] = 0;
                continue;
            }
            // A real character after '=' in the same group, as in "A=A=", is refused.
            if (pad > 0) return std::nullopt;
            v[k] = base64_value(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits, which are split into three bytes. One '=' drops the last
        // byte and two drop the last two, so "AA==" yields a single zero byte.
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
        // Non-canonical trailing bits are refused, as strict decoders do.
        if (pad == 2 && (v[1] & 0x0F) != 0) return std::nullopt;
        if (pad == 1 && (v[2] & 0x03) != 0) return std::nullopt;
    }
    return out;
}

// Reads a number only from names that contain "season" or "saison" in any ASCII case, and only
// from digits that end the name. "Season 12" gives 12, while "Season 3 HD" gives none.
std::optional<std::int64_t> season_from_name(const std::string& name) {
    const std::string lower = ascii_lower(name);
    if (lower.find("season") == std::string::npos && lower.find("saison") == std::string::npos) return std::nullopt;
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    // The name ends in something other than a digit.
    if (start == name.size()) return std::nullopt;
    return parse_signed_decimal(std::string_view(name).substr(start));
}

// A JSON text member of a typed guide reply: absent gives "", anything
// other than a string makes the reply unreadable.
bool typed_text(const Json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<std::string> portal_text(const Json& object, std::string_view key) {
    const Json* v = json_member(object, key);
    return v ? lenient_text(*v, false) : std::nullopt;
}

// Unlike portal_int_field, this reader also accepts JSON booleans for the member.
std::optional<std::int64_t> portal_int(const Json& object, std::string_view key) {
    const Json* v = json_member(object, key);
    return v ? int_of(*v, true) : std::nullopt;
}

// Reads without booleans. It is used for episode numbers and, through portal_int_field, for
// short-guide timestamps.
std::optional<std::int64_t> portal_int_value(const Json& value) { return int_of(value, false); }

std::optional<std::int64_t> portal_int_field(const Json& object, std::string_view key) {
    const Json* v = json_member(object, key);
    return v ? portal_int_value(*v) : std::nullopt;
}

// Every unreadable value becomes 0 rather than none. This covers an integer that lenient_int
// refuses, text that is not a signed decimal, a real, a boolean and null.
std::int64_t portal_timestamp(const Json& value) {
    if (value.is_number_integer()) return int_of(value, false).value_or(0);
    if (value.is_string()) return parse_signed_decimal(value.get_ref<const std::string&>()).value_or(0);
    return 0;
}

// Hex is lowercase with the high nibble first, so the byte 0xA5 gives "a5" and a 16-byte MD5
// digest gives 32 characters. If the OpenSSL call fails, the function throws rather than return a
// partial string.
std::string md5_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1)
        throw Error("md5 digest failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

// A genre needs an id; its title falls back to "".
std::optional<PortalGenre> read_portal_genre(const Json& value) {
    auto id = portal_text(value, "id");
    if (!id) return std::nullopt;
    return PortalGenre{*id, portal_text(value, "title").value_or("")};
}

// A record without a readable id gives none. Every other field is optional or falls back to "".
std::optional<PortalChannel> read_portal_channel(const Json& value) {
    auto id = portal_text(value, "id");
    if (!id) return std::nullopt;
    PortalChannel ch;
    ch.id = *id;
    ch.name = portal_text(value, "name").value_or("");
    ch.number = portal_int(value, "number");
    ch.logo = portal_text(value, "logo");
    ch.tv_genre_id = portal_text(value, "tv_genre_id");
    ch.cmd = portal_text(value, "cmd").value_or("");
    const auto duration = portal_int(value, "tv_archive_duration");
    // Archive is on when either flag reads exactly 1 or the duration is positive. A missing flag
    // compares unequal to 1.
    ch.tv_archive = portal_int(value, "enable_tv_archive") == 1 || portal_int(value, "tv_archive") == 1 ||
                    (duration && *duration > 0);
    // Days are set only when a duration is given. Negative hours are clamped to 0 and the rest
    // rounded up to whole days, so 25 gives 2, 48 gives 2 and -5 gives 0.
    if (duration) {
        const std::int64_t hours = std::max<std::int64_t>(*duration, 0);
        ch.tv_archive_days = hours / 24 + (hours % 24 != 0 ? 1 : 0);  // (hours + 23) / 24 without overflow
    }
    return ch;
}

// seasons_so_far is the number of seasons already read; it is used only as the last fallback for
// the season number.
PortalSeason read_portal_season(const Json& value, std::size_t seasons_so_far) {
    PortalSeason s;
    s.name = portal_text(value, "name").value_or("");
    s.cmd = portal_text(value, "cmd").value_or("");
    // Episode entries that are not integers, booleans included, are skipped without error.
    if (const Json* eps = json_member(value, "series"); eps && eps->is_array()) {
        for (const auto& e : *eps)
            if (auto n = portal_int_value(e)) s.episodes.push_back(*n);
    }
    s.description = portal_text(value, "description");
    s.screenshot_uri = portal_text(value, "screenshot_uri");
    s.tmdb_id = portal_text(value, "tmdb_id");
    // "0" and "-1" mean no id, so they are cleared.
    if (s.tmdb_id == "0" || s.tmdb_id == "-1") s.tmdb_id.reset();

    // The number comes from the first source that yields one. The order is season_number, then
    // season_num inside cmd when cmd is strict base64 holding JSON, then the name, then the
    // position.
    std::optional<std::int64_t> number = portal_int(value, "season_number");
    if (!number) {
        // Surrounding whitespace is trimmed first because the strict decoder refuses any character
        // outside its alphabet.
        std::string_view cmd = s.cmd;
        while (!cmd.empty() && std::isspace(static_cast<unsigned char>(cmd.front()))) cmd.remove_prefix(1);
        while (!cmd.empty() && std::isspace(static_cast<unsigned char>(cmd.back()))) cmd.remove_suffix(1);
        if (auto decoded = decode_base64_strict(cmd)) {
            Json inner = parse_json_or_discarded(*decoded);
            if (!inner.is_discarded()) number = portal_int(inner, "season_num");
        }
    }
    if (!number) number = season_from_name(s.name);
    // With two seasons already read and no other source, this season becomes 3.
    s.season_number = number.value_or(static_cast<std::int64_t>(seasons_so_far) + 1);
    return s;
}

// Only a JSON syntax error throws. Valid JSON of any other shape gives an empty guide.
std::map<std::string, std::vector<SProgram>> read_epg_info(std::string_view body) {
    Json doc;
    try {
        doc = parse_json(body);
    } catch (const JsonSyntaxError& e) {
        throw Error(std::string("Stalker portal returned invalid JSON (") + e.what() + ")");
    }
    std::map<std::string, std::vector<SProgram>> out;
    // Any other shape of valid JSON reads as an empty guide.
    if (!doc.is_object()) return {};
    auto js = doc.find("js");
    if (js == doc.end() || !js->is_object()) return {};
    auto data = js->find("data");
    // A reply without data is a valid empty guide.
    if (data == js->end()) return out;
    if (!data->is_object()) return {};
    for (const auto& [channel, list] : data->items()) {
        // One non-array list, non-object item or non-string text member discards the whole guide,
        // including channels already read.
        if (!list.is_array()) return {};
        auto& programmes = out[channel];
        for (const auto& item : list) {
            if (!item.is_object()) return {};
            SProgram p;
            if (!typed_text(item, "name", p.name) || !typed_text(item, "descr", p.descr) ||
                !typed_text(item, "category", p.category))
                return {};
            // A missing timestamp keeps SProgram's default value; a present but unreadable one
            // becomes 0.
            if (auto it = item.find("start_timestamp"); it != item.end()) p.start_timestamp = portal_timestamp(*it);
            if (auto it = item.find("stop_timestamp"); it != item.end()) p.stop_timestamp = portal_timestamp(*it);
            programmes.push_back(std::move(p));
        }
    }
    return out;
}

// Keeps archived programmes that overlap the half-open window [from, to).
std::vector<EpgProgramme> stalker_archive_programmes(const std::vector<Json>& items, const std::string& channel_id,
                                                     std::int64_t from, std::int64_t to) {
    std::vector<EpgProgramme> out;
    for (const auto& item : items) {
        // Only an explicit 0 excludes an item; a missing or unreadable mark_archive keeps it.
        if (json_int_field(item, "mark_archive") == 0) continue;
        auto title = nonempty_string(item, "name");
        auto start = json_int_field(item, "start_timestamp");
        auto stop = json_int_field(item, "stop_timestamp");
        if (!title || !start || !stop) continue;
        // With from 100 and to 200, items spanning 50–100 and 200–300 are dropped, while 150–250
        // is kept.
        if (!(*stop > from && *start < to)) continue;
        EpgProgramme p;
        p.channel_id = channel_id;
        p.title = *title;
        p.description = nonempty_string(item, "descr");
        p.start = *start;
        p.stop = *stop;
        out.push_back(std::move(p));
    }
    return out;
}

// Builds the same record as the archive reader, but with no archive mark or window, and reads
// timestamps through portal_int_field.
std::vector<EpgProgramme> stalker_short_epg_programmes(const std::vector<Json>& items,
                                                       const std::string& channel_id) {
    std::vector<EpgProgramme> out;
    for (const auto& item : items) {
        auto title = nonempty_string(item, "name");
        auto start = portal_int_field(item, "start_timestamp");
        auto stop = portal_int_field(item, "stop_timestamp");
        if (!title || !start || !stop) continue;
        EpgProgramme p;
        p.channel_id = channel_id;
        p.title = *title;
        p.description = nonempty_string(item, "descr");
        p.start = *start;
        p.stop = *stop;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace orvane
