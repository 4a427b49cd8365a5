// Which films and series of the catalogue feature an actor: the cast
// columns first, then the person's TMDB credits matched against the
// catalogue's titles through the search index.
#include <algorithm>
#include <unordered_set>

#include "core/app_state.h"
#include "core/db.h"
#include "core/text.h"
#include "core/utf8.h"
#include "metadata/metadata.h"
#include "metadata/metadata_internal.h"
#include "profiles/profiles.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

// Used when the search gives no limit. The limit is bound into each of the two cast-column queries
// and stops the credit matching once it is reached.
constexpr std::int64_t kDefaultLimit = 200;
// Only this many TMDB credits, the most popular ones, are matched against the catalogue.
constexpr std::size_t kMaxCredits = 250;

// One cast entry from a person's TMDB combined credits. second_title holds the original title, or
// the title again when TMDB gives none.
struct PersonCredit {
    double popularity = 0;
    std::optional<std::int64_t> year;
    std::string title;
    std::string second_title;
    bool film = false;
};

struct TitleCandidate {
    std::string item_id;
    std::string playlist_id;
    std::string name;
    std::optional<std::string> image;
    std::optional<std::string> year;
};

// ?1 is the LIKE pattern, ?2 an optional playlist, ?3 is 1 to leave out adult rows, and ?4 is the
// limit; the movie form reads the cast out of extra_json.
constexpr const char* kCastSeriesSql =
    "SELECT id, playlist_id, name, cover, year FROM vod_series WHERE [cast] LIKE ?1 "
    "AND (?2 IS NULL OR playlist_id=?2) AND (?3=0 OR is_adult=0) ORDER BY name LIMIT ?4";
constexpr const char* kCastMoviesSql =
    "SELECT id, playlist_id, name, poster, year FROM vod_movies WHERE json_extract(extra_json, '$.cast') LIKE ?1 "
    "AND (?2 IS NULL OR playlist_id=?2) AND (?3=0 OR is_adult=0) ORDER BY name LIMIT ?4";
// Full-text candidates of one kind, joined to whichever catalogue table holds them to get a poster
// or cover and a year. Each run yields at most 200 rows, which accepts then filters.
constexpr const char* kTitleSql =
    "SELECT si.item_id, si.playlist_id, si.name, COALESCE(m.poster, s.cover), COALESCE(m.year, s.year) "
    "FROM search_index si "
    "LEFT JOIN vod_movies m ON m.id=si.item_id AND si.kind='movie' "
    "LEFT JOIN vod_series s ON s.id=si.item_id AND si.kind='series' "
    "WHERE search_index MATCH ?1 AND si.kind=?2 AND (?3 IS NULL OR si.playlist_id=?3) "
    "AND (?4=0 OR COALESCE(m.is_adult, s.is_adult, 0)=0) "
    "LIMIT 200";

// A whole text as a signed decimal integer ("1999", "-12"); none otherwise.
std::optional<std::int64_t> parse_signed(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // The sign is optional; a sign on its own, or an empty text, gives none.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        // Stopping once value passes 10^17 keeps value*10+digit inside int64; any further digit
        // after that point gives none.
        if (text[i] < '0' || text[i] > '9' || value > 100'000'000'000'000'000) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// The first four characters (not bytes) of a text, read as a year.
std::optional<std::int64_t> leading_year(std::string_view text) {
    // Counting UTF-8 characters keeps a multi-byte character whole. For example, "2003-05-12"
    // gives 2003, and a text of fewer than four characters gives none.
    std::size_t pos = 0;
    for (int chars = 0; chars < 4; ++chars) {
        if (pos >= text.size()) return std::nullopt;
        pos += next_utf8(text, pos).length;
    }
    return parse_signed(text.substr(0, pos));
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += next_utf8(text, pos).length) ++count;
    return count;
}

std::optional<PersonCredit> read_person_credit(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    PersonCredit credit;
    auto media = value.find("media_type");
    // Any media_type other than "movie" is read as a series, using the TV field names name,
    // original_name and first_air_date.
    credit.film = media != value.end() && media->is_string() && media->get_ref<const std::string&>() == "movie";
    auto title = value.find(credit.film ? "title" : "name");
    if (title == value.end() || !title->is_string()) return std::nullopt;
    credit.title = title->get<std::string>();
    auto second = value.find(credit.film ? "original_title" : "original_name");
    credit.second_title = second != value.end() && second->is_string() ? second->get<std::string>() : credit.title;
    auto popularity = value.find("popularity");
    if (popularity != value.end() && popularity->is_number()) credit.popularity = popularity->get<double>();
    auto date = value.find(credit.film ? "release_date" : "first_air_date");
    if (date != value.end() && date->is_string()) credit.year = leading_year(date->get_ref<const std::string&>());
    return credit;
}

TitleCandidate read_title_candidate(const Statement& row) {
    return TitleCandidate{row.text(0), row.text(1), row.text(2), row.opt_text(3), row.opt_text(4)};
}

// Each token quoted, a quote inside doubled: the tokens are only ever words.
std::string match_query(const std::vector<std::string>& tokens) {
    // Space-separated quoted terms make the full-text MATCH require every token, each one taken
    // literally.
    std::string query;
    for (const auto& token : tokens) {
        if (!query.empty()) query += ' ';
        query += '"';
        for (char c : token) {
            if (c == '"') query += '"';
            query += c;
        }
        query += '"';
    }
    return query;
}

bool holds_run(const std::vector<std::string>& whole, const std::vector<std::string>& run) {
    return std::search(whole.begin(), whole.end(), run.begin(), run.end()) != whole.end();
}

bool accepts(const std::vector<std::string>& candidate, const std::vector<std::string>& credit,
             std::optional<std::int64_t> credit_year, std::optional<std::int64_t> candidate_year) {
    const bool both_years = credit_year && candidate_year;
    // Identical token lists pass unless both years are known and two or more apart. Against a 1999
    // credit, a 2000 candidate passes and a 2001 candidate fails.
    if (candidate == credit) return !(both_years && std::llabs(*credit_year - *candidate_year) >= 2);
    // Otherwise a credit of two or more tokens must appear as a contiguous run inside the
    // candidate, with an equal year. For example, credit [matrix, reloaded] 2003 matches candidate
    // [matrix, reloaded, imax] 2003. A one-word credit never matches this way.
    return credit.size() != 1 && both_years && *credit_year == *candidate_year && holds_run(candidate, credit);
}

// The catalogue's year column wins. The year cut out of the catalogue name is used only when that
// column is missing or does not start with a year.
std::optional<std::int64_t> candidate_year(const TitleCandidate& candidate, const CleanedTitle& cleaned) {
    if (candidate.year)
        if (auto year = leading_year(*candidate.year)) return year;
    if (cleaned.year) return parse_signed(*cleaned.year);
    return std::nullopt;
}

// Each call appends up to limit rows, so the two cast-column queries together can return twice the
// limit before the credit phase begins.
void cast_column_hits(Connection& conn, const char* sql, const char* kind, const std::string& pattern,
                      const std::optional<std::string>& playlist_id, bool hide_adult, std::int64_t limit,
                      std::vector<SearchHit>& hits) {
    Statement stmt = conn.cached(sql);
    stmt.bind(1, pattern).bind(2, playlist_id).bind(3, hide_adult ? 1 : 0).bind(4, limit);
    while (stmt.step())
        hits.push_back(SearchHit{stmt.text(0), kind, stmt.text(1), stmt.text(2), stmt.opt_text(3), stmt.opt_text(4)});
}

std::vector<PersonCredit> person_credits(const TmdbContext& context, const std::string& actor,
                                         std::optional<std::int64_t> person_id) {
    // Without a known person id, the name is searched on TMDB and the first result is taken; an
    // answer without a usable integer id gives no credits.
    if (!person_id) {
        const Json found = tmdb_request(context, "/search/person", {{"query", actor}, {"include_adult", "false"}});
        auto results = found.is_object() ? found.find("results") : found.end();
        if (!found.is_object() || results == found.end() || !results->is_array() || results->empty()) return {};
        const Json& first = results->front();
        auto id = first.is_object() ? first.find("id") : first.end();
        if (!first.is_object() || id == first.end() || !id->is_number_integer()) return {};
        person_id = id->get<std::int64_t>();
    }
    const Json answer = tmdb_request(context, "/person/" + std::to_string(*person_id) + "/combined_credits", {});
    std::vector<PersonCredit> credits;
    auto cast = answer.is_object() ? answer.find("cast") : answer.end();
    if (answer.is_object() && cast != answer.end() && cast->is_array()) {
        for (const auto& element : *cast)
            if (auto credit = read_person_credit(element)) credits.push_back(std::move(*credit));
    }
    // stable_sort keeps TMDB's order among credits of equal popularity before the list is cut to
    // kMaxCredits.
    std::stable_sort(credits.begin(), credits.end(),
                     [](const PersonCredit& a, const PersonCredit& b) { return a.popularity > b.popularity; });
    if (credits.size() > kMaxCredits) credits.resize(kMaxCredits);
    return credits;
}

}  // namespace

std::vector<SearchHit> search_by_cast(AppState& state, const CastSearch& search) {
    const std::string actor(trim_unicode(utf8_lossy(search.actor)));
    // A name counts only with at least two characters. With a person id, the TMDB phase still runs
    // even for a shorter name.
    const bool searchable_name = char_count(actor) >= 2;
    if (!searchable_name && !search.person_id) return {};
    const std::int64_t limit = search.limit.value_or(kDefaultLimit);
    std::vector<SearchHit> hits;

    if (searchable_name) {
        std::string cleaned;
        // % and _ are stripped because they are LIKE wildcards. For the name Reno, the pattern
        // "%Reno%" then matches it anywhere in the cast text.
        for (char c : actor)
            if (c != '%' && c != '_') cleaned.push_back(c);
        // A name made only of wildcards would list every title with a cast.
        if (!cleaned.empty()) {
            const std::string pattern = "%" + cleaned + "%";
            const bool hide_adult = hide_adult_content(state);
            auto conn = state.db->lock();
            cast_column_hits(*conn, kCastSeriesSql, "series", pattern, search.playlist_id, hide_adult, limit, hits);
            cast_column_hits(*conn, kCastMoviesSql, "movie", pattern, search.playlist_id, hide_adult, limit, hits);
        }
    }

    // The database lock from the cast-column step ended with its block, so no lock is held during
    // the TMDB requests.
    TmdbContext context{state.http, {}, {}};
    std::vector<PersonCredit> credits;
    try {
        context.key = tmdb_api_key(*state.settings);
        context.language = state.settings->snapshot().metadata.tmdb_language;
        credits = person_credits(context, actor, search.person_id);
    } catch (const std::exception&) {
        return hits;  // TMDB only cuts the search short
    }
    if (credits.empty()) return hits;

    const bool hide_adult = hide_adult_content(state);
    auto conn = state.db->lock();
    std::unordered_set<std::string> seen;
    // Items already found in the cast columns seed seen, so no item is listed twice, whether
    // across the two phases or across credits.
    for (const auto& hit : hits) seen.insert(hit.item_id);
    Statement titles = conn->cached(kTitleSql);
    for (const auto& credit : credits) {
        // The limit is checked only before each credit, so the matches of a single credit can take
        // the count past it.
        if (static_cast<std::int64_t>(hits.size()) >= limit) break;
        const char* kind = credit.film ? "movie" : "series";
        std::vector<std::vector<std::string>> token_lists{metadata::title_tokens(credit.title)};
        // The original title is searched as well only when its tokens differ from those of the
        // title.
        if (auto second = metadata::title_tokens(credit.second_title); second != token_lists.front())
            token_lists.push_back(std::move(second));
        for (const auto& tokens : token_lists) {
            if (tokens.empty()) continue;
            // The cached statement is reused for every token list, so it is reset before each new
            // binding.
            titles.reset();
            titles.bind(1, match_query(tokens)).bind(2, kind).bind(3, search.playlist_id).bind(4, hide_adult ? 1 : 0);
            while (titles.step()) {
                TitleCandidate candidate = read_title_candidate(titles);
                if (seen.count(candidate.item_id)) continue;
                const CleanedTitle cleaned = clean_title(candidate.name);
                // The candidate's name is cleaned of tags and year before it is split into tokens,
                // so catalogue decorations do not block an exact token match.
                if (!accepts(metadata::title_tokens(cleaned.title), tokens, credit.year,
                             candidate_year(candidate, cleaned)))
                    continue;
                seen.insert(candidate.item_id);
                hits.push_back(SearchHit{std::move(candidate.item_id), kind, std::move(candidate.playlist_id),
                                         std::move(candidate.name), std::move(candidate.image),
                                         std::move(candidate.year)});
            }
        }
    }
    return hits;
}

}  // namespace orvane
