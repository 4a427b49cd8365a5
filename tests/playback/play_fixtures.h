/*
 * Helpers for the play-address tests. They patch the default preferences, insert live channel rows
 * straight into the app database, switch the parental adult filter, and set up a fake Stalker
 * portal with a playlist pointing at it. The portal fixture can also read and write the playlist's
 * stored token. Every database helper takes the connection lock for its own call only.
 */
#pragma once
// Catalogue rows and a fake portal for the play-address tests.
#include <optional>
#include <string>

#include "core/db.h"
#include "core/kv.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "fakes/test_app.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane::play_test {

using fake::FakeServer;
using fake::StalkerPortal;
using fake::TestApp;

// The default preferences with some members replaced.
inline std::string prefs_with(const std::string& members) {
    // Only top-level keys are replaced or added; a nested object in the fragment replaces the old
    // one whole.
    Json prefs = Json::parse(TestApp::default_prefs_json());
    const Json changes = Json::parse("{" + members + "}");
    for (const auto& [key, value] : changes.items()) prefs[key] = value;
    return prefs.dump();
}

inline void add_channel(TestApp& app, const std::string& id, const std::string& playlist,
                        const std::string& stream_id, const std::optional<std::string>& stream_url,
                        const std::optional<std::string>& extra_json, int is_adult = 0,
                        const std::optional<std::string>& catchup_source = std::nullopt) {
    auto conn = app.state().db->lock();
    auto stmt = conn->prepare(
        "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, stream_url, is_adult, seq, "
        "extra_json, catchup_source) VALUES(?1,?2,?3,?4,?4,?5,?6,0,?7,?8)");
    // Parameter 4 fills both name and name_folded, and seq is fixed at 0.
    stmt.bind(1, id).bind(2, playlist).bind(3, stream_id).bind(4, "Chaîne " + stream_id).bind(5, stream_url);
    stmt.bind(6, is_adult).bind(7, extra_json).bind(8, catchup_source);
    stmt.run();
}

inline void hide_adult(TestApp& app, bool on) {
    app.state().settings->update([&](Settings& s) {
        // Both flags follow one switch, so the filter is either fully on or fully off.
        s.parental.enabled = on;
        s.parental.hide_adult = on;
    });
}

// Members are built in declaration order, so the server exists before the portal that is given it.
struct PortalFixture {
    FakeServer server;
    StalkerPortal portal{server};
    TestApp app;

    PortalFixture() {
        app.add_playlist("s", "stalker", portal.portal_url() + "/stalker_portal/", std::nullopt, std::nullopt);
        app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='s'");
    }
    // The token is kept in the key-value store under a key tied to playlist "s".
    std::optional<std::string> stored_token() {
        auto conn = app.state().db->lock();
        return kv_get(*conn, "stalker_token:s");
    }
    void store_token(const std::string& token) {
        auto conn = app.state().db->lock();
        kv_set(*conn, "stalker_token:s", token);
    }
};

}  // namespace orvane::play_test
