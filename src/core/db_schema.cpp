// The database file: open flags, pragmas, the schema at version 5 and the
// steps that bring older files up to it.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/db.h"
#include "core/error.h"
#include "core/private_files.h"

namespace orvane {

namespace {

constexpr const char* kPragmas =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA foreign_keys=ON;"
    "PRAGMA temp_store=MEMORY;"
    "PRAGMA cache_size=-65536;";

// Every table and index except the per-profile ones, in creation order.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS playlists(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  server_url TEXT,
  username TEXT,
  password TEXT,
  m3u_url TEXT,
  m3u_path TEXT,
  epg_url TEXT,
  mac_address TEXT,
  user_agent TEXT,
  added_at INTEGER NOT NULL,
  updated_at INTEGER,
  last_error TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  prefs_json TEXT NOT NULL DEFAULT '{}',
  remote_id TEXT,
  remote_updated_at INTEGER,
  edited_at INTEGER
);

CREATE TABLE IF NOT EXISTS live_categories(
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  category_id TEXT NOT NULL,
  name TEXT NOT NULL,
  parent_id TEXT,
  seq INTEGER NOT NULL,
  PRIMARY KEY(playlist_id, category_id)
);

CREATE TABLE IF NOT EXISTS live_channels(
  id TEXT PRIMARY KEY,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  stream_id TEXT NOT NULL,
  name TEXT NOT NULL,
  name_folded TEXT NOT NULL,
  logo TEXT,
  category_id TEXT,
  group_name TEXT,
  epg_channel_id TEXT,
  tvg_name TEXT,
  stream_url TEXT,
  container_ext TEXT,
  tv_archive INTEGER NOT NULL DEFAULT 0,
  tv_archive_duration INTEGER NOT NULL DEFAULT 0,
  catchup_source TEXT,
  is_adult INTEGER NOT NULL DEFAULT 0,
  channel_number INTEGER,
  seq INTEGER NOT NULL,
  extra_json TEXT
);
CREATE INDEX IF NOT EXISTS idx_live_channels_playlist_seq ON live_channels(playlist_id, seq);
CREATE INDEX IF NOT EXISTS idx_live_channels_playlist_cat ON live_channels(playlist_id, category_id, seq);
CREATE INDEX IF NOT EXISTS idx_live_channels_playlist_group ON live_channels(playlist_id, group_name, seq);
CREATE INDEX IF NOT EXISTS idx_live_channels_name_folded ON live_channels(playlist_id, name_folded);
CREATE INDEX IF NOT EXISTS idx_live_channels_epg ON live_channels(playlist_id, epg_channel_id);
CREATE INDEX IF NOT EXISTS idx_live_channels_archive ON live_channels(playlist_id, category_id, seq) WHERE tv_archive=1;

CREATE TABLE IF NOT EXISTS vod_categories(
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  category_id TEXT NOT NULL,
  name TEXT NOT NULL,
  parent_id TEXT,
  seq INTEGER NOT NULL,
  PRIMARY KEY(playlist_id, kind, category_id)
);

CREATE TABLE IF NOT EXISTS vod_movies(
  id TEXT PRIMARY KEY,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  stream_id TEXT NOT NULL,
  name TEXT NOT NULL,
  name_folded TEXT NOT NULL,
  category_id TEXT,
  poster TEXT,
  rating REAL,
  year TEXT,
  added INTEGER,
  container_ext TEXT,
  stream_url TEXT,
  plot TEXT,
  genre TEXT,
  duration_secs INTEGER,
  tmdb_id TEXT,
  is_adult INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL,
  extra_json TEXT
);
CREATE INDEX IF NOT EXISTS idx_vod_movies_playlist_cat ON vod_movies(playlist_id, category_id, seq);
CREATE INDEX IF NOT EXISTS idx_vod_movies_name ON vod_movies(playlist_id, name_folded);
CREATE INDEX IF NOT EXISTS idx_vod_movies_added ON vod_movies(playlist_id, added DESC);

CREATE TABLE IF NOT EXISTS vod_series(
  id TEXT PRIMARY KEY,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  series_id TEXT NOT NULL,
  name TEXT NOT NULL,
  name_folded TEXT NOT NULL,
  category_id TEXT,
  cover TEXT,
  backdrop TEXT,
  rating REAL,
  year TEXT,
  plot TEXT,
  genre TEXT,
  cast TEXT,
  director TEXT,
  last_modified INTEGER,
  tmdb_id TEXT,
  is_adult INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL,
  extra_json TEXT
);
CREATE INDEX IF NOT EXISTS idx_vod_series_playlist_cat ON vod_series(playlist_id, category_id, seq);
CREATE INDEX IF NOT EXISTS idx_vod_series_name ON vod_series(playlist_id, name_folded);

CREATE TABLE IF NOT EXISTS vod_episodes(
  id TEXT PRIMARY KEY,
  series_id TEXT NOT NULL REFERENCES vod_series(id) ON DELETE CASCADE,
  playlist_id TEXT NOT NULL,
  episode_id TEXT NOT NULL,
  season INTEGER NOT NULL,
  episode INTEGER NOT NULL,
  title TEXT NOT NULL,
  plot TEXT,
  still TEXT,
  duration_secs INTEGER,
  container_ext TEXT,
  stream_url TEXT,
  air_date TEXT,
  rating REAL,
  extra_json TEXT
);
CREATE INDEX IF NOT EXISTS idx_vod_episodes_series ON vod_episodes(series_id, season, episode);

CREATE TABLE IF NOT EXISTS series_info_cache(
  series_id TEXT PRIMARY KEY REFERENCES vod_series(id) ON DELETE CASCADE,
  fetched_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS stalker_pages(
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  category_id TEXT NOT NULL,
  sort TEXT NOT NULL,
  search TEXT NOT NULL DEFAULT '',
  page INTEGER NOT NULL,
  total_items INTEGER NOT NULL,
  page_size INTEGER NOT NULL,
  fetched_at INTEGER NOT NULL,
  PRIMARY KEY(playlist_id, kind, category_id, sort, search, page)
);

CREATE TABLE IF NOT EXISTS stalker_list_items(
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  category_id TEXT NOT NULL,
  sort TEXT NOT NULL,
  search TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL,
  item_id TEXT NOT NULL,
  PRIMARY KEY(playlist_id, kind, category_id, sort, search, position)
);
CREATE INDEX IF NOT EXISTS idx_stalker_list_items_item ON stalker_list_items(item_id);

CREATE TABLE IF NOT EXISTS epg_sources(
  id TEXT PRIMARY KEY,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  url TEXT,
  file_path TEXT,
  enabled INTEGER NOT NULL DEFAULT 1,
  last_update INTEGER,
  last_error TEXT,
  channels_count INTEGER NOT NULL DEFAULT 0,
  programs_count INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS epg_channels(
  source_id TEXT NOT NULL REFERENCES epg_sources(id) ON DELETE CASCADE,
  channel_id TEXT NOT NULL,
  display_name TEXT NOT NULL,
  name_folded TEXT NOT NULL,
  icon TEXT,
  PRIMARY KEY(source_id, channel_id)
);
CREATE INDEX IF NOT EXISTS idx_epg_channels_name ON epg_channels(name_folded);

CREATE TABLE IF NOT EXISTS epg_programs(
  source_id TEXT NOT NULL REFERENCES epg_sources(id) ON DELETE CASCADE,
  channel_id TEXT NOT NULL,
  start INTEGER NOT NULL,
  stop INTEGER NOT NULL,
  title TEXT NOT NULL,
  subtitle TEXT,
  description TEXT,
  category TEXT,
  icon TEXT,
  episode_num TEXT,
  rating TEXT
);
CREATE INDEX IF NOT EXISTS idx_epg_programs_channel_start ON epg_programs(source_id, channel_id, start);
CREATE INDEX IF NOT EXISTS idx_epg_programs_channel_stop ON epg_programs(source_id, channel_id, stop);

CREATE TABLE IF NOT EXISTS epg_mappings(
  live_channel_id TEXT PRIMARY KEY REFERENCES live_channels(id) ON DELETE CASCADE,
  source_id TEXT NOT NULL,
  epg_channel_id TEXT NOT NULL,
  manual INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS recordings(
  id TEXT PRIMARY KEY,
  playlist_id TEXT,
  channel_id TEXT,
  channel_name TEXT NOT NULL,
  title TEXT NOT NULL,
  stream_url TEXT NOT NULL,
  output_path TEXT NOT NULL,
  status TEXT NOT NULL,
  scheduled_start INTEGER,
  scheduled_stop INTEGER,
  started_at INTEGER,
  stopped_at INTEGER,
  bytes INTEGER NOT NULL DEFAULT 0,
  error TEXT,
  poster TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS reminders(
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES live_channels(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  start INTEGER NOT NULL,
  stop INTEGER NOT NULL,
  notified INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS kv(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE VIRTUAL TABLE IF NOT EXISTS search_index USING fts5(
  item_id UNINDEXED,
  kind UNINDEXED,
  playlist_id UNINDEXED,
  name,
  extra,
  tokenize='unicode61 remove_diacritics 2'
);
)SQL";

// Per-profile tables; also run after a rebuild so that indexes moved aside
// with an old table are made again on the new one.
constexpr const char* kProfileTables = R"SQL(
CREATE TABLE IF NOT EXISTS favorites(
  profile_id TEXT NOT NULL DEFAULT 'main',
  item_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  added_at INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(profile_id, item_id, kind)
);
CREATE INDEX IF NOT EXISTS idx_favorites_item ON favorites(item_id, kind);
CREATE INDEX IF NOT EXISTS idx_favorites_playlist ON favorites(playlist_id);

CREATE TABLE IF NOT EXISTS history(
  profile_id TEXT NOT NULL DEFAULT 'main',
  item_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  watched_at INTEGER NOT NULL,
  position_secs REAL NOT NULL DEFAULT 0,
  duration_secs REAL NOT NULL DEFAULT 0,
  finished INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(profile_id, item_id, kind)
);
CREATE INDEX IF NOT EXISTS idx_history_item ON history(item_id, kind);
CREATE INDEX IF NOT EXISTS idx_history_playlist ON history(playlist_id);
CREATE INDEX IF NOT EXISTS idx_history_profile_watched ON history(profile_id, kind, watched_at DESC);
)SQL";

// Indexes the catalogue's hot lists are planned on (list pages in every
// order, their counts, category counts, now and next). They are made at
// every start, so files of any version get them once.
constexpr const char* kQueryIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS idx_live_channels_name_sort ON live_channels(playlist_id, replace(replace(name_folded, '   ', ' '), '  ', ' '), seq);
CREATE INDEX IF NOT EXISTS idx_live_channels_list ON live_channels(playlist_id, seq, is_adult, tv_archive, category_id, id, name_folded);
CREATE INDEX IF NOT EXISTS idx_live_channels_cat_flags ON live_channels(playlist_id, category_id, is_adult, tv_archive);
CREATE INDEX IF NOT EXISTS idx_vod_movies_seq ON vod_movies(playlist_id, seq);
CREATE INDEX IF NOT EXISTS idx_vod_movies_added_seq ON vod_movies(playlist_id, added, seq);
CREATE INDEX IF NOT EXISTS idx_vod_movies_year ON vod_movies(playlist_id, year DESC, seq);
CREATE INDEX IF NOT EXISTS idx_vod_movies_rating ON vod_movies(playlist_id, rating DESC, seq);
CREATE INDEX IF NOT EXISTS idx_vod_movies_cat_flags ON vod_movies(playlist_id, category_id, is_adult);
CREATE INDEX IF NOT EXISTS idx_vod_series_seq ON vod_series(playlist_id, seq);
CREATE INDEX IF NOT EXISTS idx_vod_series_modified ON vod_series(playlist_id, last_modified, seq);
CREATE INDEX IF NOT EXISTS idx_vod_series_year ON vod_series(playlist_id, year DESC, seq);
CREATE INDEX IF NOT EXISTS idx_vod_series_rating ON vod_series(playlist_id, rating DESC, seq);
CREATE INDEX IF NOT EXISTS idx_vod_series_cat_flags ON vod_series(playlist_id, category_id, is_adult);
CREATE INDEX IF NOT EXISTS idx_epg_programs_channel_window ON epg_programs(source_id, channel_id, start, stop);
CREATE INDEX IF NOT EXISTS idx_epg_mappings_guide ON epg_mappings(source_id, epg_channel_id);
CREATE INDEX IF NOT EXISTS idx_epg_programs_start ON epg_programs(start);
)SQL";

// The guide search's substring index: trigrams of every programme's title
// and description, read from the programmes themselves and kept in step by
// triggers, so every writer (imports, sweeps, removed sources) keeps it
// right within its own transaction.
constexpr const char* kGuideSearchTriggers = R"SQL(
CREATE TRIGGER IF NOT EXISTS epg_programs_search_insert AFTER INSERT ON epg_programs BEGIN
  INSERT INTO epg_search(rowid, title, description) VALUES(new.rowid, new.title, new.description);
END;
CREATE TRIGGER IF NOT EXISTS epg_programs_search_delete AFTER DELETE ON epg_programs BEGIN
  INSERT INTO epg_search(epg_search, rowid, title, description) VALUES('delete', old.rowid, old.title, old.description);
END;
CREATE TRIGGER IF NOT EXISTS epg_programs_search_update AFTER UPDATE ON epg_programs BEGIN
  INSERT INTO epg_search(epg_search, rowid, title, description) VALUES('delete', old.rowid, old.title, old.description);
  INSERT INTO epg_search(rowid, title, description) VALUES(new.rowid, new.title, new.description);
END;
)SQL";

// The search index's table with its content: files made before it get it
// filled once from their guide. Trigrams are kept without their positions
// (detail=none): the search asks for trigrams alone and its LIKE test
// decides, and the index is several times smaller and quicker to write than
// with positions.
constexpr const char* kGuideSearchTable =
    "CREATE VIRTUAL TABLE epg_search USING fts5(title, description, content='epg_programs', "
    "content_rowid='rowid', tokenize='trigram', detail=none);"
    "INSERT INTO epg_search(epg_search) VALUES('rebuild');";

// Each guide source's longest programme (stop - start, never below 0), kept
// by triggers so every writer keeps it within its own transaction. It only
// grows: a programme removed leaves a figure that is still an upper bound,
// which is all the guide's window and now-and-next statements need of it to
// bound their walk from below.
constexpr const char* kGuideLongestTriggers = R"SQL(
CREATE TRIGGER IF NOT EXISTS epg_programs_longest_insert AFTER INSERT ON epg_programs
WHEN max(0, new.stop - new.start) > coalesce((SELECT longest FROM epg_source_longest WHERE source_id=new.source_id), -1)
BEGIN
  INSERT INTO epg_source_longest(source_id, longest) VALUES(new.source_id, max(0, new.stop - new.start))
  ON CONFLICT(source_id) DO UPDATE SET longest=excluded.longest;
END;
CREATE TRIGGER IF NOT EXISTS epg_programs_longest_update AFTER UPDATE OF source_id, start, stop ON epg_programs
WHEN max(0, new.stop - new.start) > coalesce((SELECT longest FROM epg_source_longest WHERE source_id=new.source_id), -1)
BEGIN
  INSERT INTO epg_source_longest(source_id, longest) VALUES(new.source_id, max(0, new.stop - new.start))
  ON CONFLICT(source_id) DO UPDATE SET longest=excluded.longest;
END;
)SQL";

// The figure's table with its content: files made before it get it once
// from their guide (programmes left by a removed source, from a file
// written without foreign keys, get none: their statements then walk the
// whole past, as before).
constexpr const char* kGuideLongestTable =
    "CREATE TABLE epg_source_longest("
    "source_id TEXT PRIMARY KEY REFERENCES epg_sources(id) ON DELETE CASCADE, "
    "longest INTEGER NOT NULL);"
    "INSERT INTO epg_source_longest(source_id, longest) "
    "SELECT source_id, max(0, max(stop - start)) FROM epg_programs "
    "WHERE source_id IN (SELECT id FROM epg_sources) GROUP BY source_id;";

// A table derived from the guide and kept by triggers: made and filled in
// one transaction when the file lacks it, its triggers made at every start.
void ensure_derived_table(Connection& conn, const char* name, const char* create_and_fill, const char* triggers) {
    bool present = false;
    {
        Statement st = conn.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
        st.bind(1, name);
        present = st.step();
    }
    Transaction tx(conn);
    if (!present) conn.exec(create_and_fill);
    conn.exec(triggers);
    tx.commit();
}

// Rows whose playlist is gone are left behind: the new tables cascade from
// playlists, so copying them would fail the foreign key and stop the start.
constexpr const char* kCopyFavorites =
    "INSERT OR IGNORE INTO favorites(profile_id, item_id, kind, playlist_id, added_at, sort_order) "
    "SELECT 'main', item_id, kind, playlist_id, added_at, sort_order FROM favorites_v4 "
    "WHERE playlist_id IN (SELECT id FROM playlists);"
    "DROP TABLE favorites_v4;";

constexpr const char* kCopyHistory =
    "INSERT OR IGNORE INTO history(profile_id, item_id, kind, playlist_id, watched_at, position_secs, "
    "duration_secs, finished) "
    "SELECT 'main', item_id, kind, playlist_id, watched_at, position_secs, duration_secs, finished "
    "FROM history_v4 WHERE playlist_id IN (SELECT id FROM playlists);"
    "DROP TABLE history_v4;";

// The file holds provider passwords and tokens: it is created private to the
// user whatever the umask, and tightened when an older run or a copy left it
// wider. SQLite gives the -wal and -shm files the mode of the database file
// when it creates them; existing ones are tightened here too.
void make_private(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600) {
        if (::fchmod(fd, 0600) != 0) {
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), path.string());
        }
    }
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = path;
        side += suffix;
        struct stat sst {};
        if (::lstat(side.c_str(), &sst) == 0 && S_ISREG(sst.st_mode) && (sst.st_mode & 0777) != 0600) {
            ::chmod(side.c_str(), 0600);
        }
    }
}

std::unique_ptr<Connection> open_connection(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw Error(msg);
    }
    auto conn = std::make_unique<Connection>(db);
    sqlite3_extended_result_codes(db, 1);
    rc = sqlite3_busy_timeout(db, 5000);
    if (rc != SQLITE_OK) throw Error(sqlite3_errmsg(db));
    return conn;
}

std::int64_t read_user_version(Connection& conn) {
    Statement st = conn.prepare("PRAGMA user_version");
    return st.step() ? st.int64(0) : 0;
}

// Runs `fn`, adding the step's context to any error it throws.
template <typename Fn>
auto with_context(const char* what, Fn&& fn) {
    try {
        return fn();
    } catch (const std::exception& e) {
        throw Error::context(what, e);
    }
}

void ignore_errors(Connection& conn, const std::string& sql) {
    try {
        conn.exec(sql);
    } catch (const Error&) {
    }
}

void migrate(Connection& conn, std::int64_t version) {
    with_context("create schema", [&] { conn.exec(kSchema); });

    if (version < 2) {
        // A column that already exists fails the ALTER; that is the expected case
        // for files that were partly migrated.
        for (const char* column : {"remote_id TEXT", "remote_updated_at INTEGER", "edited_at INTEGER"}) {
            ignore_errors(conn, std::string("ALTER TABLE playlists ADD COLUMN ") + column);
        }
    }
    if (version < 3) {
        // Years stored as full dates ("2019-05-01") keep their first four digits.
        for (const char* table : {"vod_movies", "vod_series"}) {
            ignore_errors(conn, std::string("UPDATE ") + table +
                                    " SET year=substr(year,1,4) WHERE year GLOB '[0-9][0-9][0-9][0-9]?*'");
        }
    }

    with_context("migrate profile tables", [&] {
        // profile_id is only asked for when item_id exists.
        const bool rebuild_favorites =
            column_exists(conn, "favorites", "item_id") && !column_exists(conn, "favorites", "profile_id");
        const bool rebuild_history =
            column_exists(conn, "history", "item_id") && !column_exists(conn, "history", "profile_id");

        Transaction tx(conn, Transaction::Mode::Deferred);
        if (rebuild_favorites) conn.exec("ALTER TABLE favorites RENAME TO favorites_v4;");
        if (rebuild_history) {
            conn.exec("DROP INDEX IF EXISTS idx_history_watched; ALTER TABLE history RENAME TO history_v4;");
        }
        conn.exec(kProfileTables);
        if (rebuild_favorites) conn.exec(kCopyFavorites);
        if (rebuild_history) conn.exec(kCopyHistory);
        // An old index that carried one of the new names left with its table;
        // make it again on the new one.
        if (rebuild_favorites || rebuild_history) conn.exec(kProfileTables);
        tx.commit();
    });

    with_context("set schema version",
                 [&] { conn.exec("PRAGMA user_version=" + std::to_string(kSchemaVersion)); });
}

}  // namespace

std::shared_ptr<DbHandle> open_database(const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        with_context("create database folder", [&] {
            if (auto ec = create_private_dirs(path.parent_path()))
                throw std::system_error(ec, path.parent_path().string());
        });
    }
    with_context("open sqlite", [&] { make_private(path); });
    std::unique_ptr<Connection> conn = with_context("open sqlite", [&] { return open_connection(path); });
    with_context("apply pragmas", [&] { conn->exec(kPragmas); });
    const std::int64_t version = with_context("read schema version", [&] { return read_user_version(*conn); });
    if (version < kSchemaVersion) migrate(*conn, version);
    with_context("create query indexes", [&] { conn->exec(kQueryIndexes); });
    with_context("create guide search index",
                 [&] { ensure_derived_table(*conn, "epg_search", kGuideSearchTable, kGuideSearchTriggers); });
    with_context("create guide longest programme",
                 [&] { ensure_derived_table(*conn, "epg_source_longest", kGuideLongestTable, kGuideLongestTriggers); });
    return std::make_shared<DbHandle>(std::move(conn));
}

}  // namespace orvane
