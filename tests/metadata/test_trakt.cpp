/*
 * Exercises the Trakt commands of a MetadataApp against its fake services: the device-code login,
 * authenticated API calls and scrobbling. The fixture preloads canned answers for the device code,
 * watchlist and scrobble-start endpoints, and a later answer() on the same path replaces the
 * earlier one. Each test checks the command's reply or error text and also the requests the fake
 * recorded. Account calls and enabled scrobbles fail without sending anything until link() has
 * stored an access token.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "metadata/metadata_test_support.h"

namespace orvane {
namespace {

using testing::MetadataApp;

class Trakt : public ::testing::Test {
protected:
    // These canned answers exist before any test body runs, so a test only calls answer() for the
    // paths it wants to change.
    Trakt() {
        t.services.answer("/oauth/device/code",
                          R"({"device_code":"dev","user_code":"ABCD","verification_url":"https://trakt.tv/activate","interval":5})");
        t.services.answer("/sync/watchlist", R"([{"type":"movie"}])");
        // The 201 status still yields a parsed reply, which the scrobble test reads back as
        // "action":"start".
        t.services.answer("/scrobble/start", R"({"action":"start","progress":1.5})", 201);
    }

    // Passing std::nullopt leaves the client id unset. The fixed token "acc-token" is what the
    // "Bearer acc-token" header checks expect.
    void link(const std::optional<std::string>& client_id = "cid") {
        t.set_metadata([&](MetadataSettings& m) {
            m.trakt_client_id = client_id;
            m.trakt_access_token = "acc-token";
        });
    }

    // Reads the whole settings file from disk as text, so a test can compare it before and after,
    // or search it for a token string.
    std::string settings_file() {
        std::ifstream in(t.state().settings->path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    MetadataApp t;
};

TEST_F(Trakt, DeviceLoginStoresTheTokens) {
    // Without a client id the device-code command errors out before any request is sent.
    EXPECT_EQ(t.error("trakt_device_code"), "Client ID Trakt non configuré");
    EXPECT_TRUE(t.services.requests().empty());

    t.set_metadata([](MetadataSettings& m) {
        m.trakt_client_id = "cid";
        m.trakt_client_secret = "csecret";
    });
    EXPECT_EQ(t.ok("trakt_device_code")["user_code"], "ABCD");
    const auto code = t.services.requests("/oauth/device/code");
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].method, "POST");
    // This first step sends only the client id: no secret and no Authorization header.
    EXPECT_EQ(Json::parse(code[0].body), Json::parse(R"({"client_id":"cid"})"));
    EXPECT_EQ(code[0].header("Content-Type"), "application/json");
    EXPECT_EQ(code[0].header("Authorization"), "");

    // Pending, slowed down, expired: false, nothing stored.
    const std::string before = settings_file();
    // Every status here returns false even though the body holds an access_token. Only the default
    // status used further down stores tokens.
    for (int status : {400, 429, 410, 201}) {
        t.services.answer("/oauth/device/token", R"({"access_token":"early"})", status);
        EXPECT_EQ(t.ok("trakt_poll_token", {{"deviceCode", "dev"}}), false) << status;
    }
    // A byte-identical file shows that none of these polls wrote settings.
    EXPECT_EQ(settings_file(), before);
    EXPECT_EQ(t.metadata().trakt_access_token, std::nullopt);
    // The token poll, unlike the device-code request, also carries the client secret under
    // "client_secret", with the device code under "code".
    EXPECT_EQ(Json::parse(t.services.requests("/oauth/device/token").at(0).body),
              Json::parse(R"({"code":"dev","client_id":"cid","client_secret":"csecret"})"));

    t.services.answer("/oauth/device/token", R"({"access_token":"acc-1","refresh_token":"ref-1","expires_in":7776000})");
    EXPECT_EQ(t.ok("trakt_poll_token", {{"deviceCode", "dev"}}), true);
    EXPECT_EQ(t.metadata().trakt_access_token, "acc-1");
    EXPECT_EQ(t.metadata().trakt_refresh_token, "ref-1");
    // The tokens are secrets: the settings file never holds them.
    EXPECT_EQ(settings_file().find("acc-1"), std::string::npos);
    EXPECT_EQ(settings_file().find("ref-1"), std::string::npos);

    // No refresh token: it becomes null.
    t.services.answer("/oauth/device/token", R"({"access_token":"acc-2","refresh_token":7})");
    EXPECT_EQ(t.ok("trakt_poll_token", {{"deviceCode", "dev"}}), true);
    EXPECT_EQ(t.metadata().trakt_access_token, "acc-2");
    EXPECT_EQ(t.metadata().trakt_refresh_token, std::nullopt);

    t.services.answer("/oauth/device/token", "<html></html>");
    // rfind(prefix, 0) == 0 is a starts-with test. A non-JSON body errors and leaves the previous
    // token in place.
    EXPECT_EQ(t.error("trakt_poll_token", {{"deviceCode", "dev"}}).rfind("error decoding response body from ", 0), 0u);
    EXPECT_EQ(t.metadata().trakt_access_token, "acc-2");
}

TEST_F(Trakt, CallsCarryTheAccountAndPickTheirMethod) {
    EXPECT_EQ(t.error("trakt_call", {{"method", "GET"}, {"path", "/sync/watchlist"}, {"body", nullptr}}),
              "Compte Trakt non associé");
    EXPECT_TRUE(t.services.requests().empty());

    // Without a client id "trakt-api-key" goes empty (the fake server drops
    // empty headers, so only the set value is checked below).
    link(std::nullopt);
    struct Case {
        const char* method;
        const char* sent;
    };
    // Any casing of POST is sent as POST; everything else, "delete" included, falls back to GET.
    for (const Case c : {Case{"GET", "GET"}, Case{"get", "GET"}, Case{"delete", "GET"}, Case{"POST", "POST"},
                         Case{"Post", "POST"}}) {
        SCOPED_TRACE(c.method);
        // Clearing the recorded requests makes each case count only its own request.
        t.services.server().clear_requests();
        const Json answer = t.ok("trakt_call", {{"method", c.method}, {"path", "/sync/watchlist"}, {"body", nullptr}});
        EXPECT_EQ(answer, Json::parse(R"([{"type":"movie"}])"));
        const auto requests = t.services.requests("/sync/watchlist");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, c.sent);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer acc-token");
        EXPECT_EQ(requests[0].header("trakt-api-version"), "2");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        // A POST without a body sends an empty object.
        EXPECT_EQ(requests[0].body, std::string(c.sent) == "POST" ? "{}" : "");
    }

    link();
    // With this empty 204 answer, the POST returns null, while the GET below reports a decode
    // error naming the server URL and "empty body".
    t.services.answer("/sync/history", "", 204);
    EXPECT_EQ(t.ok("trakt_call", {{"method", "post"}, {"path", "/sync/history"}, {"body", {{"movies", Json::array()}}}}),
              nullptr);
    EXPECT_EQ(t.services.requests("/sync/history").at(0).body, R"({"movies":[]})");
    EXPECT_EQ(t.services.requests("/sync/history").at(0).header("trakt-api-key"), "cid");
    EXPECT_EQ(t.error("trakt_call", {{"method", "get"}, {"path", "/sync/history"}}),
              "error decoding response body from " + t.services.server().url("/sync/history") + ": empty body");
    // Statuses are answers.
    t.services.answer("/users/settings", R"({"error":"invalid_token"})", 401);
    EXPECT_EQ(t.ok("trakt_call", {{"method", "get"}, {"path", "/users/settings"}})["error"], "invalid_token");
}

TEST_F(Trakt, PathsThatCouldLeaveTheHostAreRefused) {
    link();
    // The refused shapes are: empty, no leading slash, a leading double slash, "@", backslashes, a
    // doubled slash, control characters, and "//" inside the query. Each is rejected before any
    // request goes out.
    for (const char* path : {"", "sync/watchlist", "//evil.example/x", "/@evil.example", "/a\\b", "/a//b",
                             "/a\nb", "/a\x01", "/sync?next=//evil", "\\/evil"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(t.error("trakt_call", {{"method", "get"}, {"path", path}}), "Trakt: path refused");
    }
    EXPECT_TRUE(t.services.requests().empty());
    // A query string without those shapes passes.
    EXPECT_EQ(t.ok("trakt_call", {{"method", "get"}, {"path", "/sync/watchlist?extended=full"}}).size(), 1u);
}

TEST_F(Trakt, ScrobbleFollowsTheSetting) {
    // Off: nothing is sent, even without an account.
    EXPECT_EQ(t.ok("trakt_scrobble", {{"action", "start"}, {"body", {{"progress", 1.5}}}}), nullptr);
    // Only once scrobbling is on does the missing account become an error.
    t.set_metadata([](MetadataSettings& m) { m.trakt_scrobble = true; });
    EXPECT_EQ(t.error("trakt_scrobble", {{"action", "start"}, {"body", nullptr}}), "Compte Trakt non associé");
    EXPECT_TRUE(t.services.requests().empty());

    link();
    const Json body = {{"movie", {{"ids", {{"tmdb", 603}}}}}, {"progress", 1.5}};
    // The body is forwarded unchanged, and the server's JSON answer becomes the result.
    EXPECT_EQ(t.ok("trakt_scrobble", {{"action", "start"}, {"body", body}})["action"], "start");
    const auto sent = t.services.requests("/scrobble/start");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0].body), body);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer acc-token");

    // An empty 409 answer gives a null result.
    t.services.answer("/scrobble/stop", "", 409);
    EXPECT_EQ(t.ok("trakt_scrobble", {{"action", "stop"}, {"body", body}}), nullptr);
    // The action must match exactly. Other casing, path segments or traversal are rejected without
    // sending.
    for (const char* action : {"", "Start", "../oauth/device/token", "start/x", "scrobble"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(t.error("trakt_scrobble", {{"action", action}, {"body", body}}), "Trakt: unknown scrobble action");
    }
    // Only the start and stop scrobbles reached the server.
    EXPECT_EQ(t.services.requests().size(), 2u);
}

}  // namespace
}  // namespace orvane
