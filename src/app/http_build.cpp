#include "app/http_build.h"

#include <string>

#include "settings/settings.h"

namespace orvane {

HttpClient build_http_client(const Settings& settings, bool follow_redirects) {
    HttpClientConfig config;
    config.user_agent = settings.user_agent.empty() ? std::string(kDefaultUserAgent) : settings.user_agent;
    const ProxySettings& proxy = settings.proxy;
    if (proxy.enabled) {
        // Only the exact kind "http" is an HTTP proxy; every other kind is
        // SOCKS5 with names resolved by the proxy.
        const char* scheme = proxy.kind == "http" ? "http" : "socks5h";
        ProxyConfig p;
        p.url = std::string(scheme) + "://" + proxy.host + ":" + std::to_string(proxy.port);
        if (proxy.username && !proxy.username->empty()) {
            p.username = proxy.username;
            p.password = proxy.password.value_or("");
        }
        config.proxy = std::move(p);
    }
    config.follow_redirects = follow_redirects;
    return HttpClient(std::move(config));
}

}  // namespace orvane
