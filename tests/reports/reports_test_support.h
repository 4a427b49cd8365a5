/*
 * Helpers shared by the report and backup tests. Two of them read and write whole files in binary
 * mode. seed_installation fills the tables of a fake::TestApp with one small installation through
 * direct SQL, and the export, report and restore tests check their results against it. The rows
 * give two playlists of different kinds, channels, guide sources with a manual and an automatic
 * mapping, favourites of two profiles, and key-value rows of several families. It needs the schema
 * that TestApp has already created.
 */
#pragma once
// A small but complete installation to export, report on and restore: two
// playlists with credentials, favourites of two profiles, guide sources,
// channels with a manual and an automatic guide mapping, key-value rows of
// every exported family and one that is not exported.
#include <fstream>
#include <sstream>
#include <string>

#include "core/db.h"
#include "fakes/test_app.h"

namespace orvane::testing {

inline std::string read_text_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as stored, so exact layout checks, such as the missing final
    // newline, see the true file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
    // trunc drops any earlier content, so one path can be reused for case after case.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void seed_installation(fake::TestApp& app) {
    // The first playlist's prefs are the defaults with two changes, so a restore can be checked
    // for keeping them.
    Json prefs = Json::parse(fake::TestApp::default_prefs_json());
    prefs["providerEpgEnabled"] = false;
    prefs["hiddenLiveGroups"] = Json::array({"7"});
    // updated_at and last_error are set here, so restore tests can see that they are not carried
    // over.
    app.exec("INSERT INTO playlists(id, name, kind, server_url, username, password, added_at, updated_at, "
             "last_error, sort_order, prefs_json) VALUES('pl1', 'Maison', 'xtream', 'http://panel.example:8080', "
             "'alice', 's3cret-pass', 1700000000, 1700000100, 'Timeout', 0, '" + prefs.dump() + "')");
    app.exec("INSERT INTO playlists(id, name, kind, server_url, mac_address, added_at, sort_order, prefs_json) "
             "VALUES('pl2', 'Portail é', 'stalker', 'http://portal.example/c/', '00:1A:79:12:34:56', 1700000200, 1, '" +
             fake::TestApp::default_prefs_json() + "')");
    // One mapping is manual and the other automatic, and one source is disabled. The kv rows mix
    // exported families with a token key that export leaves out.
    app.exec(R"SQL(
INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq)
  VALUES('pl1::1', 'pl1', '1', 'Une', 'une', 0), ('pl1::2', 'pl1', '2', 'Deux', 'deux', 1);
INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq)
  VALUES('pl1:manual', 'pl1', 'Guide', 'http://guide.example/epg.xml', 1, 3),
        ('pl2:provider', 'pl2', 'Fournisseur (portail)', 'portal://epg', 0, 0);
INSERT INTO epg_mappings(live_channel_id, source_id, epg_channel_id, manual)
  VALUES('pl1::1', 'pl1:manual', 'une.fr', 1), ('pl1::2', 'pl1:manual', 'deux.fr', 0);
INSERT INTO favorites(profile_id, item_id, kind, playlist_id, added_at, sort_order)
  VALUES('main', 'pl1::1', 'live', 'pl1', 1700000300, 0), ('kids1', 'pl2::v9', 'movie', 'pl2', 1700000400, 2);
INSERT INTO kv(key, value) VALUES
  ('order:pl1:all', '["pl1::2","pl1::1"]'),
  ('hidden_channels:pl1', '["pl1::2"]'),
  ('p:kids1:recent_live', '["pl1::1"]'),
  ('recording_rules', '[]'),
  ('stalker_token:pl2', 'TOKEN-abcdef-123456');
)SQL");
}

}  // namespace orvane::testing
