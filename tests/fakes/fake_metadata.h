#pragma once
// The public metadata services played by one fake server on 127.0.0.1: TMDB
// under "/3" (images under "/t/p"), OpenSubtitles under "/api/v1", TVmaze
// and Trakt at the root. While it lives, the program's base addresses of
// these services point at it.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace orvane::fake {

class FakeMetadataServices {
public:
    FakeMetadataServices();
    ~FakeMetadataServices();
    FakeMetadataServices(const FakeMetadataServices&) = delete;
    FakeMetadataServices& operator=(const FakeMetadataServices&) = delete;

    FakeServer& server() { return server_; }
    // Answers path with this body and status.
    void answer(const std::string& path, const std::string& body, int status = 200,
                const std::string& content_type = "application/json; charset=utf-8");
    std::vector<RecordedRequest> requests(const std::string& path) const { return server_.requests(path); }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

    std::string tmdb_base() const { return server_.url("/3"); }
    std::string image_base() const { return server_.url("/t/p"); }

private:
    FakeServer server_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// The names and values of a raw query, in the order they were sent.
std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& raw_query);

}  // namespace orvane::fake
