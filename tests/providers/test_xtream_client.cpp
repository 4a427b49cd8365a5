// The Xtream client: account forms, addresses, lenient readers, and the JSON
// call and login against the fake panel.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated Faults{...}

#include "commands/xtream_commands.h"
#include "core/db.h"
#include "core/kv.h"
#include "support/deep_json.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "fakes/test_app.h"
#include "core/text.h"
#include "providers/xtream/xtream.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {
namespace {

using fake::FakeServer;
using fake::Faults;
using fake::XtreamPanel;
using fake::generated_categories;

// Runs f and returns the what() text of any std::exception it throws, or "(no error)" when it
// returns normally, so each case can compare error texts with a plain EXPECT_EQ. Exceptions not
// derived from std::exception are not caught and fail the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(XtreamAccount, ServerAddressForms) {
    struct Case { const char* in; const char* base; };
    const Case cases[] = {
        {"  host:8080/player_api.php/  ", "http://host:8080"},
        {"https://host/xmltv.php", "https://host"},
        {"http://host/get.php", "http://host"},
        {"http://host/panel/", "http://host/panel"},
        {"HOST", "http://HOST"},
    };
    // The input text is streamed into the failure message, so a broken case names itself.
    for (const auto& c : cases) EXPECT_EQ(xtream_account_new(c.in, "u", "p").base, c.base) << c.in;
}

TEST(XtreamAccount, ListAddressForms) {
    // parse_xtream_list_url returns an optional tuple of base address, username and password taken
    // from a get.php list address.
    auto parts = parse_xtream_list_url("http://host:8080/get.php?username=a&password=b&type=m3u_plus&output=ts");
    ASSERT_TRUE(parts);
    EXPECT_EQ(std::get<0>(*parts), "http://host:8080");
    EXPECT_EQ(std::get<1>(*parts), "a");
    EXPECT_EQ(std::get<2>(*parts), "b");

    // Blanks around the address are trimmed, the default port :80 and the path before get.php are
    // dropped from the base, and query values are form-decoded, so "a+b" gives "a b" and "p%26q"
    // gives "p&q".
    auto default_port = parse_xtream_list_url(" http://host:80/x/get.php?username=a+b&password=p%26q ");
    ASSERT_TRUE(default_port);
    EXPECT_EQ(std::get<0>(*default_port), "http://host");
    EXPECT_EQ(std::get<1>(*default_port), "a b");
    EXPECT_EQ(std::get<2>(*default_port), "p&q");

    // Rejected forms: a non-http scheme, a missing password, an empty password and text that is
    // not an address at all.
    EXPECT_FALSE(parse_xtream_list_url("ftp://host/get.php?username=a&password=b"));
    EXPECT_FALSE(parse_xtream_list_url("http://host/get.php?username=a"));
    EXPECT_FALSE(parse_xtream_list_url("http://host/get.php?username=a&password="));
    EXPECT_FALSE(parse_xtream_list_url("not a url"));
}

// xtream_account_of_playlist chooses its source by kind: an xtream list needs server_url, an m3u
// list must carry a get.php address with credentials in m3u_url, and every other kind is refused
// with its own text.
TEST(XtreamAccount, OfPlaylistByKind) {
    fake::TestApp app;
    Playlist p;
    p.kind = "xtream";
    EXPECT_EQ(error_of([&] { xtream_account_of_playlist(app.state(), p); }), "missing server url");
    p.server_url = "host";
    // A server address alone is enough; the username simply comes back empty.
    EXPECT_EQ(xtream_account_of_playlist(app.state(), p).username, "");
    p.kind = "m3u";
    EXPECT_EQ(error_of([&] { xtream_account_of_playlist(app.state(), p); }), "not an Xtream account list");
    p.m3u_url = "http://h/get.php?username=a&password=b";
    EXPECT_EQ(xtream_account_of_playlist(app.state(), p).base, "http://h");
    p.kind = "stalker";
    EXPECT_EQ(error_of([&] { xtream_account_of_playlist(app.state(), p); }), "not an Xtream list");
}

TEST(XtreamAddresses, CredentialsArePercentEncodedEverywhere) {
    // Encoding is byte by byte on UTF-8: space gives %20, + gives %2B, and 'é' gives its two bytes
    // %C3%A9.
    EXPECT_EQ(percent_encode("a b+é"), "a%20b%2B%C3%A9");
    const auto account = xtream_account_new("http://h:1", "a b", "p&q");
    // With no action the query holds only the credentials; extra parameters follow the action and
    // are encoded the same way, so "4 2" becomes 4%202.
    EXPECT_EQ(xtream_api_url(account, std::nullopt), "http://h:1/player_api.php?username=a%20b&password=p%26q");
    EXPECT_EQ(xtream_api_url(account, "get_simple_data_table", {{"stream_id", "4 2"}}),
              "http://h:1/player_api.php?username=a%20b&password=p%26q&action=get_simple_data_table&stream_id=4%202");
    // An empty extension falls back to .mp4 for films, while the series address uses the given
    // "mkv".
    EXPECT_EQ(xtream_movie_url(account, "17", ""), "http://h:1/movie/a%20b/p%26q/17.mp4");
    EXPECT_EQ(xtream_series_url(account, "9", "mkv"), "http://h:1/series/a%20b/p%26q/9.mkv");
    EXPECT_EQ(xtream_xmltv_url(account), "http://h:1/xmltv.php?username=a%20b&password=p%26q");
    // host_of_url strips scheme, user info, port, path and query; text it cannot parse gives an
    // empty string rather than an error.
    EXPECT_EQ(host_of_url("http://user:pw@example.test:8080/x?y"), "example.test");
    EXPECT_EQ(host_of_url("::"), "");
}

// The lenient readers accept the loose types panels send instead of throwing on them.
TEST(XtreamFields, LenientReaders) {
    const Json o = Json::parse(R"({"t":" 42 ","r":"4.7","n":"-4.7","e":" 1e3 ","empty":"","abc":"abc","yes":true,
        "zero":0,"half":2.5,"null":null,"big":18446744073709551615,"arr":[1],"neg":-3,"plus":"+5"})");
    struct I { const char* key; std::optional<std::int64_t> want; };
    // json_i64 reads numbers and numeric strings with blanks, a sign, decimals or an exponent,
    // cutting the fraction toward zero (4.7 gives 4, -4.7 gives -4, 2.5 gives 2); true gives 1, a
    // value past the range gives INT64_MAX, and empty text, words, arrays and missing keys give
    // nullopt.
    for (const I& c : {I{"t", 42}, I{"r", 4}, I{"n", -4}, I{"e", 1000}, I{"empty", std::nullopt},
                       I{"abc", std::nullopt}, I{"yes", 1}, I{"big", INT64_MAX}, I{"arr", std::nullopt},
                       I{"neg", -3}, I{"plus", 5}, I{"missing", std::nullopt}, I{"half", 2}})
        EXPECT_EQ(json_i64(o, c.key), c.want) << c.key;
    struct T { const char* key; std::optional<std::string> want; };
    // json_text writes numbers and booleans as their text and keeps strings untouched, blanks
    // included, but treats an empty string like null and gives nullopt for arrays.
    for (const T& c : {T{"zero", "0"}, T{"half", "2.5"}, T{"empty", std::nullopt}, T{"null", std::nullopt},
                       T{"t", " 42 "}, T{"yes", "true"}, T{"arr", std::nullopt}})
        EXPECT_EQ(json_text(o, c.key), c.want) << c.key;
    // json_f64 reads numeric strings but not booleans; on a value that is not an object json_i64
    // gives nullopt instead of throwing.
    EXPECT_EQ(json_f64(o, "r"), 4.7);
    EXPECT_EQ(json_f64(o, "yes"), std::nullopt);
    EXPECT_EQ(json_i64(Json::array(), "t"), std::nullopt);
}

TEST(XtreamRecords, ItemReaders) {
    auto film = read_xtream_movie_item(Json::parse(
        R"({"stream_id":7,"title":"T","cover":"c.jpg","rating_5based":"4.5","release_date":"2019-05-01","tmdb_id":12,"is_adult":"1"})"));
    ASSERT_TRUE(film);
    EXPECT_EQ(film->stream_id, "7");
    EXPECT_EQ(film->name, "T");
    EXPECT_EQ(film->poster, "c.jpg");
    // rating_5based "4.5" is doubled onto the ten-point scale, giving 9.0.
    EXPECT_EQ(film->rating, 9.0);
    // The year is the first four characters of release_date.
    EXPECT_EQ(film->year, "2019");
    EXPECT_EQ(film->tmdb_id, "12");
    EXPECT_TRUE(film->is_adult);

    // A category with no name gets the default "Sans nom"; parent_id 0 counts as no parent, while
    // a nonzero one, number or string, is kept as text.
    auto category = read_xtream_category(Json::parse(R"({"category_id":3,"parent_id":0})"));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->name, "Sans nom");
    EXPECT_FALSE(category->parent_id);
    EXPECT_EQ(read_xtream_category(Json::parse(R"({"category_id":"3","parent_id":"12"})"))->parent_id, "12");

    auto series = read_xtream_series_item(Json::parse(
        R"({"series_id":"5","name":"S","backdrop_path":["b1","b2"],"releaseDate":"ÉtéX","youtube_trailer":{"k":1}})"));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->backdrop, "b1");
    EXPECT_EQ(series->year, "ÉtéX");  // four characters, not bytes
    EXPECT_EQ(series->youtube_trailer, Json::parse(R"({"k":1})"));
    // An empty backdrop string stays empty rather than becoming a missing value.
    EXPECT_EQ(read_xtream_series_item(Json::parse(R"({"series_id":"5","backdrop_path":""})"))->backdrop, "");

    // num and tv_archive are read from strings, a missing name becomes empty text, and is_adult 0
    // reads as false.
    auto live = read_xtream_live_item(Json::parse(R"({"stream_id":"1","num":"3","tv_archive":"1","is_adult":0})"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->name, "");
    EXPECT_EQ(live->num, 3);
    EXPECT_EQ(live->tv_archive, 1);
    EXPECT_FALSE(live->is_adult);

    // A live item must be an object with a non-empty stream_id; anything else gives nullopt, which
    // lets callers skip it.
    for (const char* bad : {R"({"name":"no id"})", R"({"stream_id":""})", "[1]", "\"text\"", "null"})
        EXPECT_FALSE(read_xtream_live_item(Json::parse(bad))) << bad;
}

TEST(XtreamRecords, MaybeBase64) {
    struct C { std::string in, out; };
    // Blanks inside are skipped, missing padding is tolerated and '_' is accepted as a base64
    // character. "News", "Film" and "AAEC" use only base64 characters yet come back unchanged, so
    // a decode that succeeds does not by itself decide the result; a stray '*' or a length of five
    // also leaves the text as it is.
    for (const C& c : {C{"SGVsbG8=", "Hello"}, C{"SGVs bG8=", "Hello"}, C{"News", "News"}, C{"Film", "Film"},
                       C{"   ", "   "}, C{"", ""}, C{"w6l0w6k=", "été"}, C{"AAEC", "AAEC"}, C{"SGVsbG8", "Hello"},
                       C{"SGVsbG8_", "Hello?"}, C{"SGV*bG8=", "SGV*bG8="}, C{"AAAAA", "AAAAA"}})
        EXPECT_EQ(decode_maybe_base64(c.in), c.out) << c.in;
}

// The credentials hold a space and an ampersand so every request shows whether encoding was
// applied. server is declared first, so it exists before panel registers on it and before account
// reads its url.
class XtreamPanelTest : public ::testing::Test {
protected:
    FakeServer server;
    XtreamPanel panel{server, "a b", "p&q"};
    XtreamAccount account = xtream_account_new(server.url(""), "a b", "p&q");
};

TEST_F(XtreamPanelTest, JsonCallErrorTexts) {
    const std::string url = xtream_api_url(account, "get_live_categories");
    struct C { Faults faults; std::string want; };
    // The status is checked before the content type: a 403 HTML page names the status and the host
    // only, a 200 HTML page reports a wrong address, and a body of just a byte-order mark and
    // blanks counts as empty.
    const C cases[] = {
        {Faults{.status = 403, .html = true}, "Xtream API HTTP 403 (127.0.0.1)"},
        {Faults{.html = true}, "Xtream API not found at this URL (received HTML instead of JSON)"},
        {Faults{.empty = true, .bom = true, .trailing = " \n\t "}, "Xtream API returned an empty response"},
    };
    for (const auto& c : cases) {
        panel.set_faults("get_live_categories", c.faults);
        EXPECT_EQ(error_of([&] { xtream_get_json(account, url); }), c.want);
    }
    panel.set_json("get_live_categories", generated_categories(20));
    // Cutting the connection partway through the body surfaces the transport reader's own text,
    // prefixed "xtream read body: ".
    panel.set_faults("get_live_categories", Faults{.drop_after = 5});
    const std::string cut = error_of([&] { xtream_get_json(account, url); });
    EXPECT_EQ(cut.rfind("xtream read body: ", 0), 0u) << cut;
    // Text after a complete JSON value makes the whole answer invalid.
    panel.set_faults("get_live_categories", Faults{.trailing = "x"});
    EXPECT_EQ(error_of([&] { xtream_get_json(account, url); }).rfind("Xtream API returned invalid JSON: ", 0), 0u);

    // A byte-order mark and blanks around a valid answer are fine.
    panel.set_json("get_live_categories", Json::parse(R"([{"category_id":"1","category_name":"News"},{"x":1}])"));
    panel.set_faults("get_live_categories", Faults{.bom = true, .trailing = "\n  "});
    // xtream_categories drops the element without a category_id, so one of the two remains.
    const auto categories = xtream_categories(account, "get_live_categories");
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].name, "News");

    // An object where a list is expected gives no categories rather than an error.
    panel.set_json("get_live_categories", Json::object());
    panel.clear_faults();
    EXPECT_TRUE(xtream_categories(account, "get_live_categories").empty());
}

TEST_F(XtreamPanelTest, TransportFailureNamesNoCredentials) {
    // With the server stopped the request fails before any answer; the message must carry neither
    // the encoded password nor the endpoint path.
    server.stop();
    const std::string text = error_of([&] { xtream_login(account); });
    EXPECT_EQ(text.rfind("xtream request failed: ", 0), 0u) << text;
    EXPECT_EQ(text.find("p%26q"), std::string::npos) << text;
    EXPECT_EQ(text.find("player_api"), std::string::npos) << text;
}

TEST_F(XtreamPanelTest, LoginAnswers) {
    const auto info = xtream_login(account);
    EXPECT_EQ(info.status, "Active");
    EXPECT_EQ(info.exp_date, 1893456000);
    EXPECT_EQ(info.max_connections, 2);
    EXPECT_EQ(info.active_connections, 0);
    EXPECT_FALSE(info.is_trial);
    EXPECT_EQ(info.allowed_output_formats, (std::vector<std::string>{"m3u8", "ts"}));
    EXPECT_EQ(info.server_timezone, "Europe/Paris");
    // Login is a single request whose query holds only the credentials; requests("") selects
    // requests with no action.
    const auto requests = panel.requests("");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "username=a%20b&password=p%26q");

    struct C { const char* answer; const char* error; };
    // auth "0" is a refusal, while an answer without user_info, or one that is not an object, is a
    // failed login with another text.
    for (const C& c : {C{R"({"user_info":{"auth":"0"}})", "Xtream login refused (bad username or password)"},
                       C{R"({"server_info":{}})", "Xtream login failed: no user_info in response"},
                       C{R"([1,2])", "Xtream login failed: no user_info in response"}}) {
        panel.set_login(Json::parse(c.answer));
        EXPECT_EQ(error_of([&] { xtream_login(account); }), c.error) << c.answer;
    }
    // Nesting beyond 256 levels is rejected while parsing, at the top or deep inside user_info,
    // and reported as invalid JSON.
    for (const std::string& deep : {testing::deep_json_arrays(), testing::deep_json_objects(),
                                    R"({"user_info":{"auth":1,"x":)" + testing::deep_json_arrays() + "}}"}) {
        panel.set_body("", deep);
        EXPECT_EQ(error_of([&] { xtream_login(account); }),
                  "Xtream API returned invalid JSON: JSON nested deeper than 256 levels");
    }
    // is_trial "1" reads as true, the non-string 3 in the formats list is dropped, and a missing
    // timezone gives an empty optional.
    panel.set_login(Json::parse(R"({"user_info":{"is_trial":"1","allowed_output_formats":["ts",3]}})"));
    const auto accepted = xtream_login(account);  // no auth: accepted
    EXPECT_TRUE(accepted.is_trial);
    EXPECT_EQ(accepted.allowed_output_formats, std::vector<std::string>{"ts"});
    EXPECT_FALSE(accepted.server_timezone);
}

TEST_F(XtreamPanelTest, DayListingsSkipBadElementsAndDecodeTexts) {
    // The first title is decoded from base64 while "News" stays as it is; the second element and
    // the bare 7 are skipped, and the third, with no timestamps at all, is kept with empty ones.
    panel.set_json("get_simple_data_table", Json::parse(R"({"epg_listings":[
        {"id":"1","title":"SGVsbG8=","description":"News","start_timestamp":"1700000000","stop_timestamp":"1700003600"},
        {"id":"2","title":"x","start_timestamp":1700000000},
        {"id":"3","title":"Film"}, 7]})"));
    const auto listings = xtream_day_listings(account, "42");
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].title, "Hello");
    EXPECT_EQ(listings[0].description, "News");
    EXPECT_EQ(listings[1].id, "3");
    EXPECT_EQ(listings[1].start_timestamp, "");
    // The channel id travels as the stream_id query parameter.
    EXPECT_EQ(panel.requests("get_simple_data_table").at(0).param("stream_id"), "42");
}

TEST_F(XtreamPanelTest, AccountInfoCommandUsesTheCacheUnlessLive) {
    fake::TestApp app;
    app.add_playlist("pl", "xtream", server.url(""), "a b", "p&q");
    app.add_playlist("m3u", "m3u", std::nullopt, std::nullopt, std::nullopt);
    Args args;
    args.set_json("id", "pl");

    // The first call logs in and stores the answer under the kv key xtream_account:<id>; the
    // result uses camelCase keys in a fixed order starting with status, expDate and
    // maxConnections.
    const Json first = cmd_xtream_account_info(app.state(), args);
    EXPECT_EQ(first["status"], "Active");
    EXPECT_EQ(first.dump().find(R"({"status":"Active","expDate":1893456000,"maxConnections":2,)"), 0u);
    EXPECT_EQ(panel.requests("").size(), 1u);

    // The panel now answers Expired, but without live the stored record is returned and no request
    // is made.
    panel.set_login(Json::parse(R"({"user_info":{"auth":1,"status":"Expired"}})"));
    EXPECT_EQ(cmd_xtream_account_info(app.state(), args)["status"], "Active");  // cached, no request
    EXPECT_EQ(panel.requests("").size(), 1u);

    // live forces a new login, and its answer replaces the stored record.
    args.set_json("live", true);
    EXPECT_EQ(cmd_xtream_account_info(app.state(), args)["status"], "Expired");
    EXPECT_EQ(panel.requests("").size(), 2u);
    EXPECT_NE(app.text("SELECT value FROM kv WHERE key='xtream_account:pl'").find("Expired"), std::string::npos);

    // An unreadable cache is no cache.
    app.exec("UPDATE kv SET value='{\"isTrial\":true}' WHERE key='xtream_account:pl'");
    Args plain;
    plain.set_json("id", "pl");
    EXPECT_EQ(cmd_xtream_account_info(app.state(), plain)["status"], "Expired");
    EXPECT_EQ(panel.requests("").size(), 3u);

    // A playlist of another kind gives null, while an unknown id throws.
    Args other;
    other.set_json("id", "m3u");
    EXPECT_TRUE(cmd_xtream_account_info(app.state(), other).is_null());
    other.set_json("id", "nope");
    EXPECT_EQ(error_of([&] { cmd_xtream_account_info(app.state(), other); }), "playlist not found");
}

TEST(XtreamAccountInfoRecord, ReaderRequiresItsKeys) {
    // The record reader needs both isTrial and allowedOutputFormats, and refuses a repeated key or
    // text that is not JSON.
    EXPECT_TRUE(xtream_account_info_from_text(R"({"isTrial":false,"allowedOutputFormats":[]})"));
    EXPECT_FALSE(xtream_account_info_from_text(R"({"isTrial":false})"));
    EXPECT_FALSE(xtream_account_info_from_text(R"({"isTrial":false,"allowedOutputFormats":[],"isTrial":true})"));
    EXPECT_FALSE(xtream_account_info_from_text("not json"));
}

}  // namespace
}  // namespace orvane
