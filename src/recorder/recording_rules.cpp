// Keyword rules: stored as one JSON list in the key-value table, applied to
// the guide to book every future programme they match.
#include <vector>

#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "core/kv.h"
#include "core/text.h"
#include "recorder/recorder.h"
#include "recorder/recorder_internal.h"

namespace orvane {

namespace {

// Key in the key-value table under which the whole rule list is stored as one JSON text.
constexpr const char* kRulesKey = "recording_rules";
constexpr int kMaxDepth = 64;

// Parses JSON text refusing an object that repeats a key, and nesting
// deeper than any rule list needs.
Json parse_refusing_repeats(std::string_view text) {
    // Parser errors become Error messages the user can read; any other exception passes through
    // unchanged.
    try {
        return parse_json_refusing_repeats(text, kMaxDepth);
    } catch (const JsonRepeatedKeyError& e) {
        throw Error("repeated key \"" + e.key + "\" in a recording rule");
    } catch (const JsonTooDeepError&) {
        throw Error("recording rules nested too deeply");
    } catch (const JsonSyntaxError& e) {
        throw Error(std::string("recording rules: ") + e.what());
    }
}

// A null value means unset; any other value that is not a string is refused.
std::optional<std::string> optional_text(const Json& v, const char* key) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw Error(std::string("recording rule: ") + key + " is not a text");
    return v.get<std::string>();
}

}  // namespace

// Unknown keys are ignored, and missing keys keep RecordingRule's defaults. A value of the wrong
// type throws rather than being skipped.
RecordingRule recording_rule_from_json(const Json& value) {
    if (!value.is_object()) throw Error("recording rule: not an object");
    RecordingRule rule;
    for (const auto& [key, v] : value.items()) {
        if (key == "id" || key == "keyword") {
            if (!v.is_string()) throw Error("recording rule: " + key + " is not a text");
            (key == "id" ? rule.id : rule.keyword) = v.get<std::string>();
        } else if (key == "channelId") {
            rule.channel_id = optional_text(v, "channelId");
        } else if (key == "channelName") {
            rule.channel_name = optional_text(v, "channelName");
        } else if (key == "enabled" || key == "matchTitleOnly") {
            if (!v.is_boolean()) throw Error("recording rule: " + key + " is not a boolean");
            (key == "enabled" ? rule.enabled : rule.match_title_only) = v.get<bool>();
        } else if (key == "createdAt") {
            if (!v.is_number_integer()) throw Error("recording rule: createdAt is not an integer");
            rule.created_at = v.get<std::int64_t>();
        }
    }
    return rule;
}

Json recording_rule_to_json(const RecordingRule& rule) {
    Json j = Json::object();
    j["id"] = rule.id;
    j["keyword"] = rule.keyword;
    // Unset optional fields are written as null, which recording_rule_from_json reads back as
    // unset.
    j["channelId"] = rule.channel_id ? Json(*rule.channel_id) : Json(nullptr);
    j["channelName"] = rule.channel_name ? Json(*rule.channel_name) : Json(nullptr);
    j["enabled"] = rule.enabled;
    j["matchTitleOnly"] = rule.match_title_only;
    j["createdAt"] = rule.created_at;
    return j;
}

// One bad rule makes the whole list fail, not just that rule.
std::vector<RecordingRule> parse_recording_rules(std::string_view text) {
    const Json list = parse_refusing_repeats(text);
    if (!list.is_array()) throw Error("recording rules: not a list");
    std::vector<RecordingRule> rules;
    for (const auto& item : list) rules.push_back(recording_rule_from_json(item));
    return rules;
}

std::vector<RecordingRule> list_recording_rules(Connection& conn) {
    try {
        // Any failure, including a stored list that cannot be parsed, yields no rules, so applying
        // them books nothing and the next save overwrites the stored text.
        if (auto text = kv_get(conn, kRulesKey)) return parse_recording_rules(*text);
    } catch (const std::exception&) {
        // Unreadable stored rules list as none.
    }
    return {};
}

// Replaces the whole stored list; an empty vector stores "[]".
void save_recording_rules(Connection& conn, const std::vector<RecordingRule>& rules) {
    Json list = Json::array();
    for (const auto& rule : rules) list.push_back(recording_rule_to_json(rule));
    kv_set(conn, kRulesKey, list.dump());
}

std::int64_t apply_recording_rules(Connection& conn, std::int64_t epg_offset_minutes) {
    const std::vector<RecordingRule> rules = list_recording_rules(conn);
    // Programme times are the provider's; bookings use shown times, as the
    // bookings the user makes from the guide do.
    const std::int64_t offset = epg_offset_minutes * 60;
    const std::int64_t now = now_unix();
    std::int64_t booked = 0;
    for (const auto& rule : rules) {
        const std::string_view keyword = trim_unicode(rule.keyword);
        // A disabled rule, or one whose keyword is blank after trimming, books nothing.
        if (!rule.enabled || keyword.empty()) continue;
        // The keyword is placed inside LIKE wildcards without escaping, so a "%" or "_" in it also
        // acts as a wildcard.
        const std::string pattern = "%" + std::string(keyword) + "%";

        struct Candidate {
            std::string channel_id;
            ChannelForRecording channel;
            std::int64_t start, stop;
            std::string title;
        };
        // Matches are gathered first, so the select has finished stepping before any booking is
        // written on the same connection; each rule adds at most 200 programmes, earliest first.
        std::vector<Candidate> candidates;
        {
            auto st = conn.cached(
                "SELECT lc.id, lc.playlist_id, lc.name, lc.logo, p.start, p.stop, p.title "
                "FROM live_channels lc JOIN epg_mappings m ON m.live_channel_id=lc.id "
                "JOIN epg_programs p ON p.source_id=m.source_id AND p.channel_id=m.epg_channel_id "
                "WHERE p.start > ?1 AND (p.title LIKE ?2 OR (?3=0 AND p.description LIKE ?2)) "
                "AND (?4 IS NULL OR lc.id=?4) ORDER BY p.start LIMIT 200");
            // With match_title_only false, descriptions match too; a rule without a channel id
            // matches every mapped channel.
            st.bind(1, now - offset).bind(2, pattern).bind(3, rule.match_title_only).bind(4, rule.channel_id);
            while (st.step()) {
                // Rows lacking a channel id, channel name, start, stop or title are skipped;
                // playlist and logo may be null.
                if (st.is_null(0) || st.is_null(2) || st.is_null(4) || st.is_null(5) || st.is_null(6)) continue;
                candidates.push_back({st.text(0), {st.opt_text(1), st.text(2), st.opt_text(3)},
                                      st.int64(4) + offset, st.int64(5) + offset, st.text(6)});
            }
        }
        for (const auto& c : candidates) {
            std::int64_t existing = 0;
            try {
                // A row on the same channel at the same start counts as already booked, whatever
                // its status, so a cancelled booking is not booked again.
                auto st = conn.cached("SELECT COUNT(*) FROM recordings WHERE channel_id=?1 AND scheduled_start=?2");
                st.bind(1, c.channel_id).bind(2, c.start);
                if (st.step()) existing = st.int64(0);
            } catch (const std::exception&) {
            }
            if (existing >= 1) continue;
            // An exception here leaves the remaining candidates and rules unbooked; bookings
            // already written in this call are not undone.
            book_recording(conn, c.channel_id, c.channel, c.title, c.start, c.stop);
            ++booked;
        }
    }
    return booked;
}

}  // namespace orvane
