#pragma once
// The settings record with its sub-records, defaults and JSON forms.
// (Filled in by the settings work; fields below are those the core needs.)
#include <optional>
#include <string>

namespace orvane {

struct ProxySettings {
    bool enabled = false;
    std::string kind = "socks5";
    std::string host;
    unsigned short port = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;
};

struct Settings {
    std::string user_agent;
    ProxySettings proxy;
};

Settings default_settings();

}  // namespace orvane
