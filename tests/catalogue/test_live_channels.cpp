// The live channel list, one channel, now and next, hidden channels, custom
// orders and renames, against a real database file.
#include <gtest/gtest.h>

#include "catalogue/channel_query.h"
#include "catalogue_fixture.h"

namespace orvane::testing {
namespace {

// Playlist P holds seven channels: a double space, accented and lower-case names, a "+1" channel,
// the adult c5 and c6 with no category. Playlist Q holds one channel named like c1.
class LiveChannels : public CatalogueTest {
protected:
    LiveChannels() {
        app.add_playlist("P", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.add_playlist("Q", "m3u", std::nullopt, std::nullopt, std::nullopt);
        add_channels("P", {
                              {"c1", "France 2", "news", 1},
                              {"c2", "Équipe  TV", "sport", 2, 0, 1},
                              {"c3", "arte", "news", 3, 0, 1},
                              {"c4", "Canal+1 HD", "sport", 4},
                              {"c5", "Nuit XXX", "adult", 5, 1},
                              {"c6", "Zoo", std::nullopt, 6},
                              {"c7", "café crème", "news", 7},
                          });
        add_channels("Q", {{"q1", "France 2", "news", 1}});
    }

    // Defaults playlistId to P and wraps the query under "q", as get_live_channels expects.
    Json page(Json q) {
        q["playlistId"] = q.value("playlistId", "P");
        return call("get_live_channels", Json{{"q", q}});
    }
};

TEST_F(LiveChannels, FiltersAndSortsAsATable) {
    // Favourites and history for profile main. The Q::q1 favourite belongs to another playlist and
    // must never show in P's lists.
    app.exec("INSERT INTO favorites(profile_id,item_id,kind,playlist_id,added_at,sort_order) VALUES"
             "('main','P::c3','live','P',10,2),('main','P::c1','live','P',20,1),('main','Q::q1','live','Q',5,0)");
    app.exec("INSERT INTO history(profile_id,item_id,kind,playlist_id,watched_at) VALUES"
             "('main','P::c6','live','P',100),('main','P::c1','live','P',300),('main','P::c3','live','P',200)");
    struct Case {
        const char* what;
        Json q;
        std::vector<std::string> want;
        std::int64_t total;
    };
    // Name order ignores ASCII case: "arte", then "café crème", then "Canal+1 HD". "Équipe  TV"
    // comes last because a capital accented letter sorts after ASCII. A limit of 0 is raised to
    // one row, and a negative offset reads from the first row.
    const std::vector<Case> cases = {
        {"stored order", Json::object(), {"c1", "c2", "c3", "c4", "c5", "c6", "c7"}, 7},
        {"category", {{"categoryId", "news"}}, {"c1", "c3", "c7"}, 3},
        {"favourites by sort order", {{"favorites", true}}, {"c1", "c3"}, 2},
        {"recent newest first", {{"recent", true}}, {"c1", "c3", "c6"}, 3},
        {"favourites that are recent", {{"favorites", true}, {"recent", true}}, {"c1", "c3"}, 2},
        {"search folded", {{"search", "  CAFE "}}, {"c7"}, 1},
        {"search accent typed", {{"search", "crème"}}, {"c7"}, 1},
        {"search blanks only", {{"search", "   "}}, {"c1", "c2", "c3", "c4", "c5", "c6", "c7"}, 7},
        {"search percent is a wildcard", {{"search", "a%e"}}, {"c1", "c3", "c7"}, 3},
        {"archive only", {{"archiveOnly", true}}, {"c2", "c3"}, 2},
        {"name ascending, capital accents after ASCII", {{"sort", "name_asc"}}, {"c3", "c7", "c4", "c1", "c5", "c6", "c2"}, 7},
        {"name descending", {{"sort", "name_desc"}}, {"c2", "c6", "c5", "c1", "c4", "c7", "c3"}, 7},
        {"sort word in capitals is the stored order", {{"sort", "NAME_ASC"}}, {"c1", "c2", "c3", "c4", "c5", "c6", "c7"}, 7},
        {"page", {{"offset", 2}, {"limit", 2}}, {"c3", "c4"}, 7},
        {"limit 0 gives one row", {{"limit", 0}}, {"c1"}, 7},
        {"negative offset reads from the start", {{"offset", -5}, {"limit", 1}}, {"c1"}, 7},
    };
    for (const auto& c : cases) {
        Json p = page(c.q);
        EXPECT_EQ(ids(p), c.want) << c.what;
        EXPECT_EQ(p.at("total"), c.total) << c.what;
        // The reply echoes the offset as sent, even the negative -5 of the last case.
        EXPECT_EQ(p.at("offset"), c.q.value("offset", 0)) << c.what;
    }
}

// The key order of a channel and of the page is part of the JSON contract. Without a mapped guide,
// "now" and "next" are left out.
TEST_F(LiveChannels, ChannelJsonKeepsItsKeyOrderAndLeavesOutNowAndNextWithoutGuide) {
    Json p = page({{"categoryId", "sport"}, {"limit", 1}});
    ASSERT_EQ(p.at("items").size(), 1u);
    std::vector<std::string> keys;
    for (auto it = p.at("items")[0].begin(); it != p.at("items")[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "playlistId", "streamId", "name", "logo", "categoryId", "groupName",
                                              "epgChannelId", "tvArchive", "tvArchiveDuration", "isAdult",
                                              "channelNumber", "favorite"}));
    std::vector<std::string> page_keys;
    for (auto it = p.begin(); it != p.end(); ++it) page_keys.push_back(it.key());
    EXPECT_EQ(page_keys, (std::vector<std::string>{"items", "total", "offset"}));
}

// A missing playlistId gets the same "list not found" message as an unknown one. A fractional
// limit, or favorites given as a string, is an "invalid" error.
TEST_F(LiveChannels, UnknownPlaylistAndBadArguments) {
    const std::string gone = "Liste introuvable : elle a été supprimée ou remplacée, revenez à l'accueil";
    EXPECT_EQ(error("get_live_channels", Json{{"q", {{"playlistId", "nope"}}}}), gone);
    EXPECT_EQ(error("get_live_channels", Json{{"q", Json::object()}}), gone);
    EXPECT_NE(error("get_live_channels", Json{{"q", {{"playlistId", "P"}, {"limit", 1.5}}}}).find("invalid"),
              std::string::npos);
    EXPECT_NE(error("get_live_channels", Json{{"q", {{"playlistId", "P"}, {"favorites", "yes"}}}}).find("invalid"),
              std::string::npos);
}

// 5100 channels in category bulk: a limit of 20000 is cut to 5000 rows, while total still counts
// all 5100. withEpg false skips the guide lookup.
TEST_F(LiveChannels, LimitIsClampedTo5000) {
    std::vector<Ch> many;
    for (int i = 0; i < 5100; ++i) many.push_back({"m" + std::to_string(i), "M", "bulk", 100 + i});
    add_channels("P", many);
    Json p = page({{"categoryId", "bulk"}, {"limit", 20000}, {"withEpg", false}});
    EXPECT_EQ(p.at("items").size(), 5000u);
    EXPECT_EQ(p.at("total"), 5100);
}

TEST_F(LiveChannels, AdultFilterHidesAdultChannelsEverywhere) {
    // The kid profile set up here hides adult channels from lists, from get_channel (which returns
    // null), and from favourite toggling.
    use_profile("kid", true);
    EXPECT_EQ(ids(page(Json::object())), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c6", "c7"}));
    EXPECT_TRUE(call("get_channel", {{"id", "P::c5"}}).is_null());
    EXPECT_EQ(call("get_channel", {{"id", "P::c1"}}).at("name"), "France 2");
    EXPECT_EQ(error("toggle_favorite", {{"kind", "live"}, {"itemId", "P::c5"}}),
              "Contenu réservé aux adultes : déverrouillez le contrôle parental");
}

TEST_F(LiveChannels, HidePlusOneSetting) {
    // Only "Canal+1 HD" (c4) is taken for a "+1" channel and hidden.
    update_settings(*app.state().settings, [](Settings& s) { s.hide_plus_one_channels = true; });
    Json p = page(Json::object());
    EXPECT_EQ(ids(p), (std::vector<std::string>{"c1", "c2", "c3", "c5", "c6", "c7"}));
}

TEST_F(LiveChannels, HiddenChannelsAndCategoriesPerProfile) {
    // Hiding the same channel twice stores it once. An id of no channel, P::gone, is still stored
    // in the list but never listed by get_hidden_channels.
    call("set_channel_hidden", {{"playlistId", "P"}, {"channelId", "P::c2"}, {"hidden", true}});
    call("set_channel_hidden", {{"playlistId", "P"}, {"channelId", "P::c2"}, {"hidden", true}});
    call("set_channel_hidden", {{"playlistId", "P"}, {"channelId", "P::gone"}, {"hidden", true}});
    EXPECT_EQ(app.text("SELECT value FROM kv WHERE key='hidden_channels:P'"), R"(["P::c2","P::gone"])");
    EXPECT_EQ(ids(call("get_hidden_channels", {{"playlistId", "P"}})), (std::vector<std::string>{"c2"}));
    EXPECT_EQ(ids(page(Json::object())), (std::vector<std::string>{"c1", "c3", "c4", "c5", "c6", "c7"}));
    EXPECT_EQ(page({{"includeHidden", true}}).at("total"), 7);
    // The totals leave out the hidden channels that the other filters keep,
    // and only those; an id listed twice or of no channel changes nothing.
    app.exec(R"(UPDATE kv SET value='["P::c2","P::gone","P::c3","P::c2","Q::q1"]' WHERE key='hidden_channels:P')");
    struct Total {
        Json q;
        std::int64_t want;
    };
    // Hidden are c2 and c3; the duplicate c2, P::gone and Q::q1 match nothing. Totals: all
    // channels 7−2=5; news c1,c3,c7 less c3 = 2; adult c5 = 1; archive c2,c3 both hidden = 0; "a"
    // matches c1,c3,c4,c7 less c3 = 3; paging leaves the total at 5.
    for (const Total& t : std::vector<Total>{{Json::object(), 5},
                                             {{{"categoryId", "news"}}, 2},
                                             {{{"categoryId", "adult"}}, 1},
                                             {{{"archiveOnly", true}}, 0},
                                             {{{"search", "a"}}, 3},
                                             {{{"offset", 3}, {"limit", 1}}, 5}})
        EXPECT_EQ(page(t.q).at("total"), t.want) << t.q.dump();
    EXPECT_EQ(ids(page({{"categoryId", "news"}})), (std::vector<std::string>{"c1", "c7"}));
    app.exec(R"(UPDATE kv SET value='["P::c2","P::gone"]' WHERE key='hidden_channels:P')");

    // A channel without category is hidden by an empty hidden category id.
    app.exec(R"(UPDATE playlists SET prefs_json=json_set(prefs_json,'$.hiddenLiveGroups',json('["","news"]')) WHERE id='P')");
    // The hidden groups "" and "news" remove c6 and c1,c3,c7, and c2 stays hidden by id, leaving
    // c4 and c5. includeHidden still counts all 7.
    EXPECT_EQ(ids(page(Json::object())), (std::vector<std::string>{"c4", "c5"}));
    EXPECT_EQ(page({{"includeHidden", true}}).at("total"), 7);

    // Another profile has its own hidden channels and categories.
    use_profile("p2");
    EXPECT_EQ(ids(page(Json::object())), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6", "c7"}));
    call("set_channel_hidden", {{"playlistId", "P"}, {"channelId", "P::c1"}, {"hidden", true}});
    // A profile other than main stores its list under a key starting with "p:<profile>:".
    EXPECT_EQ(app.text("SELECT value FROM kv WHERE key='p:p2:hidden_channels:P'"), R"(["P::c1"])");
    call("set_channel_hidden", {{"playlistId", "P"}, {"channelId", "P::c1"}, {"hidden", false}});
    // Unhiding the last channel leaves an empty array stored, not a missing key.
    EXPECT_EQ(app.text("SELECT value FROM kv WHERE key='p:p2:hidden_channels:P'"), "[]");

    // An unreadable stored list counts as empty.
    app.exec("UPDATE kv SET value='{\"a\":1}' WHERE key='hidden_channels:P'");
    use_profile("main");
    app.exec(R"(UPDATE playlists SET prefs_json=json_set(prefs_json,'$.hiddenLiveGroups',json('[]')) WHERE id='P')");
    // Main's list is now a JSON object, not an array, and with the groups cleared nothing is
    // hidden.
    EXPECT_EQ(page(Json::object()).at("total"), 7);
    EXPECT_EQ(call("get_hidden_channels", {{"playlistId", "P"}}), Json::array());
}

TEST_F(LiveChannels, CustomOrderOfAPage) {
    // The "*" order covers the list with no category and no favourites filter. On the page c1..c4,
    // channels without a place keep query order and come first, then c3 and c1 in their set order.
    call("set_channel_order", {{"playlistId", "P"}, {"categoryId", nullptr}, {"favorites", false}, {"ids", {"P::c3", "P::c1"}}});
    EXPECT_EQ(ids(page({{"limit", 4}})), (std::vector<std::string>{"c2", "c4", "c3", "c1"}));
    // The recent list shares the "*" list.
    app.exec("INSERT INTO history(profile_id,item_id,kind,playlist_id,watched_at) VALUES"
             "('main','P::c1','live','P',3),('main','P::c2','live','P',2),('main','P::c3','live','P',1)");
    // Recent order is c1, c2, c3 by watched_at. c2 has no place, so it comes first, followed by c3
    // and c1 from the "*" order.
    EXPECT_EQ(ids(page({{"recent", true}})), (std::vector<std::string>{"c2", "c3", "c1"}));
    // A category has its own list; the order never moves rows across pages.
    call("set_channel_order", {{"playlistId", "P"}, {"categoryId", "news"}, {"favorites", false}, {"ids", {"P::c7", "P::c1", "P::c7"}}});
    EXPECT_EQ(ids(page({{"categoryId", "news"}})), (std::vector<std::string>{"c3", "c1", "c7"}));
    EXPECT_EQ(ids(page({{"categoryId", "news"}, {"limit", 2}})), (std::vector<std::string>{"c3", "c1"}));
    // Favourites: per profile, whatever the category.
    call("toggle_favorite", {{"kind", "live"}, {"itemId", "P::c1"}});
    call("toggle_favorite", {{"kind", "live"}, {"itemId", "P::c2"}});
    call("set_channel_order", {{"playlistId", "P"}, {"categoryId", "news"}, {"favorites", true}, {"ids", {"P::c2", "P::c1"}}});
    // The favourites order is stored under one key per playlist, whatever category was sent.
    EXPECT_EQ(app.text("SELECT value FROM kv WHERE key='order:fav:P'"), R"(["P::c2","P::c1"])");
    EXPECT_EQ(ids(page({{"favorites", true}})), (std::vector<std::string>{"c2", "c1"}));
    // An empty list switches the order off.
    call("set_channel_order", {{"playlistId", "P"}, {"categoryId", nullptr}, {"favorites", false}, {"ids", Json::array()}});
    // With the order off, the stored order c1, c2, c3 returns.
    EXPECT_EQ(ids(page({{"limit", 3}})), (std::vector<std::string>{"c1", "c2", "c3"}));
}

TEST(ChannelOrder, MissingChannelsComeFirstInQueryOrder) {
    std::vector<LiveChannel> page;
    for (const char* id : {"c1", "c2", "c3", "c4"}) page.push_back(LiveChannel{.id = id});
    // Maps id to position: c3 at 0 and c1 at 1. c2 and c4 have no position, so they keep their
    // query order ahead of the placed channels.
    apply_channel_order({{"c3", 0}, {"c1", 1}}, page);
    std::vector<std::string> got;
    for (const auto& c : page) got.push_back(c.id);
    EXPECT_EQ(got, (std::vector<std::string>{"c2", "c4", "c3", "c1"}));
}

TEST_F(LiveChannels, RenameStoresTheFoldedNameUntilTheNextImport) {
    // Folding here lower-cases ASCII letters and strips accents from lower-case letters only: "Ça
    // ÉTÉ été" is stored as "Ça ÉtÉ ete". So a search for "ete" finds it, and renaming an unknown
    // channel returns null.
    call("rename_channel", {{"channelId", "P::c6"}, {"name", "Ça ÉTÉ été"}});
    EXPECT_EQ(app.text("SELECT name_folded FROM live_channels WHERE id='P::c6'"), "Ça ÉtÉ ete");
    EXPECT_EQ(ids(page({{"search", "ete"}})), (std::vector<std::string>{"c6"}));
    EXPECT_TRUE(call("rename_channel", {{"channelId", "P::none"}, {"name", "x"}}).is_null());
}

TEST_F(LiveChannels, NowAndNextFromTheMappedGuide) {
    const std::int64_t now = now_unix();
    app.exec("INSERT INTO epg_sources(id, playlist_id, name) VALUES('S','P','guide')");
    app.exec("INSERT INTO epg_mappings(live_channel_id, source_id, epg_channel_id) VALUES"
             "('P::c1','S','f2'),('P::c3','S','arte')");
    auto prog = [&](const std::string& ch, std::int64_t start, std::int64_t stop, const std::string& title) {
        app.exec("INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES('S','" + ch + "'," +
                 std::to_string(start) + "," + std::to_string(stop) + ",'" + title + "')");
    };
    // f2 has a finished programme, a current one, the next one and a later one, and only current
    // and next are reported. arte's only programme starts in 60 s, so c3 has "next" without "now",
    // and c7 has no mapping at all.
    prog("f2", now - 7200, now - 3600, "Old");
    prog("f2", now - 600, now + 600, "News");
    prog("f2", now + 600, now + 1800, "Film");
    prog("f2", now + 1800, now + 3600, "Late");
    prog("arte", now + 60, now + 600, "Soon");
    Json p = page({{"categoryId", "news"}});
    const Json& c1 = p.at("items")[0];
    EXPECT_EQ(c1.at("now").at("title"), "News");
    EXPECT_EQ(c1.at("now").at("channelId"), "f2");
    EXPECT_EQ(c1.at("next").at("title"), "Film");
    const Json& c3 = p.at("items")[1];
    EXPECT_FALSE(c3.contains("now"));
    EXPECT_EQ(c3.at("next").at("title"), "Soon");
    EXPECT_FALSE(p.at("items")[2].contains("next"));
    // withEpg false leaves out "now" even for a mapped channel.
    EXPECT_FALSE(page({{"categoryId", "news"}, {"withEpg", false}}).at("items")[0].contains("now"));

    // The guide offset moves the clock back: 15 minutes ago "News" had not
    // started, so there is no programme now and "News" is next.
    update_settings(*app.state().settings, [](Settings& s) { s.epg_time_offset_minutes = 15; });
    Json one = call("get_channel", {{"id", "P::c1"}});
    EXPECT_FALSE(one.contains("now"));
    EXPECT_EQ(one.at("next").at("title"), "News");
    // The reported start is the stored time, now−600, not shifted by the offset.
    EXPECT_EQ(one.at("next").at("start"), now - 600);
    EXPECT_TRUE(call("get_channel", {{"id", "P::none"}}).is_null());
}

}  // namespace
}  // namespace orvane::testing
