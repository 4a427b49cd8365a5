// Channel-to-guide mapping: the fuzzy key, the three passes, the user's own
// mappings and the guide channel search.
#include <gtest/gtest.h>

#include "catalogue/fold_name.h"
#include "core/db.h"
#include "epg/epg.h"
#include "epg/guide_statements.h"
#include "epg_test_support.h"

namespace orvane {
namespace {

TEST(NormalizeEpgName, Table) {
    struct Case {
        const char* folded;
        const char* key;
    };
    const Case cases[] = {
        {"fr: alpha one hd", "alphaone"},
        {"[fr] beta+ fhd", "beta"},
        {"de: delta zwei", "deltazwei"},
        {"us: omega news usa", "omeganews"},
        {"sport 1 fr 1080p", "sport1"},
        {"abc-xyz", "xyz"},
        {"france 2", "2"},
        {"k9", "k9"},
        {"|uk| gamma 4k", "gamma"},
        {"de | delta zwei", "deltazwei"},
        {"hdtv", "hdtv"},                  // whole words only
        {"bbc one hd", "bbcone"},          // "bbc " is no code: it needs ':', '|' or '-'
        {"tf1 hd", "tf1"},
        {"canal+ 4k", "canal"},
        // Other scripts: letters and digits kept, the rest dropped.
        {"первый канал hd", "первыйканал"},
        {"россия-1", "россия1"},
        {"ar: الجزيرة hd", "الجزيرة"},
        {"قناة ٢", "قناة٢"},               // Arabic-Indic digit (Nd)
        {"ελληνικη τηλεοραση ert1", "ελληνικητηλεορασηert1"},
        {"cctv-1 综合", "cctv1综合"},      // four letters are no code
        {"nhk総合 ①", "nhk総合①"},          // circled digit (No)
        {"ⅻ roman", "ⅻroman"},             // Nl
        {"\u00a0 [x]\u2003tele 5", "tele5"},  // Unicode white space before and after the tag
        {"fr\u00a0: x", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_epg_name(c.folded), c.key) << c.folded;
}

class Mapping : public ::testing::Test, protected testing::GuideCommands {
protected:
    void SetUp() override {
        app.add_playlist("pl", "m3u", std::nullopt, std::nullopt, std::nullopt);
        source("s1", 1);
        source("s2", 2);
    }
    void source(const std::string& id, int seq, bool enabled = true) {
        app.exec("INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq) VALUES('" + id + "','pl','Source " +
                 id + "','http://g'," + (enabled ? "1" : "0") + "," + std::to_string(seq) + ")");
    }
    void live(const std::string& id, const std::string& name, const std::string& epg_id = "") {
        auto conn = app.state().db->lock();
        auto st = conn->prepare(
            "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, epg_channel_id, seq) "
            "VALUES(?1,'pl',?1,?2,?3,?4,0)");
        st.bind(1, "pl::" + id).bind(2, name).bind(3, fold_name(name)).bind(4, epg_id);
        st.run();
    }
    void guide(const std::string& source, const std::string& id, const std::string& name) {
        auto conn = app.state().db->lock();
        auto st = conn->prepare(
            "INSERT INTO epg_channels(source_id, channel_id, display_name, name_folded, icon) VALUES(?1,?2,?3,?4,?5)");
        st.bind(1, source).bind(2, id).bind(3, name).bind(4, fold_name(name)).bind(5, "http://img/" + id);
        st.run();
    }
    std::int64_t map(bool fuzzy) {
        auto conn = app.state().db->lock();
        return auto_map_epg(*conn, "pl", fuzzy);
    }
    std::vector<std::string> mappings() {
        return app.rows("SELECT live_channel_id, source_id, epg_channel_id, manual FROM epg_mappings ORDER BY live_channel_id");
    }
};

TEST_F(Mapping, ExactNameAndFuzzyPassesInSourceOrder) {
    guide("s1", "alpha.fr", "Alpha");
    guide("s1", "beta.fr", "Béta Télé");
    guide("s1", "news.fr", "FR: Omega News HD");
    guide("s2", "gamma.de", "Gamma");
    guide("s2", "beta.de", "Beta 2");
    guide("s2", "delta.de", "Delta Zwei");
    guide("s2", "omega.de", "Omega News");

    live("1", "Anything", "alpha.fr");       // pass 1, source 1
    live("2", "BETA Télé", "beta.de");       // pass 2 of source 1 wins over pass 1 of source 2
    live("3", "Gamma", "");                  // empty guide id: name pass of source 2
    live("4", "DE: Delta Zwei FHD");         // fuzzy (source 2)
    live("5", "Omega News");                 // exact in source 2 beats fuzzy in source 1
    live("6", "France 2");                   // key "2": too short
    live("7", "Nothing Alike");
    live("8", "us: omega news usa");         // fuzzy: first source with the key wins

    EXPECT_EQ(map(false), 4);
    EXPECT_EQ(mappings(), (std::vector<std::string>{"pl::1|s1|alpha.fr|0", "pl::2|s1|beta.fr|0", "pl::3|s2|gamma.de|0",
                                                    "pl::5|s2|omega.de|0"}));
    EXPECT_EQ(map(true), 2);
    EXPECT_EQ(mappings(), (std::vector<std::string>{"pl::1|s1|alpha.fr|0", "pl::2|s1|beta.fr|0", "pl::3|s2|gamma.de|0",
                                                    "pl::4|s2|delta.de|0", "pl::5|s2|omega.de|0",
                                                    "pl::8|s1|news.fr|0"}));
    // Nothing left to map: a second run makes nothing.
    EXPECT_EQ(map(true), 0);
}

TEST_F(Mapping, NamePassLooksEachNameUpAndTakesTheSmallestId) {
    guide("s1", "zeta.b", "Zeta");
    guide("s1", "zeta.a", "Zeta");
    live("1", "ZETA");
    EXPECT_EQ(map(false), 1);
    EXPECT_EQ(mappings(), (std::vector<std::string>{"pl::1|s1|zeta.a|0"}));
    // Led by the playlist's channels, each name looked up in the guide's
    // name index: never a walk of the playlist per guide channel.
    std::string plan;
    for (const auto& row : app.rows(std::string("EXPLAIN QUERY PLAN ") + kAutoMapByNameSql)) plan += row + "\n";
    EXPECT_NE(plan.find("SEARCH ec USING INDEX idx_epg_channels_name (name_folded=?)"), std::string::npos) << plan;
}

TEST_F(Mapping, DisabledSourcesAndManualMappings) {
    app.exec("UPDATE epg_sources SET enabled=0");
    guide("s1", "a", "Alpha");
    live("1", "Alpha", "a");
    live("2", "Beta");
    EXPECT_EQ(map(true), 0);
    app.exec("UPDATE epg_sources SET enabled=1");

    // The user's mapping is never replaced, not even by an exact match.
    ok("set_epg_mapping", {{"channelId", "pl::1"}, {"sourceId", "s2"}, {"epgChannelId", "elsewhere"}});
    EXPECT_EQ(map(true), 0);
    EXPECT_EQ(ok("get_epg_mapping", {{"channelId", "pl::1"}}),
              Json({{"sourceId", "s2"}, {"channelId", "elsewhere"}, {"manual", true}, {"name", nullptr}}));
    ok("set_epg_mapping", {{"channelId", "pl::2"}, {"sourceId", "s1"}, {"epgChannelId", "a"}});
    EXPECT_EQ(ok("get_epg_mapping", {{"channelId", "pl::2"}})["name"], "Alpha");
    // A missing id, or a null one, clears; then the automatic mapping may map it.
    ok("set_epg_mapping", {{"channelId", "pl::1"}, {"sourceId", "s1"}, {"epgChannelId", nullptr}});
    ok("set_epg_mapping", {{"channelId", "pl::2"}});
    EXPECT_TRUE(ok("get_epg_mapping", {{"channelId", "pl::1"}}).is_null());
    EXPECT_EQ(map(false), 1);
    EXPECT_EQ(ok("get_epg_mapping", {{"channelId", "pl::1"}})["manual"], false);
    EXPECT_NE(error("set_epg_mapping", {{"channelId", "pl::ghost"}, {"sourceId", "s1"}, {"epgChannelId", "a"}})
                  .find("FOREIGN KEY"),
              std::string::npos);
}

TEST_F(Mapping, ListEpgChannels) {
    source("off", 3, false);
    guide("s1", "b", "Bravo Télé");
    guide("s2", "a", "Alpha");
    guide("off", "c", "Charlie 100%");
    app.add_playlist("other", "m3u", std::nullopt, std::nullopt, std::nullopt);
    app.exec("INSERT INTO epg_sources(id, playlist_id, name) VALUES('x','other','X')");
    guide("x", "z", "Alpha elsewhere");

    const Json all = ok("list_epg_channels", {{"playlistId", "pl"}});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], Json({{"sourceId", "s2"}, {"channelId", "a"}, {"name", "Alpha"}, {"icon", "http://img/a"},
                            {"sourceName", "Source s2"}}));
    EXPECT_EQ(all[1]["name"], "Bravo Télé");
    EXPECT_EQ(all[2]["sourceId"], "off");  // disabled sources are listed too
    // The search is folded; LIKE wildcards stay wildcards.
    EXPECT_EQ(ok("list_epg_channels", {{"playlistId", "pl"}, {"search", "TELE"}})[0]["channelId"], "b");
    EXPECT_EQ(ok("list_epg_channels", {{"playlistId", "pl"}, {"search", "a_p"}}).size(), 1u);
    EXPECT_EQ(ok("list_epg_channels", {{"playlistId", "pl"}, {"search", "%"}}).size(), 3u);
    EXPECT_EQ(ok("list_epg_channels", {{"playlistId", "pl"}, {"limit", 2}}).size(), 2u);
    EXPECT_EQ(ok("list_epg_channels", {{"playlistId", "pl"}, {"search", "zulu"}}), Json::array());
}

}  // namespace
}  // namespace orvane
