// Profile forms, the repair of the profile list, and the scoping of SQL and
// key-value keys to a profile, the latter on a real database file.
#include <gtest/gtest.h>

#include "core/kv.h"
#include "profiles/profiles.h"
#include "settings_test_support.h"

namespace orvane {
namespace {

using testing::TempFolder;

// Builds a profile with no PIN hash, kids off and creation time 0, so each case varies only the
// id, name or avatar it is about.
Profile profile(std::string id, std::string name = "N", std::string avatar = "user") {
    return Profile{std::move(id), std::move(name), std::move(avatar), std::nullopt, false, 0};
}

// Reduces a profile list to its ids in list order, which is what the normalisation cases compare.
std::vector<std::string> ids(const Profiles& p) {
    std::vector<std::string> out;
    for (const auto& x : p.list) out.push_back(x.id);
    return out;
}

TEST(ProfileRules, NormalisationRepairsTheList) {
    struct Case {
        const char* what;
        std::vector<Profile> list;
        std::string current;
        std::vector<std::string> ids;
        std::string current_after;
    };
    // Traced cases: in the second, "Main" fails on its capital, "p-1" on its hyphen, and the empty
    // and 25-character ids on length, which leaves the 24-character one, and main is inserted at
    // the front. In the fourth, main moves first and the list keeps six entries, so p6 is dropped;
    // the current id p6 is then no longer listed and falls back to main.
    const Case cases[] = {
        {"empty list gets main", {}, "", {"main"}, "main"},
        {"invalid ids dropped",
         {profile("Main"), profile("p-1"), profile(""), profile(std::string(25, 'a')), profile(std::string(24, 'a'))},
         "",
         {"main", std::string(24, 'a')},
         "main"},
        {"first of a repeated id wins", {profile("main"), profile("p1", "first"), profile("p1", "second")}, "p1",
         {"main", "p1"}, "p1"},
        {"main moves to the front, the sixth after it is dropped",
         {profile("p1"), profile("p2"), profile("p3"), profile("p4"), profile("p5"), profile("p6"), profile("main")},
         "p6",
         {"main", "p1", "p2", "p3", "p4", "p5"},
         "main"},
        {"current naming no profile", {profile("main"), profile("p1")}, "p9", {"main", "p1"}, "main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own record because normalize_profiles edits it in place.
        Profiles p{c.list, c.current, false};
        normalize_profiles(p);
        EXPECT_EQ(ids(p), c.ids);
        EXPECT_EQ(p.current, c.current_after);
    }

    Profiles p{{profile("main", "  Boss ", "Cat"), profile("p1", "Kid", std::string(17, 'a'))}, "main", true};
    p.list[0].kids = true;
    p.list[1].kids = true;
    p.list[1].pin_hash = "h";
    p.list[1].created_at = 42;
    // Main's name is trimmed, its capitalised avatar becomes "user" and its kids flag is cleared.
    // p1's 17-character avatar is one over the 16 allowed and also becomes "user", while its PIN
    // hash, kids flag and creation time are kept. askAtStartup passes through unchanged.
    normalize_profiles(p);
    EXPECT_EQ(p.list[0], (Profile{"main", "Boss", "user", std::nullopt, false, 0}));
    EXPECT_EQ(p.list[1], (Profile{"p1", "Kid", "user", "h", true, 42}));
    EXPECT_TRUE(p.ask_at_startup);

    // A missing main profile is inserted with its fixed values.
    Profiles none{{profile("p1")}, "p1", false};
    normalize_profiles(none);
    EXPECT_EQ(none.list[0], (Profile{"main", "", "user", std::nullopt, false, 0}));
    // The current id stays p1 because p1 is listed and valid; only a current id naming no listed
    // profile falls back to main.
    EXPECT_EQ(none.current, "p1");
}

TEST(ProfileRules, NamesAreSanitised) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Anna\a  ", "Anna"},
        {std::string(30, 'x'), std::string(24, 'x')},
        {std::string(23, 'x') + " y", std::string(23, 'x')},       // the 24th character is a space
        {"\t\x7f Zoé\xc2\x85", "Zoé"},                              // DEL, and NEL (U+0085) as controls
        {"\xe2\x80\x83Léa\xe3\x80\x80", "Léa"},                     // EM SPACE and IDEOGRAPHIC SPACE trimmed
        {"Ann\na", "Anna"},
        {std::string(24, 'x') + "é", std::string(24, 'x')},
        {"ééééééééééééééééééééééééé", "éééééééééééééééééééééééé"},  // 25 scalar values, 50 bytes
        {"", ""},
    };
    // Traces: the 24-character cut comes before the trim, so 23 x's followed by a space lose the
    // space. é counts as one character though it is two bytes, so 25 of them keep 24. Controls are
    // removed inside the name as well as at its ends.
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_profile_name(in), out) << in;
}

TEST(ProfileRules, FormsOfIdsAvatarsAndPins) {
    EXPECT_TRUE(is_valid_profile_id("main"));
    EXPECT_TRUE(is_valid_profile_id("p3f9a0c41d7"));
    // Ids are judged on form alone: lowercase ASCII letters and digits, and at most 24 characters,
    // so the 25-character id is one over.
    for (const char* bad : {"", "Main", "p-1", "p 1", "é", "aaaaaaaaaaaaaaaaaaaaaaaaa"}) EXPECT_FALSE(is_valid_profile_id(bad)) << bad;
    // Avatars allow up to 16 lowercase characters, so 17 characters or a capital letter is
    // refused.
    EXPECT_TRUE(is_valid_avatar("aaaaaaaaaaaaaaaa"));
    EXPECT_FALSE(is_valid_avatar("aaaaaaaaaaaaaaaaa"));
    EXPECT_FALSE(is_valid_avatar("Cat"));
    for (const char* good : {"1234", "12345678"}) EXPECT_TRUE(is_profile_pin_form(good)) << good;
    // A PIN is 4 to 8 ASCII digits. Digits from another script, a leading space or a letter fail.
    for (const char* bad : {"", "123", "123456789", "12a4", " 1234", "١٢٣٤"}) EXPECT_FALSE(is_profile_pin_form(bad)) << bad;
}

TEST(ProfileRules, ActiveProfileResolution) {
    Profiles p{{profile("main"), profile("p1")}, "p1", false};
    EXPECT_EQ(resolve_profile_id(p), "p1");
    EXPECT_EQ(find_current_profile(p)->id, "p1");
    p.current = "p2";
    // An unlisted current id resolves to main, yet find_current_profile returns nullptr rather
    // than the main record.
    EXPECT_EQ(resolve_profile_id(p), "main");
    EXPECT_EQ(find_current_profile(p), nullptr);
    // A listed profile whose id is not valid (an unnormalised record) never scopes anything.
    Profiles raw{{profile("Bad")}, "Bad", false};
    EXPECT_EQ(resolve_profile_id(raw), "main");
}

TEST(ProfileRules, SqlAndKeysAreScopedToTheProfile) {
    EXPECT_EQ(scope_sql_to_profile("a=@@P OR b=@@P", "p1"), "a='p1' OR b='p1'");
    // An id that is not of valid form is replaced by main, so its quote never reaches the SQL
    // text.
    EXPECT_EQ(scope_sql_to_profile("a=@@P", "x' OR '1'='1"), "a='main'");
    EXPECT_EQ(scope_sql_to_profile("a=@@P", "Main"), "a='main'");
    // Only the exact token @@P is replaced; "@@ P" with a space stays as written.
    EXPECT_EQ(scope_sql_to_profile("no placeholder @@ P", "p1"), "no placeholder @@ P");

    EXPECT_EQ(profile_kv_key("kids2", "hidden_channels:abc"), "p:kids2:hidden_channels:abc");
    // Main, the empty id and ids of invalid form all get the bare key, so main's data lives under
    // unprefixed keys while other profiles get "p:<id>:".
    for (const char* bare : {"main", "", "Main", "aaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_EQ(profile_kv_key(bare, "hidden_channels:abc"), "hidden_channels:abc") << bare;
}

TEST(ProfileRules, ScopedQueriesAndProfileDataOnARealDatabase) {
    TempFolder dir;
    auto db = open_database(dir / "korvalink.sqlite");
    auto conn = db->lock();
    conn->exec("INSERT INTO playlists(id, name, kind, added_at) VALUES('pl', 'List', 'm3u', 0)");
    // p12 is included because its id and its "p:p12:" keys begin like p1's, which shows that
    // deletion matches whole ids rather than prefixes.
    for (const char* who : {"main", "p1", "p12"}) {
        for (const char* item : {"pl::1", "pl::2"}) {
            conn->prepare("INSERT INTO favorites(profile_id, item_id, kind, playlist_id, added_at) VALUES(?1, ?2, 'live', 'pl', 0)")
                .bind(1, who).bind(2, std::string(item) + "-" + who).run();
            conn->prepare("INSERT INTO history(profile_id, item_id, kind, playlist_id, watched_at) VALUES(?1, ?2, 'movie', 'pl', 0)")
                .bind(1, who).bind(2, std::string(item) + "-" + who).run();
        }
        kv_set(*conn, profile_kv_key(who, "hidden_channels:pl"), "[\"x\"]");
        kv_set(*conn, profile_kv_key(who, "order:fav:pl"), "[]");
    }
    // A key with no profile prefix, which the deletion must leave alone.
    kv_set(*conn, "order:pl:*", "[]");

    auto favourites_of = [&](const std::string& who) {
        std::vector<std::string> out;
        auto st = conn->prepare(scope_sql_to_profile("SELECT item_id FROM favorites WHERE profile_id=@@P ORDER BY item_id", who));
        while (st.step()) out.push_back(st.text(0));
        return out;
    };
    EXPECT_EQ(favourites_of("p1"), (std::vector<std::string>{"pl::1-p1", "pl::2-p1"}));
    // The whole string is not a valid id, so the query reads main's rows and the OR 1=1 text
    // cannot widen it.
    EXPECT_EQ(favourites_of("nobody' OR 1=1 --"), (std::vector<std::string>{"pl::1-main", "pl::2-main"}));

    delete_profile_data(*conn, "p1");
    auto count = [&](const char* sql) {
        auto st = conn->prepare(sql);
        st.step();
        return st.int64(0);
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM favorites WHERE profile_id='p1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM history WHERE profile_id='p1'"), 0);
    // Each table had six rows; removing p1's two leaves four, p12's included.
    EXPECT_EQ(count("SELECT COUNT(*) FROM favorites"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM history"), 4);
    EXPECT_FALSE(kv_get(*conn, "p:p1:hidden_channels:pl").has_value());
    EXPECT_FALSE(kv_get(*conn, "p:p1:order:fav:pl").has_value());
    EXPECT_EQ(kv_get(*conn, "p:p12:hidden_channels:pl"), "[\"x\"]");
    EXPECT_EQ(kv_get(*conn, "hidden_channels:pl"), "[\"x\"]");
    EXPECT_EQ(kv_get(*conn, "order:pl:*"), "[]");

    // Nothing for the main profile or an id that is not valid.
    delete_profile_data(*conn, "main");
    delete_profile_data(*conn, "*");
    EXPECT_EQ(count("SELECT COUNT(*) FROM favorites"), 4);
    // Five keys remain: two each for main and p12, plus the shared order key. Deleting main or "*"
    // removed none of them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kv"), 5);
}

}  // namespace
}  // namespace orvane
