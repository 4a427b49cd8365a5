#include "fakes/fake_server.h"

#include <httplib.h>
#include <zlib.h>

#include <stdexcept>

namespace orvane::fake {
namespace {

// Requests beyond this many are still answered but no longer recorded.
constexpr std::size_t kMaxLoggedRequests = 10'000;

class Deflater {
public:
    Deflater() {
        // A windowBits value of 31 (15 plus 16) makes zlib write a gzip header and trailer instead
        // of a zlib wrapper. Level Z_BEST_SPEED is used.
        if (deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Returns whatever compressed bytes zlib releases for in, which is often nothing for a small
    // piece when last is false. With last set, the stream is finished. The loop repeats while the
    // 32 KB buffer comes back full or, when finishing, until deflate reports Z_STREAM_END.
    std::string push(const std::string& in, bool last) {
        std::string out;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        char buf[1 << 15];
        int rc = Z_OK;
        do {
            z_.next_out = reinterpret_cast<Bytef*>(buf);
            z_.avail_out = sizeof buf;
            rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buf, sizeof buf - z_.avail_out);
        } while (z_.avail_out == 0 || (last && rc != Z_STREAM_END));
        return out;
    }

private:
    z_stream z_{};
};

const char* kHtmlPage =
    "<!DOCTYPE html>\n<html><head><title>Login</title></head><body><h1>Panel</h1></body></html>\n";

// The body as a sequence of pieces, with the content faults applied.
struct BodyStream {
    BodyGenerator source;
    std::string pending_prefix;
    std::string pending_suffix;
    bool source_done = false;
    bool suffix_sent = false;
    std::optional<std::size_t> cut_at;  // invalid JSON: stop the source here, then junk
    // Bytes taken from source so far, compared with cut_at.
    std::size_t produced = 0;
    std::unique_ptr<Deflater> gzip;
    bool gzip_finished = false;

    // Next raw piece before compression; false at the end.
    bool next_raw(std::string& out) {
        // Order of pieces: the prefix (BOM), then source pieces, then the suffix once, then false
        // on every later call.
        out.clear();
        if (!pending_prefix.empty()) {
            out.swap(pending_prefix);
            return true;
        }
        if (!source_done) {
            std::string piece;
            if (source && source(piece)) {
                // A piece that reaches cut_at is shortened to end exactly there, and the source is
                // not called again. For example, with cut_at 10 and produced 8, a 16-byte piece
                // becomes 2 bytes.
                if (cut_at && produced + piece.size() >= *cut_at) {
                    piece.resize(*cut_at - produced);
                    source_done = true;
                }
                produced += piece.size();
                out = std::move(piece);
                return true;
            }
            // A null source, or one returning false, ends the source part; the suffix comes next.
            source_done = true;
        }
        if (!suffix_sent) {
            suffix_sent = true;
            if (!pending_suffix.empty()) {
                out.swap(pending_suffix);
                return true;
            }
        }
        return false;
    }

    bool next(std::string& out) {
        // With gzip, raw pieces are pushed until the deflater yields bytes, so the caller never
        // gets an empty middle piece. Once the raw stream ends, the finishing push returns the
        // remaining data plus the gzip trailer, and gzip_finished makes the next call return
        // false.
        if (!gzip) return next_raw(out);
        if (gzip_finished) return false;
        std::string raw;
        while (next_raw(raw)) {
            out = gzip->push(raw, false);
            if (!out.empty()) return true;
        }
        out = gzip->push(std::string(), true);
        gzip_finished = true;
        return true;
    }
};

// Serves the string in slices of piece_size. The offset is shared across copies of the generator,
// and an empty body returns false on the first call.
BodyGenerator fixed_body(std::string body, std::size_t piece_size) {
    auto text = std::make_shared<std::string>(std::move(body));
    auto offset = std::make_shared<std::size_t>(0);
    return [text, offset, piece_size](std::string& piece) {
        if (*offset >= text->size()) return false;
        piece = text->substr(*offset, piece_size);
        *offset += piece.size();
        return true;
    };
}

std::string decode_component(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') out.push_back(' ');
        else if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else out.push_back(s[i]);
    }
    return out;
}

}  // namespace

std::string RecordedRequest::param(const std::string& key) const {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// Compares names character by character after tolower, so "user-agent" finds "User-Agent". The
// first matching header wins.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (k.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return v;
    }
    return {};
}

// A single push with last set yields a complete gzip stream for the whole text.
std::string gzip_bytes(const std::string& text) {
    Deflater z;
    return z.push(text, true);
}

FakeServer::FakeServer(std::chrono::seconds max_lifetime) : server_(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(&req, &res); };
    // Catch-all patterns: dispatch by exact path happens in handle(), so routes added after the
    // server is running take effect at once.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->set_keep_alive_timeout(1);
    // A client that is busy writing what it read (a large guide) may leave
    // the socket full for a while; a real server waits that long too.
    server_->set_write_timeout(60);
    server_->set_tcp_nodelay(true);  // no 40 ms Nagle pauses between header and body writes
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the listener runs would be lost and leave it in accept().
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Calls stop() when max_lifetime passes or as soon as stop() sets stopping_, whichever comes
    // first. This ends a test whose client waits forever on a stalled answer.
    watchdog_ = std::thread([this, max_lifetime] {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, max_lifetime, [this] { return stopping_; });
        lock.unlock();
        stop();
    });
}

FakeServer::~FakeServer() {
    stop();
    // The watchdog is joined after stop(), since it wakes on stopping_ and calls stop() itself.
    if (watchdog_.joinable()) watchdog_.join();
}

void FakeServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cv_.notify_all();
    }
    server_->stop();
    // The watchdog calls stop() too; only the first caller joins the listener.
    std::lock_guard join_lock(join_mutex_);
    // Skipped when stop() runs on the listener thread, because a thread cannot join itself.
    if (listener_.joinable() && listener_.get_id() != std::this_thread::get_id()) listener_.join();
}

bool FakeServer::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool FakeServer::wait_for(std::chrono::milliseconds d) const {
    std::unique_lock lock(mutex_);
    // True when the full duration passed, and false when the server is stopping, which is
    // immediate if it already was.
    return !cv_.wait_for(lock, d, [this] { return stopping_; });
}

void FakeServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

void FakeServer::set_faults(const std::string& path, Faults faults) {
    std::lock_guard lock(mutex_);
    faults_[path] = std::move(faults);
}

void FakeServer::clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::string FakeServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<RecordedRequest> FakeServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : log_)
        if (r.path == path) out.push_back(r);
    return out;
}

void FakeServer::clear_requests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void FakeServer::handle(const void* request, void* response) {
    const auto& req = *static_cast<const httplib::Request*>(request);
    auto& res = *static_cast<httplib::Response*>(response);

    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    const auto q = req.target.find('?');
    if (q != std::string::npos) rec.query = req.target.substr(q + 1);
    // Same split as query_pairs, but into a multimap: duplicate names are kept, while the order
    // between different names follows the map's sorting.
    for (std::size_t start = 0; !rec.query.empty() && start <= rec.query.size();) {
        const auto amp = rec.query.find('&', start);
        const std::string pair = rec.query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const auto eq = pair.find('=');
        rec.params.emplace(decode_component(pair.substr(0, eq)),
                           eq == std::string::npos ? std::string() : decode_component(pair.substr(eq + 1)));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    for (const auto& [k, v] : req.headers) rec.headers.emplace_back(k, v);
    rec.body = req.body;

    // Redirect hops: "/_r<k>/<path>" answers another hop until k is 0.
    std::string path = req.path;
    // -1 marks a request without a hop prefix; faults.redirects then decides whether to redirect.
    int hops_left = -1;
    if (path.rfind("/_r", 0) == 0) {
        const auto slash = path.find('/', 3);
        if (slash != std::string::npos) {
            // "/_r2/player_api.php" gives hops_left 2 and routes the request as "/player_api.php".
            hops_left = std::atoi(path.substr(3, slash - 3).c_str());
            path = path.substr(slash);
        }
    }

    Handler handler;
    Faults faults;
    {
        std::lock_guard lock(mutex_);
        // Logged before routing, so unknown paths and hop requests appear in requests() too, with
        // the path as received.
        if (log_.size() < kMaxLoggedRequests) log_.push_back(rec);
        if (auto it = routes_.find(path); it != routes_.end()) handler = it->second;
        if (auto it = faults_.find(path); it != faults_.end()) faults = it->second;
    }
    if (!handler) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    RecordedRequest routed = rec;
    routed.path = path;
    // Called outside mutex_, since a handler may call back into the server (StalkerPortal calls
    // stopping()) and the mutex is not recursive. On redirect hops the handler also runs before
    // the 302 is answered.
    Reply reply = handler(routed);
    // Faults carried by the reply replace the path's faults as a whole, not field by field.
    if (reply.faults) faults = *reply.faults;

    // With redirects 2, "/x" is answered with a 302 to "/_r1/x", which is answered with a 302 to
    // "/_r0/x", which then gets the real answer. The query is carried along each hop.
    const int hops = hops_left >= 0 ? hops_left : faults.redirects;
    if (hops > 0) {
        res.status = 302;
        res.set_header("Location", "/_r" + std::to_string(hops - 1) + path + (rec.query.empty() ? "" : "?" + rec.query));
        return;
    }
    // If the server stops during the delay, handle returns without setting a status or body.
    if (faults.delay.count() > 0 && !wait_for(faults.delay)) return;

    res.status = faults.status.value_or(reply.status);
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    std::string content_type = reply.content_type;

    auto stream = std::make_shared<BodyStream>();
    // html and empty take precedence over the reply. A generated body has no known size, so
    // invalid_json cuts it at 4096 bytes rather than at half its length.
    if (faults.html) {
        content_type = "text/html; charset=utf-8";
        stream->source = fixed_body(kHtmlPage, faults.piece_size);
    } else if (faults.empty) {
        stream->source = nullptr;
    } else if (reply.generate) {
        stream->source = reply.generate;
    } else {
        // A 100-byte body is cut after 50 bytes, and then "#!@" followed by any trailing text is
        // sent.
        if (faults.invalid_json) stream->cut_at = reply.body.size() / 2;
        stream->source = fixed_body(std::move(reply.body), faults.piece_size);
    }
    if (faults.invalid_json && !stream->cut_at) stream->cut_at = 4096;
    if (faults.bom) stream->pending_prefix = "\xEF\xBB\xBF";
    stream->pending_suffix = faults.trailing;
    if (faults.invalid_json) stream->pending_suffix = "#!@" + stream->pending_suffix;
    if (faults.gzip) {
        stream->gzip = std::make_unique<Deflater>();
        res.set_header("Content-Encoding", "gzip");
    }

    const bool streamed = reply.generate || faults.chunked || faults.stall_after || faults.drop_after;
    // Only a fixed body with none of these faults is assembled in memory, compressed if gzip is
    // set, and sent with set_content.
    if (!streamed) {
        std::string body, piece;
        while (stream->next(piece)) body += piece;
        res.set_content(body, content_type.c_str());
        return;
    }
    const auto stall_after = faults.stall_after;
    const auto drop_after = faults.drop_after;
    // Counts body bytes as written, after any compression, so stall_after and drop_after measure
    // the bytes that actually reach the socket.
    auto sent = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider(
        content_type.c_str(), [this, stream, sent, stall_after, drop_after](std::size_t, httplib::DataSink& sink) {
            std::string piece;
            if (!stream->next(piece)) {
                sink.done();
                return true;
            }
            std::size_t limit = piece.size();
            // When both are set, stall_after takes precedence.
            const auto cap = stall_after ? stall_after : drop_after;
            // With a cap of 100, 90 bytes already sent and a 16 KB piece, only 10 bytes are
            // written.
            if (cap && *sent + piece.size() >= *cap) limit = *cap - *sent;
            if (limit > 0 && !sink.write(piece.data(), limit)) return false;
            *sent += limit;
            if (cap && *sent >= *cap) {
                if (stall_after) {
                    // A stall holds the connection in 50 ms waits until the server stops, and only
                    // then closes it.
                    while (wait_for(std::chrono::milliseconds(50))) {
                    }
                }
                return false;  // closes the connection mid-body
            }
            return true;
        });
}

}  // namespace orvane::fake
