// Guide sources: the four commands, id conventions, positions, and the
// source kept in step with the playlist's own guide address.
#include <gtest/gtest.h>

#include <regex>

#include "core/db.h"
#include "epg/epg.h"
#include "epg_test_support.h"

namespace orvane {
namespace {

// Each test starts from one xtream playlist "pl". list() and ids() read the sources back through
// list_epg_sources, so every order check here follows that command's own ordering.
class GuideSources : public ::testing::Test, protected testing::GuideCommands {
protected:
    // The playlist must exist first: adding a source for an unknown playlist fails on the foreign
    // key, as the second test shows.
    void SetUp() override { app.add_playlist("pl", "xtream", "http://panel", "u", "p"); }
    Json list() { return ok("list_epg_sources", {{"playlistId", "pl"}}); }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& s : list()) out.push_back(s["id"]);
        return out;
    }
};

// Walks a source through add, list, update and remove, next to a provider row that is written
// directly at seq 0.
TEST_F(GuideSources, AddListUpdateRemove) {
    EXPECT_EQ(list(), Json::array());
    // A provider source at seq 0 (as the import writes it).
    app.exec("INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq) "
             "VALUES('pl:provider','pl','Fournisseur (Xtream)','http://panel/xmltv.php',1,0)");
    // add_epg_source returns only the new id, as a string. One source is given a url and the other
    // a filePath.
    const std::string a = ok("add_epg_source", {{"playlistId", "pl"}, {"name", "Mine"}, {"url", "http://g/a.xml"}});
    const std::string b = ok("add_epg_source", {{"playlistId", "pl"}, {"name", "File"}, {"filePath", "/tmp/g.xml.gz"}});
    // The id must be a random version 4 UUID: the 4 at the start of the third group and the 8, 9,
    // a or b at the start of the fourth are the version and variant markers.
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_NE(a, b);
    // A new source takes the seq after the highest one present. The provider is at 0, so Mine gets
    // 1 and File gets 2.
    EXPECT_EQ(app.rows("SELECT seq FROM epg_sources ORDER BY seq"), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"pl:provider", a, b}));

    const Json listed = list();
    // A new url source is enabled, has never been updated, has no error and counts zero channels
    // and programmes. Its filePath is null because only url was given.
    EXPECT_EQ(listed[1].dump(), Json({{"id", a}, {"playlistId", "pl"}, {"name", "Mine"}, {"url", "http://g/a.xml"},
                                      {"filePath", nullptr}, {"enabled", true}, {"lastUpdate", nullptr},
                                      {"lastError", nullptr}, {"channelsCount", 0}, {"programsCount", 0}})
                                    .dump());
    EXPECT_EQ(listed[2]["filePath"], "/tmp/g.xml.gz");
    // A file source keeps its url null.
    EXPECT_TRUE(listed[2]["url"].is_null());

    // Only what is given changes; a null url leaves the url.
    EXPECT_TRUE(ok("update_epg_source", {{"id", a}, {"enabled", false}}).is_null());
    // app.rows joins the columns with "|", and enabled reads back as 0 or 1.
    EXPECT_EQ(app.rows("SELECT name, url, enabled FROM epg_sources WHERE id='" + a + "'"),
              (std::vector<std::string>{"Mine|http://g/a.xml|0"}));
    // Here only the name takes effect.
    ok("update_epg_source", {{"id", a}, {"name", "Renamed"}, {"url", nullptr}});
    ok("update_epg_source", {{"id", a}, {"url", "http://g/b.xml"}, {"enabled", true}});
    EXPECT_EQ(app.rows("SELECT name, url, enabled FROM epg_sources WHERE id='" + a + "'"),
              (std::vector<std::string>{"Renamed|http://g/b.xml|1"}));
    ok("update_epg_source", {{"id", "nope"}, {"name", "x"}});  // no row: nothing, no error

    // Removing a source removes its guide and leaves the mappings in place.
    app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES('pl::1','pl','1','One','one',0)");
    // Gives the provider a guide channel, one programme and a live channel mapped to it, so the
    // removal has something to sweep.
    app.exec("INSERT INTO epg_channels(source_id, channel_id, display_name, name_folded) VALUES('pl:provider','one','One','one')");
    app.exec("INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES('pl:provider','one',1,2,'T')");
    app.exec("INSERT INTO epg_mappings(live_channel_id, source_id, epg_channel_id) VALUES('pl::1','pl:provider','one')");
    EXPECT_TRUE(ok("remove_epg_source", {{"id", "pl:provider"}}).is_null());
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_channels"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_programs"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_mappings"), 1);
    // Removing an id that no longer exists is accepted.
    ok("remove_epg_source", {{"id", "pl:provider"}});
    // The two remaining sources keep their order once the provider is gone.
    EXPECT_EQ(ids(), (std::vector<std::string>{a, b}));
}

// With no row at seq 0, the first added source still gets seq 1, so numbering starts at 1.
TEST_F(GuideSources, FirstSourcesOfAnEmptyPlaylistAndUnknownPlaylist) {
    ok("add_epg_source", {{"playlistId", "pl"}, {"name", "One"}});
    // Explicit nulls for url and filePath are accepted in the same way as absent keys.
    ok("add_epg_source", {{"playlistId", "pl"}, {"name", "Two"}, {"url", nullptr}, {"filePath", nullptr}});
    EXPECT_EQ(app.rows("SELECT name, seq FROM epg_sources ORDER BY seq"), (std::vector<std::string>{"One|1", "Two|2"}));
    // The error text carries the database's foreign key failure.
    EXPECT_NE(error("add_epg_source", {{"playlistId", "ghost"}, {"name", "X"}}).find("FOREIGN KEY"), std::string::npos);
    // A missing name is refused with an error that names the field.
    EXPECT_NE(error("add_epg_source", {{"playlistId", "pl"}}).find("name"), std::string::npos);
}

// sync_manual_epg_source keeps a single "pl:manual" row in step with the guide address the
// playlist is given.
TEST_F(GuideSources, ManualSourceFollowsThePlaylistAddress) {
    const auto sync = [&](std::optional<std::string> url) {
        auto conn = app.state().db->lock();
        sync_manual_epg_source(*conn, "pl", url);
    };
    // The address is trimmed, including the trailing no-break space U+00A0. The row is created
    // enabled at seq 1 under a fixed name.
    sync(std::string("  http://g/manual.xml \u00a0"));
    EXPECT_EQ(app.rows("SELECT id, name, url, enabled, seq FROM epg_sources"),
              (std::vector<std::string>{"pl:manual|EPG (URL manuelle)|http://g/manual.xml|1|1"}));
    // The user's rename and switch-off survive a new address.
    ok("update_epg_source", {{"id", "pl:manual"}, {"name", "Mon guide"}, {"enabled", false}});
    // A new address replaces only the url.
    sync(std::string("http://g/other.xml"));
    EXPECT_EQ(app.rows("SELECT name, url, enabled FROM epg_sources"),
              (std::vector<std::string>{"Mon guide|http://g/other.xml|0"}));
    // An address that trims to nothing deletes the row.
    sync(std::string(" \t "));
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_sources"), 0);
    sync(std::nullopt);  // no row: no error
}

}  // namespace
}  // namespace orvane
