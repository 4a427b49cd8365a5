// The M3U list parser: one pass over the text, no state between calls.
#include <charconv>
#include <cstring>

#include "providers/m3u/m3u.h"
#include "catalogue/channel_names.h"
#include "core/text.h"

namespace orvane {

namespace {

constexpr std::string_view kNoTitle = "Sans nom";

// Compares the leading bytes only; `substr` clamps, so a text shorter than the prefix just
// compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The characters a key may hold; `parse_m3u_attributes` drops any attribute whose key has another
// character.
bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// An empty value counts as absent, so `tvg-name=""` leaves `tvg_name` unset and the title falls
// back to `kNoTitle`.
std::optional<std::string> non_empty(const std::map<std::string, std::string>& attrs, const char* key) {
    auto it = attrs.find(key);
    if (it == attrs.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// Unlike `non_empty`, this keeps an empty value, so `catchup=""` stays distinct from no `catchup`
// attribute at all.
std::optional<std::string> present(const std::map<std::string, std::string>& attrs, const char* key) {
    auto it = attrs.find(key);
    if (it == attrs.end()) return std::nullopt;
    return it->second;
}

// An absent key gives nothing; a present one gives whatever `parse_signed_decimal` makes of its
// text.
std::optional<std::int64_t> decimal_attr(const std::map<std::string, std::string>& attrs, const char* key) {
    auto it = attrs.find(key);
    if (it == attrs.end()) return std::nullopt;
    return parse_signed_decimal(it->second);
}

// User agent and referrer end up as request headers: a value that could
// smuggle in another header line is dropped.
bool is_safe_header_value(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

enum class LineKind { Header, Info, Group, Option, Comment, Address };

// The specific prefixes are tested before the general '#' test, or every tag would be a comment.
// `front()` needs a non-empty line, which `for_each_line` guarantees.
LineKind classify_line(std::string_view line) {
    if (starts_with(line, "#EXTM3U")) return LineKind::Header;
    if (starts_with(line, "#EXTINF:")) return LineKind::Info;
    if (starts_with(line, "#EXTGRP:")) return LineKind::Group;
    if (starts_with(line, "#EXTVLCOPT:") || starts_with(line, "#KODIPROP:")) return LineKind::Option;
    if (line.front() == '#') return LineKind::Comment;
    return LineKind::Address;
}

// Calls on_line for every non-empty line, trimmed.
template <typename F>
void for_each_line(std::string_view text, F&& on_line) {
    // A byte-order mark would hide the header line; it is not part of the list.
    if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    // `pos` moves one past each newline; a last line without a newline ends at the text's end and
    // sets `pos` past it, which ends the loop.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
        std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_unicode(line);
        if (!line.empty()) on_line(line);
    }
}

// `substr(7)` skips "#EXTM3U". All four fields are reassigned on each header line, so a later
// header line replaces (or clears) what an earlier one set. `url-tvg` is preferred over
// `x-tvg-url`.
void apply_header(M3uList& list, std::string_view line) {
    auto attrs = parse_m3u_attributes(line.substr(7));
    list.guide_url = present(attrs, "url-tvg");
    if (!list.guide_url) list.guide_url = present(attrs, "x-tvg-url");
    list.catchup = present(attrs, "catchup");
    list.catchup_source = present(attrs, "catchup-source");
}

// The title is the text after the last comma and the attributes everything before it. For example,
// `-1 tvg-id="a" group-title="News",News 24` gives the attributes `-1 tvg-id="a"
// group-title="News"` and the title "News 24". With no comma, the whole rest is attributes and the
// title is empty.
M3uEntry entry_from_info(std::string_view rest) {
    std::string_view attr_part = rest;
    std::string_view title;
    if (auto comma = rest.rfind(','); comma != std::string_view::npos) {
        attr_part = rest.substr(0, comma);
        title = trim_unicode(rest.substr(comma + 1));
    }
    auto attrs = parse_m3u_attributes(attr_part);
    M3uEntry e;
    e.tvg_id = non_empty(attrs, "tvg-id");
    e.tvg_name = non_empty(attrs, "tvg-name");
    e.tvg_logo = non_empty(attrs, "tvg-logo");
    e.group = non_empty(attrs, "group-title");
    e.channel_number = decimal_attr(attrs, "tvg-chno");
    e.catchup = present(attrs, "catchup");
    e.catchup_source = present(attrs, "catchup-source");
    e.catchup_days = decimal_attr(attrs, "catchup-days");
    // Title precedence is the text after the comma, then a non-empty `tvg-name`, then the fixed
    // fallback.
    if (!title.empty()) {
        e.title = std::string(title);
    } else if (e.tvg_name) {
        e.title = *e.tvg_name;
    } else {
        e.title = std::string(kNoTitle);
    }
    return e;
}

// Splits "name=value&name=value" on '&'. A piece without '=' is skipped, and so is a pair that
// fails `is_safe_header_pair`. `start <= size` lets a trailing '&' produce one empty piece, which
// is skipped. For example, "A=1&&B=2" yields A and B.
void append_header_pairs(M3uEntry& e, std::string_view value) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t amp = value.find('&', start);
        std::string_view piece = value.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (auto eq = piece.find('='); eq != std::string_view::npos) {
            std::string_view name = piece.substr(0, eq);
            std::string_view val = piece.substr(eq + 1);
            if (is_safe_header_pair(name, val)) e.headers.emplace_back(std::string(name), std::string(val));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
}

// The options are applied in the order they appeared. A later referrer or user agent overwrites an
// earlier one, while header pairs accumulate. An unsafe value is dropped and leaves any earlier
// value in place. Keys arrive lower-cased from `Parser::option`.
void apply_options(M3uEntry& e, const std::vector<std::pair<std::string, std::string>>& options) {
    for (const auto& [key, value] : options) {
        if (key == "http-referrer" || key == "http-referer") {
            if (is_safe_header_value(value)) e.referrer = value;
        } else if (key == "http-user-agent") {
            if (is_safe_header_value(value)) e.user_agent = value;
        } else if (key == "http-headers" || key == "inputstream.adaptive.stream_headers") {
            append_header_pairs(e, value);
        }
    }
}

// This is a line-by-line state machine. `#EXTINF` fills `pending_`, while `#EXTGRP` and option
// lines fill `group_` and `options_`. The next address line consumes all three into one entry. A
// second `#EXTINF` before any address replaces the pending one. With a callback, each entry is
// handed out; without one, entries collect in `list_`.
class Parser {
public:
    explicit Parser(const std::function<void(M3uEntry&&)>* on_entry) : on_entry_(on_entry) {}

    void line(std::string_view line) {
        switch (classify_line(line)) {
            case LineKind::Header:
                apply_header(list_, line);
                break;
            case LineKind::Info:
                // `substr(8)` skips "#EXTINF:".
                pending_ = entry_from_info(line.substr(8));
                break;
            case LineKind::Group:
                group_ = std::string(trim_unicode(line.substr(8)));
                break;
            case LineKind::Option:
                // "#EXTVLCOPT:" is 11 characters and "#KODIPROP:" is 10.
                option(line.substr(starts_with(line, "#EXTVLCOPT:") ? 11 : 10));
                break;
            case LineKind::Comment:
                break;
            case LineKind::Address:
                address(line);
                break;
        }
    }

    // A trailing `#EXTINF` that no address followed is dropped. `list_` is moved out, so the
    // parser is not used after this.
    M3uList finish() {
        pending_.reset();
        return std::move(list_);
    }

private:
    // The split is at the first '=', so the value may itself contain '='. For example,
    // "http-headers=A=1&B=2" gives the key "http-headers" and the value "A=1&B=2". A line with no
    // '=' is ignored.
    void option(std::string_view rest) {
        auto eq = rest.find('=');
        if (eq == std::string_view::npos) return;
        options_.emplace_back(ascii_lower(trim_unicode(rest.substr(0, eq))), std::string(trim_unicode(rest.substr(eq + 1))));
    }

    // An address with no pending `#EXTINF` becomes an entry titled by the address itself. A
    // `group-title` from `#EXTINF` wins over `#EXTGRP`. The group and options are cleared after
    // every entry, so each applies to one entry only.
    void address(std::string_view line) {
        M3uEntry e;
        if (pending_) {
            e = std::move(*pending_);
            pending_.reset();
        } else {
            e.title = std::string(line);
        }
        e.address = std::string(line);
        if (!e.group) e.group = std::move(group_);
        group_.reset();
        apply_options(e, options_);
        options_.clear();
        if (on_entry_) {
            (*on_entry_)(std::move(e));
        } else {
            list_.entries.push_back(std::move(e));
        }
    }

    // Not owned; when set, it must outlive the parser. Null means collect into `list_.entries`.
    const std::function<void(M3uEntry&&)>* on_entry_;
    M3uList list_;
    std::optional<M3uEntry> pending_;
    std::optional<std::string> group_;
    std::vector<std::pair<std::string, std::string>> options_;
};

}  // namespace

// Tokenizes `key=value` pairs separated by spaces or tabs. For example, `-1 tvg-id="a b" x=1`
// skips the bare "-1" and yields tvg-id="a b" and x="1". Keys are lower-cased, and a repeated key
// keeps its last value.
std::map<std::string, std::string> parse_m3u_attributes(std::string_view text) {
    std::map<std::string, std::string> attrs;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= n) break;
        std::size_t start = i;
        while (i < n && text[i] != '=' && text[i] != ' ') ++i;
        if (i >= n || text[i] == ' ') continue;  // a bare token such as the duration
        std::string key = ascii_lower(trim_unicode(text.substr(start, i - start)));
        ++i;  // past '='
        std::string_view value;
        // A quoted value runs to the next quote, with no escapes. An unclosed quote takes the rest
        // of the text.
        if (i < n && text[i] == '"') {
            ++i;
            std::size_t close = text.find('"', i);
            if (close == std::string_view::npos) {
                value = text.substr(i);
                i = n;
            } else {
                value = text.substr(i, close - i);
                i = close + 1;
            }
        } else {
            // An unquoted value runs to the next space, and is empty when '=' ends the text.
            std::size_t end = text.find(' ', i);
            if (end == std::string_view::npos) end = n;
            value = text.substr(i, end - i);
            i = end;
        }
        // A key that is empty after trimming, or that holds a character outside `is_key_char`, is
        // discarded. Its value is still consumed.
        bool usable = !key.empty();
        for (char c : key) usable = usable && is_key_char(c);
        if (usable) attrs[key] = std::string(value);
    }
    return attrs;
}

// `on_entry_` is always non-null here, so every entry goes to the callback and the returned list
// carries only the header values.
M3uList for_each_m3u_entry(std::string_view text, const std::function<void(M3uEntry&&)>& on_entry) {
    Parser parser(&on_entry);
    for_each_line(text, [&](std::string_view line) { parser.line(line); });
    return parser.finish();
}

// Without a callback, all entries are collected into the returned list.
M3uList parse_m3u(std::string_view text) {
    Parser parser(nullptr);
    for_each_line(text, [&](std::string_view line) { parser.line(line); });
    return parser.finish();
}

// Reads only the header lines, and builds no entries.
M3uList m3u_list_values(std::string_view text) {
    M3uList list;
    for_each_line(text, [&](std::string_view line) {
        if (starts_with(line, "#EXTM3U")) apply_header(list, line);
    });
    return list;
}

// Header names must use the HTTP token characters.
bool is_safe_header_pair(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        bool tchar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
        // `std::strchr` finds the terminating NUL when `c` is 0, which would pass the token test.
        // The explicit `c == 0` check rejects it.
        if (!tchar || c == 0) return false;
    }
    return is_safe_header_value(value);
}

}  // namespace orvane
