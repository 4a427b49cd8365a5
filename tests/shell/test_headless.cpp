/*
 * Exercises the headless HTTP server that sits in front of the command dispatcher. POST /ipc takes
 * a JSON body with cmd and args and answers with ok or error, /events streams emitted events, and
 * the page is served after a token in the address and then a cookie. Each test gets a fresh
 * fixture, which fills the command registry before starting the server and then talks to it over
 * loopback with the shared token. Two standalone tests cover token generation and the injection of
 * the host descriptor script into the page's HTML.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/error.h"
#include "core/events.h"
#include "core/runtime.h"
#include "shell/headless.h"
#include "shell/host_descriptor.h"
#include "shell/test_headless_support.h"
#include "support/deep_json.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::StreamReader;
using testing::ipc;

// Fills in the events hub, runtime and playback beat, which the registered commands and the server
// reach through the state.
std::shared_ptr<AppState> make_state() {
    auto state = std::make_shared<AppState>();
    state->events = std::make_shared<EventHub>();
    state->runtime = std::make_shared<Runtime>(2, 1);
    state->playback = std::make_shared<PlaybackBeat>();
    return state;
}

class Headless : public ::testing::Test {
protected:
    // Commands are registered before start, so every request sees the full table: the real
    // commands first, then three test commands.
    Headless() {
        register_commands(registry);
        // get_channel is registered as Immediate and echoes its text argument; slow_lookup is a
        // Task command that doubles its integer argument.
        registry.add({"get_channel", {{"id", ArgKind::Text}}, CommandClass::Immediate,
                      [](AppState&, const Args& a) { return Json{{"id", a.text("id")}}; }});
        registry.add({"slow_lookup", {{"n", ArgKind::Int}}, CommandClass::Task,
                      [](AppState&, const Args& a) { return Json(a.integer("n") * 2); }});
        // The message of a thrown Error becomes the error answer word for word, accents included.
        registry.add({"refuses", {}, CommandClass::Task,
                      [](AppState&, const Args&) -> Json { throw Error("Mise à jour déjà en cours"); }});
        server.start();
        port = server.port();
        token = server.token();
    }

    // A new client is made for each call and carries no cookies, so each cookie check must send
    // its Cookie header explicitly.
    httplib::Result get(const std::string& target, httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", port);
        return client.Get(target.c_str(), headers);
    }

    // Declaration order matters: the dispatcher is built from the registry and state declared
    // above it, and the server from the dispatcher, so these members must stay in this order.
    std::shared_ptr<AppState> state = make_state();
    CommandRegistry registry;
    CommandDispatcher dispatcher{registry, state};
    HeadlessServer server{dispatcher, state->events, HeadlessOptions{0, "", 50ms}};
    int port = 0;
    std::string token;
};

// Errors come back with status 200 and an error body, so only the body tells them apart from
// success. Names match exactly, with no case folding or trimming, as the last two cases check; the
// trailing space even shows in the message.
TEST_F(Headless, IpcAnswersEachCommandAsOkOrError) {
    struct Case {
        const char* cmd;
        Json args;
        Json answer;
    };
    const Case cases[] = {
        {"get_channel", {{"id", "c1"}}, {{"ok", {{"id", "c1"}}}}},
        {"slow_lookup", {{"n", 21}}, {{"ok", 42}}},
        {"playback_beat", {{"kind", "live"}}, {{"ok", nullptr}}},
        {"get_channel",
         Json::object(),
         {{"error", "invalid args `id` for command `get_channel`: command get_channel missing required key id"}}},
        {"get_channel",
         {{"id", 5}},
         {{"error", "invalid args `id` for command `get_channel`: invalid type: integer `5`, expected a string"}}},
        {"slow_lookup",
         {{"n", "15"}},
         {{"error", "invalid args `n` for command `slow_lookup`: invalid type: string \"15\", expected i64"}}},
        {"refuses", Json::object(), {{"error", "Mise à jour déjà en cours"}}},
        {"Get_channel", {{"id", "c1"}}, {{"error", "Command Get_channel not found"}}},
        {"get_channel ", {{"id", "c1"}}, {{"error", "Command get_channel  not found"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        auto res = ipc(port, token, c.cmd, c.args);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, c.answer);
    }
}

TEST_F(Headless, IpcWithoutArgsReadsAsAnEmptyObjectAndBadBodiesAreRefused) {
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers{{"X-Orvane-Token", token}};
    // A body without args runs the command with an empty object, so playback_beat answers ok.
    auto res = client.Post("/ipc", headers, R"({"cmd": "playback_beat"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body), (Json{{"ok", nullptr}}));

    const std::string deep_args = R"({"cmd": "get_channel", "args": {"id": )" + testing::deep_json_arrays() + "}}";
    // Bodies that are not JSON, lack a string cmd, are not an object, or nest too deeply are all
    // refused with 400 and an error field.
    for (const std::string& body : {std::string("not json"), std::string(R"({"args": {}})"), std::string(R"({"cmd": 5})"),
                                    std::string("[]"), deep_args, testing::deep_json_objects()}) {
        SCOPED_TRACE(body.substr(0, 40));
        auto bad = client.Post("/ipc", headers, body, "application/json");
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400);
        EXPECT_TRUE(Json::parse(bad->body).contains("error"));
    }
    // The depth limit applies to the whole body as it is parsed, so a too-deep args value is
    // refused as a bad request body rather than as bad arguments.
    auto deep = client.Post("/ipc", headers, deep_args, "application/json");
    ASSERT_TRUE(deep);
    EXPECT_EQ(Json::parse(deep->body),
              (Json{{"error", "invalid request body: JSON nested deeper than 256 levels"}}));
    // The server still answers.
    EXPECT_EQ(ipc(port, token, "get_channel", {{"id", "c1"}}).body, (Json{{"ok", {{"id", "c1"}}}}));
}

// Every refused request gets 403 whatever the command; the Host header must name the loopback
// server with this very port.
TEST_F(Headless, RequestsWithoutTheTokenOrFromAForeignHostAreRefused) {
    struct Case {
        const char* name;
        std::string token;
        httplib::Headers headers;
    };
    const Case cases[] = {
        {"no token", "", {}},
        {"wrong token", std::string(32, '0'), {}},
        {"token of another length", token + "0", {}},
        {"foreign host", token, {{"Host", "evil.example:" + std::to_string(port)}}},
        {"foreign host without port", token, {{"Host", "127.0.0.1"}}},
        {"other port", token, {{"Host", "127.0.0.1:" + std::to_string(port + 1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = ipc(port, c.token, "playback_beat", Json::object(), c.headers);
        EXPECT_EQ(res.status, 403);
    }
    // The page's own names of the server pass.
    EXPECT_EQ(ipc(port, token, "playback_beat", Json::object(), {{"Host", "localhost:" + std::to_string(port)}}).status,
              200);
    // Host names are matched without regard to case.
    EXPECT_EQ(ipc(port, token, "playback_beat", Json::object(), {{"Host", "LOCALHOST:" + std::to_string(port)}}).status,
              200);

    // A token in the address opens the page, never the command endpoint.
    httplib::Client client("127.0.0.1", port);
    // A token in the query is accepted for the page and the event stream, but /ipc requires the
    // header.
    auto res = client.Post(("/ipc?token=" + token).c_str(), R"({"cmd": "playback_beat"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
}

TEST_F(Headless, PageNeedsTheTokenOnceThenTheCookie) {
    // The three refusals cover no credential at all, a wrong token in the address, and the right
    // cookie sent with a foreign Host.
    auto refused = get("/");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(get("/?token=" + std::string(32, 'f'))->status, 403);
    EXPECT_EQ(get("/", {{"Host", "evil.example:" + std::to_string(port)}, {"Cookie", "orvane_token=" + token}})->status,
              403);

    auto first = get("/?token=" + token);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // The token from the address is returned as an HttpOnly, SameSite=Strict cookie, so later page
    // requests need no token in the address.
    std::string cookie = first->get_header_value("Set-Cookie");
    EXPECT_EQ(cookie, "orvane_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/html; charset=utf-8");
    std::string descriptor = R"(window.__ORVANE_HOST__ = Object.freeze({"transport":"http","token":")" + token +
                             R"(","platform":"linux","nativePlayer":true});)";
    // The descriptor, carrying the http transport and the 32-character token, must sit between the
    // opening of head and its close, so it runs before the page's scripts.
    std::size_t at = first->body.find(descriptor);
    ASSERT_NE(at, std::string::npos) << first->body;
    EXPECT_LT(first->body.find("<head"), at);
    EXPECT_GT(first->body.find("</head>"), at);

    // The cookie is found among others; a wrong cookie gets 403, while a missing file requested
    // with the right cookie gets 404.
    auto again = get("/index.html", {{"Cookie", "other=1; orvane_token=" + token}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_NE(again->body.find(descriptor), std::string::npos);
    EXPECT_EQ(get("/index.html", {{"Cookie", "orvane_token=" + std::string(32, 'a')}})->status, 403);
    EXPECT_EQ(get("/no-such-file.js", {{"Cookie", "orvane_token=" + token}})->status, 404);
}

TEST_F(Headless, EventsStreamEveryEmittedEvent) {
    // Without the token the stream is refused and closed; with the token in the address, the
    // server first writes a connected comment.
    StreamReader refused("127.0.0.1", port, "/events");
    ASSERT_TRUE(refused.wait_end());
    EXPECT_EQ(refused.status(), 403);

    StreamReader stream("127.0.0.1", port, "/events?token=" + token);
    ASSERT_TRUE(stream.wait_for(": connected\n\n"));
    auto res = ipc(port, token, "emit_to_all", {{"event", "playlist:progress"}, {"payload", {{"done", 3}}}});
    EXPECT_EQ(res.body, (Json{{"ok", nullptr}}));
    state->events->emit("epg:updated", nullptr);
    // Events emitted straight on the hub reach the stream just as those sent through emit_to_all
    // do.
    state->events->emit("text", "two\nlines");

    EXPECT_TRUE(stream.wait_for("event: playlist:progress\ndata: {\"done\":3}\n\n")) << stream.text();
    EXPECT_TRUE(stream.wait_for("event: epg:updated\ndata: null\n\n"));
    // Each event's data is its JSON text, so the newline inside the string is escaped and the data
    // stays on one line.
    EXPECT_TRUE(stream.wait_for("event: text\ndata: \"two\\nlines\"\n\n"));
    EXPECT_TRUE(stream.wait_for(": keep-alive\n\n"));  // 50 ms keep-alive in this fixture
    std::string text = stream.text();
    // Events arrive in the order they were emitted.
    EXPECT_LT(text.find("playlist:progress"), text.find("epg:updated"));
}

TEST_F(Headless, StopEndsOpenStreamsPromptly) {
    StreamReader stream("127.0.0.1", port, "/events?token=" + token);
    ASSERT_TRUE(stream.wait_for(": connected"));
    auto started = std::chrono::steady_clock::now();
    // stop must return within 2 s even with a stream open, and the stream must then see its end.
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(stream.wait_end());
}

TEST(HeadlessToken, IsThirtyTwoFreshHexCharacters) {
    // Each token is 32 lowercase hex characters, and two calls must give different tokens.
    std::string a = random_token(), b = random_token();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(HostDescriptor, GoesBeforeThePageScripts) {
    HostDescriptor host{"webkit", "t</script><b>", "linux", true};
    std::string script = host_descriptor_script(host);
    EXPECT_EQ(script,
              R"(window.__ORVANE_HOST__ = Object.freeze({"transport":"webkit","token":"t\u003c/script>\u003cb>",)"
              R"("platform":"linux","nativePlayer":true});)");
    std::string tag = "<script>" + script + "</script>";
    struct Case {
        const char* html;
        std::string expected;
    };
    const Case cases[] = {
        {"<html><head><script src=a.js></script></head></html>",
         "<html><head>" + tag + "<script src=a.js></script></head></html>"},
        {"<HTML><HEAD lang=fr>x</HEAD>", "<HTML><HEAD lang=fr>" + tag + "x</HEAD>"},
        {"<body><header>h</header></body>", tag + "<body><header>h</header></body>"},
        {"", tag},
    };
    // The tag goes right after the opening head tag, which is matched in any case and with
    // attributes. A header element is not taken for head; without a head the tag is put first, so
    // empty HTML yields the tag alone.
    for (const auto& c : cases) EXPECT_EQ(inject_host_descriptor(c.html, host), c.expected);
}

}  // namespace
}  // namespace orvane
