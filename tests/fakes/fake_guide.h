#pragma once
// The XMLTV guide host of the fake provider server: guides served by path,
// plain or gzip (by content, not by name), and very large guides generated
// while they are sent (never held in memory).
#include <cstdint>
#include <string>

#include "fake_server.h"

namespace orvane::fake {

struct GeneratedGuide {
    std::uint64_t channels = 10;
    std::uint64_t days = 1;
    std::uint64_t per_day = 48;       // programmes per channel and day (30 minutes each)
    std::int64_t first_day = 1710460800;  // 2024-03-15 00:00:00 UTC
    std::size_t description_bytes = 380;
};

// The document in pieces: header, every channel, then every programme of
// each channel in turn, then the closing tag.
BodyGenerator generated_xmltv(GeneratedGuide guide);
// Guide channel id and display name of channel i of a generated guide.
std::string generated_guide_channel_id(std::uint64_t i);
std::string generated_guide_channel_name(std::uint64_t i);

// A generator gzip-compressing another one as it goes.
BodyGenerator gzipped(BodyGenerator plain);

class GuideHost {
public:
    explicit GuideHost(FakeServer& server) : server_(server) {}

    void guide(const std::string& path, std::string body, const std::string& content_type = "application/xml");
    void generated(const std::string& path, GeneratedGuide guide, bool gzip = false);

private:
    FakeServer& server_;
};

}  // namespace orvane::fake
