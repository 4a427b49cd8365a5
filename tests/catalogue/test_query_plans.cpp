// The hot statements of the catalogue keep their index plans: a change of a
// statement or an index that falls back to scanning a whole table, or to
// sorting a whole list for one page, fails here.
#include <gtest/gtest.h>

#include "catalogue/categories.h"
#include "catalogue/channel_query.h"
#include "catalogue/global_search.h"
#include "catalogue/history.h"
#include "catalogue/vod_query.h"
#include "catalogue_fixture.h"
#include "core/db.h"
#include "epg/epg.h"

namespace orvane::testing {
namespace {

// Each test asks SQLite only for the plan of the catalogue's statements against one empty m3u
// playlist "P", so it passes or fails on the plan text and needs no rows.
class QueryPlans : public CatalogueTest {
protected:
    QueryPlans() { app.add_playlist("P", "m3u", std::nullopt, std::nullopt, std::nullopt); }

    // Prefixes the statement with EXPLAIN QUERY PLAN and binds every parameter as text by 1-based
    // position, so params[0] fills ?1. The fourth column (index 3) of each plan row is SQLite's
    // detail text, and the rows are joined one per line.
    std::string plan(const std::string& sql, const std::vector<std::string>& params) {
        auto db = app.state().db->lock();
        // The statement is declared after the locked handle, so it is destroyed first, while the
        // connection is still held.
        Statement s = db->prepare("EXPLAIN QUERY PLAN " + sql);
        for (std::size_t i = 0; i < params.size(); ++i) s.bind(static_cast<int>(i + 1), params[i]);
        std::string out;
        while (s.step()) out += s.text(3) + "\n";
        return out;
    }
    // Neither a scan of a catalogue table nor a sort of the whole result.
    static void expect_indexed(const std::string& what, const std::string& plan, const std::string& index,
                               bool sorts_small_set = false) {
        // This is a plain substring match, so a family prefix such as "idx_live_channels_" accepts
        // any index whose name starts with it.
        EXPECT_NE(plan.find(index), std::string::npos) << what << "\n" << plan;
        // Only the favourites page is let off the sort check, because it sorts the profile's
        // favourites and not the whole list.
        if (!sorts_small_set)
            EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << what << "\n" << plan;
        // "SCAN <alias>" in a plan marks a full pass over a table, and the names are matched as
        // case-sensitive substrings. "SCAN c", for example, also fails on any scanned name
        // beginning with a lowercase c.
        for (const char* table : {"SCAN lc", "SCAN vod_", "SCAN h", "SCAN p", "SCAN c"})
            EXPECT_EQ(plan.find(table), std::string::npos) << what << "\n" << plan;
    }
};

// Each case pairs a channel query with the index its page of ids must show. Every count only has
// to show some index.
TEST_F(QueryPlans, LiveChannelPagesAndCounts) {
    struct Case {
        const char* what;
        Json q;
        const char* page_index;
    };
    // The deep-offset case checks that a 145000 offset in the query keeps the same indexed page
    // plan. The search case demands a covering index, so matches are found without reading the
    // table.
    const std::vector<Case> cases = {
        {"stored order", Json::object(), "idx_live_channels_"},
        {"deep offset", {{"offset", 145000}}, "idx_live_channels_"},
        {"category", {{"categoryId", "c1"}}, "idx_live_channels_playlist_cat"},
        {"name_asc", {{"sort", "name_asc"}}, "idx_live_channels_name_sort"},
        {"favourites", {{"favorites", true}}, "sqlite_autoindex_favorites_1"},
        {"recent", {{"recent", true}}, "idx_history_profile_watched"},
        {"search", {{"search", "fr"}}, "COVERING INDEX idx_live_channels_list"},
    };
    // Every query gets playlistId "P" and goes through channel_query_from_value, the same parsing
    // a caller's JSON gets. The lock is released when the lambda returns, before plan() takes it
    // again.
    auto db_query = [&](const Json& q, const Viewer& viewer) {
        Json full = q;
        full["playlistId"] = "P";
        auto db = app.state().db->lock();
        return live_channel_sql(*db, viewer, channel_query_from_value(full), {});
    };
    for (const auto& c : cases) {
        const ChannelSql sql = db_query(c.q, Viewer{});
        // The favourites are sorted by their own order, a set of the profile's
        // favourites only.
        expect_indexed(std::string(c.what) + " page", plan(sql.page_ids, sql.params), c.page_index,
                       c.q.contains("favorites"));
        // A count only has to show some index, whatever its name.
        expect_indexed(std::string(c.what) + " count", plan(sql.count, sql.params), "INDEX");
    }
    // With hidden channels, the count takes the hidden rows away by id
    // instead of testing every row against the list.
    {
        auto db = app.state().db->lock();
        // The hidden ids are stored in kv under "hidden_channels:<playlist>" as a JSON array of
        // channel ids. The enclosing block drops the lock before db_query takes it again.
        db->exec(R"(INSERT INTO kv(key,value) VALUES('hidden_channels:P','["P::a","P::b"]'))");
    }
    const ChannelSql hidden = db_query(Json::object(), Viewer{});
    const std::string hidden_plan = plan(hidden.count, hidden.params);
    // Each hidden row must be looked up by id through the table's automatic unique index.
    EXPECT_NE(hidden_plan.find("sqlite_autoindex_live_channels_1 (id=?)"), std::string::npos) << hidden_plan;
    expect_indexed("hidden count", hidden_plan, "COVERING INDEX");
    {
        auto db = app.state().db->lock();
        // The hidden list is removed so the later count runs as it would without one.
        db->exec("DELETE FROM kv WHERE key='hidden_channels:P'");
    }
    // The count of a filtered list reads an index only.
    const ChannelSql locked = db_query({{"search", "fr"}}, Viewer{"main", true});
    // A search with a non-default Viewer must still count from a covering index alone.
    EXPECT_NE(plan(locked.count, locked.params).find("COVERING INDEX"), std::string::npos)
        << plan(locked.count, locked.params);
}

// Six sorts times two kinds gives twelve page and count pairs. Every page must use an idx_vod_
// index with no temporary sort, and every count a covering index.
TEST_F(QueryPlans, FilmAndSeriesPagesInEverySort) {
    for (VodKind kind : {VodKind::Movie, VodKind::Series}) {
        for (const char* sort : {"added_desc", "name_asc", "name_desc", "year_desc", "added_asc", "rating_desc"}) {
            VodQuery q;
            q.playlist_id = "P";
            q.sort = sort;
            // vod_page_sql needs no database handle: it only builds the text and the parameters
            // that plan() then binds.
            const VodSql sql = vod_page_sql(Viewer{}, kind, q, std::nullopt);
            const std::string what = std::string(kind == VodKind::Movie ? "films " : "series ") + sort;
            expect_indexed(what, plan(sql.page, sql.params), "INDEX idx_vod_");
            expect_indexed(what + " count", plan(sql.count, sql.params), "COVERING INDEX");
        }
    }
}

// Each remaining hot statement is checked with sample bindings. Only the plan matters, so the
// values need not match any row.
TEST_F(QueryPlans, CategoriesContinueWatchingNowNextAndSearch) {
    const std::string live = plan(kLiveCategoriesSql, {"P", "1", "1"});
    EXPECT_NE(live.find("COVERING INDEX idx_live_channels_cat_flags"), std::string::npos) << live;
    EXPECT_EQ(live.find("SCAN lc"), std::string::npos) << live;
    for (const char* kind : {"movie", "series"}) {
        const std::string vod = plan(vod_categories_sql(kind), {"P", kind, "1"});
        EXPECT_NE(vod.find("COVERING INDEX idx_vod_"), std::string::npos) << vod;
        EXPECT_EQ(vod.find("SCAN v"), std::string::npos) << vod;
    }
    const std::string watching = plan(kContinueWatchingSql, {"", "0", "50", "main"});
    EXPECT_NE(watching.find("idx_history_profile_watched"), std::string::npos) << watching;
    const std::string now_next = plan(kNowNextSql, {"P::1", "0"});
    expect_indexed("now and next", now_next, "INDEX idx_epg_programs_channel_window");
    // The binding "\"fr\"*" is a full-text prefix query. "VIRTUAL TABLE INDEX" shows the full-text
    // table answered through its own index.
    const std::string ranked = plan(kSearchRanksSql, {"\"fr\"*", "P", "100"});
    EXPECT_NE(ranked.find("VIRTUAL TABLE INDEX"), std::string::npos) << ranked;
    const std::string hit = plan(kSearchHitSql, {"1"});
    // The hit lookup must not scan either of its aliased tables, lc or m.
    EXPECT_EQ(hit.find("SCAN lc"), std::string::npos) << hit;
    EXPECT_EQ(hit.find("SCAN m"), std::string::npos) << hit;
}

}  // namespace
}  // namespace orvane::testing
