// The database file: layout of a new file, the connection settings, keys and
// cascades, the full-text table, file modes, and upgrades of older files.
#include <sys/stat.h>

#include <map>
#include <set>

#include "core/error.h"
#include "core/kv.h"
#include "test_db_support.h"

namespace orvane {
namespace {

using testing::build_from_script;
using testing::query_int;
using testing::query_rows;
using testing::query_text;
using testing::read_file;
using testing::ScratchDir;
using Rows = std::vector<std::string>;

// name|type|notnull|default|pk position, in column order.
const std::map<std::string, Rows>& expected_tables() {
    static const std::map<std::string, Rows> tables = {
        {"playlists",
         {"id|TEXT|0|∅|1", "name|TEXT|1|∅|0", "kind|TEXT|1|∅|0", "server_url|TEXT|0|∅|0", "username|TEXT|0|∅|0",
          "password|TEXT|0|∅|0", "m3u_url|TEXT|0|∅|0", "m3u_path|TEXT|0|∅|0", "epg_url|TEXT|0|∅|0",
          "mac_address|TEXT|0|∅|0", "user_agent|TEXT|0|∅|0", "added_at|INTEGER|1|∅|0", "updated_at|INTEGER|0|∅|0",
          "last_error|TEXT|0|∅|0", "sort_order|INTEGER|1|0|0", "prefs_json|TEXT|1|'{}'|0", "remote_id|TEXT|0|∅|0",
          "remote_updated_at|INTEGER|0|∅|0", "edited_at|INTEGER|0|∅|0"}},
        {"live_categories",
         {"playlist_id|TEXT|1|∅|1", "category_id|TEXT|1|∅|2", "name|TEXT|1|∅|0", "parent_id|TEXT|0|∅|0",
          "seq|INTEGER|1|∅|0"}},
        {"live_channels",
         {"id|TEXT|0|∅|1", "playlist_id|TEXT|1|∅|0", "stream_id|TEXT|1|∅|0", "name|TEXT|1|∅|0",
          "name_folded|TEXT|1|∅|0", "logo|TEXT|0|∅|0", "category_id|TEXT|0|∅|0", "group_name|TEXT|0|∅|0",
          "epg_channel_id|TEXT|0|∅|0", "tvg_name|TEXT|0|∅|0", "stream_url|TEXT|0|∅|0", "container_ext|TEXT|0|∅|0",
          "tv_archive|INTEGER|1|0|0", "tv_archive_duration|INTEGER|1|0|0", "catchup_source|TEXT|0|∅|0",
          "is_adult|INTEGER|1|0|0", "channel_number|INTEGER|0|∅|0", "seq|INTEGER|1|∅|0", "extra_json|TEXT|0|∅|0"}},
        {"vod_categories",
         {"playlist_id|TEXT|1|∅|1", "kind|TEXT|1|∅|2", "category_id|TEXT|1|∅|3", "name|TEXT|1|∅|0",
          "parent_id|TEXT|0|∅|0", "seq|INTEGER|1|∅|0"}},
        {"vod_movies",
         {"id|TEXT|0|∅|1", "playlist_id|TEXT|1|∅|0", "stream_id|TEXT|1|∅|0", "name|TEXT|1|∅|0",
          "name_folded|TEXT|1|∅|0", "category_id|TEXT|0|∅|0", "poster|TEXT|0|∅|0", "rating|REAL|0|∅|0",
          "year|TEXT|0|∅|0", "added|INTEGER|0|∅|0", "container_ext|TEXT|0|∅|0", "stream_url|TEXT|0|∅|0",
          "plot|TEXT|0|∅|0", "genre|TEXT|0|∅|0", "duration_secs|INTEGER|0|∅|0", "tmdb_id|TEXT|0|∅|0",
          "is_adult|INTEGER|1|0|0", "seq|INTEGER|1|∅|0", "extra_json|TEXT|0|∅|0"}},
        {"vod_series",
         {"id|TEXT|0|∅|1", "playlist_id|TEXT|1|∅|0", "series_id|TEXT|1|∅|0", "name|TEXT|1|∅|0",
          "name_folded|TEXT|1|∅|0", "category_id|TEXT|0|∅|0", "cover|TEXT|0|∅|0", "backdrop|TEXT|0|∅|0",
          "rating|REAL|0|∅|0", "year|TEXT|0|∅|0", "plot|TEXT|0|∅|0", "genre|TEXT|0|∅|0", "cast|TEXT|0|∅|0",
          "director|TEXT|0|∅|0", "last_modified|INTEGER|0|∅|0", "tmdb_id|TEXT|0|∅|0", "is_adult|INTEGER|1|0|0",
          "seq|INTEGER|1|∅|0", "extra_json|TEXT|0|∅|0"}},
        {"vod_episodes",
         {"id|TEXT|0|∅|1", "series_id|TEXT|1|∅|0", "playlist_id|TEXT|1|∅|0", "episode_id|TEXT|1|∅|0",
          "season|INTEGER|1|∅|0", "episode|INTEGER|1|∅|0", "title|TEXT|1|∅|0", "plot|TEXT|0|∅|0",
          "still|TEXT|0|∅|0", "duration_secs|INTEGER|0|∅|0", "container_ext|TEXT|0|∅|0", "stream_url|TEXT|0|∅|0",
          "air_date|TEXT|0|∅|0", "rating|REAL|0|∅|0", "extra_json|TEXT|0|∅|0"}},
        {"series_info_cache", {"series_id|TEXT|0|∅|1", "fetched_at|INTEGER|1|∅|0"}},
        {"stalker_pages",
         {"playlist_id|TEXT|1|∅|1", "kind|TEXT|1|∅|2", "category_id|TEXT|1|∅|3", "sort|TEXT|1|∅|4",
          "search|TEXT|1|''|5", "page|INTEGER|1|∅|6", "total_items|INTEGER|1|∅|0", "page_size|INTEGER|1|∅|0",
          "fetched_at|INTEGER|1|∅|0"}},
        {"stalker_list_items",
         {"playlist_id|TEXT|1|∅|1", "kind|TEXT|1|∅|2", "category_id|TEXT|1|∅|3", "sort|TEXT|1|∅|4",
          "search|TEXT|1|''|5", "position|INTEGER|1|∅|6", "item_id|TEXT|1|∅|0"}},
        {"epg_sources",
         {"id|TEXT|0|∅|1", "playlist_id|TEXT|1|∅|0", "name|TEXT|1|∅|0", "url|TEXT|0|∅|0", "file_path|TEXT|0|∅|0",
          "enabled|INTEGER|1|1|0", "last_update|INTEGER|0|∅|0", "last_error|TEXT|0|∅|0",
          "channels_count|INTEGER|1|0|0", "programs_count|INTEGER|1|0|0", "seq|INTEGER|1|0|0"}},
        {"epg_channels",
         {"source_id|TEXT|1|∅|1", "channel_id|TEXT|1|∅|2", "display_name|TEXT|1|∅|0", "name_folded|TEXT|1|∅|0",
          "icon|TEXT|0|∅|0"}},
        {"epg_programs",
         {"source_id|TEXT|1|∅|0", "channel_id|TEXT|1|∅|0", "start|INTEGER|1|∅|0", "stop|INTEGER|1|∅|0",
          "title|TEXT|1|∅|0", "subtitle|TEXT|0|∅|0", "description|TEXT|0|∅|0", "category|TEXT|0|∅|0",
          "icon|TEXT|0|∅|0", "episode_num|TEXT|0|∅|0", "rating|TEXT|0|∅|0"}},
        {"epg_source_longest", {"source_id|TEXT|0|∅|1", "longest|INTEGER|1|∅|0"}},
        {"epg_mappings",
         {"live_channel_id|TEXT|0|∅|1", "source_id|TEXT|1|∅|0", "epg_channel_id|TEXT|1|∅|0",
          "manual|INTEGER|1|0|0"}},
        {"favorites",
         {"profile_id|TEXT|1|'main'|1", "item_id|TEXT|1|∅|2", "kind|TEXT|1|∅|3", "playlist_id|TEXT|1|∅|0",
          "added_at|INTEGER|1|∅|0", "sort_order|INTEGER|1|0|0"}},
        {"history",
         {"profile_id|TEXT|1|'main'|1", "item_id|TEXT|1|∅|2", "kind|TEXT|1|∅|3", "playlist_id|TEXT|1|∅|0",
          "watched_at|INTEGER|1|∅|0", "position_secs|REAL|1|0|0", "duration_secs|REAL|1|0|0",
          "finished|INTEGER|1|0|0"}},
        {"recordings",
         {"id|TEXT|0|∅|1", "playlist_id|TEXT|0|∅|0", "channel_id|TEXT|0|∅|0", "channel_name|TEXT|1|∅|0",
          "title|TEXT|1|∅|0", "stream_url|TEXT|1|∅|0", "output_path|TEXT|1|∅|0", "status|TEXT|1|∅|0",
          "scheduled_start|INTEGER|0|∅|0", "scheduled_stop|INTEGER|0|∅|0", "started_at|INTEGER|0|∅|0",
          "stopped_at|INTEGER|0|∅|0", "bytes|INTEGER|1|0|0", "error|TEXT|0|∅|0", "poster|TEXT|0|∅|0",
          "created_at|INTEGER|1|∅|0"}},
        {"reminders",
         {"id|TEXT|0|∅|1", "channel_id|TEXT|1|∅|0", "title|TEXT|1|∅|0", "start|INTEGER|1|∅|0",
          "stop|INTEGER|1|∅|0", "notified|INTEGER|1|0|0"}},
        {"kv", {"key|TEXT|0|∅|1", "value|TEXT|1|∅|0"}},
    };
    return tables;
}

// index -> "table(columns)" with DESC marks and " partial" for partial indexes.
const std::map<std::string, std::string>& expected_indexes() {
    static const std::map<std::string, std::string> indexes = {
        {"idx_live_channels_playlist_seq", "live_channels(playlist_id,seq)"},
        {"idx_live_channels_playlist_cat", "live_channels(playlist_id,category_id,seq)"},
        {"idx_live_channels_playlist_group", "live_channels(playlist_id,group_name,seq)"},
        {"idx_live_channels_name_folded", "live_channels(playlist_id,name_folded)"},
        {"idx_live_channels_epg", "live_channels(playlist_id,epg_channel_id)"},
        {"idx_live_channels_archive", "live_channels(playlist_id,category_id,seq) partial"},
        {"idx_vod_movies_playlist_cat", "vod_movies(playlist_id,category_id,seq)"},
        {"idx_vod_movies_name", "vod_movies(playlist_id,name_folded)"},
        {"idx_vod_movies_added", "vod_movies(playlist_id,added DESC)"},
        {"idx_vod_series_playlist_cat", "vod_series(playlist_id,category_id,seq)"},
        {"idx_vod_series_name", "vod_series(playlist_id,name_folded)"},
        {"idx_vod_episodes_series", "vod_episodes(series_id,season,episode)"},
        {"idx_stalker_list_items_item", "stalker_list_items(item_id)"},
        {"idx_epg_channels_name", "epg_channels(name_folded)"},
        {"idx_epg_mappings_guide", "epg_mappings(source_id,epg_channel_id)"},
        {"idx_epg_programs_channel_start", "epg_programs(source_id,channel_id,start)"},
        {"idx_epg_programs_channel_stop", "epg_programs(source_id,channel_id,stop)"},
        {"idx_favorites_item", "favorites(item_id,kind)"},
        {"idx_favorites_playlist", "favorites(playlist_id)"},
        {"idx_history_item", "history(item_id,kind)"},
        {"idx_history_playlist", "history(playlist_id)"},
        {"idx_history_profile_watched", "history(profile_id,kind,watched_at DESC)"},
        // The query indexes of the catalogue's lists.
        {"idx_live_channels_name_sort", "live_channels(playlist_id,∅,seq)"},
        {"idx_live_channels_list", "live_channels(playlist_id,seq,is_adult,tv_archive,category_id,id,name_folded)"},
        {"idx_live_channels_cat_flags", "live_channels(playlist_id,category_id,is_adult,tv_archive)"},
        {"idx_vod_movies_seq", "vod_movies(playlist_id,seq)"},
        {"idx_vod_movies_added_seq", "vod_movies(playlist_id,added,seq)"},
        {"idx_vod_movies_year", "vod_movies(playlist_id,year DESC,seq)"},
        {"idx_vod_movies_rating", "vod_movies(playlist_id,rating DESC,seq)"},
        {"idx_vod_movies_cat_flags", "vod_movies(playlist_id,category_id,is_adult)"},
        {"idx_vod_series_seq", "vod_series(playlist_id,seq)"},
        {"idx_vod_series_modified", "vod_series(playlist_id,last_modified,seq)"},
        {"idx_vod_series_year", "vod_series(playlist_id,year DESC,seq)"},
        {"idx_vod_series_rating", "vod_series(playlist_id,rating DESC,seq)"},
        {"idx_vod_series_cat_flags", "vod_series(playlist_id,category_id,is_adult)"},
        {"idx_epg_programs_channel_window", "epg_programs(source_id,channel_id,start,stop)"},
        {"idx_epg_programs_start", "epg_programs(start)"},
    };
    return indexes;
}

// table -> its foreign keys as "column->parent(column) ON DELETE action".
const std::map<std::string, Rows>& expected_foreign_keys() {
    static const std::map<std::string, Rows> keys = {
        {"live_categories", {"playlist_id->playlists(id) CASCADE"}},
        {"live_channels", {"playlist_id->playlists(id) CASCADE"}},
        {"vod_categories", {"playlist_id->playlists(id) CASCADE"}},
        {"vod_movies", {"playlist_id->playlists(id) CASCADE"}},
        {"vod_series", {"playlist_id->playlists(id) CASCADE"}},
        {"vod_episodes", {"series_id->vod_series(id) CASCADE"}},
        {"series_info_cache", {"series_id->vod_series(id) CASCADE"}},
        {"stalker_pages", {"playlist_id->playlists(id) CASCADE"}},
        {"stalker_list_items", {"playlist_id->playlists(id) CASCADE"}},
        {"epg_sources", {"playlist_id->playlists(id) CASCADE"}},
        {"epg_channels", {"source_id->epg_sources(id) CASCADE"}},
        {"epg_programs", {"source_id->epg_sources(id) CASCADE"}},
        {"epg_source_longest", {"source_id->epg_sources(id) CASCADE"}},
        {"epg_mappings", {"live_channel_id->live_channels(id) CASCADE"}},
        {"favorites", {"playlist_id->playlists(id) CASCADE"}},
        {"history", {"playlist_id->playlists(id) CASCADE"}},
        {"reminders", {"channel_id->live_channels(id) CASCADE"}},
    };
    return keys;
}

// Gives one "name|type|notnull|dflt|pk" row per column, in the same form as expected_tables().
// "notnull" is quoted because NOTNULL is an SQLite keyword. Virtual FTS tables declare no types,
// so their type field comes back empty, as in "item_id||0|∅|0".
Rows table_columns(Connection& c, const std::string& table) {
    return query_rows(c, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')");
}

// Every idx_ index of the file, described as in expected_indexes().
std::map<std::string, std::string> actual_indexes(Connection& c) {
    // Keyed by index name, so the comparison with expected_indexes() does not depend on the order
    // sqlite_master returns.
    std::map<std::string, std::string> out;
    for (const std::string& row :
         query_rows(c, "SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND name LIKE 'idx\\_%' ESCAPE '\\'")) {
        // The row is "name|tbl_name"; it is split at the first separator.
        std::string name = row.substr(0, row.find('|'));
        std::string table = row.substr(row.find('|') + 1);
        std::string desc = table + "(";
        // key=1 keeps only the declared key terms and drops the trailing rowid entry that
        // index_xinfo also lists. seqno puts the terms in index order, and each row comes back as
        // "column|desc".
        Rows cols = query_rows(c, "SELECT name, \"desc\" FROM pragma_index_xinfo('" + name + "') WHERE key=1 ORDER BY seqno");
        for (std::size_t i = 0; i < cols.size(); ++i) {
            if (i) desc += ",";
            // Only the part before the separator is kept. An expression term keeps its ∅ here.
            desc += cols[i].substr(0, cols[i].find('|'));
            // A desc flag of 1 marks a descending term, giving for example "added DESC".
            if (cols[i].ends_with("|1")) desc += " DESC";
        }
        desc += ")";
        if (query_int(c, "SELECT partial FROM pragma_index_list('" + table + "') WHERE name='" + name + "'")) {
            desc += " partial";
        }
        out[name] = desc;
    }
    return out;
}

// Shared check of the version-5 layout, run on a new file and after every upgrade. It checks
// tables, columns, foreign keys, indexes, both full-text tables and the guide triggers.
void expect_current_layout(Connection& c) {
    EXPECT_EQ(query_int(c, "PRAGMA user_version"), 5);
    std::set<std::string> tables;
    // Leaves out SQLite's internal tables and the shadow tables FTS5 creates under the virtual
    // table's name (for example search_index_data). The two virtual tables are then added back
    // into wanted by name.
    for (const std::string& t : query_rows(
             c, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE "
                "'search_index_%' AND name NOT LIKE 'epg_search_%'")) {
        tables.insert(t);
    }
    std::set<std::string> wanted{"search_index", "epg_search"};
    for (const auto& [name, cols] : expected_tables()) wanted.insert(name);
    // Set equality, so an extra table fails here too. An example would be a leftover import_seen
    // or favorites_v4.
    EXPECT_EQ(tables, wanted);
    for (const auto& [name, cols] : expected_tables()) {
        EXPECT_EQ(table_columns(c, name), cols) << name;
        Rows fks;
        // One row per foreign key, as "from|table|to|on_delete".
        for (const std::string& r :
             query_rows(c, "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list('" + name + "')")) {
            std::string s = r;  // from|table|to|action
            // Positions of the three separators. For example, "playlist_id|playlists|id|CASCADE"
            // becomes "playlist_id->playlists(id) CASCADE".
            auto p1 = s.find('|'), p2 = s.find('|', p1 + 1), p3 = s.find('|', p2 + 1);
            fks.push_back(s.substr(0, p1) + "->" + s.substr(p1 + 1, p2 - p1 - 1) + "(" +
                          s.substr(p2 + 1, p3 - p2 - 1) + ") " + s.substr(p3 + 1));
        }
        auto it = expected_foreign_keys().find(name);
        // A table missing from expected_foreign_keys() must report an empty list.
        EXPECT_EQ(fks, it == expected_foreign_keys().end() ? Rows{} : it->second) << name;
    }
    EXPECT_EQ(actual_indexes(c), expected_indexes());
    // FTS5 columns have no declared type, hence the empty type fields.
    EXPECT_EQ(table_columns(c, "search_index"),
              (Rows{"item_id||0|∅|0", "kind||0|∅|0", "playlist_id||0|∅|0", "name||0|∅|0", "extra||0|∅|0"}));
    // The CREATE VIRTUAL TABLE text; the module and its options are checked by substring in it.
    std::string fts = query_text(c, "SELECT sql FROM sqlite_master WHERE name='search_index'");
    EXPECT_NE(fts.find("USING fts5("), std::string::npos) << fts;
    EXPECT_EQ(table_columns(c, "epg_search"), (Rows{"title||0|∅|0", "description||0|∅|0"}));
    // Sorted by name. These triggers keep epg_source_longest and epg_search in step with
    // epg_programs, as the guide test exercises.
    EXPECT_EQ(query_rows(c, "SELECT name FROM sqlite_master WHERE type='trigger' AND tbl_name='epg_programs' ORDER BY name"),
              (Rows{"epg_programs_longest_insert", "epg_programs_longest_update", "epg_programs_search_delete",
                    "epg_programs_search_insert", "epg_programs_search_update"}));
    // The diacritic folding option; its effect is checked in SearchIndexFoldsDiacritics.
    EXPECT_NE(fts.find("tokenize='unicode61 remove_diacritics 2'"), std::string::npos) << fts;
    // UNINDEXED columns are stored and returned but cannot be matched. SearchIndexFoldsDiacritics
    // relies on this for playlist_id.
    for (const char* col : {"item_id UNINDEXED", "kind UNINDEXED", "playlist_id UNINDEXED"}) {
        EXPECT_NE(fts.find(col), std::string::npos) << col;
    }
}

std::filesystem::path db_file(const ScratchDir& dir) { return dir / "korvalink.sqlite"; }

TEST(DbSchema, NewFileHasTheWholeLayoutAndSettings) {
    ScratchDir dir;
    // The nested folders do not exist yet; the open must create them before the file.
    auto db = open_database(dir / "nested/data/korvalink.sqlite");  // missing folders are made
    auto g = db->lock();
    expect_current_layout(*g);
    // A new file carries no seed rows in any table.
    for (const auto& [name, cols] : expected_tables()) {
        EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM " + name), 0) << name;
    }
    EXPECT_EQ(query_text(*g, "PRAGMA journal_mode"), "wal");
    // synchronous is reported as a number; 1 is NORMAL.
    EXPECT_EQ(query_int(*g, "PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(query_int(*g, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(query_int(*g, "PRAGMA temp_store"), 2);  // MEMORY
    // A negative cache_size is a size in KiB rather than pages: -65536 is 64 MiB.
    EXPECT_EQ(query_int(*g, "PRAGMA cache_size"), -65536);
    // busy_timeout is in milliseconds, so 5000 waits up to five seconds for a lock.
    EXPECT_EQ(query_int(*g, "PRAGMA busy_timeout"), 5000);
    // The temporary table of import runs is not part of the file.
    EXPECT_TRUE(query_rows(*g, "SELECT name FROM sqlite_master WHERE name='import_seen'").empty());
}

TEST(DbSchema, ColumnExistsComparesNamesExactly) {
    ScratchDir dir;
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    EXPECT_TRUE(column_exists(*g, "favorites", "profile_id"));
    // Names are compared case-sensitively and whole, so neither a different case nor a prefix
    // counts.
    EXPECT_FALSE(column_exists(*g, "favorites", "PROFILE_ID"));
    EXPECT_FALSE(column_exists(*g, "favorites", "profile"));
    // An unknown table yields false rather than an error.
    EXPECT_FALSE(column_exists(*g, "no_such_table", "id"));
    // A name is data, never SQL.
    EXPECT_FALSE(column_exists(*g, "kv'); DROP TABLE kv; --", "key"));
    // kv still answering true shows the quoted name above was only looked up, not executed.
    EXPECT_TRUE(column_exists(*g, "kv", "key"));
}

TEST(DbSchema, CurrentFileIsOpenedWithoutSchemaStatements) {
    ScratchDir dir;
    {
        auto db = open_database(db_file(dir));
        auto g = db->lock();
        // A kv row written under the first open, to prove the data survives the reopen.
        kv_set(*g, "recording_rules", "[]");
        // Gone after the first open: only a schema run would bring it back.
        g->exec("DROP INDEX idx_history_item");
    }
    // The file is already at version 5. The reopen must not rerun the schema, so the index dropped
    // above stays gone.
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    EXPECT_EQ(kv_get(*g, "recording_rules"), "[]");
    EXPECT_TRUE(query_rows(*g, "SELECT name FROM sqlite_master WHERE name='idx_history_item'").empty());
    EXPECT_EQ(query_int(*g, "PRAGMA user_version"), 5);
    EXPECT_EQ(query_int(*g, "PRAGMA foreign_keys"), 1);  // pragmas still apply
}

TEST(DbSchema, DeletesCascadeAlongTheForeignKeys) {
    ScratchDir dir;
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    // Two playlists with rows in every child table. The p2 rows serve the single-row deletes; the
    // p1 rows serve the playlist delete. recordings, kv and search_index also get p1 data but have
    // no foreign key to playlists.
    g->exec(R"SQL(
      INSERT INTO playlists(id, name, kind, added_at) VALUES ('p1', 'P', 'xtream', 1), ('p2', 'Q', 'm3u', 1);
      INSERT INTO live_categories VALUES ('p1', 'c', 'Cat', NULL, 0);
      INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES
        ('p1::1', 'p1', '1', 'A', 'a', 0), ('p1::2', 'p1', '2', 'B', 'b', 1), ('p2::1', 'p2', '1', 'C', 'c', 0);
      INSERT INTO vod_categories VALUES ('p1', 'movie', 'm', 'Films', NULL, 0);
      INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, seq) VALUES ('p1::9', 'p1', '9', 'F', 'f', 0);
      INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, seq) VALUES
        ('p1::5', 'p1', '5', 'S', 's', 0), ('p2::5', 'p2', '5', 'T', 't', 0);
      INSERT INTO vod_episodes(id, series_id, playlist_id, episode_id, season, episode, title) VALUES
        ('p1::e1', 'p1::5', 'p1', '1', 1, 1, 'E1'), ('p2::e1', 'p2::5', 'p2', '1', 1, 1, 'E1');
      INSERT INTO series_info_cache VALUES ('p1::5', 1), ('p2::5', 1);
      INSERT INTO stalker_pages VALUES ('p1', 'movie', '*', 'added', '', 1, 10, 14, 1);
      INSERT INTO stalker_list_items VALUES ('p1', 'movie', '*', 'added', '', 0, 'p1::v9');
      INSERT INTO epg_sources(id, playlist_id, name) VALUES ('s1', 'p1', 'Guide');
      INSERT INTO epg_channels VALUES ('s1', 'ch', 'Ch', 'ch', NULL);
      INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES ('s1', 'ch', 0, 60, 'News');
      INSERT INTO epg_mappings VALUES ('p1::1', 's1', 'ch', 0), ('p2::1', 's1', 'ch', 1);
      INSERT INTO favorites(item_id, kind, playlist_id, added_at) VALUES ('p1::1', 'live', 'p1', 1);
      INSERT INTO history(item_id, kind, playlist_id, watched_at) VALUES ('p1::9', 'movie', 'p1', 1);
      INSERT INTO reminders VALUES ('r1', 'p1::2', 'News', 0, 60, 0), ('r2', 'p2::1', 'Sport', 0, 60, 0);
      INSERT INTO recordings(id, playlist_id, channel_id, channel_name, title, stream_url, output_path, status, created_at)
        VALUES ('rec', 'p1', 'p1::1', 'A', 'T', 'http://127.0.0.1/x', '/tmp/x.ts', 'completed', 1);
      INSERT INTO kv VALUES ('stalker_token:p1', 't');
      INSERT INTO search_index(item_id, kind, playlist_id, name, extra) VALUES ('p1::1', 'live', 'p1', 'A', '');
    )SQL");

    // A series takes its episodes and cache row; a channel its mapping and reminders.
    g->exec("DELETE FROM vod_series WHERE id='p2::5'; DELETE FROM live_channels WHERE id='p2::1'");
    // Deleting series p2::5 took its episode p2::e1 and its cache row. Deleting channel p2::1 took
    // mapping p2::1 and reminder r2, while p1::1's mapping stays.
    EXPECT_EQ(query_rows(*g, "SELECT id FROM vod_episodes"), Rows{"p1::e1"});
    EXPECT_EQ(query_rows(*g, "SELECT series_id FROM series_info_cache"), Rows{"p1::5"});
    EXPECT_EQ(query_rows(*g, "SELECT live_channel_id FROM epg_mappings"), Rows{"p1::1"});
    EXPECT_EQ(query_rows(*g, "SELECT id FROM reminders"), Rows{"r1"});

    // The cascade runs more than one level deep. Examples are playlists to vod_series to
    // vod_episodes, playlists to epg_sources to epg_programs and epg_source_longest, and playlists
    // to live_channels to epg_mappings and reminders.
    g->exec("DELETE FROM playlists WHERE id='p1'");
    // Zero everywhere the keys reach. recordings, kv and search_index have no key and keep their
    // single row. playlists keeps p2, and p2's channel and series were already deleted above.
    const std::map<std::string, int> remaining = {
        {"live_categories", 0}, {"live_channels", 0}, {"vod_categories", 0}, {"vod_movies", 0},
        {"vod_series", 0},      {"vod_episodes", 0},  {"series_info_cache", 0}, {"stalker_pages", 0},
        {"stalker_list_items", 0}, {"epg_sources", 0}, {"epg_channels", 0}, {"epg_programs", 0},
        {"epg_mappings", 0},    {"epg_source_longest", 0}, {"favorites", 0},     {"history", 0},       {"reminders", 0},
        {"recordings", 1},      {"kv", 1},            {"search_index", 1},  {"playlists", 1},
    };
    for (const auto& [table, count] : remaining) {
        EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM " + table), count) << table;
    }
    // A row whose parent does not exist is refused.
    EXPECT_THROW(g->exec("INSERT INTO live_categories VALUES ('nope', 'c', 'Cat', NULL, 0)"), Error);
}

TEST(DbSchema, GuideFiguresFollowTheProgrammesAndFillOlderFiles) {
    ScratchDir dir;
    {
        auto db = open_database(db_file(dir));
        auto g = db->lock();
        // Two sources. s1 has a 600-second and a 3600-second programme, plus one whose stop comes
        // before its start. s2 has a 30-second programme.
        g->exec(R"SQL(
          INSERT INTO playlists(id, name, kind, added_at) VALUES ('p', 'P', 'm3u', 1);
          INSERT INTO epg_sources(id, playlist_id, name) VALUES ('s1', 'p', 'A'), ('s2', 'p', 'B');
          INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES
            ('s1', 'a', 0, 600, 'Journal'), ('s1', 'a', 600, 4200, 'Film'), ('s1', 'b', 100, 50, 'Backwards'),
            ('s2', 'c', 0, 30, 'Flash');
        )SQL");
        // Longest stop minus start per source. For s1: 600, 3600 and -50 give 3600; the backwards
        // row does not lower it. For s2: 30.
        const Rows figures{"s1|3600", "s2|30"};
        EXPECT_EQ(query_rows(*g, "SELECT source_id, longest FROM epg_source_longest ORDER BY 1"), figures);
        // Moved times raise it; shorter programmes and removals leave an upper bound.
        g->exec("UPDATE epg_programs SET stop=start+7200 WHERE title='Flash'");
        // Removing Film does not lower s1's 3600, and the 1-second Bref below does not either.
        g->exec("DELETE FROM epg_programs WHERE title='Film'");
        g->exec("INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES ('s1', 'a', 0, 1, 'Bref')");
        EXPECT_EQ(query_rows(*g, "SELECT source_id, longest FROM epg_source_longest ORDER BY 1"),
                  (Rows{"s1|3600", "s2|7200"}));
        // The source's figure row goes with the source through its foreign key.
        g->exec("DELETE FROM epg_sources WHERE id='s2'");
        EXPECT_EQ(query_rows(*g, "SELECT source_id FROM epg_source_longest"), Rows{"s1"});
        // A file of an older run: neither the figure nor the search index.
        g->exec(R"SQL(
          DROP TRIGGER epg_programs_longest_insert; DROP TRIGGER epg_programs_longest_update;
          DROP TABLE epg_source_longest;
          DROP TRIGGER epg_programs_search_insert; DROP TRIGGER epg_programs_search_delete;
          DROP TRIGGER epg_programs_search_update; DROP TABLE epg_search;
        )SQL");
        // Inserted with no trigger left, so nothing records this 5000-second programme or indexes
        // its title.
        g->exec("INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES ('s1', 'a', 0, 5000, 'Long')");
    }
    // The version is still 5. Yet this open restores the figure table and the guide search, unlike
    // the dropped index in CurrentFileIsOpenedWithoutSchemaStatements.
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    // Recomputed from the programmes present: Long 5000, Journal 600, Bref 1, Backwards -50, so
    // 5000.
    EXPECT_EQ(query_rows(*g, "SELECT source_id, longest FROM epg_source_longest"), Rows{"s1|5000"});
    // The fragment "ong" finds "Long", so the rebuilt epg_search matches inside words. Its rowids
    // line up with epg_programs rowids, which the join relies on.
    EXPECT_EQ(query_rows(*g, "SELECT p.title FROM epg_search f JOIN epg_programs p ON p.rowid=f.rowid "
                             "WHERE epg_search MATCH '\"ong\"'"),
              Rows{"Long"});
}

TEST(DbSchema, SearchIndexFoldsDiacritics) {
    ScratchDir dir;
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    // p::3 carries "ete" only in playlist_id, and p::2 has its accented words only in extra.
    g->exec(R"SQL(
      INSERT INTO search_index(item_id, kind, playlist_id, name, extra) VALUES
        ('p::1', 'movie', 'p', 'Été indien', ''),
        ('p::2', 'series', 'p', 'Winter', 'Noël à Montréal'),
        ('p::3', 'live', 'ete', 'Sport', 'x');
    )SQL");
    // playlist_id is stored, not searched: 'ete' there must not match p::3.
    EXPECT_EQ(query_rows(*g, "SELECT item_id FROM search_index WHERE search_index MATCH 'ete'"), Rows{"p::1"});
    // Two terms must both match. The unaccented query finds "Noël à Montréal", so folding applies
    // to extra as well as name.
    EXPECT_EQ(query_rows(*g, "SELECT item_id FROM search_index WHERE search_index MATCH 'noel montreal'"),
              Rows{"p::2"});
    // A column filter on the unindexed playlist_id finds no rows, even though every row stores "p"
    // there.
    EXPECT_EQ(query_rows(*g, "SELECT item_id FROM search_index WHERE search_index MATCH 'playlist_id:p'").size(), 0u)
        << "unindexed column was searchable";
}

TEST(DbSchema, FilesArePrivateWhateverTheUmask) {
    ScratchDir dir;
    // With umask 0, created files keep whatever mode the open asks for. 0600 must therefore come
    // from the open itself. The old mask is restored at the end.
    const mode_t old = ::umask(0);
    // Permission bits only. A missing file gives -1, which then fails the 0600 comparison with its
    // name.
    auto mode_of = [](const std::filesystem::path& p) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return -1;
        return static_cast<int>(st.st_mode & 0777);
    };
    {
        auto db = open_database(db_file(dir));
        auto g = db->lock();
        // A write, so the -wal and -shm companions exist to be checked.
        kv_set(*g, "stalker_token:p", "secret");
        for (const char* name : {"korvalink.sqlite", "korvalink.sqlite-wal", "korvalink.sqlite-shm"}) {
            EXPECT_EQ(mode_of(dir / name), 0600) << name;
        }
    }
    // A file left readable by others (an older run, a copy) is tightened.
    ScratchDir other;
    // A version-4 file is made readable by others before the open. This open also upgrades it.
    build_from_script(db_file(other), "v4.sql");
    ::chmod(db_file(other).c_str(), 0644);
    {
        auto db = open_database(db_file(other));
        auto g = db->lock();
        kv_set(*g, "k", "v");
        for (const char* name : {"korvalink.sqlite", "korvalink.sqlite-wal", "korvalink.sqlite-shm"}) {
            // The main file is tightened from 0644, and the companions created by this open are
            // 0600 as well.
            EXPECT_EQ(mode_of(other / name), 0600) << name;
        }
    }
    ::umask(old);
}

TEST(DbSchema, OpenFailuresCarryContextAndLeaveFilesAlone) {
    ScratchDir dir;
    // The folder cannot be made: a file stands in its place.
    { std::ofstream(dir / "blocker") << "x"; }
    try {
        // "blocker" is a regular file, so the folder under it cannot be created. The error is
        // prefixed with the step that failed.
        open_database(dir / "blocker/korvalink.sqlite");
        ADD_FAILURE() << "opened under a file";
    } catch (const Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("create database folder: ")) << e.what();
    }
    // A folder where the file should be.
    std::filesystem::create_directories(dir / "isdir");
    try {
        // The path names a directory. Folder creation has nothing to do, and the failure comes
        // from opening it as a database.
        open_database(dir / "isdir");
        ADD_FAILURE() << "opened a folder";
    } catch (const Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("open sqlite: ")) << e.what();
    }
    // Not a database: a clear error, and not one byte changed.
    std::string junk;
    // 8192 generated bytes that SQLite is expected to reject as not a database.
    for (int i = 0; i < 8192; ++i) junk.push_back(static_cast<char>((i * 7919) % 251));
    { std::ofstream(db_file(dir), std::ios::binary) << junk; }
    try {
        open_database(db_file(dir));
        ADD_FAILURE() << "opened junk";
    } catch (const Error& e) {
        // The message keeps SQLite's own wording inside the wrapper.
        EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos) << e.what();
    }
    // Byte-for-byte equal: the failed open wrote nothing into the file.
    EXPECT_EQ(read_file(db_file(dir)), junk);
    // Nor did it leave a write-ahead log beside it.
    EXPECT_FALSE(std::filesystem::exists(dir / "korvalink.sqlite-wal"));
}

// ---- Upgrades of older files ------------------------------------------------

TEST(DbMigration, Version1GainsThePlaylistColumns) {
    ScratchDir dir;
    // build_from_script creates a file in the version-1 layout with sample rows.
    build_from_script(db_file(dir), "v1.sql");
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    // After the upgrade the layout is the same as a new file's.
    expect_current_layout(*g);
    // Existing playlist values are kept. The added columns are NULL (∅) except prefs_json, which
    // takes its '{}' default.
    EXPECT_EQ(query_rows(*g, "SELECT id, name, username, password, remote_id, remote_updated_at, edited_at, prefs_json "
                             "FROM playlists"),
              Rows{"pl1|Maison|alice|s3cret|r-1|∅|∅|{}"});
    // After the upgrade the account value is found in kv, keyed by playlist id.
    EXPECT_EQ(kv_get(*g, "xtream_account:pl1"), R"({"status":"Active"})");
}

TEST(DbMigration, Version2CutsYearsAndMovesFavouritesAndHistoryToMain) {
    ScratchDir dir;
    build_from_script(db_file(dir), "v2.sql");
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    expect_current_layout(*g);
    // Ordered by seq so the five years line up with pl1::1 to pl1::5; the fifth has none.
    EXPECT_EQ(query_rows(*g, "SELECT id, year FROM vod_movies ORDER BY seq"),
              (Rows{"pl1::1|2019", "pl1::2|2019", "pl1::3|19", "pl1::4|20xx", "pl1::5|∅"}));
    EXPECT_EQ(query_rows(*g, "SELECT id, year FROM vod_series ORDER BY seq"), (Rows{"pl1::s1|2021", "pl1::s2|1999"}));
    // Columns are profile_id, item_id, kind, playlist_id, added_at and sort_order. Every row now
    // belongs to profile "main".
    EXPECT_EQ(query_rows(*g, "SELECT * FROM favorites ORDER BY added_at"),
              (Rows{"main|pl1::1|movie|pl1|1600000100|2", "main|pl1::c1|live|pl1|1600000200|1"}));
    EXPECT_EQ(query_rows(*g, "SELECT * FROM history ORDER BY watched_at"),
              (Rows{"main|pl1::2|movie|pl1|1600000300|125.5|5400.0|0", "main|pl1::c1|live|pl1|1600000400|0.0|0.0|1"}));
    // The staging tables of the rebuild and the old history index are gone.
    EXPECT_TRUE(query_rows(*g, "SELECT name FROM sqlite_master WHERE name IN ('favorites_v4', 'history_v4', "
                               "'idx_history_watched')")
                    .empty());
    // A favourites order for the playlist is present in kv after the upgrade.
    EXPECT_EQ(kv_get(*g, "order:fav:pl1"), R"(["pl1::c1"])");
    // The moved rows still follow their playlist.
    g->exec("DELETE FROM playlists WHERE id='pl1'");
    EXPECT_EQ(query_int(*g, "SELECT (SELECT COUNT(*) FROM favorites) + (SELECT COUNT(*) FROM history)"), 0);
}

TEST(DbMigration, RowsOfDeletedPlaylistsDoNotStopTheUpgrade) {
    // An older release kept favourites and history of playlists it had
    // deleted; the upgrade leaves those behind instead of failing the start.
    ScratchDir dir;
    build_from_script(db_file(dir), "v2.sql");
    {
        auto conn = testing::plain_connection(db_file(dir));
        // A row for playlist "gone", which has no row in playlists.
        conn->exec("INSERT INTO favorites(item_id, kind, playlist_id, added_at, sort_order) "
                   "VALUES ('gone::1', 'live', 'gone', 1600000500, 0)");
        conn->exec("INSERT INTO history(item_id, kind, playlist_id, watched_at, position_secs, duration_secs, "
                   "finished) VALUES ('gone::2', 'movie', 'gone', 1600000600, 1.0, 2.0, 0)");
    }
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    expect_current_layout(*g);
    // The orphan rows are dropped, while the two pl1 rows of each table survive.
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM favorites WHERE playlist_id='gone'"), 0);
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM history WHERE playlist_id='gone'"), 0);
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM favorites WHERE playlist_id='pl1'"), 2);
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM history WHERE playlist_id='pl1'"), 2);
}

TEST(DbMigration, Version4RebuildsOnlyTheTableWithoutProfiles) {
    ScratchDir dir;
    // A file already at version 4. favorites has profile_id there; history has not.
    build_from_script(db_file(dir), "v4.sql");
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    // The old history's idx_history_item left with it; the new table has its own.
    expect_current_layout(*g);
    // favorites already had profiles: untouched, other profiles kept.
    EXPECT_EQ(query_rows(*g, "SELECT profile_id, item_id, sort_order FROM favorites ORDER BY profile_id"),
              (Rows{"k1|pl4::c1|3", "main|pl4::c1|0"}));
    // Only history is rebuilt, and its one row is assigned to "main".
    EXPECT_EQ(query_rows(*g, "SELECT profile_id, item_id, position_secs, duration_secs FROM history"),
              Rows{"main|pl4::v1|42.0|6000.0"});
    // Steps for versions below 3 do not run again: the date stays.
    EXPECT_EQ(query_text(*g, "SELECT year FROM vod_movies"), "2019-05-01");
    EXPECT_EQ(query_text(*g, "SELECT remote_id FROM playlists"), "r-4");
    EXPECT_EQ(kv_get(*g, "stalker_token:pl4"), "tok");
}

TEST(DbMigration, InterruptedUpgradeRepeatsHarmlessly) {
    // A run that stopped after the profile tables were rebuilt but before the
    // version was written repeats the steps at the next start.
    ScratchDir dir;
    build_from_script(db_file(dir), "v2.sql");
    // The first open upgrades to version 5; the database is closed at the end of the statement.
    open_database(db_file(dir));
    {
        auto conn = testing::plain_connection(db_file(dir));
        // Setting the version back makes the file look like a run that stopped after the rebuild
        // but before the version was written.
        conn->exec("PRAGMA user_version=4");
    }
    // The steps run again on already-rebuilt tables. Two rows per table shows nothing was
    // duplicated or lost.
    auto db = open_database(db_file(dir));
    auto g = db->lock();
    expect_current_layout(*g);
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM favorites WHERE profile_id='main'"), 2);
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM history WHERE profile_id='main'"), 2);
}

TEST(DbMigration, FailedRebuildKeepsTheOldTablesAndVersion) {
    // history_v4 already exists, so renaming history fails: the open reports it
    // and the rename of favorites inside the same transaction is undone.
    ScratchDir dir;
    build_from_script(db_file(dir), "v2.sql");
    {
        auto conn = testing::plain_connection(db_file(dir));
        // The name the rebuild renames history to is already taken, so the rename fails.
        conn->exec("CREATE TABLE history_v4(x)");
    }
    try {
        open_database(db_file(dir));
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        // The error is prefixed with the failing upgrade step.
        EXPECT_TRUE(std::string(e.what()).starts_with("migrate profile tables: ")) << e.what();
    }
    auto conn = testing::plain_connection(db_file(dir));
    // The version stays 2, so the next open will try the upgrade again.
    EXPECT_EQ(query_int(*conn, "PRAGMA user_version"), 2);
    // favorites still has no profile_id, so its rename was undone with the rest of the
    // transaction.
    EXPECT_FALSE(column_exists(*conn, "favorites", "profile_id"));
    // Both tables still hold their two rows each.
    EXPECT_EQ(query_int(*conn, "SELECT COUNT(*) FROM favorites"), 2);
    EXPECT_EQ(query_int(*conn, "SELECT COUNT(*) FROM history"), 2);
}

}  // namespace
}  // namespace orvane
