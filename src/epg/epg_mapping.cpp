// Channel-to-guide mapping: the automatic passes (equal guide id, equal
// folded name, equal fuzzy key) and the user's own mappings.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/fold_name.h"
#include "core/db.h"
#include "core/error.h"
#include "core/utf8.h"
#include "epg/epg.h"
#include "epg/guide_statements.h"

namespace orvane {

namespace {

// A pattern compiled once per process, Unicode-aware (UTF and UCP), shared
// by every thread; each call brings its own match data.
class Pattern {
public:
    // Compiles with PCRE2_UTF and PCRE2_UCP, so the patterns read UTF-8 and classes such as \s and
    // \b follow Unicode properties; a compile failure throws Error. The JIT result is not checked:
    // PCRE2 still matches without JIT, only more slowly.
    explicit Pattern(const char* source) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                              &error, &offset, nullptr);
        if (!code_) throw Error("epg name pattern does not compile");
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    }
    // The one compiled code is freed here, and copying is deleted so that no second object frees
    // it again.
    ~Pattern() { pcre2_code_free(code_); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Replaces the first match (or every match) by nothing. On a matching
    // failure the text is answered unchanged.
    std::string remove(const std::string& text, bool global) const {
        // The removal only shrinks the text, so input size plus one byte for the zero that
        // pcre2_substitute writes is enough; out_len goes in as the buffer size and comes back as
        // the length without that zero.
        std::string out(text.size() + 1, '\0');
        PCRE2_SIZE out_len = out.size();
        const int rc = pcre2_substitute(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                        global ? PCRE2_SUBSTITUTE_GLOBAL : 0, nullptr, nullptr,
                                        reinterpret_cast<PCRE2_SPTR>(""), 0,
                                        reinterpret_cast<PCRE2_UCHAR*>(out.data()), &out_len);
        // A negative code covers too small a buffer or invalid UTF-8; zero substitutions is not
        // negative and returns the copied text.
        if (rc < 0) return text;
        out.resize(out_len);
        return out;
    }

private:
    pcre2_code* code_ = nullptr;
};

// A function-local static, so it is compiled once, on first use, safely across threads. It strips
// one leading "[...]" tag, one "|...|" tag, or two or three lowercase letters followed by a colon,
// pipe or hyphen, with the whitespace around it: "fr: tf1 hd" becomes "tf1 hd".
const Pattern& leading_tag() {
    static const Pattern p(R"(^\s*(\[[^\]]*\]|\|[^|]*\||[a-z]{2,3}\s*[:|\-])\s*)");
    return p;
}

// Removes whole words for quality, codec and country or language markers wherever they stand, so
// "tf1 hd" becomes "tf1 ".
const Pattern& quality_words() {
    static const Pattern p(
        R"(\b(uhd|fhd|hd|sd|4k|8k|hevc|h265|h264|1080p|1080i|720p|576p|480p|raw|vip|backup|low|high|fr|en|de|es|it|pt|ar|nl|be|ch|ca|uk|us|usa|france)\b)");
    return p;
}

// Everything but alphabetic characters (the Unicode property) and numbers
// (Nd, Nl, No).
const Pattern& dropped_characters() {
    // Drops every run of spaces and punctuation, so "tf1 " becomes "tf1".
    static const Pattern p(R"([^\p{Alphabetic}\p{Nd}\p{Nl}\p{No}]+)");
    return p;
}

// The guide channel that a fuzzy key leads to.
struct Target {
    std::string source_id;
    std::string channel_id;
};

// Ordered by seq, so every pass visits the sources in the playlist's order.
std::vector<std::string> enabled_sources(Connection& conn, const std::string& playlist_id) {
    auto stmt = conn.cached("SELECT id FROM epg_sources WHERE playlist_id=?1 AND enabled=1 ORDER BY seq");
    stmt.bind(1, playlist_id);
    std::vector<std::string> ids;
    while (stmt.step()) ids.push_back(stmt.text(0));
    return ids;
}

}  // namespace

// Only ASCII letters are lowercased, because the tag pattern and the word list are lowercase.
// Traced: "FR: TF1 HD" becomes "fr: tf1 hd", then "tf1 hd", then "tf1 ", then "tf1".
std::string normalize_epg_name(std::string_view folded) {
    std::string text(folded);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The patterns read UTF-8; a stored name is always valid, but repair anyway.
    make_valid_utf8(text);
    // Only the first leading tag is removed, not every match.
    text = leading_tag().remove(text, false);
    text = quality_words().remove(text, true);

    // The result can be empty or shorter than three bytes; auto_map_epg skips such keys.
    return dropped_characters().remove(text, true);
}

// Each live channel looks its folded name up in the guide's name index (the
// source tested on the row): led by the guide channels instead, the lookup
// into the playlist's channels can be planned on an index holding only the
// playlist, one walk of them per guide channel. Among guide channels of one
// source with the same name, the smallest id wins.
const char* const kAutoMapByNameSql =
    "INSERT OR IGNORE INTO epg_mappings(live_channel_id, source_id, epg_channel_id, manual) "
    "SELECT lc.id, ?2, min(ec.channel_id), 0 FROM live_channels lc "
    "CROSS JOIN epg_channels ec ON ec.name_folded=lc.name_folded AND +ec.source_id=?2 "
    "WHERE lc.playlist_id=?1 GROUP BY lc.id";

// Returns the number of mappings counted. For each enabled source it maps first by equal guide id,
// then by equal folded name; only then, if asked, does the fuzzy pass run.
std::int64_t auto_map_epg(Connection& conn, const std::string& playlist_id, bool fuzzy) {
    const std::vector<std::string> sources = enabled_sources(conn, playlist_id);
    // With no enabled source nothing is mapped, not even by the fuzzy pass.
    if (sources.empty()) return 0;

    std::int64_t count = 0;
    for (const std::string& source : sources) {
        auto by_id = conn.cached(
            "INSERT OR IGNORE INTO epg_mappings(live_channel_id, source_id, epg_channel_id, manual) "
            "SELECT lc.id, ?2, ec.channel_id, 0 FROM live_channels lc "
            "JOIN epg_channels ec ON ec.source_id=?2 AND ec.channel_id=lc.epg_channel_id "
            "WHERE lc.playlist_id=?1 AND lc.epg_channel_id IS NOT NULL AND lc.epg_channel_id<>''");
        by_id.bind(1, playlist_id).bind(2, source);
        by_id.run();
        // changes() counts only the rows this statement inserted; rows that INSERT OR IGNORE
        // skipped are not counted.
        count += conn.changes();
        auto by_name = conn.cached(kAutoMapByNameSql);
        by_name.bind(1, playlist_id).bind(2, source);
        by_name.run();
        count += conn.changes();
    }
    if (!fuzzy) return count;

    // Only live channels still without any mapping after the exact passes are tried by fuzzy key.
    std::vector<std::pair<std::string, std::string>> unmapped;
    {
        auto stmt = conn.cached(
            "SELECT id, name_folded FROM live_channels WHERE playlist_id=?1 "
            "AND id NOT IN (SELECT live_channel_id FROM epg_mappings)");
        stmt.bind(1, playlist_id);
        while (stmt.step()) unmapped.emplace_back(stmt.text(0), stmt.text(1));
    }
    if (unmapped.empty()) return count;

    // try_emplace keeps the first guide channel seen for each key, so an earlier source by seq
    // wins over a later one.
    std::unordered_map<std::string, Target> by_key;
    for (const std::string& source : sources) {
        auto stmt = conn.cached("SELECT channel_id, name_folded FROM epg_channels WHERE source_id=?1");
        stmt.bind(1, source);
        while (stmt.step()) by_key.try_emplace(normalize_epg_name(stmt.text(1)), Target{source, stmt.text(0)});
    }

    auto insert = conn.cached(
        "INSERT OR IGNORE INTO epg_mappings(live_channel_id, source_id, epg_channel_id, manual) VALUES(?1,?2,?3,0)");
    for (const auto& [id, folded] : unmapped) {
        const std::string key = normalize_epg_name(folded);
        // The length is counted in bytes: a key such as "tf" or an empty one is never matched.
        if (key.size() < 3) continue;
        const auto hit = by_key.find(key);
        if (hit == by_key.end()) continue;
        insert.bind(1, id).bind(2, hit->second.source_id).bind(3, hit->second.channel_id);
        insert.run();
        // The cached statement is reset so it can be bound and run again for the next channel.
        insert.reset();
        ++count;
    }
    return count;
}

// Answers null when the channel has no mapping. The LEFT JOIN keeps a mapping whose guide channel
// is gone, and its name is then null.
Json get_epg_mapping(Connection& conn, const std::string& live_channel_id) {
    auto stmt = conn.cached(
        "SELECT m.source_id, m.epg_channel_id, m.manual, ec.display_name FROM epg_mappings m "
        "LEFT JOIN epg_channels ec ON ec.source_id=m.source_id AND ec.channel_id=m.epg_channel_id "
        "WHERE m.live_channel_id=?1");
    stmt.bind(1, live_channel_id);
    if (!stmt.step()) return nullptr;
    Json m = Json::object();
    m["sourceId"] = stmt.text(0);
    m["channelId"] = stmt.text(1);
    m["manual"] = stmt.int64(2) != 0;
    m["name"] = stmt.is_null(3) ? Json(nullptr) : Json(stmt.text(3));
    return m;
}

void set_epg_mapping(Connection& conn, const std::string& live_channel_id, const std::optional<std::string>& source_id,
                     const std::optional<std::string>& epg_channel_id) {
    // If either the source or the guide channel id is absent, the mapping is removed rather than
    // written.
    if (!source_id || !epg_channel_id) {
        auto stmt = conn.cached("DELETE FROM epg_mappings WHERE live_channel_id=?1");
        stmt.bind(1, live_channel_id);
        stmt.run();
        return;
    }
    // Stored with manual=1 and written as INSERT OR REPLACE.
    auto stmt = conn.cached(
        "INSERT OR REPLACE INTO epg_mappings(live_channel_id, source_id, epg_channel_id, manual) VALUES(?1,?2,?3,1)");
    stmt.bind(1, live_channel_id).bind(2, *source_id).bind(3, *epg_channel_id);
    stmt.run();
}

Json list_epg_channels(Connection& conn, const std::string& playlist_id, const std::optional<std::string>& search,
                       std::int64_t limit) {
    // The search is folded with the same fold_name used for name_folded. With no search the
    // pattern is "%%", which matches every non-null folded name.
    const std::string pattern = "%" + fold_name(search.value_or(std::string())) + "%";
    auto stmt = conn.cached(
        "SELECT ec.source_id, ec.channel_id, ec.display_name, ec.icon, s.name FROM epg_channels ec "
        "JOIN epg_sources s ON s.id=ec.source_id "
        "WHERE s.playlist_id=?1 AND ec.name_folded LIKE ?2 ORDER BY ec.display_name LIMIT ?3");
    stmt.bind(1, playlist_id).bind(2, pattern).bind(3, limit);
    Json out = Json::array();
    while (stmt.step()) {
        // Rows with a NULL in a required column are dropped after LIMIT has applied, so fewer than
        // limit hits can come back.
        if (stmt.is_null(0) || stmt.is_null(1) || stmt.is_null(2) || stmt.is_null(4)) continue;
        Json hit = Json::object();
        hit["sourceId"] = stmt.text(0);
        hit["channelId"] = stmt.text(1);
        hit["name"] = stmt.text(2);
        hit["icon"] = stmt.is_null(3) ? Json(nullptr) : Json(stmt.text(3));
        hit["sourceName"] = stmt.text(4);
        out.push_back(std::move(hit));
    }
    return out;
}

}  // namespace orvane
