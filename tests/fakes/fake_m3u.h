#pragma once
// The M3U host of the fake provider server: lists served by path, an
// optional required user agent, and very large lists generated while they
// are sent (never held in memory). Faults (status, HTML page, gzip, dropped
// connection...) come from the server's per-path faults.
#include <cstdint>
#include <optional>
#include <string>

#include "fake_server.h"

namespace orvane::fake {

// One generated entry (its "#EXTINF" line and its address): eight in ten
// live channels, one film, one series episode; about 240 bytes each.
std::string generated_m3u_entry(std::uint64_t i);
std::string generated_m3u_header();
// Streams a header and `entries` generated entries, piece by piece.
BodyGenerator generated_m3u(std::uint64_t entries);

class M3uHost {
public:
    explicit M3uHost(FakeServer& server) : server_(server) {}

    // Serves body on path (a panel's "/get.php" too). With a required user
    // agent, any other agent gets 403.
    void list(const std::string& path, std::string body, std::optional<std::string> user_agent = {});
    void generated(const std::string& path, std::uint64_t entries, std::optional<std::string> user_agent = {});

private:
    FakeServer& server_;
};

}  // namespace orvane::fake
