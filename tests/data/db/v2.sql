-- A version 2 file: years may still hold full dates, and favourites and
-- history belong to no profile.
CREATE TABLE playlists(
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
CREATE TABLE vod_movies(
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
CREATE TABLE vod_series(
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
CREATE TABLE favorites(
  item_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  added_at INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(item_id, kind)
);
CREATE TABLE history(
  item_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  watched_at INTEGER NOT NULL,
  position_secs REAL NOT NULL DEFAULT 0,
  duration_secs REAL NOT NULL DEFAULT 0,
  finished INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(item_id, kind)
);
CREATE INDEX idx_history_watched ON history(watched_at DESC);
CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);

INSERT INTO playlists(id, name, kind, m3u_url, added_at) VALUES ('pl1', 'Liste', 'm3u', 'http://127.0.0.1:9/l.m3u', 1600000000);
INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, year, seq) VALUES
  ('pl1::1', 'pl1', '1', 'Date', 'date', '2019-05-01', 0),
  ('pl1::2', 'pl1', '2', 'Year', 'year', '2019', 1),
  ('pl1::3', 'pl1', '3', 'Short', 'short', '19', 2),
  ('pl1::4', 'pl1', '4', 'Letters', 'letters', '20xx', 3),
  ('pl1::5', 'pl1', '5', 'None', 'none', NULL, 4);
INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, year, seq) VALUES
  ('pl1::s1', 'pl1', 's1', 'Show', 'show', '2021-09-30', 0),
  ('pl1::s2', 'pl1', 's2', 'Other', 'other', '1999a', 1);
INSERT INTO favorites VALUES
  ('pl1::1', 'movie', 'pl1', 1600000100, 2),
  ('pl1::c1', 'live', 'pl1', 1600000200, 1);
INSERT INTO history VALUES
  ('pl1::2', 'movie', 'pl1', 1600000300, 125.5, 5400, 0),
  ('pl1::c1', 'live', 'pl1', 1600000400, 0, 0, 1);
INSERT INTO kv VALUES ('order:fav:pl1', '["pl1::c1"]');

PRAGMA user_version=2;
