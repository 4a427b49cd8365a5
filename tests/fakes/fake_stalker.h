#pragma once
// The Stalker portal of the fake provider server: load.php-style endpoints
// answering handshake (a new token each time), profile, genres, channels,
// categories, paged film and series lists, and any other action a test
// sets. Every action but the handshake wants the current bearer token and
// the MAC cookie; a refused call answers a plain text, as portals do.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/fake_server.h"

namespace orvane::fake {

class StalkerPortal {
public:
    // Serves the portal at `path` (more paths with serve_at).
    StalkerPortal(FakeServer& server, std::string mac = "00:1A:79:AB:CD:EF",
                  std::string path = "/stalker_portal/server/load.php");

    std::string portal_url() const { return server_.url(""); }
    void serve_at(const std::string& path);

    // The answer {"js": value} of "type:action" ("itv:get_genres").
    void set_js(const std::string& type_action, const Json& value);
    // Any reply of "type:action".
    void set_reply(const std::string& type_action, Reply reply);
    // A handler tried first for every request; none falls through.
    void set_handler(std::function<std::optional<Reply>(const RecordedRequest&)> handler);

    // A film ("vod") or series ("series") list of one category ("*" for all):
    // pages of page_size items (max_page_items left out when none).
    void set_list(const std::string& type, const std::string& category, std::vector<Json> items,
                  std::optional<int> page_size = 14);
    // Items "id".."id+count-1" named "Title {n}".
    static std::vector<Json> titles(int first_id, int count);
    // Holds each list page answer until `at_once` list requests are under
    // way, or for `longest` at most, to observe how many a client runs at once.
    void hold_lists_until(int at_once, std::chrono::milliseconds longest);
    int max_lists_at_once() const { return max_in_flight_; }

    // Refuses the current token: calls fail until the next handshake.
    void revoke_tokens();
    // The handshake answers no token at all.
    void set_handshake_without_token(bool on);
    std::string current_token() const;

    // Requests of one action, in arrival order ("" = all).
    std::vector<RecordedRequest> requests(const std::string& action = "") const;
    std::vector<RecordedRequest> list_requests(const std::string& type) const;

private:
    Reply answer(const RecordedRequest& request);
    Reply list_page(const RecordedRequest& request);

    FakeServer& server_;
    std::string mac_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, std::pair<std::vector<Json>, std::optional<int>>> lists_;
    std::function<std::optional<Reply>(const RecordedRequest&)> handler_;
    std::condition_variable gate_cv_;
    int gate_ = 0;
    std::chrono::milliseconds gate_wait_{0};
    int token_serial_ = 0;
    std::string token_;
    bool no_token_ = false;
    std::atomic<int> in_flight_{0};
    std::atomic<int> max_in_flight_{0};
};

}  // namespace orvane::fake
