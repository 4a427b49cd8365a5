// Episode details from TMDB: fills what a provider left out of a series'
// stored episodes (placeholder titles, summaries, stills, air dates,
// ratings) without ever overwriting what it did give.
#include <map>

#include "core/app_state.h"
#include "core/db.h"
#include "core/text.h"
#include "metadata/metadata.h"
#include "metadata/metadata_internal.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

// This is an upper bound on the number of season requests in one tmdb_fill_episodes call; seasons
// skipped for being negative do not count toward it.
constexpr std::size_t kMaxSeasons = 40;

// The title test of the statement knows fewer placeholder forms than the
// name test of the English pass: only the empty title and the two LIKE forms.
constexpr const char* kFillSql =
    "UPDATE vod_episodes SET "
    "title = CASE WHEN ?3 IS NOT NULL AND (title = '' OR title LIKE 'Épisode %' OR title LIKE 'Episode %') "
    "THEN ?3 ELSE title END, "
    "plot = CASE WHEN typeof(plot) = 'text' AND plot <> '' THEN plot ELSE ?4 END, "
    "still = CASE WHEN typeof(still) = 'text' AND still <> '' THEN still ELSE ?5 END, "
    "air_date = COALESCE(air_date, ?6), "
    "rating = COALESCE(rating, ?7) "
    "WHERE series_id = ?1 AND season = ?2 AND episode = ?8";

// The value may have any JSON type; the result is null when object is not an object or lacks the
// key.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> episode_number(const Json& episode) {
    const Json* number = member(episode, "episode_number");
    // Only integer numbers count: 3.0 or "3" give nullopt, and the episode is skipped everywhere.
    if (!number || !number->is_number_integer()) return std::nullopt;
    return number->get<std::int64_t>();
}

// A text with something in it, bound unchanged; else null.
std::optional<std::string> visible_text(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    // A whitespace-only text binds as null, so the title CASE keeps the stored title.
    if (!metadata::has_visible_text(text)) return std::nullopt;
    return text;
}

const Json* episodes_of(const Json& season) {
    const Json* episodes = member(season, "episodes");
    return episodes && episodes->is_array() ? episodes : nullptr;
}

// Providers' placeholders often come back from TMDB too ("Épisode 3" in
// French): then the English names are asked for.
void take_english_names(const TmdbContext& context, std::string_view tmdb_id, std::int64_t season, Json& episodes) {
    for (const auto& episode : episodes) {
        const Json* name = member(episode, "name");
        if (name && metadata::is_descriptive_episode_name(*name)) return;
    }
    TmdbContext english = context;
    english.language = "en-US";
    Json answer;
    try {
        answer = tmdb_season_request(english, tmdb_id, season);
    } catch (const std::exception&) {
        return;
    }
    const Json* english_episodes = episodes_of(answer);
    if (!english_episodes) return;
    // The English names are keyed by episode number; when a number repeats, the later entry wins.
    std::map<std::int64_t, const Json*> names;
    for (const auto& episode : *english_episodes) {
        auto number = episode_number(episode);
        if (!number) continue;
        const Json* name = member(episode, "name");
        names[*number] = name;
    }
    for (auto& episode : episodes) {
        auto number = episode_number(episode);
        if (!episode.is_object() || !number) continue;
        auto found = names.find(*number);
        // An English placeholder or a missing name is not taken, so a local name is never replaced
        // by another placeholder.
        if (found == names.end() || !found->second || !metadata::is_descriptive_episode_name(*found->second))
            continue;
        episode["name"] = *found->second;
    }
}

// A transaction is opened only when the connection is in autocommit mode, so a transaction already
// open on it is joined rather than nested. Either way the rows go through the COALESCE/CASE
// statement, which never overwrites a value that is already stored.
void write_season(AppState& state, const std::string& series_id, std::int64_t season, const Json& episodes,
                  const std::string& image_base) {
    auto conn = state.db->lock();
    try {
        Statement update = conn->cached(kFillSql);
        std::optional<Transaction> transaction;
        if (conn->autocommit()) transaction.emplace(conn.conn());
        try {
            for (const auto& episode : episodes) {
                auto number = episode_number(episode);
                if (!number) continue;
                const Json* still = member(episode, "still_path");
                const Json* air_date = member(episode, "air_date");
                const Json* vote = member(episode, "vote_average");
                // Parameters ?1 to ?8 are bound again for each episode; ?3 to ?7 take null when
                // TMDB has nothing usable.
                update.bind(1, series_id).bind(2, season);
                update.bind(3, visible_text(member(episode, "name")));
                update.bind(4, visible_text(member(episode, "overview")));
                if (still && still->is_string()) {
                    update.bind(5, image_base + "/w300" + still->get<std::string>());
                } else {
                    update.bind(5, nullptr);
                }
                // An empty air_date binds as null, so COALESCE keeps the stored date.
                if (air_date && air_date->is_string() && !air_date->get_ref<const std::string&>().empty()) {
                    update.bind(6, air_date->get<std::string>());
                } else {
                    update.bind(6, nullptr);
                }
                // A zero or negative average binds as null and never fills the rating.
                if (vote && vote->is_number() && vote->get<double>() > 0) {
                    update.bind(7, vote->get<double>());
                } else {
                    update.bind(7, nullptr);
                }
                update.bind(8, *number);
                update.run();
                // reset lets the cached statement be bound and run again for the next episode.
                update.reset();
            }
        } catch (const std::exception&) {
            // The rest of this season is left as it is; what was written stays.
        }
        // Episodes written before an inner failure are committed, because the inner catch swallows
        // the error first.
        if (transaction) transaction->commit();
    } catch (const std::exception&) {
        // A season that cannot be written is skipped.
    }
}

}  // namespace

namespace metadata {

bool is_descriptive_episode_name(const Json& name) {
    // The pattern is compiled once, on first use. It is case-insensitive and matches the whole
    // trimmed name: "Episode 3", "épisode12" and "Afl. 4" are placeholders, while "Pilot" is
    // descriptive.
    static const Pattern placeholder(R"((?i)^(épisode|episode|folge|episodio|capítulo|capitulo|afl\.?)\s*\d+$)");
    if (!name.is_string()) return false;
    const std::string_view trimmed = trim_unicode(name.get_ref<const std::string&>());
    // A non-string, empty or blank name is never descriptive.
    return !trimmed.empty() && !placeholder.matches(trimmed);
}

}  // namespace metadata

void tmdb_fill_episodes(AppState& state, const std::string& series_id, const std::string& tmdb_id,
                        const std::vector<std::int64_t>& seasons) {
    TmdbContext context{state.http, {}, {}};
    try {
        // Without a usable TMDB key the call returns silently and writes nothing.
        context.key = tmdb_api_key(*state.settings);
    } catch (const std::exception&) {
        return;
    }
    context.language = state.settings->snapshot().metadata.tmdb_language;
    // rfind at position 0 tests for the prefix: "en-US" and "en" skip the English pass, "fr-FR"
    // does not.
    const bool english_already = context.language.rfind("en", 0) == 0;
    const std::string image_base = metadata::tmdb_image_base();

    std::size_t taken = 0;
    for (std::int64_t season : seasons) {
        if (season < 0) continue;
        // Every non-negative season counts toward the cap, even one whose request then fails.
        if (taken == kMaxSeasons) break;
        ++taken;
        Json answer;
        try {
            answer = tmdb_season_request(context, tmdb_id, season);
        } catch (const std::exception&) {
            continue;
        }
        if (!episodes_of(answer)) continue;
        // The episode array is moved out of the answer, which is not used again.
        Json episodes = std::move(answer["episodes"]);
        if (!english_already) take_english_names(context, tmdb_id, season, episodes);
        write_season(state, series_id, season, episodes, image_base);
    }
}

}  // namespace orvane
