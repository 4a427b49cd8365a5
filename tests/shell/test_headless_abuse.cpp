// The headless server against clients that misbehave: heads trickled byte
// by byte, many open event streams, bodies too large or sent without the
// token, and commands that stall; the page's own calls must keep answering.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/runtime.h"
#include "shell/headless.h"
#include "shell/headless_http.h"
#include "shell/test_headless_support.h"
#include "support/setup_support.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ipc;

// A plain TCP client: writes what it is told, reads what comes.
class RawClient {
public:
    // Connects at once to the loopback port; a failed connect is recorded rather than thrown, and
    // tests check it through connected().
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // Closes the socket only if one was made; copying is deleted, so two objects never close the
    // same descriptor.
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. The result is true only when every byte went out in this one
    // call.
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Reads until `needle` shows up, the peer closes, or the time is up.
    std::string read_until(const std::string& needle, std::chrono::milliseconds limit = 5s) {
        // received_ keeps every byte ever read, so the search also covers data from earlier calls,
        // and the whole buffer is returned, not just the part up to the needle.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (received_.find(needle) == std::string::npos && !closed_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || !read_more(left)) break;
        }
        return received_;
    }

    // Reads until `needle` shows `count` times (or the time is up); answers how many.
    int read_count(const std::string& needle, int count, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int found = 0;
            // Counts non-overlapping matches in everything received so far, including data read by
            // earlier calls.
            for (std::size_t at = received_.find(needle); at != std::string::npos;
                 at = received_.find(needle, at + needle.size()))
                ++found;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (found >= count || closed_ || left <= 0ms) return found;
            // A read that times out just loops back, recounts, and finds that the deadline has
            // passed.
            read_more(left);
        }
    }

    // True once the server has closed the connection (within the limit).
    bool wait_closed(std::chrono::milliseconds limit) {
        // The needle starts with a NUL byte that these answers do not contain, so only a close or
        // the time limit stops the read.
        read_until(std::string(1, '\0') + "never", limit);
        return closed_;
    }

    const std::string& received() const { return received_; }

private:
    // One read within the limit; false when nothing came.
    bool read_more(std::chrono::milliseconds limit) {
        // poll waits up to the limit; a time-out or a poll error returns false without marking the
        // connection closed, while a recv of zero or less means the peer closed or failed.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        received_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
};

// Returns the text before the first CRLF, or the whole response when no CRLF came.
std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }

// Stalled commands wait on this until the test lets them go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;

    // pass counts the caller in, wakes wait_waiting, then blocks until release; once opened the
    // gate stays open, so any later pass returns at once.
    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    bool wait_waiting(int n) {
        std::unique_lock lock(mutex);
        // Gives up after 10 s and returns false, so a test fails instead of hanging when too few
        // commands arrive.
        return changed.wait_for(lock, 10s, [&] { return waiting >= n; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Unlike the Headless fixture, this one builds the server in start, so each test sets its options
// first; the gate is held by pointer and reached through this from the stalled_check handler.
class HeadlessAbuse : public ::testing::Test {
protected:
    HeadlessAbuse() {
        state->events = std::make_shared<EventHub>();
        state->runtime = std::make_shared<Runtime>(2, 1);
        state->playback = std::make_shared<PlaybackBeat>();
        register_commands(registry);
        registry.add({"get_channel", {{"id", ArgKind::Text}}, CommandClass::Immediate,
                      [](AppState&, const Args& a) { return Json{{"id", a.text("id")}}; }});
        registry.add({"slow_lookup", {{"n", ArgKind::Int}}, CommandClass::Task,
                      [](AppState&, const Args& a) { return Json(a.integer("n") * 2); }});
        // stalled_check blocks its handler in the gate until the test releases it, then answers
        // late.
        registry.add({"stalled_check", {}, CommandClass::Task, [this](AppState&, const Args&) {
                          gate->pass();
                          return Json("late");
                      }});
    }
    // The gate is released before the server stops, so no handler is left blocked in pass when the
    // fixture goes away.
    ~HeadlessAbuse() override {
        gate->release();
        if (server) server->stop();
    }

    // start returns the bound port, and the token is read after it.
    void start(HeadlessOptions options) {
        server = std::make_unique<HeadlessServer>(dispatcher, state->events, std::move(options));
        port = server->start();
        token = server->token();
    }

    // Builds the Host line that raw requests need, naming the loopback server and its port.
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

    // The page's calls answer, and quickly.
    void expect_page_calls_answer() {
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(ipc(port, token, "get_channel", {{"id", "c1"}}).body, (Json{{"ok", {{"id", "c1"}}}}));
        EXPECT_EQ(ipc(port, token, "slow_lookup", {{"n", 4}}).body, (Json{{"ok", 8}}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    }

    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    CommandRegistry registry;
    CommandDispatcher dispatcher{registry, state};
    std::unique_ptr<HeadlessServer> server;
    int port = 0;
    std::string token;
};

TEST_F(HeadlessAbuse, TrickledHeadsAreCutOffAtTheDeadlineAndIpcKeepsAnswering) {
    HeadlessOptions options;
    // head_deadline bounds the time allowed to receive a whole request head, which is why a byte
    // every 100 ms cannot hold a connection past 600 ms.
    options.head_deadline = 600ms;
    start(options);

    // Thirty-two clients trickle a header byte every 100 ms (each byte
    // would restart a per-read time-out), and one says nothing at all.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 32; ++i) {
        slow.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(slow.back()->connected());
        // The head has no closing blank line, so it never completes.
        slow.back()->send("POST /ipc HTTP/1.1\r\n" + host());
    }
    // This client connects and sends nothing.
    RawClient silent(port);
    std::atomic<bool> trickling{true};
    std::thread trickler([&] {
        while (trickling) {
            for (auto& c : slow) c->send("X");
            std::this_thread::sleep_for(100ms);
        }
    });

    // Checked while the trickle is still running, so the thirty-three held connections must not
    // block the page's calls.
    expect_page_calls_answer();
    auto started = std::chrono::steady_clock::now();
    for (auto& c : slow) EXPECT_TRUE(c->wait_closed(3s));
    EXPECT_TRUE(silent.wait_closed(3s));
    // All the waits share one 3 s budget, so the cut-offs must come from the deadline rather than
    // from one connection closing after another.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // The trickle stops only after the checks, and the final calls confirm the server still
    // answers once those connections are gone.
    trickling = false;
    trickler.join();
    expect_page_calls_answer();
}

TEST_F(HeadlessAbuse, EventStreamsHoldNoThreadAndExtraStreamsAreRefused) {
    HeadlessOptions options;
    // With a cap of 24 streams, 30 requests must split into 24 opened streams and 6 refused with
    // 503 and closed.
    options.max_streams = 24;
    start(options);

    std::vector<std::unique_ptr<RawClient>> streams;
    for (int i = 0; i < 30; ++i) {
        streams.push_back(std::make_unique<RawClient>(port));
        streams.back()->send("GET /events?token=" + token + " HTTP/1.1\r\n" + host() + "\r\n");
    }
    int open = 0, refused = 0;
    for (auto& s : streams) {
        // Each client reads only to the end of its answer head to learn whether it was let in.
        std::string got = s->read_until("\r\n\r\n");
        std::string status = status_line(got);
        if (status == "HTTP/1.1 200 OK") {
            ++open;
            EXPECT_NE(s->read_until(": connected\n\n").find(": connected\n\n"), std::string::npos);
        } else {
            EXPECT_EQ(status, "HTTP/1.1 503 Service Unavailable");
            EXPECT_TRUE(s->wait_closed(2s));
            ++refused;
        }
    }
    EXPECT_EQ(open, 24);
    EXPECT_EQ(refused, 6);

    // The page's calls still answer while 24 streams stay open, showing that open streams do not
    // take up the workers the commands need.
    expect_page_calls_answer();
    state->events->emit("playlist:progress", Json{{"done", 1}});
    // Every open stream receives the event exactly once.
    for (auto& s : streams)
        if (s->received().find("200 OK") != std::string::npos)
            EXPECT_EQ(s->read_count("event: playlist:progress\ndata: {\"done\":1}\n\n", 1, 5s), 1);

    // A stream that ends frees its place.
    for (auto& s : streams)
        if (s->received().find("200 OK") != std::string::npos) {
            // Closes one open stream's socket. The new stream is then retried up to 50 times, 20
            // ms apart, because the server may notice the close only after a delay.
            s.reset();
            break;
        }
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        RawClient late(port);
        late.send("GET /events?token=" + token + " HTTP/1.1\r\n" + host() + "\r\n");
        served = status_line(late.read_until("\r\n\r\n")) == "HTTP/1.1 200 OK";
        if (!served) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
}

TEST_F(HeadlessAbuse, TokenHostAndSizeAreCheckedBeforeTheBodyIsRead) {
    HeadlessOptions options;
    // max_body is 1024 bytes; the refused cases declare 200,000,000 bytes and never send a byte of
    // body, so any answer can only come from the head.
    options.max_body = 1024;
    start(options);
    struct Case {
        const char* name;
        std::string head;
        const char* status;
    };
    const std::string huge = "Content-Length: 200000000\r\n";
    // A missing or wrong token and a foreign host get 403 despite the huge length, so those checks
    // come before the size check, which gives 413. A length of 1025 is one byte over and already
    // refused. A chunked body gets 501, bytes that do not form a request line get 400, and a
    // 70,000-byte cookie overflows the head limit with 431.
    const Case cases[] = {
        {"no token", "POST /ipc HTTP/1.1\r\n" + host() + huge + "\r\n", "HTTP/1.1 403 Forbidden"},
        {"wrong token", "POST /ipc HTTP/1.1\r\n" + host() + "X-Orvane-Token: " + std::string(32, '0') + "\r\n" + huge +
                            "\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"foreign host", "POST /ipc HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) +
                             "\r\nX-Orvane-Token: " + token + "\r\n" + huge + "\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"too large", "POST /ipc HTTP/1.1\r\n" + host() + "X-Orvane-Token: " + token + "\r\n" + huge + "\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"one past the limit", "POST /ipc HTTP/1.1\r\n" + host() + "X-Orvane-Token: " + token +
                                   "\r\nContent-Length: 1025\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"chunked body", "POST /ipc HTTP/1.1\r\n" + host() + "X-Orvane-Token: " + token +
                             "\r\nTransfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 501 Not Implemented"},
        {"junk", "\x16\x03\x01\x02\xfc\x03\x03 junk\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"head too large", "GET / HTTP/1.1\r\n" + host() + "Cookie: " + std::string(70'000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        client.send(c.head);
        // Answered at once, without a body byte sent, and the connection ends.
        EXPECT_EQ(status_line(client.read_until("\r\n\r\n", 2s)), c.status);
        EXPECT_TRUE(client.wait_closed(2s));
    }

    // A body within the limit is read and run; the connection stays open
    // for the next request.
    RawClient client(port);
    std::string body = R"({"cmd":"get_channel","args":{"id":"c9"}})";
    std::string request = "POST /ipc HTTP/1.1\r\n" + host() + "X-Orvane-Token: " + token +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Both requests go in one write, so the second waits in the buffer right after the first body;
    // two answers and two keep-alive headers show that the body length was honoured and the
    // connection reused.
    client.send(request + request);
    const std::string answer = R"({"ok":{"id":"c9"}})";
    EXPECT_EQ(client.read_count(answer, 2, 5s), 2) << client.received();
    EXPECT_EQ(client.read_count("Connection: keep-alive", 2, 1s), 2);
}

TEST_F(HeadlessAbuse, StalledTaskCommandsLeaveTheOthersAnswered) {
    // Runs with the default options.
    start({});
    // Sixteen commands stall (as connection tests on a silent server do)
    // on a pool of two workers; each holds its own request open.
    std::vector<std::future<testing::IpcResult>> stalled;
    // Each request runs on its own thread, since ipc blocks until its answer arrives.
    for (int i = 0; i < 16; ++i)
        stalled.push_back(std::async(std::launch::async, [&] { return ipc(port, token, "stalled_check", {}); }));
    // All sixteen handlers must reach the gate at the same time, even though the pool has only two
    // workers; otherwise the test fails here after 10 s.
    ASSERT_TRUE(gate->wait_waiting(16));

    expect_page_calls_answer();
    // playback_beat, from the real command table, also answers while the gate is shut.
    EXPECT_EQ(ipc(port, token, "playback_beat", {{"kind", "live"}}).body, (Json{{"ok", nullptr}}));

    gate->release();
    // Once the gate opens, every stalled request completes with its late answer.
    for (auto& f : stalled) EXPECT_EQ(f.get().body, (Json{{"ok", "late"}}));
}

// A server that takes connections and never says a word.
class SilentServer {
public:
    // Binds port 0 on loopback so the system picks a free port, which getsockname reads back. The
    // accept thread keeps each client socket open and never reads from it or writes to it.
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                int client = ::accept(fd_, nullptr, nullptr);
                // accept fails once the destructor shuts the listener down, and that ends the
                // thread.
                if (client < 0) return;
                std::lock_guard lock(mutex_);
                held_.push_back(client);
                changed_.notify_all();
            }
        });
    }
    // shutdown wakes the blocked accept so that join can return; the held clients are closed only
    // after the thread has stopped adding to held_.
    ~SilentServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        for (int c : held_) ::close(c);
    }
    int port() const { return port_; }
    // Returns true once at least n connections have been accepted within the limit.
    bool wait_connections(std::size_t n, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return held_.size() >= n; });
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> held_;
};

// Runs the real program in headless mode in a scratch directory and reads the URL line it prints,
// which carries the port and the token.
TEST(HeadlessBinaryAbuse, SixteenStalledConnectionTestsLeaveTheRestAnswered) {
    testing::StartupScratch root;
    testing::HeadlessProcess program(root.path());
    testing::ServedUrl url = testing::parse_url_line(program.read_line(10s));
    ASSERT_GT(url.port, 0);

    // A playlist of its own (a local list), to refresh while the others stall.
    std::filesystem::path list = root.path() / "list.m3u";
    {
        std::ofstream out(list);
        out << "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/live/one.ts\n";
    }
    // A local list imports without the network, giving a playlist to refresh while the connection
    // tests stall.
    auto added = ipc(url.port, url.token, "add_playlist",
                     {{"req", {{"name", "Local"}, {"kind", "m3u"}, {"m3uPath", list.string()}}}});
    ASSERT_TRUE(added.body.contains("ok")) << added.body;
    std::string id = added.body["ok"]["id"];

    SilentServer silent;
    // Each connection test fetches a list from the silent server, so all sixteen hang waiting for
    // an answer.
    Json req{{"name", "Mute"}, {"kind", "m3u"}, {"m3uUrl", "http://127.0.0.1:" + std::to_string(silent.port()) + "/list.m3u"}};
    std::vector<std::future<testing::IpcResult>> stalled;
    for (int i = 0; i < 16; ++i)
        stalled.push_back(std::async(std::launch::async, [&] {
            return ipc(url.port, url.token, "test_playlist_connection", {{"req", req}});
        }));
    // Sixteen accepted connections show that every test is in flight before the other commands are
    // timed.
    ASSERT_TRUE(silent.wait_connections(16, 10s));

    struct Case {
        const char* cmd;
        Json args;
    };
    const Case cases[] = {
        {"list_playlists", Json::object()},
        {"app_info", Json::object()},
        {"refresh_playlist", {{"id", id}, {"withEpg", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        auto started = std::chrono::steady_clock::now();
        auto res = ipc(url.port, url.token, c.cmd, c.args);
        // Each of these commands must answer within 2 s while the stalled tests hold their
        // connections.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        // A refresh may also find the first import still running: an answer all the same.
        const Json busy{{"error", "Mise à jour déjà en cours"}};
        EXPECT_TRUE(res.body.contains("ok") || res.body == busy) << res.body;
    }
    // The stalled tests end with the program; their clients see it close.
    EXPECT_EQ(program.stop(SIGKILL, 5s), 128 + SIGKILL);
    // The futures are only waited on: with the program gone each stalled request ends, whatever
    // its result.
    for (auto& f : stalled) f.wait();
}

TEST(HeadlessHttp, ReadsRequestHeads) {
    struct Case {
        std::string text;
        HeadStatus status;
        std::string path;
    };
    // Paths are percent-decoded and the query is cut off; a leading empty line, bare LF line ends
    // and HTTP/1.0 are accepted. A head without its blank line needs more. Other versions, a
    // double space, an absolute URL, folded lines, control bytes in a name, and a negative,
    // repeated or overflowing Content-Length are malformed. Chunked bodies are unsupported, and
    // 300 header bytes exceed the 256-byte limit even before the head ends.
    const Case cases[] = {
        {"GET /a%20b?token=x HTTP/1.1\r\nHost: h\r\n\r\n", HeadStatus::Complete, "/a b"},
        {"\r\nGET / HTTP/1.0\nHost: h\n\n", HeadStatus::Complete, "/"},
        {"GET / HTTP/1.1\r\nHost: h\r\n", HeadStatus::NeedMore, ""},
        {"GET / HTTP/1.1\r\nHost", HeadStatus::NeedMore, ""},
        {"GET / HTTP/2.0\r\n\r\n", HeadStatus::Malformed, ""},
        {"GET  / HTTP/1.1\r\n\r\n", HeadStatus::Malformed, ""},
        {"GET http://x/ HTTP/1.1\r\n\r\n", HeadStatus::Malformed, ""},
        {"GET / HTTP/1.1\r\n folded: line\r\n\r\n", HeadStatus::Malformed, ""},
        {"GET / HTTP/1.1\r\nBad\x01: v\r\n\r\n", HeadStatus::Malformed, ""},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", HeadStatus::Malformed, ""},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", HeadStatus::Malformed, ""},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", HeadStatus::Malformed, ""},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HeadStatus::Unsupported, ""},
        {"GET / HTTP/1.1\r\nX: " + std::string(300, 'a') + "\r\n\r\n", HeadStatus::TooLarge, ""},
        {"GET / HTTP/1.1\r\nX: " + std::string(300, 'a'), HeadStatus::TooLarge, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        ServerRequest request;
        // parsed.length is the size of the head including its closing blank line, so for these
        // complete heads it is the whole text.
        HeadParse parsed = parse_request_head(c.text, 256, request);
        EXPECT_EQ(static_cast<int>(parsed.status), static_cast<int>(c.status));
        if (c.status == HeadStatus::Complete) {
            EXPECT_EQ(parsed.length, c.text.size());
            EXPECT_EQ(request.path, c.path);
        }
    }

    ServerRequest request;
    std::string text =
        "POST /ipc?token=a%2Bb+c&x HTTP/1.1\r\nhost:  127.0.0.1:9 \r\nCookie: a=1; orvane_token=t0k\r\n"
        "Content-Length: 3\r\nConnection: close\r\n\r\nabc";
    // A head followed by its body, parsed with a 4096-byte head limit.
    HeadParse parsed = parse_request_head(text, 4096, request);
    ASSERT_EQ(static_cast<int>(parsed.status), static_cast<int>(HeadStatus::Complete));
    // The body starts right after parsed.length.
    EXPECT_EQ(text.substr(parsed.length), "abc");
    // Header names match in any case, and the value is trimmed of surrounding spaces.
    EXPECT_EQ(request.header("HOST"), "127.0.0.1:9");
    // Query values are percent-decoded, with + read as a space; a name without = gives an empty
    // value, and an absent name gives nullopt.
    EXPECT_EQ(request.query_param("token"), "a+b c");
    EXPECT_EQ(request.query_param("x"), "");
    EXPECT_EQ(request.query_param("y"), std::nullopt);
    // A cookie is found by name among several.
    EXPECT_EQ(request.cookie("orvane_token"), "t0k");
    EXPECT_EQ(request.content_length, 3u);
    // Connection: close turns keep_alive off.
    EXPECT_FALSE(request.keep_alive);
}

}  // namespace
}  // namespace orvane
