// The shared HTTP client against real servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/http_build.h"
#include "core/http.h"
#include "settings/settings.h"
#include "fakes/http_servers.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing_http::LocalHttpServer;
using testing_http::RawServer;

HttpClient client(bool follow, std::chrono::milliseconds connect = 20'000ms) {
    HttpClientConfig config;
    config.follow_redirects = follow;
    config.connect_timeout = connect;
    return HttpClient(config);
}

HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

HttpError::Kind failure_kind(const HttpClient& c, const HttpRequest& r, std::string* text = nullptr) {
    try {
        c.send(r);
    } catch (const HttpError& e) {
        if (text) *text = e.what();
        return e.kind();
    }
    ADD_FAILURE() << "request to " << r.url << " did not fail";
    return HttpError::Kind::Other;
}

// The header lines of a raw request head, for exact comparison.
std::vector<std::string> header_lines(const std::string& head, const std::string& name) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        auto end = head.find("\r\n", pos);
        if (end == std::string::npos) break;
        std::string line = head.substr(pos, end - pos);
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':')
            out.push_back(line);
        pos = end + 2;
    }
    return out;
}

TEST(HttpClient, UserAgentFromSettingsAndDefaultAccept) {
    struct Case {
        std::string setting;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"", "User-Agent: OrvanePlayer/0.2"},
        {"VLC/3.0", "User-Agent: VLC/3.0"},
        {" ", "User-Agent:  "},  // one blank, sent as it is
    };
    for (const auto& c : cases) {
        RawServer raw("HTTP/1.1 200 OK\r\nSet-Cookie: session=abc; Path=/\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\nok");
        Settings settings;
        settings.user_agent = c.setting;
        const HttpClient http = build_http_client(settings, true);
        EXPECT_EQ(http.send(get(raw.url("/x"))).body, "ok");
        EXPECT_EQ(http.send(get(raw.url("/y"))).body, "ok");
        const std::string head = raw.last_head();
        EXPECT_EQ(header_lines(head, "User-Agent"), std::vector<std::string>{c.sent}) << head;
        EXPECT_EQ(header_lines(head, "Accept"), std::vector<std::string>{"Accept: */*"}) << head;
        // The shared clients keep no cookies.
        EXPECT_TRUE(header_lines(head, "Cookie").empty()) << head;
    }
}

TEST(HttpClient, RequestHeadersReplaceDefaultsAndUnsafeOnesAreRefused) {
    RawServer raw;
    const HttpClient http = client(true);
    HttpRequest r = get(raw.url("/h"));
    r.headers = {{"user-agent", "Custom/1"}, {"Accept", "application/json"}, {"X-Token", "abc"}};
    http.send(r);
    const std::string head = raw.last_head();
    EXPECT_EQ(header_lines(head, "User-Agent"), std::vector<std::string>{"User-Agent: Custom/1"}) << head;
    EXPECT_EQ(header_lines(head, "Accept"), std::vector<std::string>{"Accept: application/json"}) << head;
    EXPECT_EQ(header_lines(head, "X-Token"), std::vector<std::string>{"X-Token: abc"}) << head;

    // A line break in a value would smuggle in a header of its own: refused before anything is sent.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"User-Agent", "a\r\nX-Injected: 1"}, {"X-Other", "b\nX-Injected: 1"}, {"Bad Name", "c"}}) {
        HttpRequest bad = get(raw.url("/bad"));
        bad.headers = {{name, value}};
        EXPECT_THROW(http.send(bad), HttpError) << name;
    }
    EXPECT_EQ(raw.heads().size(), 1u);
}

TEST(HttpClient, ClientThatCannotBeBuiltFailsWithContext) {
    std::vector<Settings> bad(4);
    bad[0].user_agent = "Agent\r\nX-Injected: 1";
    bad[1].proxy = {true, "http", "", 8080, std::nullopt, std::nullopt};
    bad[2].proxy = {true, "socks5", "bad host", 1080, std::nullopt, std::nullopt};
    bad[3].proxy = {true, "http", "evil.example/path?", 8080, std::nullopt, std::nullopt};
    for (const auto& s : bad) {
        try {
            build_http_client(s, true);
            ADD_FAILURE() << "built a client for user agent '" << s.user_agent << "' proxy host '" << s.proxy.host
                          << "'";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("http client: ", 0), 0u) << e.what();
        }
    }
    // A disabled proxy is not looked at.
    Settings off;
    off.proxy = {false, "http", "bad host", 0, std::string("u"), std::string("p")};
    EXPECT_FALSE(build_http_client(off, true).config().proxy.has_value());
}

TEST(HttpClient, ProxyAddressAndCredentialsFromSettings) {
    struct Case {
        ProxySettings proxy;
        std::optional<std::string> url;
        std::optional<std::string> user;
        std::string password;
    };
    const std::vector<Case> cases = {
        {{false, "http", "127.0.0.1", 8080, std::string("u"), std::string("p")}, std::nullopt, std::nullopt, ""},
        {{true, "http", "127.0.0.1", 8080, std::nullopt, std::nullopt}, "http://127.0.0.1:8080", std::nullopt, ""},
        {{true, "socks5", "127.0.0.1", 8080, std::nullopt, std::nullopt}, "socks5h://127.0.0.1:8080", std::nullopt, ""},
        {{true, "socks4", "127.0.0.1", 8080, std::nullopt, std::nullopt}, "socks5h://127.0.0.1:8080", std::nullopt, ""},
        // Only the exact four letters make an HTTP proxy.
        {{true, "HTTP", "proxy.lan", 3128, std::nullopt, std::nullopt}, "socks5h://proxy.lan:3128", std::nullopt, ""},
        {{true, "https", "proxy.lan", 65535, std::nullopt, std::nullopt}, "socks5h://proxy.lan:65535", std::nullopt, ""},
        {{true, "http", "127.0.0.1", 8080, std::string("u"), std::nullopt}, "http://127.0.0.1:8080", "u", ""},
        {{true, "http", "127.0.0.1", 8080, std::string(""), std::string("p")}, "http://127.0.0.1:8080", std::nullopt, ""},
        {{true, "socks5", "127.0.0.1", 1080, std::string("u:x"), std::string("p@s")}, "socks5h://127.0.0.1:1080", "u:x", "p@s"},
    };
    for (const auto& c : cases) {
        Settings s;
        s.proxy = c.proxy;
        const HttpClient http = build_http_client(s, false);
        const auto& config = http.config();
        ASSERT_EQ(config.proxy.has_value(), c.url.has_value()) << c.proxy.kind;
        EXPECT_FALSE(config.follow_redirects);
        if (!c.url) continue;
        EXPECT_EQ(config.proxy->url, *c.url);
        EXPECT_EQ(config.proxy->username, c.user) << *c.url;
        EXPECT_EQ(config.proxy->password, c.password) << *c.url;
    }
}

class RedirectServer : public ::testing::Test {
protected:
    void SetUp() override {
        // /r/N answers 302 towards /r/N-1; /r/0 answers 200.
        server_.server.Get(R"(/r/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            if (n == 0) {
                res.set_header("X-Final", "yes");
                res.set_content("arrived", "text/plain");
                return;
            }
            res.status = 302;
            res.set_header("Location", "/r/" + std::to_string(n - 1));
            res.set_header("X-Hop", std::to_string(n));
        });
        server_.server.Get("/away", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", req.get_param_value("to"));
        });
        server_.start();
    }
    LocalHttpServer server_;
};

TEST_F(RedirectServer, FollowsUpToTenAndFailsOnTheEleventh) {
    const HttpClient http = client(true);
    const HttpResponse ok = http.send(get(server_.url("/r/10")));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "arrived");
    EXPECT_EQ(ok.final_url, server_.url("/r/0"));
    // Headers are those of the final answer only.
    EXPECT_EQ(ok.header("x-final"), "yes");
    EXPECT_FALSE(ok.header("X-Hop").has_value());

    EXPECT_EQ(failure_kind(http, get(server_.url("/r/11"))), HttpError::Kind::TooManyRedirects);
}

TEST_F(RedirectServer, NoRedirectClientHandsBackTheAnswer) {
    const HttpClient http = client(false);
    const HttpResponse r = http.send(get(server_.url("/r/3")));
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), "/r/2");
    EXPECT_EQ(r.header("X-Hop"), "3");

    // Also for an address the following client would refuse.
    HttpResponse away = http.send(get(server_.url("/away?to=file:///etc/passwd")));
    EXPECT_EQ(away.status, 302);
    EXPECT_EQ(away.header("Location"), "file:///etc/passwd");
}

TEST_F(RedirectServer, OnlyHttpAndHttpsAreFollowedOrRequested) {
    const HttpClient http = client(true);
    for (const std::string target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        EXPECT_EQ(failure_kind(http, get(server_.url("/away?to=" + url_encode(target)))), HttpError::Kind::Protocol)
            << target;
        EXPECT_EQ(failure_kind(http, get(target)), HttpError::Kind::Protocol) << target;
    }
}

std::string compress(const std::string& text, int window_bits) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(text.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(HttpClient, CompressedAnswersAreDecoded) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "#EXTINF:-1,Channel " + std::to_string(i) + "\n";
    LocalHttpServer server;
    std::string accept_encoding;
    server.server.Get("/gz", [&](const httplib::Request& req, httplib::Response& res) {
        accept_encoding = req.get_header_value("Accept-Encoding");
        res.set_header("Content-Encoding", "gzip");
        res.set_content(compress(text, 15 + 16), "text/plain");
    });
    server.server.Get("/deflate", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "deflate");
        res.set_content(compress(text, 15), "text/plain");
    });
    server.start();
    const HttpClient http = client(true);
    EXPECT_EQ(http.send(get(server.url("/gz"))).body, text);
    EXPECT_NE(accept_encoding.find("gzip"), std::string::npos) << accept_encoding;
    EXPECT_EQ(http.send(get(server.url("/deflate"))).body, text);

    // Streamed bodies are decoded too.
    std::string streamed;
    http.stream(get(server.url("/gz")), nullptr, [&](std::string_view chunk) {
        streamed += chunk;
        return true;
    });
    EXPECT_EQ(streamed, text);
}

TEST(HttpClient, WholeExchangeTimeOutAppliesWhileDataStillArrives) {
    LocalHttpServer server;
    server.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        // Not a text type, so the server does not compress (and buffer) it.
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 60; ++i) {
                if (!sink.write("data\n", 5)) return false;
                std::this_thread::sleep_for(50ms);
            }
            sink.done();
            return true;
        });
    });
    server.start();
    const HttpClient http = client(true);
    HttpRequest r = get(server.url("/trickle"));
    r.timeout = 400ms;
    std::size_t received = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        http.stream(r, nullptr, [&](std::string_view chunk) {
            received += chunk.size();
            return true;
        });
        ADD_FAILURE() << "the trickling download did not time out";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Timeout) << e.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(received, 0u);
    EXPECT_GE(took, 350ms);
    EXPECT_LT(took, 2s);
}

TEST(HttpClient, ConnectTimeOutWhenTheServerNeverAccepts) {
    // A listener with a full backlog leaves further connections unanswered.
    int fd = testing_http::listen_local(0);
    const int port = testing_http::port_of(fd);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(c);
    }
    std::this_thread::sleep_for(50ms);
    const HttpClient http = client(true, 300ms);
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_kind(http, get("http://127.0.0.1:" + std::to_string(port) + "/"), &text),
              HttpError::Kind::Timeout)
        << text;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    for (int c : fillers) ::close(c);
    ::close(fd);
}

TEST(HttpClient, ErrorTextsNameTheHostOnly) {
    const int port = testing_http::free_port();
    const std::string url = "http://admin:s3cret@127.0.0.1:" + std::to_string(port) +
                            "/player_api.php?username=joe&password=hunter2#frag";
    std::string text;
    EXPECT_EQ(failure_kind(client(true), get(url), &text), HttpError::Kind::Connect);
    EXPECT_NE(text.find("http://127.0.0.1:" + std::to_string(port)), std::string::npos) << text;
    for (const char* secret : {"s3cret", "admin", "hunter2", "joe", "player_api", "frag"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
}

TEST(HttpClient, StreamingDeliversHeadersFirstThenChunks) {
    LocalHttpServer server;
    server.server.Get("/list", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Count", "3");
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 3; ++i) {
                const std::string part = "part" + std::to_string(i) + ";";
                sink.write(part.data(), part.size());
            }
            sink.done();
            return true;
        });
    });
    server.start();
    const HttpClient http = client(true);

    std::vector<std::string> events;
    const HttpResponse r = http.stream(
        get(server.url("/list")),
        [&](const HttpResponse& head) {
            events.push_back("head " + std::to_string(head.status) + " " + head.header("X-Count").value_or("-"));
            return true;
        },
        [&](std::string_view chunk) {
            events.emplace_back(chunk);
            return true;
        });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "head 200 3");
    std::string body;
    for (std::size_t i = 1; i < events.size(); ++i) body += events[i];
    EXPECT_EQ(body, "part0;part1;part2;");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());

    // Stops asked for by a callback are not failures.
    bool data_seen = false;
    const HttpResponse refused = http.stream(
        get(server.url("/list")), [](const HttpResponse&) { return false; },
        [&](std::string_view) {
            data_seen = true;
            return true;
        });
    EXPECT_EQ(refused.status, 200);
    EXPECT_FALSE(data_seen);
    int chunks = 0;
    EXPECT_NO_THROW(http.stream(get(server.url("/list")), nullptr, [&](std::string_view) {
        ++chunks;
        return false;
    }));
    EXPECT_EQ(chunks, 1);

    // A callback's own exception ends the transfer and reaches the caller.
    EXPECT_THROW(http.stream(get(server.url("/list")), nullptr,
                             [](std::string_view) -> bool { throw Error("parse failed"); }),
                 Error);
}

TEST(HttpClient, StalledDownloadFails) {
    std::atomic<bool> release{false};  // outlives the server that reads it
    LocalHttpServer server;
    server.server.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            sink.write("first", 5);
            for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(50ms);
            sink.done();
            return true;
        });
    });
    server.start();
    HttpRequest r = get(server.url("/stall"));
    r.stall_timeout = 300ms;
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    try {
        client(true).stream(r, nullptr, [&](std::string_view c) {
            got += c;
            return true;
        });
        ADD_FAILURE() << "the stalled download did not fail";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Stalled) << e.what();
    }
    release = true;
    EXPECT_EQ(got, "first");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(HttpClient, MethodBodyAndStatusPassThrough) {
    LocalHttpServer server;
    server.server.Post("/report", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("nope", "text/plain");
    });
    server.start();
    const HttpClient http = client(true);
    HttpRequest post = get(server.url("/report"));
    post.method = "POST";
    post.body = R"({"kind":"manual"})";
    post.headers = {{"Content-Type", "application/json"}};
    const HttpResponse r = http.send(post);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"(application/json|{"kind":"manual"})");
    // An error status is an answer, not a failure.
    const HttpResponse missing = http.send(get(server.url("/missing")));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "nope");
}

TEST(HttpClient, SharedAcrossThreadsAndReusesConnections) {
    LocalHttpServer server;
    std::mutex mutex;
    std::set<int> client_ports;
    server.server.Get("/n", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            client_ports.insert(req.remote_port);
        }
        res.set_content(req.get_param_value("i"), "text/plain");
    });
    server.server.set_keep_alive_max_count(1000);
    server.start();
    const HttpClient http = client(true);
    constexpr int kThreads = 6;
    constexpr int kEach = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t, copy = http] {
            for (int i = 0; i < kEach; ++i) {
                const std::string id = std::to_string(t * 1000 + i);
                if (copy.send(get(server.url("/n?i=" + id))).body != id) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
    // Idle connections are reused: far fewer connections than requests.
    EXPECT_LE(client_ports.size(), static_cast<std::size_t>(2 * kThreads));
}

TEST(HttpClient, CertificatesAreVerified) {
    test::ScratchDir scratch("tls");
    const std::string dir = scratch.path().string();
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + dir +
                            "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate here";
    httplib::SSLServer tls((dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str());
    tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread t([&] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::sleep_for(1ms);

    std::string text;
    EXPECT_EQ(failure_kind(client(true), get("https://127.0.0.1:" + std::to_string(port) + "/"), &text),
              HttpError::Kind::Tls)
        << text;
    tls.stop();
    t.join();
}

}  // namespace
}  // namespace orvane
