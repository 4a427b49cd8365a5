#pragma once
// The fake provider server of the tests: a real HTTP server on 127.0.0.1
// with an ephemeral port. Hosts (Xtream panel, and later others) register
// routes by path; every request is recorded; any answer can be made to
// misbehave (status, HTML, empty, BOM, bad JSON, trailing junk, stall,
// dropped connection, gzip, chunked, redirects, delay). Bodies may be
// generated while they are sent, so a catalogue of any size never sits in
// memory. The server stops itself after a bounded lifetime.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace orvane::fake {

struct RecordedRequest {
    std::string method;
    std::string path;   // as received (redirect hops keep their prefix)
    std::string query;  // raw text after '?'
    std::multimap<std::string, std::string> params;  // decoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string param(const std::string& key) const;    // "" when absent
    std::string header(std::string_view name) const;    // case-insensitive; "" when absent
};

// Produces the next piece of a body into `piece`; false when the body ended.
using BodyGenerator = std::function<bool(std::string& piece)>;

struct Faults {
    std::optional<int> status;              // answer this status instead
    bool html = false;                       // an HTML page in place of the body
    bool empty = false;                      // an empty body
    bool bom = false;                        // UTF-8 byte-order mark first
    bool invalid_json = false;               // the body cut in the middle, then junk
    std::string trailing;                    // appended after the body
    std::optional<std::size_t> stall_after;  // send this many bytes, then nothing until stopped
    std::optional<std::size_t> drop_after;   // send this many bytes, then close the connection
    bool gzip = false;                       // Content-Encoding gzip
    bool chunked = false;                    // Transfer-Encoding chunked even for a fixed body
    int redirects = 0;                       // 302 hops before the answer
    std::chrono::milliseconds delay{0};      // before the answer starts
    std::size_t piece_size = 16 * 1024;      // bytes per write of streamed bodies
};

struct Reply {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::string body;
    BodyGenerator generate;  // when set, streamed in place of body
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<Faults> faults;  // overrides the faults set on the path
};

class FakeServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit FakeServer(std::chrono::seconds max_lifetime = std::chrono::seconds(120));
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Exact path ("/player_api.php"); a later route replaces an earlier one.
    void route(const std::string& path, Handler handler);
    void set_faults(const std::string& path, Faults faults);
    void clear_faults();

    std::string url(const std::string& path = "") const;  // "http://127.0.0.1:<port><path>"
    int port() const { return port_; }

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& path) const;
    void clear_requests();

    // Ends stalled answers and closes the server; the destructor calls it.
    void stop();
    bool stopping() const;
    // Sleeps up to d, waking early when the server stops. False once stopping.
    bool wait_for(std::chrono::milliseconds d) const;

private:
    void handle(const void* request, void* response);

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread listener_;
    std::thread watchdog_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool stopping_ = false;
    std::mutex join_mutex_;
    std::map<std::string, Handler> routes_;
    std::map<std::string, Faults> faults_;
    std::vector<RecordedRequest> log_;
};

// gzip of a whole text (for assertions and fixed bodies).
std::string gzip_bytes(const std::string& text);

}  // namespace orvane::fake
