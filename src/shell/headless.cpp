#include "shell/headless.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "commands/dispatcher.h"
#include "core/text.h"
#include "core/error.h"
#include "core/events.h"
#include "core/log.h"
#include "shell/asset_table.h"
#include "shell/host_descriptor.h"

namespace orvane {

namespace {

constexpr const char* kTokenCookie = "orvane_token";
constexpr const char* kTokenHeader = "X-Orvane-Token";
constexpr std::size_t kMaxQueuedEvents = 10'000;
constexpr std::size_t kServerThreads = 16;

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool same_secret(const std::string& given, const std::string& token) {
    return !token.empty() && given.size() == token.size() &&
           CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}


std::string cookie_value(const httplib::Request& req, const std::string& name) {
    std::string header = req.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(pos, end - pos);
        std::size_t first = part.find_first_not_of(' ');
        if (first != std::string::npos) part.erase(0, first);
        std::size_t eq = part.find('=');
        if (eq != std::string::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
        pos = end + 1;
    }
    return {};
}

void answer_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(dump(body), "application/json");
}

void forbid(httplib::Response& res) { answer_json(res, 403, Json{{"error", "forbidden"}}); }

// A person who opens the bare address in a browser gets a sentence, not JSON.
void forbid_page(httplib::Response& res) {
    res.status = 403;
    res.set_header("Cache-Control", "no-store");
    res.set_content(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvane Player</title></head>"
        "<body><h1>Orvane Player</h1><p>This address needs its access key. Open the whole address that "
        "Orvane Player printed when it started (the line beginning with ORVANE_HEADLESS_URL=).</p></body></html>\n",
        "text/html; charset=utf-8");
}

// One open event stream and the events waiting for it.
struct Subscriber {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> pending;
    bool greeted = false;
    bool overflowed = false;
};

}  // namespace

std::string random_token() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw Error("no random source for the access token");
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 0x0f];
    }
    return token;
}

struct HeadlessServer::Impl {
    CommandDispatcher& dispatcher;
    std::shared_ptr<EventHub> events;
    HeadlessOptions options;
    std::string token;
    int port = 0;
    int hub_subscription = 0;

    httplib::Server server;
    std::thread server_thread;

    std::mutex subscribers_mutex;
    std::set<std::shared_ptr<Subscriber>> subscribers;
    std::atomic<bool> stopping{false};
    std::atomic<bool> listen_ended{false};

    Impl(CommandDispatcher& d, std::shared_ptr<EventHub> e, HeadlessOptions o)
        : dispatcher(d), events(std::move(e)), options(std::move(o)) {
        token = options.token.empty() ? random_token() : options.token;
    }

    bool host_allowed(const httplib::Request& req) const {
        std::string host = ascii_lower(req.get_header_value("Host"));
        std::string suffix = ":" + std::to_string(port);
        return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
    }

    // The page presents the token once in its address, then by its cookie.
    bool page_token_ok(const httplib::Request& req) const {
        if (req.has_param("token") && same_secret(req.get_param_value("token"), token)) return true;
        return same_secret(cookie_value(req, kTokenCookie), token);
    }

    void serve_asset(const httplib::Request& req, httplib::Response& res) {
        if (!page_token_ok(req)) return forbid_page(res);
        std::string path = req.path == "/" ? "/index.html" : req.path;
        const Asset* asset = find_asset(path);
        if (asset == nullptr) {
            res.status = 404;
            res.set_content("not found", "text/plain; charset=utf-8");
            return;
        }
        if (req.has_param("token"))
            res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token +
                                             "; Path=/; HttpOnly; SameSite=Strict");
        // The address may hold the token: never pass it on to other sites.
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("X-Content-Type-Options", "nosniff");
        std::string_view bytes(reinterpret_cast<const char*>(asset->data), asset->size);
        if (path == "/index.html") {
            res.set_header("Cache-Control", "no-store");
            HostDescriptor host{"http", token, "linux", true};
            res.set_content(inject_host_descriptor(bytes, host), std::string(asset->content_type));
        } else {
            res.set_content(std::string(bytes), std::string(asset->content_type));
        }
    }

    void serve_ipc(const httplib::Request& req, httplib::Response& res) {
        if (!same_secret(req.get_header_value(kTokenHeader), token)) return forbid(res);
        Json body;
        try {
            body = Json::parse(req.body);
        } catch (const std::exception& e) {
            return answer_json(res, 400, Json{{"error", std::string("invalid request body: ") + e.what()}});
        }
        if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string())
            return answer_json(res, 400, Json{{"error", "invalid request body: expected {\"cmd\": name, \"args\": {...}}"}});
        std::string name = body["cmd"].get<std::string>();
        Json args = body.contains("args") ? body["args"] : Json::object();

        auto answer = std::make_shared<std::promise<std::pair<bool, Json>>>();
        std::future<std::pair<bool, Json>> done = answer->get_future();
        bool known = dispatcher.dispatch(name, std::move(args), [answer](bool ok, Json value) {
            answer->set_value({ok, std::move(value)});
        });
        if (!known) return answer_json(res, 200, Json{{"error", command_not_found_text(name)}});
        auto [ok, value] = done.get();
        if (ok) return answer_json(res, 200, Json{{"ok", std::move(value)}});
        answer_json(res, 200, Json{{"error", value.is_string() ? value : Json(dump(value))}});
    }

    void serve_events(const httplib::Request& req, httplib::Response& res) {
        if (!page_token_ok(req)) return forbid(res);
        auto sub = std::make_shared<Subscriber>();
        {
            std::lock_guard lock(subscribers_mutex);
            if (stopping) return forbid(res);
            subscribers.insert(sub);
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, sub](std::size_t, httplib::DataSink& sink) { return pump_events(*sub, sink); },
            [this, sub](bool) {
                std::lock_guard lock(subscribers_mutex);
                subscribers.erase(sub);
            });
    }

    // Writes what is waiting (or a keep-alive comment); false ends the stream.
    bool pump_events(Subscriber& sub, httplib::DataSink& sink) {
        std::string out;
        {
            std::unique_lock lock(sub.mutex);
            if (!sub.greeted) {
                sub.greeted = true;
                out = ": connected\n\n";
            } else {
                sub.wake.wait_for(lock, options.keep_alive, [&] { return is_stopping() || !sub.pending.empty(); });
                if (is_stopping() || sub.overflowed) return false;
                if (sub.pending.empty()) out = ": keep-alive\n\n";
                while (!sub.pending.empty()) {
                    out += sub.pending.front();
                    sub.pending.pop_front();
                }
            }
        }
        return sink.is_writable() && sink.write(out.data(), out.size());
    }

    bool is_stopping() const { return stopping.load(); }

    void broadcast(const std::string& name, const Json& payload) {
        std::string frame = "event: " + name + "\ndata: " + dump(payload) + "\n\n";
        std::lock_guard lock(subscribers_mutex);
        for (const auto& sub : subscribers) {
            {
                std::lock_guard sub_lock(sub->mutex);
                // A reader that stopped reading is cut off rather than held in memory.
                if (sub->pending.size() >= kMaxQueuedEvents)
                    sub->overflowed = true;
                else
                    sub->pending.push_back(frame);
            }
            sub->wake.notify_one();
        }
    }

    void wake_all_streams() {
        std::lock_guard lock(subscribers_mutex);
        for (const auto& sub : subscribers) {
            std::lock_guard sub_lock(sub->mutex);
            sub->wake.notify_all();
        }
    }
};

HeadlessServer::HeadlessServer(CommandDispatcher& dispatcher, std::shared_ptr<EventHub> events,
                               HeadlessOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, std::move(events), std::move(options))) {}

HeadlessServer::~HeadlessServer() { stop(); }

int HeadlessServer::start() {
    Impl& s = *impl_;
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        if (s.host_allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
        forbid(res);
        return httplib::Server::HandlerResponse::Handled;
    });
    s.server.Post("/ipc", [&s](const httplib::Request& req, httplib::Response& res) { s.serve_ipc(req, res); });
    s.server.Get("/events", [&s](const httplib::Request& req, httplib::Response& res) { s.serve_events(req, res); });
    s.server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.serve_asset(req, res); });

    int port = s.options.port == 0 ? s.server.bind_to_any_port("127.0.0.1")
                                   : (s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1);
    if (port <= 0) throw Error("cannot listen on 127.0.0.1:" + std::to_string(s.options.port));
    s.port = port;

    if (s.events)
        s.hub_subscription = s.events->subscribe([&s](const std::string& name, const Json& payload) {
            s.broadcast(name, payload);
        });
    s.server_thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.listen_ended = true;
    });
    // Ready means accepting: a stop before the loop runs would be lost.
    while (!s.server.is_running() && !s.listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!s.server.is_running()) {
        s.server_thread.join();
        throw Error("cannot serve on 127.0.0.1:" + std::to_string(port));
    }
    return port;
}

void HeadlessServer::stop() {
    Impl& s = *impl_;
    if (s.stopping.exchange(true)) return;
    s.wake_all_streams();
    if (s.events && s.hub_subscription) s.events->unsubscribe(s.hub_subscription);
    s.server.stop();
    if (s.server_thread.joinable()) s.server_thread.join();
}

int HeadlessServer::port() const { return impl_->port; }

const std::string& HeadlessServer::token() const { return impl_->token; }

std::string HeadlessServer::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace orvane
