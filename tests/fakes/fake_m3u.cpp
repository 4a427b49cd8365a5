/*
 * Builds the M3U playlists the fake server answers with. Each M3uHost method registers a route on
 * the shared FakeServer. When a user agent is required, the route compares the User-Agent header
 * with it and answers 403 on a mismatch; otherwise it returns a Reply carrying either the fixed
 * text or a BodyGenerator. generated_m3u sends the header once and then batches of entries, each
 * built by generated_m3u_entry from its index alone, so the same index always yields the same
 * text.
 */
#include "fake_m3u.h"

#include <memory>

namespace orvane::fake {

namespace {

constexpr const char* kM3uType = "audio/x-mpegurl";

Reply forbidden() {
    Reply r;
    r.status = 403;
    r.content_type = "text/plain";
    r.body = "Forbidden";
    return r;
}

}  // namespace

std::string generated_m3u_header() { return "#EXTM3U url-tvg=\"http://127.0.0.1:1/epg.xml\"\n"; }

std::string generated_m3u_entry(std::uint64_t i) {
    const std::string n = std::to_string(i);
    // Pads the title with i % 7 'x' characters, so entry 15 gets one and entry 13 gets six.
    const std::string pad(i % 7, 'x');
    // i % 10 picks the kind of entry: 8 is a film, 9 is a series episode, and 0 to 7 are live
    // channels. For example, entry 28 is a film and entry 29 is an episode of "Show 0".
    switch (i % 10) {
        case 8:
            return "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Film " + n + "\" tvg-logo=\"http://img.example.test/posters/" + n +
                   ".jpg\" group-title=\"Films " + std::to_string(i % 40) + "\",Film " + n + " (20" +
                   std::to_string(10 + i % 15) + ")" + pad + "\nhttp://vod.example.test/movie/user/pass/" + n + ".mkv\n";
        case 9: {
            const std::string show = "Show " + std::to_string(i / 100);
            // The season and episode come from the index. Entry 129 gives "Show 1 S01E29": 129 /
            // 100 is 1, 1 + 129 % 3 is 1, and 129 % 50 is 29.
            const std::string se = "S0" + std::to_string(1 + i % 3) + "E" + std::to_string(i % 50);
            return "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + show + " " + se + "\" tvg-logo=\"http://img.example.test/covers/" +
                   std::to_string(i / 100) + ".jpg\" group-title=\"Series " + std::to_string(i % 20) + "\"," + show +
                   " " + se + pad + "\nhttp://vod.example.test/series/user/pass/" + n + ".mp4\n";
        }
        default:
            return "#EXTINF:-1 tvg-id=\"chan" + n + ".example\" tvg-name=\"Channel " + n +
                   "\" tvg-logo=\"http://img.example.test/logos/" + n + ".png\" group-title=\"Group " +
                   std::to_string(i % 150) + "\" tvg-chno=\"" + n + "\",FR| Channel " + n + " HD" + pad +
                   "\nhttp://live.example.test:8080/live/user/pass/" + n + ".ts\n";
    }
}

BodyGenerator generated_m3u(std::uint64_t entries) {
    // The position lives behind shared_ptrs, so copies of the returned std::function advance one
    // shared position instead of each starting over.
    auto next = std::make_shared<std::uint64_t>(0);
    auto header_sent = std::make_shared<bool>(false);
    return [entries, next, header_sent](std::string& piece) {
        piece.clear();
        if (!*header_sent) {
            piece = generated_m3u_header();
            *header_sent = true;
        }
        // Each piece holds up to 200 entries. With entries = 0, the first call still returns the
        // header and the second call returns an empty piece, which ends the body.
        for (int k = 0; k < 200 && *next < entries; ++k) piece += generated_m3u_entry((*next)++);
        return !piece.empty();
    };
}

void M3uHost::list(const std::string& path, std::string body, std::optional<std::string> user_agent) {
    server_.route(path, [body = std::move(body), user_agent](const RecordedRequest& req) {
        // header() matches the name case-insensitively and gives "" when the header is absent, so
        // a request without a User-Agent is refused whenever an agent is required.
        if (user_agent && req.header("User-Agent") != *user_agent) return forbidden();
        Reply r;
        r.content_type = kM3uType;
        r.body = body;
        return r;
    });
}

void M3uHost::generated(const std::string& path, std::uint64_t entries, std::optional<std::string> user_agent) {
    server_.route(path, [entries, user_agent](const RecordedRequest& req) {
        if (user_agent && req.header("User-Agent") != *user_agent) return forbidden();
        Reply r;
        r.content_type = kM3uType;
        r.generate = generated_m3u(entries);
        return r;
    });
}

}  // namespace orvane::fake
