// The Stalker portal client: pure address, identity and reader rules, then
// requests against the fake portal on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/http.h"
#include "support/deep_json.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "providers/stalker/stalker.h"

namespace orvane {
namespace {

using fake::FakeServer;
using fake::Faults;
using fake::RecordedRequest;
using fake::Reply;
using fake::StalkerPortal;

// The MAC the fake portal is set up to accept, in upper case.
const char* kMac = "00:1A:79:AB:CD:EF";

// Automatic redirects are off, so any 3xx reply reaches the Stalker code, which follows redirects
// itself and controls which credentials go along.
HttpClient no_redirects() {
    HttpClientConfig config;
    config.follow_redirects = false;
    return HttpClient(config);
}

// Wraps a value in the {"js": ...} envelope that portal replies use.
Reply js(const Json& value) {
    Reply r;
    r.body = Json{{"js", value}}.dump();
    return r;
}

// The default content type of text/html makes the body look like a web page unless the caller says
// otherwise.
Reply raw(int status, std::string body, std::string type = "text/html") {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(type);
    return r;
}

// Builds a Faults value by letting a lambda set only the fields a test needs.
Faults faults_of(const std::function<void(Faults&)>& set) {
    Faults f;
    set(f);
    return f;
}

// Returns the message of the exception thrown by f, or "(no error)", so that tests can compare
// failures as plain strings.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Lists request paths in the order the server received them.
std::vector<std::string> paths(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.path);
    return out;
}

TEST(StalkerAddress, CleanUpAndEndpointCandidates) {
    struct Case {
        const char* typed;
        const char* base;
        std::vector<std::string> endpoints;
    };
    const std::vector<Case> cases = {
        {" portal.example.com/c/ ", "http://portal.example.com",
         {"http://portal.example.com/stalker_portal/server/load.php", "http://portal.example.com/portal.php",
          "http://portal.example.com/server/load.php", "http://portal.example.com/c/portal.php"}},
        {"https://h.tv:8080/stalker_portal/c/", "https://h.tv:8080",
         {"https://h.tv:8080/stalker_portal/server/load.php", "https://h.tv:8080/portal.php",
          "https://h.tv:8080/server/load.php", "https://h.tv:8080/c/portal.php"}},
        // Typed as one of the candidates: tried first, not twice.
        {"http://h/portal.php", "http://h",
         {"http://h/portal.php", "http://h/stalker_portal/server/load.php", "http://h/server/load.php",
          "http://h/c/portal.php"}},
        {"http://h/stalker_portal/server/load.php/", "http://h",
         {"http://h/stalker_portal/server/load.php", "http://h/portal.php", "http://h/server/load.php",
          "http://h/c/portal.php"}},
        {"http://h/custom/api.php", "http://h/custom",
         {"http://h/custom/api.php", "http://h/custom/stalker_portal/server/load.php", "http://h/custom/portal.php",
          "http://h/custom/server/load.php", "http://h/custom/c/portal.php"}},
        {"http://h/c/c", "http://h",
         {"http://h/stalker_portal/server/load.php", "http://h/portal.php", "http://h/server/load.php",
          "http://h/c/portal.php"}},
        // Only the exact lower-case scheme counts as one.
        {"HTTP://h", "http://HTTP://h",
         {"http://HTTP://h/stalker_portal/server/load.php", "http://HTTP://h/portal.php",
          "http://HTTP://h/server/load.php", "http://HTTP://h/c/portal.php"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto client = stalker_client_new(c.typed, kMac, no_redirects());
        EXPECT_EQ(client.base, c.base);
        // In every case load_url is the base plus the stalker_portal path, whatever endpoint was
        // typed.
        EXPECT_EQ(client.load_url, std::string(c.base) + "/stalker_portal/server/load.php");
        EXPECT_EQ(stalker_endpoints(client), c.endpoints);
    }
}

TEST(StalkerAddress, RotationStartsWithTheLastEndpointThatAnswered) {
    // The custom endpoint plus the four standard ones give five candidates.
    const auto client = stalker_client_new("http://h/x.php", kMac, no_redirects());
    const auto all = stalker_endpoints(client);
    ASSERT_EQ(all.size(), 5u);
    // Records the endpoint that answered, so that later rotations start from it.
    remember_endpoint(client, all[2]);
    const auto copy = client;  // copies share the index
    EXPECT_EQ(rotated_endpoints(copy), (std::vector<std::string>{all[2], all[3], all[4], all[0], all[1]}));
    // An index beyond the list does not throw; 99 wraps to 99 % 5 = 4, so rotation starts at
    // all[4].
    client.endpoint_index->store(99);
    EXPECT_EQ(rotated_endpoints(client).front(), all[4]);
}

TEST(StalkerIdentity, DigestsOfTheUpperCasedMac) {
    // Standard MD5 test vectors confirm the digest helper before it is used on the MAC.
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The MAC is trimmed and upper-cased before the digests, so lower-case input yields the same
    // serial and device id.
    const auto lower = stalker_client_new("h", "  00:1a:79:ab:cd:ef ", no_redirects());
    const auto upper = stalker_client_new("h", kMac, no_redirects());
    EXPECT_EQ(lower.mac, kMac);
    EXPECT_EQ(lower.sn, upper.sn);
    EXPECT_EQ(lower.device_id, upper.device_id);
    // The serial is 13 characters long; the device id is a full 32-digit upper-case hex digest.
    EXPECT_EQ(upper.sn.size(), 13u);
    EXPECT_EQ(upper.device_id.size(), 32u);
    EXPECT_EQ(upper.device_id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(upper.device_id.substr(0, 13), upper.sn);  // the suffix makes it a different digest
}

TEST(StalkerRequestText, QueryEncodingCookieAndReferer) {
    // The MAC is percent-encoded, with ':' becoming %3A and the UTF-8 bytes of é becoming %C3%A9.
    // The fixed language and timezone follow it.
    EXPECT_EQ(portal_cookie("00:1A:79:AB:CD:EF"), "mac=00%3A1A%3A79%3AAB%3ACD%3AEF; stb_lang=en; timezone=Europe/Paris");
    EXPECT_EQ(portal_cookie("a b;é"), "mac=a%20b%3B%C3%A9; stb_lang=en; timezone=Europe/Paris");
    // Pairs keep their given order, and an empty value still appears as "token=". A space becomes
    // '+', '*' and "-._" stay as they are, '~' is escaped, and JsHttpRequest=1-xml is always
    // appended.
    EXPECT_EQ(portal_query({{"type", "stb"}, {"token", ""}, {"ver", "a b;c/é*-._~"}}),
              "type=stb&token=&ver=a+b%3Bc%2F%C3%A9*-._%7E&JsHttpRequest=1-xml");
    // The query is dropped and the path is cut back to its folder; the third case shows an empty
    // path segment being dropped as well.
    EXPECT_EQ(portal_referer("http://h:8080/stalker_portal/server/load.php?type=stb"),
              "http://h:8080/stalker_portal/server/");
    EXPECT_EQ(portal_referer("http://h/portal.php?x=1"), "http://h/");
    EXPECT_EQ(portal_referer("http://h/a//b.php"), "http://h/a/");
}

TEST(StalkerReaders, LenientMembers) {
    const Json o = Json::parse(R"({"s":"x","e":"","n":42,"neg":"-7","plus":"+7","f":1.5,"b":true,"z":false,
        "big":18446744073709551615,"over":"9223372036854775808","blank":" 1","null":null,"list":[1],"obj":{}})");
    // Non-empty strings and numbers read as text. Empty strings, booleans, null, arrays, objects
    // and missing keys give nullopt.
    EXPECT_EQ(portal_text(o, "s"), "x");
    EXPECT_EQ(portal_text(o, "n"), "42");
    EXPECT_EQ(portal_text(o, "f"), "1.5");
    for (const char* k : {"e", "b", "null", "list", "obj", "missing"}) EXPECT_EQ(portal_text(o, k), std::nullopt) << k;

    // Integers and signed numeric strings are read, and booleans count as 1 or 0. Fractions,
    // values past int64, strings with blanks, empty strings, null and arrays give nullopt.
    EXPECT_EQ(portal_int(o, "n"), 42);
    EXPECT_EQ(portal_int(o, "neg"), -7);
    EXPECT_EQ(portal_int(o, "plus"), 7);
    EXPECT_EQ(portal_int(o, "b"), 1);
    EXPECT_EQ(portal_int(o, "z"), 0);
    for (const char* k : {"f", "big", "over", "blank", "e", "null", "list"}) EXPECT_EQ(portal_int(o, k), std::nullopt) << k;
    // portal_int_field rejects booleans, unlike portal_int.
    EXPECT_EQ(portal_int_field(o, "b"), std::nullopt);
    EXPECT_EQ(portal_int_value(Json("12")), 12);

    // A timestamp may be a number or a numeric string; null, out-of-range or non-numeric values
    // give 0, not an error.
    EXPECT_EQ(portal_timestamp(Json(1700000000)), 1700000000);
    EXPECT_EQ(portal_timestamp(Json("1700000000")), 1700000000);
    EXPECT_EQ(portal_timestamp(Json(nullptr)), 0);
    EXPECT_EQ(portal_timestamp(o["big"]), 0);
    EXPECT_EQ(portal_timestamp(Json("12:00")), 0);
}

TEST(StalkerReaders, ChannelsGenresAndCatchUp) {
    // A genre needs an id; its title defaults to empty.
    EXPECT_EQ(read_portal_genre(Json::parse(R"({"title":"x"})")), std::nullopt);
    EXPECT_EQ(read_portal_genre(Json::parse(R"({"id":5})"))->title, "");

    struct Case {
        const char* json;
        bool archive;
        std::int64_t days;
    };
    // Any of enable_tv_archive, tv_archive or a positive tv_archive_duration marks an archive. The
    // duration reads as hours: 72 gives 3 days, 1 still gives 1 day, and a negative value gives 0.
    for (const Case& c : std::vector<Case>{
             {R"({"id":"1","enable_tv_archive":0,"tv_archive_duration":72})", true, 3},
             {R"({"id":"1","tv_archive_duration":"1"})", true, 1},
             {R"({"id":"1","enable_tv_archive":"1"})", true, 0},
             {R"({"id":"1","tv_archive":true,"tv_archive_duration":-5})", true, 0},
             {R"({"id":"1","tv_archive_duration":0})", false, 0},
             {R"({"id":"1"})", false, 0},
         }) {
        SCOPED_TRACE(c.json);
        auto ch = read_portal_channel(Json::parse(c.json));
        ASSERT_TRUE(ch);
        EXPECT_EQ(ch->tv_archive, c.archive);
        EXPECT_EQ(ch->tv_archive_days, c.days);
    }
    // A numeric id is kept as the text "7", the number string is parsed, and an empty logo reads
    // as absent.
    auto ch = read_portal_channel(Json::parse(R"({"id":7,"name":"TF1","number":"12","logo":"","cmd":"ffrt http://x"})"));
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->id, "7");
    EXPECT_EQ(ch->number, 12);
    EXPECT_EQ(ch->logo, std::nullopt);
    EXPECT_EQ(read_portal_channel(Json::parse(R"({"name":"no id"})")), std::nullopt);
}

TEST(StalkerReaders, SeasonNumbers) {
    // {"season_num":3} in standard Base64
    EXPECT_EQ(read_portal_season(Json::parse(R"({"cmd":" eyJzZWFzb25fbnVtIjozfQ== ","name":"Saison 9"})"), 0).season_number,
              3);
    EXPECT_EQ(read_portal_season(Json::parse(R"({"season_number":"4","name":"Saison 9"})"), 0).season_number, 4);
    EXPECT_EQ(read_portal_season(Json::parse(R"({"name":"Saison 2"})"), 0).season_number, 2);
    EXPECT_EQ(read_portal_season(Json::parse(R"({"name":"SEASON12"})"), 5).season_number, 12);
    EXPECT_EQ(read_portal_season(Json::parse(R"({"name":"Part 2","cmd":"not base64"})"), 5).season_number, 6);
    // Base64 without its padding is not read.
    EXPECT_EQ(read_portal_season(Json::parse(R"({"cmd":"eyJzZWFzb25fbnVtIjozfQ"})"), 1).season_number, 2);
    // Series entries keep integers and numeric strings and skip booleans and words. A tmdb_id of
    // "0" reads as absent.
    const auto s = read_portal_season(Json::parse(R"({"series":[1,"2",true,"x",3],"tmdb_id":"0"})"), 0);
    EXPECT_EQ(s.episodes, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(s.tmdb_id, std::nullopt);
}

TEST(StalkerReaders, ProgrammesOfDayTableAndShortGuide) {
    const std::vector<Json> items = {
        Json::parse(R"({"name":"Off","start_timestamp":100,"stop_timestamp":200,"mark_archive":"0"})"),
        Json::parse(R"({"name":"Off with blanks","start_timestamp":100,"stop_timestamp":200,"mark_archive":" 0 "})"),
        Json::parse(R"({"name":"Kept","descr":"","start_timestamp":"100","stop_timestamp":"200"})"),
        // The day table trims its numbers; the short guide takes them as they come.
        Json::parse(R"({"name":"Padded","start_timestamp":" 150 ","stop_timestamp":"\u00a0200\t","mark_archive":" 1 "})"),
        Json::parse(R"({"name":"Marked","descr":"d","start_timestamp":200,"stop_timestamp":300,"mark_archive":1})"),
        Json::parse(R"({"name":"Before","start_timestamp":10,"stop_timestamp":100})"),
        Json::parse(R"({"name":"","start_timestamp":100,"stop_timestamp":200})"),
        Json::parse(R"({"name":"No stop","start_timestamp":100})"),
    };
    // The day table keeps named programmes with a stop time that fall in the window from 100 to
    // 250. It skips those whose trimmed mark_archive is "0", and keeps those without the mark.
    // Padded numbers are trimmed of blanks, the no-break space and the tab included. "Before",
    // ending at 100, falls outside.
    const auto archive = stalker_archive_programmes(items, "P::7", 100, 250);
    ASSERT_EQ(archive.size(), 3u);
    EXPECT_EQ(archive[0].title, "Kept");
    // An empty description reads as absent.
    EXPECT_EQ(archive[0].description, std::nullopt);
    EXPECT_EQ(archive[0].channel_id, "P::7");
    EXPECT_EQ(archive[1].title, "Padded");
    EXPECT_EQ(archive[1].start, 150);
    EXPECT_EQ(archive[1].stop, 200);
    EXPECT_EQ(archive[2].title, "Marked");
    EXPECT_EQ(archive[2].description, "d");
    EXPECT_EQ(archive[2].start, 200);

    // The short guide ignores mark_archive and the time window. It still drops the nameless entry
    // and the one with no stop, and it drops "Padded" because its untrimmed numbers do not read.
    const auto shortlist = stalker_short_epg_programmes(items, "P::7");
    std::vector<std::string> titles;
    for (const auto& p : shortlist) titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Off", "Off with blanks", "Kept", "Marked", "Before"}));
}

TEST(StalkerReaders, GuideReply) {
    // The reply maps channel ids to programme lists under js.data. A string start is read as a
    // number and a null stop becomes 0.
    auto guide = read_epg_info(
        R"({"js":{"data":{"7":[{"name":"News","descr":"d","start_timestamp":"100","stop_timestamp":null}]}}})");
    ASSERT_EQ(guide.size(), 1u);
    EXPECT_EQ(guide["7"][0].name, "News");
    EXPECT_EQ(guide["7"][0].start_timestamp, 100);
    EXPECT_EQ(guide["7"][0].stop_timestamp, 0);
    // Data given as an array, missing data or a missing js envelope all give an empty guide rather
    // than an error.
    EXPECT_TRUE(read_epg_info(R"({"js":{"data":[]}})").empty());
    EXPECT_TRUE(read_epg_info(R"({"js":{}})").empty());
    EXPECT_TRUE(read_epg_info(R"({"data":{}})").empty());
    // One programme of the wrong shape makes the whole reply unreadable.
    EXPECT_TRUE(read_epg_info(R"({"js":{"data":{"7":[{"name":"a"},{"name":5}]}}})").empty());
    // Text that is not JSON throws, with the reason in parentheses, and nesting deeper than 256
    // levels is refused with its own reason.
    EXPECT_EQ(error_of([] { read_epg_info("<html>"); }).rfind("Stalker portal returned invalid JSON (", 0), 0u);
    EXPECT_EQ(error_of([] { read_epg_info(R"({"js":{"data":)" + testing::deep_json_arrays() + "}}"); }),
              "Stalker portal returned invalid JSON (JSON nested deeper than 256 levels)");
}

// ---- against the fake portal ------------------------------------------------

class StalkerPortalTest : public ::testing::Test {
protected:
    // Defaults to the fake portal's address and passes a lower-case MAC, so every portal test also
    // exercises MAC normalisation.
    StalkerClient client(const std::string& url = "") {
        return stalker_client_new(url.empty() ? portal.portal_url() : url, "00:1a:79:ab:cd:ef", no_redirects());
    }
    // Returns a client that has already completed the handshake and the profile call.
    StalkerClient authenticated() {
        auto c = client();
        stalker_authenticate(c);
        return c;
    }

    // server is declared before portal because portal is built from it, and members are
    // initialised in declaration order.
    FakeServer server;
    StalkerPortal portal{server, kMac};
};

TEST_F(StalkerPortalTest, HandshakeAndProfileAsASetTopBox) {
    // Authentication sends a handshake with an empty token, then get_profile with the token it was
    // given.
    auto c = client();
    stalker_authenticate(c);
    EXPECT_EQ(c.token, "tok-1");
    const auto requests = portal.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& hs = requests[0];
    EXPECT_EQ(hs.path, "/stalker_portal/server/load.php");
    EXPECT_EQ(hs.query, "type=stb&action=handshake&token=&JsHttpRequest=1-xml");
    // (the server's parser hands header values back percent-decoded)
    EXPECT_EQ(hs.header("Cookie"), "mac=00:1A:79:AB:CD:EF; stb_lang=en; timezone=Europe/Paris");
    // These headers, along with the User-Agent below, present the client as a set-top box.
    EXPECT_EQ(hs.header("X-User-Agent"), "Model: MAG250; Link: WiFi");
    EXPECT_EQ(hs.header("User-Agent"),
              "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 "
              "rev: 250 Safari/533.3");
    EXPECT_EQ(hs.header("Referer"), server.url("/stalker_portal/server/"));
    // No Authorization header is sent before a token exists.
    EXPECT_EQ(hs.header("Authorization"), "");

    const auto& profile = requests[1];
    EXPECT_EQ(profile.header("Authorization"), "Bearer tok-1");
    // The query is split on '&' and on the first '=' so that the order of parameter names can be
    // compared, independent of their values.
    std::vector<std::string> keys;
    for (std::string_view q = profile.query; !q.empty();) {
        const auto amp = q.find('&');
        const auto pair = q.substr(0, amp);
        keys.emplace_back(pair.substr(0, pair.find('=')));
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "action", "hd", "ver", "num_banks", "sn", "stb_type",
                                              "client_type", "image_version", "video_out", "device_id", "device_id2",
                                              "hw_version", "auth_second_step", "metrics", "JsHttpRequest"}));
    EXPECT_EQ(profile.param("ver"), std::string(kStalkerFirmware));
    EXPECT_EQ(kStalkerFirmware.size(), 186u);
    EXPECT_EQ(profile.param("sn"), c.sn);
    EXPECT_EQ(profile.param("device_id"), c.device_id);
    // device_id2 repeats device_id.
    EXPECT_EQ(profile.param("device_id2"), c.device_id);
    EXPECT_EQ(profile.param("metrics"), "{}");
}

TEST_F(StalkerPortalTest, HandshakeFailures) {
    // A handshake reply without a token is a hard error.
    portal.set_handshake_without_token(true);
    auto c = client();
    EXPECT_EQ(error_of([&] { stalker_authenticate(c); }), "Stalker handshake returned no token");

    // A MAC the portal does not know: the endpoint that exists refuses in
    // text, and its answer is the one reported, not a later candidate's 404.
    portal.set_handshake_without_token(false);
    auto other = stalker_client_new(portal.portal_url(), "00:00:00:00:00:01", no_redirects());
    EXPECT_EQ(error_of([&] { stalker_authenticate(other); }), "Stalker portal returned invalid JSON");

    // A refused profile is not a failure.
    portal.set_reply("stb:get_profile", raw(500, "boom"));
    auto ok = client();
    // The profile's 500 is ignored; authentication succeeds and keeps the handshake token.
    EXPECT_EQ(error_of([&] { stalker_authenticate(ok); }), "(no error)");
    EXPECT_TRUE(ok.token);
}

TEST_F(StalkerPortalTest, EndpointDiscoveryAndRotation) {
    // The portal on this second server answers only at the third candidate. Discovery tries the
    // first two, the handshake succeeds on the third, and the profile call goes straight to the
    // remembered endpoint.
    FakeServer other;
    StalkerPortal moved{other, kMac, "/server/load.php"};
    auto c = client(other.url("/"));
    stalker_authenticate(c);
    EXPECT_EQ(paths(other.requests()), (std::vector<std::string>{"/stalker_portal/server/load.php", "/portal.php",
                                                                 "/server/load.php", "/server/load.php"}));
    other.clear_requests();

    // The third candidate failing: the fourth, then the first are tried.
    moved.serve_at("/stalker_portal/server/load.php");
    // The portal now answers only at the first candidate, and the third returns 500. Rotation
    // starts at the remembered third, moves on to the fourth, wraps to the first, and remembers
    // it.
    other.set_faults("/server/load.php", faults_of([](Faults& f) { f.status = 500; }));
    stalker_call(c, {{"type", "itv"}, {"action", "get_genres"}});
    EXPECT_EQ(paths(other.requests()),
              (std::vector<std::string>{"/server/load.php", "/c/portal.php", "/stalker_portal/server/load.php"}));
    other.clear_requests();
    // The next call starts from the newly remembered first candidate, so one request is enough.
    stalker_call(c, {{"type", "itv"}, {"action", "get_genres"}});
    EXPECT_EQ(paths(other.requests()), (std::vector<std::string>{"/stalker_portal/server/load.php"}));
}

// A listener that takes each connection and closes it before any answer.
class ClosingListener {
public:
    // Binding loopback with port 0 lets the system choose a free port, which getsockname then
    // reads back for url().
    ClosingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The accept thread counts each connection and closes it at once, so the client sees a
        // connection that ends with no reply.
        thread_ = std::thread([this] {
            while (true) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                ++accepted_;
                ::close(c);
            }
        });
    }
    // The shutdown is there to wake the thread blocked in accept so that join can return.
    ~ClosingListener() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_; }

private:
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the accept thread writes it while the test thread reads it.
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

TEST_F(StalkerPortalTest, TransportFailureStopsAtTheFirstCandidate) {
    // A connection closed without an answer is a transport failure, and the client gives up at
    // once instead of trying the other candidates, so only one connection arrives.
    ClosingListener closing;
    auto c = client(closing.url());
    const std::string error = error_of([&] { stalker_call(c, {{"type", "stb"}, {"action", "handshake"}}); });
    EXPECT_EQ(error.rfind("stalker request failed: ", 0), 0u) << error;
    EXPECT_EQ(closing.accepted(), 1);

    // Nothing listens on port 1, so the connection is refused. The error text must not repeat the
    // encoded MAC from the request.
    auto dead = stalker_client_new("http://127.0.0.1:1", kMac, no_redirects());
    const std::string refused = error_of([&] { stalker_authenticate(dead); });
    EXPECT_EQ(refused.rfind("stalker request failed: ", 0), 0u) << refused;
    EXPECT_EQ(refused.find("00%3A1A"), std::string::npos);
}

TEST_F(StalkerPortalTest, BodyCutShortMovesOnToTheNextCandidate) {
    // The first candidate's chunked body is cut off before any data, so the handshake moves to
    // /portal.php. The profile then goes to that remembered endpoint, which is why /portal.php
    // appears twice.
    portal.serve_at("/portal.php");
    server.set_faults("/stalker_portal/server/load.php", faults_of([](Faults& f) {
        f.drop_after = 0;
        f.chunked = true;
    }));
    auto c = client();
    stalker_authenticate(c);
    // The token kept is the one issued by the handshake that completed.
    EXPECT_EQ(c.token, "tok-2");
    EXPECT_EQ(paths(server.requests()), (std::vector<std::string>{"/stalker_portal/server/load.php", "/portal.php",
                                                                  "/portal.php"}));
}

TEST_F(StalkerPortalTest, ReplyErrorTexts) {
    // All four candidates serve the portal, so each error below is reported only after every
    // candidate has returned it.
    for (const char* p : {"/portal.php", "/server/load.php", "/c/portal.php"}) portal.serve_at(p);
    struct Case {
        std::string name;
        Reply reply;
        std::string error;
    };
    // A blank body, an HTML page (even after leading blanks), truncated JSON and a non-2xx status
    // each map to their own message.
    const std::vector<Case> cases = {
        {"blank body", raw(200, " \n\t ", "application/json"),
         "Stalker portal returned an empty response (MAC not authorized?)"},
        {"web page", raw(200, "  <!DOCTYPE html><p>login</p>"),
         "Stalker portal returned a web page instead of data (check the portal address)"},
        {"not json", raw(200, "{\"js\":", "application/json"), "Stalker portal returned invalid JSON"},
        {"status", raw(503, "{\"js\":{}}", "application/json"), "Stalker portal HTTP 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler returns the same reply to every request, whatever its path.
        portal.set_handler([&](const RecordedRequest&) { return std::optional<Reply>(c.reply); });
        server.clear_requests();
        auto cl = client();
        EXPECT_EQ(error_of([&] { stalker_call(cl, {{"type", "itv"}, {"action", "get_genres"}}); }), c.error);
        EXPECT_EQ(server.requests().size(), 4u);  // every candidate was tried
    }
}

TEST_F(StalkerPortalTest, WebPageOnTheFirstCandidateThenDataOnTheSecond) {
    // The first candidate returns a web page; the second returns JSON without a js member, and the
    // whole parsed body is returned as the result.
    portal.serve_at("/portal.php");
    portal.set_handler([](const RecordedRequest& r) -> std::optional<Reply> {
        if (r.path == "/stalker_portal/server/load.php") return raw(200, "<html></html>");
        if (r.param("action") == "get_genres") return raw(200, R"({"no_js":[1]})", "application/json");
        return std::nullopt;
    });
    auto c = client();
    EXPECT_EQ(stalker_call(c, {{"type", "itv"}, {"action", "get_genres"}}), Json::parse(R"({"no_js":[1]})"));
    // Index 1, the second candidate, is remembered as the endpoint that answered.
    EXPECT_EQ(c.endpoint_index->load(), 1u);
}

TEST_F(StalkerPortalTest, RedirectsFollowedByHand) {
    // Relative hops on the same host keep the box's credentials.
    server.set_faults("/stalker_portal/server/load.php", faults_of([](Faults& f) { f.redirects = 4; }));
    auto c = authenticated();
    EXPECT_EQ(c.token, portal.current_token());
    const auto last = server.requests().back();
    EXPECT_EQ(last.path, "/_r0/stalker_portal/server/load.php");
    EXPECT_EQ(last.header("Authorization"), "Bearer " + portal.current_token());
    EXPECT_EQ(last.header("Cookie").rfind("mac=00:1A", 0), 0u);
    EXPECT_EQ(last.header("Referer"), server.url("/_r0/stalker_portal/server/"));
    // Each call costs one request plus four redirects, and the handshake and the profile make two
    // calls, giving 10 requests.
    EXPECT_EQ(server.requests().size(), 10u);  // five requests for each of the two calls

    // Five redirects exceed the limit on every candidate, so the call fails once all of them have
    // been tried.
    for (const char* path : {"/stalker_portal/server/load.php", "/portal.php", "/server/load.php", "/c/portal.php"}) {
        portal.serve_at(path);
        server.set_faults(path, faults_of([](Faults& f) { f.redirects = 5; }));
    }
    server.clear_requests();
    EXPECT_EQ(error_of([&] { stalker_call(c, {{"type", "itv"}, {"action", "get_genres"}}); }),
              "Stalker portal: too many redirects");
}

TEST_F(StalkerPortalTest, RedirectTargets) {
    auto c = authenticated();
    for (const char* path : {"/portal.php", "/server/load.php", "/c/portal.php"}) portal.serve_at(path);
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string error;
    };
    // A 302 with no Location, or with a non-ASCII one, has no usable target. A non-http scheme is
    // refused with a message whose details follow the prefix, so only that prefix is compared.
    const std::vector<Case> cases = {
        {"no Location", {}, "Stalker portal HTTP 302 without a target"},
        {"not ASCII", {{"Location", "/caf\xC3\xA9"}}, "Stalker portal HTTP 302 without a target"},
        {"other scheme", {{"Location", "ftp://127.0.0.1/x"}}, "redirect target: only http and https addresses are allowed"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Only get_genres is redirected; returning nullopt lets every other action fall through to
        // the normal portal.
        portal.set_handler([&](const RecordedRequest& r) -> std::optional<Reply> {
            if (r.param("action") != "get_genres") return std::nullopt;
            Reply reply = raw(302, "");
            reply.headers = cs.headers;
            return reply;
        });
        const std::string error = error_of([&] { stalker_call(c, {{"type", "itv"}, {"action", "get_genres"}}); });
        EXPECT_EQ(error.substr(0, cs.error.size()), cs.error);
    }
}

TEST_F(StalkerPortalTest, CrossHostRedirectDropsTheCredentials) {
    // The second server answers with an empty js array.
    FakeServer elsewhere;
    elsewhere.route("/stalker_portal/server/load.php", [](const RecordedRequest&) { return js(Json::array()); });
    auto c = authenticated();
    portal.set_handler([&](const RecordedRequest& r) -> std::optional<Reply> {
        if (r.param("action") != "get_genres") return std::nullopt;
        Reply reply = raw(302, "");
        reply.headers = {{"Location", elsewhere.url("/stalker_portal/server/load.php?type=itv")}};
        return reply;
    });
    // The client follows the 302 to the other host and returns that host's js value.
    EXPECT_EQ(stalker_call(c, {{"type", "itv"}, {"action", "get_genres"}}), Json::array());
    const auto seen = elsewhere.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The Location query is used exactly as given, with nothing appended.
    EXPECT_EQ(seen[0].query, "type=itv");
    EXPECT_EQ(seen[0].header("Authorization"), "");
    // On another host the mac cookie and the Authorization header are dropped, and the Referer is
    // worked out again from the new address.
    EXPECT_EQ(seen[0].header("Cookie"), "stb_lang=en; timezone=Europe/Paris");
    EXPECT_EQ(seen[0].header("Referer"), elsewhere.url("/stalker_portal/server/"));
}

TEST_F(StalkerPortalTest, CreateLinkStripsOnePlayerPrefix) {
    auto c = authenticated();
    struct Case {
        const char* cmd;
        const char* link;
    };
    // Only the first word before the address is removed, so "auto ffrt" keeps "ffrt", and a lone
    // address is simply trimmed.
    for (const Case& cs : std::vector<Case>{{"ffrt http://s/1", "http://s/1"},
                                            {"ffrt2 http://s/2", "http://s/2"},
                                            {" ffmpeg  http://s/3 ", "http://s/3"},
                                            {"auto ffrt http://s/4", "ffrt http://s/4"},
                                            {"  http://s/5  ", "http://s/5"}}) {
        portal.set_js("itv:create_link", Json{{"cmd", cs.cmd}});
        EXPECT_EQ(stalker_create_link(c, "ffrt http://localhost/ch/1", "itv", ""), cs.link);
    }
    const auto sent = portal.requests("create_link").back();
    // The original cmd is sent encoded, and series and forced_storage stay empty.
    EXPECT_EQ(sent.query,
              "type=itv&action=create_link&cmd=ffrt+http%3A%2F%2Flocalhost%2Fch%2F1&series=&forced_storage=&"
              "disable_ad=0&download=0&force_ch_link_check=0&JsHttpRequest=1-xml");
    portal.set_js("itv:create_link", Json{{"cmd", ""}});
    // A reply with an empty cmd is an error.
    EXPECT_EQ(error_of([&] { stalker_create_link(c, "x", "itv", ""); }), "create_link returned no cmd");
}

TEST_F(StalkerPortalTest, SeasonPagesAndDayTablePages) {
    auto c = authenticated();
    // The season total is held in a variable so that a second call can see a different
    // total_items.
    std::string season_total = "14";
    portal.set_handler([&](const RecordedRequest& r) -> std::optional<Reply> {
        if (r.param("action") == "get_ordered_list" && r.param("movie_id") == "9") {
            const int p = std::stoi(r.param("p"));
            return js(Json{{"total_items", season_total},
                           {"data", Json::array({Json{{"name", "Saison " + std::to_string(p)}, {"cmd", "x"}}})}});
        }
        if (r.param("action") == "get_simple_data_table") {
            const int p = std::stoi(r.param("p"));
            Json data = Json::array();
            for (int i = 0; i < (p < 3 ? 10 : 5); ++i) data.push_back(Json{{"name", "n"}, {"p", p}});
            return js(Json{{"total_items", "+25"}, {"data", data}});
        }
        return std::nullopt;
    });
    // Pages are requested while total_items says more remain: "14" stops after one page, and "30"
    // asks for three.
    EXPECT_EQ(stalker_series_episodes(c, "9").size(), 1u);
    season_total = "30";
    const auto seasons = stalker_series_episodes(c, "9");
    ASSERT_EQ(seasons.size(), 3u);
    EXPECT_EQ(seasons[2].season_number, 3);
    EXPECT_EQ(portal.requests("get_ordered_list").back().query,
              "type=series&action=get_ordered_list&movie_id=9&season_id=0&episode_id=0&p=3&JsHttpRequest=1-xml");

    // The table pages give 10, 10 and 5 rows, and "+25" parses as 25, so exactly three requests
    // are made.
    EXPECT_EQ(stalker_day_table(c, "7", "2026-12-16").size(), 25u);
    EXPECT_EQ(portal.requests("get_simple_data_table").size(), 3u);
    EXPECT_EQ(portal.requests("get_simple_data_table")[0].param("date"), "2026-12-16");
}

TEST_F(StalkerPortalTest, PortalGuide) {
    // The period is passed through as a parameter, and the js envelope is unwrapped before the
    // guide is read.
    auto c = authenticated();
    portal.set_js("itv:get_epg_info", Json::parse(R"({"data":{"7":[{"name":"A","start_timestamp":1,"stop_timestamp":2}]}})"));
    const auto guide = stalker_epg_info(c, 12);
    ASSERT_EQ(guide.count("7"), 1u);
    EXPECT_EQ(guide.at("7")[0].name, "A");
    EXPECT_EQ(portal.requests("get_epg_info").back().param("period"), "12");

    // Data given as an array gives an empty guide, but an HTML reply raises the invalid-JSON
    // error.
    portal.set_js("itv:get_epg_info", Json::parse(R"({"data":[]})"));
    EXPECT_TRUE(stalker_epg_info(c, 12).empty());
    portal.set_reply("itv:get_epg_info", raw(200, "<html>"));
    EXPECT_EQ(error_of([&] { stalker_epg_info(c, 12); }).rfind("Stalker portal returned invalid JSON (", 0), 0u);
}

}  // namespace
}  // namespace orvane
