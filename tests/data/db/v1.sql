-- A version 1 file. Its playlists table already has remote_id (left by an
-- upgrade that stopped midway) but not the two columns after it.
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
  remote_id TEXT
);
CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);

INSERT INTO playlists(id, name, kind, server_url, username, password, added_at, sort_order, remote_id)
VALUES ('pl1', 'Maison', 'xtream', 'http://127.0.0.1:9', 'alice', 's3cret', 1600000000, 0, 'r-1');
INSERT INTO kv VALUES ('xtream_account:pl1', '{"status":"Active"}');

PRAGMA user_version=1;
