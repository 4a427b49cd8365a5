-- A version 4 file whose favourites already belong to profiles while its
-- history does not. Its old history carries an index under a name that the
-- current layout uses for its own history table.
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
CREATE TABLE favorites(
  profile_id TEXT NOT NULL DEFAULT 'main',
  item_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  added_at INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(profile_id, item_id, kind)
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
CREATE INDEX idx_history_item ON history(item_id, kind);
CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);

INSERT INTO playlists(id, name, kind, server_url, mac_address, added_at, remote_id)
VALUES ('pl4', 'Portail', 'stalker', 'http://127.0.0.1:9/c/', '00:1A:79:00:00:01', 1650000000, 'r-4');
INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, year, seq)
VALUES ('pl4::v1', 'pl4', '1', 'Kept', 'kept', '2019-05-01', 0);
INSERT INTO favorites VALUES
  ('main', 'pl4::c1', 'live', 'pl4', 1650000100, 0),
  ('k1', 'pl4::c1', 'live', 'pl4', 1650000200, 3);
INSERT INTO history VALUES
  ('pl4::v1', 'movie', 'pl4', 1650000300, 42, 6000, 0);
INSERT INTO kv VALUES ('stalker_token:pl4', 'tok');

PRAGMA user_version=4;
