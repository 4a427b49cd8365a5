// The shared client through HTTP and SOCKS5 proxies on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/http_build.h"
#include "core/http.h"
#include "settings/settings.h"
#include "fakes/http_servers.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

using testing_http::LocalHttpServer;
using testing_http::RawServer;
using testing_http::Socks5Server;
using testing_http::Tinyproxy;

HttpClient through_proxy(const std::string& kind, int port, std::optional<std::string> user,
                         std::optional<std::string> password) {
    Settings s;
    s.proxy = {true, kind, "127.0.0.1", static_cast<unsigned short>(port), std::move(user), std::move(password)};
    return build_http_client(s, true);
}

HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

class TargetServer : public ::testing::Test {
protected:
    void SetUp() override {
        target_.server.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            host_seen_ = req.get_header_value("Host");
            res.set_content("hello through the proxy", "text/plain");
        });
        target_.start();
    }
    LocalHttpServer target_;
    std::string host_seen_;
};

TEST(HttpProxy, HttpProxyGetsEveryRequestWithBasicAuthOnlyForAUserName) {
    struct Case {
        std::optional<std::string> user;
        std::optional<std::string> password;
        std::string auth_line;  // empty: no credentials sent
    };
    const std::vector<Case> cases = {
        {std::string("u"), std::nullopt, "Proxy-Authorization: Basic dTo="},     // "u:"
        {std::string("user"), std::string("pa:ss"), "Proxy-Authorization: Basic dXNlcjpwYTpzcw=="},
        {std::string(""), std::string("p"), ""},
        {std::nullopt, std::string("p"), ""},
    };
    for (const auto& c : cases) {
        RawServer proxy;
        const HttpClient http = through_proxy("http", proxy.port(), c.user, c.password);
        // Also a name that resolves nowhere and 127.0.0.1 itself: no host skips the proxy.
        EXPECT_EQ(http.send(get("http://provider.invalid/live/list?x=1")).body, "ok");
        EXPECT_EQ(http.send(get("http://127.0.0.1:9/")).body, "ok");
        const auto heads = proxy.heads();
        ASSERT_EQ(heads.size(), 2u);
        EXPECT_EQ(heads[0].rfind("GET http://provider.invalid/live/list?x=1 HTTP/1.1\r\n", 0), 0u) << heads[0];
        const bool has_auth = heads[0].find("Proxy-Authorization:") != std::string::npos;
        if (c.auth_line.empty()) {
            EXPECT_FALSE(has_auth) << heads[0];
        } else {
            EXPECT_NE(heads[0].find(c.auth_line + "\r\n"), std::string::npos) << heads[0];
        }
    }
}

TEST_F(TargetServer, ThroughTinyproxyWithBasicAuth) {
    if (!Tinyproxy::available()) GTEST_SKIP() << "tinyproxy is not installed";
    test::ScratchDir scratch("proxy");
    {
        Tinyproxy proxy(scratch.path(), "viewer", "letmein");
        ASSERT_TRUE(proxy.ready());
        const HttpResponse ok = through_proxy("http", proxy.port(), "viewer", "letmein").send(get(target_.url("/hello")));
        EXPECT_EQ(ok.status, 200);
        EXPECT_EQ(ok.body, "hello through the proxy");

        // The proxy's refusal is an answer for the caller to judge.
        const HttpResponse refused =
            through_proxy("http", proxy.port(), "viewer", "wrong").send(get(target_.url("/hello")));
        EXPECT_TRUE(refused.status == 407 || refused.status == 401) << refused.status;
    }
}

TEST_F(TargetServer, Socks5ResolvesNamesAtTheProxyAndAuthenticates) {
    Socks5Server socks(target_.port(), "u", "p@ss");
    const HttpResponse r =
        through_proxy("socks5", socks.port(), "u", "p@ss").send(get("http://provider.invalid:8080/hello"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello through the proxy");
    EXPECT_EQ(socks.requested_host(), "provider.invalid");
    EXPECT_EQ(socks.seen_credentials(), "u:p@ss");
    EXPECT_EQ(host_seen_, "provider.invalid:8080");

    // Wrong credentials fail the request; the error text keeps them out.
    try {
        through_proxy("socks4", socks.port(), "u", "wrong-secret").send(get("http://provider.invalid/hello?token=abc"));
        ADD_FAILURE() << "a refused SOCKS login did not fail";
    } catch (const HttpError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.find("wrong-secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("token"), std::string::npos) << text;
    }
}

TEST_F(TargetServer, Socks5WithoutUserNameOffersNoLogin) {
    Socks5Server socks(target_.port(), "", "");
    const HttpResponse r =
        through_proxy("socks5", socks.port(), std::string(""), std::string("p")).send(get("http://provider.invalid/hello"));
    EXPECT_EQ(r.body, "hello through the proxy");
    EXPECT_EQ(socks.seen_credentials(), "");
}

}  // namespace
}  // namespace orvane
