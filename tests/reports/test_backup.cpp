// The backup / sync file: its layout, a restore into a fresh data folder,
// the replacement semantics of the restore, and files that must change
// nothing (foreign, broken, hostile), and exports that must not destroy the
// previous file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/clock.h"
#include "core/kv.h"
#include "reports/reports.h"
#include "reports/reports_test_support.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using fake::TestApp;
using testing::read_text_file;
using testing::seed_installation;
using testing::write_text_file;

// Text that import gives when a document is not of this program's shape.
constexpr const char* kNotABackup = "Ce fichier n'est pas une sauvegarde Orvane Player";

// Returns the message of any exception the call throws, so tests check the error text and not only
// that something was thrown. A call that succeeds gives "(no error)".
std::string error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// True when every object of the value lists its members in ascending byte order.
bool members_sorted(const Json& value) {
    if (value.is_object()) {
        std::string previous;
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The comparison is strict, so a repeated key also counts as unsorted.
            if (!first && !(previous < it.key())) return false;
            previous = it.key();
            first = false;
            // Recursing also checks the members of nested objects, including objects inside
            // arrays.
            if (!members_sorted(it.value())) return false;
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            if (!members_sorted(element)) return false;
    }
    return true;
}

// These settings differ from the defaults in plain fields, secret fields and the profile list, so
// tests can follow each of them through export and restore.
Settings customised_settings() {
    Settings s = default_settings();
    s.theme = "light";
    s.metadata.tmdb_api_key = "tmdb-key-0123456789";
    s.proxy.password = "proxy-pass";
    s.ui_mode = "tv";
    s.parental.pin_hash = "parental-hash";
    s.parental.enabled = true;
    Profile kids;
    kids.id = "kids1";
    kids.name = "Enfants";
    kids.avatar = "cat";
    kids.kids = true;
    kids.pin_hash = "kids-hash";
    s.profiles.list.push_back(kids);
    return s;
}

// The rows a restore brings back, in a stable order.
struct Restorable {
    // One string per row, in a fixed order, so two installations can be compared with ==.
    std::vector<std::string> playlists, favorites, sources, kv;
};

Restorable restorable(TestApp& app) {
    // json(prefs_json) brings the stored JSON to one form, so only content is compared and not
    // spacing. The kv query is limited to the exported key families.
    return {app.rows("SELECT id, name, kind, server_url, username, password, m3u_url, m3u_path, epg_url, "
                     "mac_address, user_agent, added_at, sort_order, json(prefs_json) FROM playlists ORDER BY id"),
            app.rows("SELECT profile_id, item_id, kind, playlist_id, added_at, sort_order FROM favorites "
                     "ORDER BY profile_id, item_id"),
            app.rows("SELECT id, playlist_id, name, url, enabled FROM epg_sources ORDER BY id"),
            app.rows("SELECT key, value FROM kv WHERE key LIKE 'order:%' OR key LIKE 'hidden_channels:%' "
                     "OR key LIKE 'p:%' OR key='recording_rules' ORDER BY key")};
}

class Backup : public ::testing::Test {
protected:
    // Each test gets its own data folder from TestApp, and file names a backup inside that folder.
    TestApp app;
    fs::path file = app.dir() / "orvane-backup.json";
};

TEST_F(Backup, NewInstallationExportsEmptyListsAndDefaultSettingsInFileLayout) {
    // The fixed clock makes exportedAt a known number in the expected text.
    set_unix_clock_for_tests([] { return 1750000000; });
    backup_export(app.state(), file);
    set_unix_clock_for_tests(nullptr);

    const std::string text = read_text_file(file);
    // rfind from position 0 can only match at the start, so this checks the exact opening of the
    // file: two-space indent, sorted keys and empty lists.
    EXPECT_EQ(text.rfind("{\n  \"app\": \"OrvanePlayer\",\n  \"epgMappings\": [],\n  \"epgSources\": [],\n"
                         "  \"exportedAt\": 1750000000,\n  \"favorites\": [],\n  \"kv\": [],\n  \"playlists\": [],\n"
                         "  \"settings\": {\n    \"adBreakDetection\": false,\n",
                         0),
              0u)
        << text.substr(0, 400);
    EXPECT_EQ(text.back(), '}');  // no final newline
    // version is the last member, and the closing brace has no newline after it.
    EXPECT_NE(text.find("\n  \"version\": 1\n}"), std::string::npos);

    Json document = Json::parse(text);
    std::vector<std::string> keys;
    for (auto it = document.begin(); it != document.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "epgMappings", "epgSources", "exportedAt", "favorites", "kv",
                                              "playlists", "settings", "version"}));
    EXPECT_TRUE(members_sorted(document));
    // The exported settings read back equal to the settings in force.
    EXPECT_EQ(settings_to_json(settings_from_json_value(document["settings"])).dump(),
              settings_to_json(settings_snapshot(*app.state().settings)).dump());

    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner may read or write the file; the next test shows that it carries passwords and
    // keys.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Backup, ExportCarriesCredentialsAndOnlyTheExportedFamilies) {
    seed_installation(app);
    app.state().settings->replace(customised_settings());
    backup_export(app.state(), file);
    const std::string text = read_text_file(file);
    Json doc = Json::parse(text);

    EXPECT_TRUE(members_sorted(doc));
    ASSERT_EQ(doc["playlists"].size(), 2u);
    const Json& p1 = doc["playlists"][0];
    EXPECT_EQ(p1["password"], "s3cret-pass");
    EXPECT_EQ(p1["liveCount"], 0);  // the channel rows are not counted into a backup
    EXPECT_EQ(p1["updatedAt"], 1700000100);
    EXPECT_FALSE(p1["prefs"]["providerEpgEnabled"].get<bool>());
    EXPECT_FALSE(p1.contains("remoteId"));
    EXPECT_EQ(doc["playlists"][1]["macAddress"], "00:1A:79:12:34:56");
    EXPECT_NE(text.find("\"name\": \"Portail é\""), std::string::npos);  // UTF-8, not escaped

    // Manual mappings only; the provider token stays home.
    EXPECT_EQ(doc["epgMappings"].dump(), R"([{"channelId":"pl1::1","epgChannelId":"une.fr","sourceId":"pl1:manual"}])");
    // The keys are sorted so the check does not depend on row order; the stalker token key must
    // not appear.
    std::vector<std::string> kv_keys;
    for (const auto& row : doc["kv"]) kv_keys.push_back(row["key"]);
    std::sort(kv_keys.begin(), kv_keys.end());
    EXPECT_EQ(kv_keys, (std::vector<std::string>{"hidden_channels:pl1", "order:pl1:all", "p:kids1:recent_live",
                                                 "recording_rules"}));
    EXPECT_EQ(doc["epgSources"][1]["enabled"], 0);  // an integer, not a boolean
    // Secrets inside the settings are exported as they stand.
    EXPECT_EQ(doc["settings"]["metadata"]["tmdbApiKey"], "tmdb-key-0123456789");
    EXPECT_EQ(doc["settings"]["parental"]["pinHash"], "parental-hash");
}

TEST_F(Backup, RestoreIntoAFreshDataFolderGivesTheSameInstallation) {
    seed_installation(app);
    // replace returns the settings now in force, which are kept to compare with the fresh folder
    // after the restore.
    Settings original = app.state().settings->replace(customised_settings());
    backup_export(app.state(), file);

    TestApp fresh;
    // Returns the ids of the restored playlists, in the order of the file.
    std::vector<std::string> ids = backup_import(fresh.state(), file);
    EXPECT_EQ(ids, (std::vector<std::string>{"pl1", "pl2"}));

    Restorable before = restorable(app), after = restorable(fresh);
    EXPECT_EQ(after.playlists, before.playlists);
    EXPECT_EQ(after.favorites, before.favorites);
    EXPECT_EQ(after.sources, before.sources);
    EXPECT_EQ(after.kv, before.kv);
    // The provider token was never written to the file, so the fresh folder has none.
    EXPECT_EQ(fresh.count("SELECT COUNT(*) FROM kv WHERE key='stalker_token:pl2'"), 0);
    // The mappings wait for the channels of the next import.
    EXPECT_EQ(fresh.text("SELECT value FROM kv WHERE key='pending_epg_mappings'"),
              R"([{"channelId":"pl1::1","epgChannelId":"une.fr","sourceId":"pl1:manual"}])");
    EXPECT_EQ(fresh.count("SELECT COUNT(*) FROM epg_mappings"), 0);

    EXPECT_EQ(settings_snapshot(*fresh.state().settings), original);
    // And the settings file of the new folder holds them.
    EXPECT_NE(read_text_file(fresh.dir() / "settings.json").find("\"theme\": \"light\""), std::string::npos);
}

TEST_F(Backup, RestoreReplacesAnExistingPlaylistWithEverythingHangingOnIt) {
    seed_installation(app);
    backup_export(app.state(), file);

    TestApp other;
    other.exec(R"SQL(
INSERT INTO playlists(id, name, kind, added_at, sort_order) VALUES('pl1', 'Ancienne', 'm3u', 1, 0);
INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES('pl1::old', 'pl1', 'o', 'O', 'o', 0);
INSERT INTO history(profile_id, item_id, kind, playlist_id, position_secs, duration_secs, watched_at)
  VALUES('main', 'pl1::old', 'live', 'pl1', 0, 0, 5);
INSERT INTO favorites(profile_id, item_id, kind, playlist_id, added_at, sort_order)
  VALUES('main', 'pl1::old', 'live', 'pl1', 5, 0);
INSERT INTO playlists(id, name, kind, added_at, sort_order) VALUES('mine', 'À moi', 'm3u', 1, 5);
)SQL");
    // The file's pl1 collides with an existing pl1, while mine is not in the file at all.
    backup_import(other.state(), file);

    EXPECT_EQ(other.text("SELECT name FROM playlists WHERE id='pl1'"), "Maison");
    // Fields that the backup does not carry come back as null instead of keeping the old row's
    // values.
    EXPECT_EQ(other.text("SELECT IFNULL(updated_at, 'none') || '/' || IFNULL(last_error, 'none') FROM playlists "
                         "WHERE id='pl1'"),
              "none/none");
    // The old playlist's channels and history go with it, and its favourites are replaced by those
    // from the file.
    EXPECT_EQ(other.count("SELECT COUNT(*) FROM live_channels WHERE playlist_id='pl1'"), 0);
    EXPECT_EQ(other.count("SELECT COUNT(*) FROM history"), 0);
    EXPECT_EQ(other.rows("SELECT item_id FROM favorites WHERE playlist_id='pl1'"),
              (std::vector<std::string>{"pl1::1"}));
    EXPECT_EQ(other.count("SELECT COUNT(*) FROM playlists WHERE id='mine'"), 1);  // not in the file: kept
}

TEST_F(Backup, EachElementIsRestoredOrSkippedOnItsOwn) {
    // A playlist row that the database refuses still counts as restored.
    app.exec("CREATE TRIGGER refuse BEFORE INSERT ON playlists WHEN NEW.id='refused' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // noprefs lacks prefs and "junk" is not an object; both are skipped and left out of the
    // returned ids.
    Json playlist = {{"id", "ok"}, {"name", "Ok"}, {"kind", "m3u"}, {"addedAt", 1}, {"sortOrder", 0},
                     {"prefs", Json::object()}};
    Json refused = playlist;
    refused["id"] = "refused";
    Json no_prefs = playlist;
    no_prefs["id"] = "noprefs";
    no_prefs.erase("prefs");
    Json doc = {
        {"app", "KorvaLink"},
        {"playlists", Json::array({no_prefs, playlist, "junk", refused})},
        {"favorites", Json::array({
                          {{"profileId", "Kids"}, {"itemId", "a"}, {"kind", "live"}, {"playlistId", "ok"},
                           {"addedAt", 1}, {"sortOrder", 0}},
                          {{"profileId", "kids2"}, {"itemId", "b"}, {"kind", "live"}, {"playlistId", "ok"},
                           {"addedAt", 1}},  // no sortOrder: not restored
                          {{"profileId", "kids2"}, {"itemId", "c"}, {"kind", "live"}, {"playlistId", "ok"},
                           {"addedAt", 1}, {"sortOrder", 3}},
                          {{"itemId", "d"}, {"kind", "live"}, {"playlistId", "gone"}, {"addedAt", 1},
                           {"sortOrder", 0}},  // no such playlist
                      })},
        {"epgSources", Json::array({
                           {{"id", "s-false"}, {"playlistId", "ok"}, {"name", "F"}, {"enabled", false}},
                           {{"id", "s-zero"}, {"playlistId", "ok"}, {"name", "Z"}, {"enabled", 0}},
                           {{"id", "s-none"}, {"playlistId", "ok"}, {"name", "N"}, {"url", "http://g"}},
                       })},
        {"kv", Json::array({{{"key", "anything"}, {"value", "v"}}, {{"key", "k2"}, {"value", 5}}, 7})},
    };
    write_text_file(file, doc.dump());

    // refused is still returned because the file's row was valid; the trigger stops only its
    // insert.
    EXPECT_EQ(backup_import(app.state(), file), (std::vector<std::string>{"ok", "refused"}));
    EXPECT_EQ(app.rows("SELECT id FROM playlists ORDER BY id"), (std::vector<std::string>{"ok"}));
    // The Kids favourite comes back under main, and b and d are dropped, so only a and c remain.
    EXPECT_EQ(app.rows("SELECT profile_id || '/' || item_id FROM favorites ORDER BY item_id"),
              (std::vector<std::string>{"main/a", "kids2/c"}));
    // A boolean false is not taken as an integer and falls back to enabled 1, as a missing member
    // does. seq is 0 for all three sources.
    EXPECT_EQ(app.rows("SELECT id || '=' || enabled || ',' || seq FROM epg_sources ORDER BY id"),
              (std::vector<std::string>{"s-false=1,0", "s-none=1,0", "s-zero=0,0"}));
    // A row with a text key and a text value is restored whatever its family. A numeric value or a
    // non-object element is skipped. pending_epg_mappings is written as an empty list when the
    // file has no mappings.
    EXPECT_EQ(app.rows("SELECT key || '=' || value FROM kv ORDER BY key"),
              (std::vector<std::string>{"anything=v", "pending_epg_mappings=[]"}));
}

TEST_F(Backup, SettingsOfTheFileApplyOnlyWhenTheyRead) {
    Settings mine = app.state().settings->replace(customised_settings());
    // A settings value that is not an object, or an object with a wrongly typed member, is ignored
    // without an error.
    for (const Json& settings : {Json(5), Json{{"theme", 3}}}) {
        write_text_file(file, Json{{"app", "OrvanePlayer"}, {"settings", settings}}.dump());
        EXPECT_NO_THROW(backup_import(app.state(), file));
        EXPECT_EQ(settings_snapshot(*app.state().settings), mine) << settings.dump();
    }
    // A file with no settings member leaves the settings as they are.
    write_text_file(file, R"({"app":"OrvanePlayer"})");
    backup_import(app.state(), file);
    EXPECT_EQ(settings_snapshot(*app.state().settings), mine);

    // A partial record takes the defaults for the rest.
    write_text_file(file, R"({"app":"OrvanePlayer","settings":{"theme":"blue"}})");
    backup_import(app.state(), file);
    Settings expected = default_settings();
    expected.theme = "blue";
    EXPECT_EQ(settings_snapshot(*app.state().settings).theme, "blue");
    // metadata falls back to its defaults, so the API key set by customised_settings is gone.
    EXPECT_EQ(settings_snapshot(*app.state().settings).metadata, expected.metadata);
}

TEST_F(Backup, FilesThatAreNoBackupChangeNothing) {
    seed_installation(app);
    Settings mine = app.state().settings->replace(customised_settings());
    backup_export(app.state(), file);
    const std::string good = read_text_file(file);
    auto before = restorable(app);

    // Each case gives the file text and a part of the expected error. The deep case opens 200000
    // brackets, and the huge case pads the kv list past 17 MiB. Both must be refused before
    // anything is stored.
    struct Case {
        const char* name;
        std::string text;
        std::string error_part;
    } cases[] = {
        {"lower-case app", R"({"app":"orvaneplayer","playlists":[]})", kNotABackup},
        {"list", "[1,2]", kNotABackup},
        {"no app", R"({"playlists":[]})", kNotABackup},
        {"app not a text", R"({"app":1})", kNotABackup},
        {"not JSON", "hello", "line 1, column 1"},
        {"empty", "", "parse error"},
        {"truncated export", good.substr(0, good.size() / 2), "parse error"},
        {"junk after the document", good + "}junk", "parse error"},
        {"deep nesting", std::string(200000, '['), "nested deeper"},
        {"binary", std::string("\x00\xff\xfe{", 4), "parse error"},
        {"huge", "{\"app\":\"OrvanePlayer\",\"kv\":[" + std::string(17 * 1024 * 1024, ' ') + "]}",
         "Fichier trop volumineux pour une sauvegarde"},
    };
    // After every refused file, the playlists, the exported kv rows, the pending mappings and the
    // settings must all be as they were before.
    for (const auto& c : cases) {
        write_text_file(file, c.text);
        std::string error = error_of([&] { backup_import(app.state(), file); });
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(restorable(app).playlists, before.playlists) << c.name;
        EXPECT_EQ(restorable(app).kv, before.kv) << c.name;
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM kv WHERE key='pending_epg_mappings'"), 0) << c.name;
        EXPECT_EQ(settings_snapshot(*app.state().settings), mine) << c.name;
    }
    // When the file cannot be opened, the error carries the system's message.
    EXPECT_EQ(error_of([&] { backup_import(app.state(), app.dir() / "missing.json"); }), "No such file or directory");
    EXPECT_EQ(error_of([&] { backup_import(app.state(), app.dir()); }), "Is a directory");
}

TEST_F(Backup, FailedExportLeavesThePreviousFileWhole) {
    seed_installation(app);
    backup_export(app.state(), file);
    const std::string previous = read_text_file(file);

    // A full disk: the file may not grow past a few hundred bytes.
    app.exec("INSERT INTO kv(key, value) VALUES('order:big', '" + std::string(100000, 'x') + "')");
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
    // process.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit and the handler are put back straight after the export, before any assertion can
    // return early.
    std::string error = error_of([&] { backup_export(app.state(), file); });
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(error, "File too large");
    // The earlier backup must be intact, and no file with .tmp in its name may be left in the
    // folder.
    EXPECT_EQ(read_text_file(file), previous);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(app.dir()))
        if (entry.path().filename().string().find(".tmp") != std::string::npos) left.push_back(entry.path());
    // gtest only evaluates the streamed message when the check fails, so front() is reached only
    // when left has an entry.
    EXPECT_TRUE(left.empty()) << left.front();

    // With the target folder missing, the export fails with the system's message.
    EXPECT_EQ(error_of([&] { backup_export(app.state(), app.dir() / "no-such-folder" / "b.json"); }),
              "No such file or directory");
}

TEST_F(Backup, ExportFailsOnADatabaseErrorInsteadOfLeavingRowsOut) {
    seed_installation(app);
    backup_export(app.state(), file);
    const std::string previous = read_text_file(file);

    // A query that cannot be prepared.
    app.exec("ALTER TABLE epg_mappings RENAME TO epg_mappings_away");
    EXPECT_NE(error_of([&] { backup_export(app.state(), file); }).find("no such table: epg_mappings"),
              std::string::npos);
    app.exec("ALTER TABLE epg_mappings_away RENAME TO epg_mappings");

    // A failure while stepping through the rows: the key-value rows come
    // from a view whose second row cannot be computed.
    app.exec("ALTER TABLE kv RENAME TO kv_away");
    // json('not json') raises its malformed JSON error only when that row is computed, so the
    // failure happens while stepping through the rows, not while preparing.
    app.exec("CREATE VIEW kv AS SELECT key, CASE WHEN key='order:pl1:all' THEN json('not json') ELSE value END "
             "AS value FROM kv_away");
    std::string error = error_of([&] { backup_export(app.state(), file); });
    EXPECT_NE(error.find("malformed JSON"), std::string::npos) << error;
    // A failed export must neither drop rows silently nor overwrite the earlier file.
    EXPECT_EQ(read_text_file(file), previous);
}

}  // namespace
}  // namespace orvane
