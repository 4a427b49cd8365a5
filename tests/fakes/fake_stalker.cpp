/*
 * Plays a portal on a FakeServer path. Each request reaching answer() is first offered to an
 * optional test handler. It must then carry the expected MAC in its Cookie header. "handshake"
 * issues a fresh token, and every other action needs "Bearer <token>". Canned replies are keyed
 * "type:action". Ordered lists are keyed "type:category" and paged by list_page, which can hold
 * requests at a gate to measure how many a client sends at once. Test setters and answers share
 * mutex_, because answers run on the server's threads.
 */
#include "fakes/fake_stalker.h"

#include <algorithm>
#include <cctype>

namespace orvane::fake {
namespace {

// Every answer built here wraps its value as {"js": value}.
Reply js_reply(const Json& value) {
    Reply r;
    r.body = Json{{"js", value}}.dump();
    return r;
}

// A refusal keeps the default status 200 and sends plain text instead of JSON.
Reply refused() {
    Reply r;
    r.content_type = "text/plain";
    r.body = "Authorization failed.";
    return r;
}

// Takes the text after the first "mac=" up to the next ';' and decodes each %XX escape; a cookie
// without "mac=" gives "".
std::string cookie_mac(const std::string& cookie) {
    const auto at = cookie.find("mac=");
    if (at == std::string::npos) return {};
    const auto end = cookie.find(';', at);
    std::string encoded = cookie.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            out.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

}  // namespace

StalkerPortal::StalkerPortal(FakeServer& server, std::string mac, std::string path)
    : server_(server), mac_(std::move(mac)) {
    serve_at(path);
}

void StalkerPortal::serve_at(const std::string& path) {
    // The route captures this, so the portal has to outlive the server's use of that path.
    server_.route(path, [this](const RecordedRequest& r) { return answer(r); });
}

void StalkerPortal::set_js(const std::string& type_action, const Json& value) {
    set_reply(type_action, js_reply(value));
}

void StalkerPortal::set_reply(const std::string& type_action, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[type_action] = std::move(reply);
}

void StalkerPortal::set_handler(std::function<std::optional<Reply>(const RecordedRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void StalkerPortal::set_list(const std::string& type, const std::string& category, std::vector<Json> items,
                             std::optional<int> page_size) {
    std::lock_guard lock(mutex_);
    lists_[type + ":" + category] = {std::move(items), page_size};
}

std::vector<Json> StalkerPortal::titles(int first_id, int count) {
    std::vector<Json> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Json{{"id", std::to_string(first_id + i)}, {"name", "Title " + std::to_string(first_id + i)},
                           {"cmd", "/media/" + std::to_string(first_id + i) + ".mpg"}});
    return out;
}

void StalkerPortal::hold_lists_until(int at_once, std::chrono::milliseconds longest) {
    std::lock_guard lock(mutex_);
    gate_ = at_once;
    gate_wait_ = longest;
}

void StalkerPortal::revoke_tokens() {
    std::lock_guard lock(mutex_);
    token_.clear();
}

void StalkerPortal::set_handshake_without_token(bool on) {
    std::lock_guard lock(mutex_);
    no_token_ = on;
}

std::string StalkerPortal::current_token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

std::vector<RecordedRequest> StalkerPortal::requests(const std::string& action) const {
    std::vector<RecordedRequest> out;
    for (auto& r : server_.requests())
        if (action.empty() || r.param("action") == action) out.push_back(r);
    return out;
}

std::vector<RecordedRequest> StalkerPortal::list_requests(const std::string& type) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests("get_ordered_list"))
        if (r.param("type") == type) out.push_back(r);
    return out;
}

Reply StalkerPortal::answer(const RecordedRequest& request) {
    std::function<std::optional<Reply>(const RecordedRequest&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    // A handler that returns a reply skips the MAC and token checks entirely; nullopt falls
    // through to them.
    if (handler)
        if (auto r = handler(request)) return *r;

    const std::string type = request.param("type");
    const std::string action = request.param("action");
    if (cookie_mac(request.header("Cookie")) != mac_) return refused();
    if (action == "handshake") {
        std::lock_guard lock(mutex_);
        // An empty token is returned while token_ stays as it was.
        if (no_token_) return js_reply(Json{{"token", ""}});
        // Each handshake replaces the token, "tok-1" and then "tok-2", so a bearer from an earlier
        // handshake is refused afterwards.
        token_ = "tok-" + std::to_string(++token_serial_);
        return js_reply(Json{{"token", token_}, {"random", "abc"}});
    }
    {
        std::lock_guard lock(mutex_);
        // After revoke_tokens, token_ is empty, so every request other than a handshake is refused
        // until a new handshake.
        if (token_.empty() || request.header("Authorization") != "Bearer " + token_) return refused();
        // Canned replies are checked before the built-in answers below, so a test can replace
        // get_profile or a list.
        if (auto it = replies_.find(type + ":" + action); it != replies_.end()) return it->second;
    }
    if (action == "get_profile") return js_reply(Json{{"id", 1}, {"status", 0}});
    // Only requests with movie_id "0" are paged from lists_; any other action, or an ordered list
    // for another movie_id, gets an empty array.
    if (action == "get_ordered_list" && request.param("movie_id") == "0") return list_page(request);
    return js_reply(Json::array());
}

Reply StalkerPortal::list_page(const RecordedRequest& request) {
    std::vector<Json> items;
    std::optional<int> page_size;
    {
        std::unique_lock lock(mutex_);
        const int now = ++in_flight_;
        // Keeps the peak number of list requests in progress at once.
        max_in_flight_ = std::max(max_in_flight_.load(), now);
        gate_cv_.notify_all();
        // Held until `gate_` requests run at once (or the wait ends), so a
        // test sees how many a client sends together, however slowly each
        // connection opens.
        if (gate_ > 0) {
            // The gate opens when gate_ requests are waiting together, when another thread has
            // cleared gate_, when the server is stopping, or when the wait times out.
            gate_cv_.wait_for(lock, gate_wait_, [this] { return gate_ == 0 || in_flight_ >= gate_ || server_.stopping(); });
            gate_ = 0;  // once open, later requests pass at once
            gate_cv_.notify_all();
        }
        auto it = lists_.find(request.param("type") + ":" + request.param("category"));
        if (it != lists_.end()) {
            items = it->second.first;
            page_size = it->second.second;
        }
    }
    const std::string search = request.param("search");
    if (!search.empty()) {
        std::vector<Json> kept;
        for (auto& item : items)
            if (item.value("name", "").find(search) != std::string::npos) kept.push_back(item);
        items = std::move(kept);
    }
    // Pages hold 14 items unless the test set a size, and a missing or zero "p" counts as page 1.
    // With 30 items and size 14, page 3 holds items 28 and 29.
    const int size = page_size.value_or(14);
    const int page = std::max(1, std::atoi(request.param("p").c_str()));
    Json data = Json::array();
    for (std::size_t i = static_cast<std::size_t>((page - 1) * size); i < items.size() && data.size() < static_cast<std::size_t>(size); ++i)
        data.push_back(items[i]);
    Json js{{"total_items", items.size()}, {"data", data}};
    // max_page_items is reported only when the test set a page size.
    if (page_size) js["max_page_items"] = *page_size;
    --in_flight_;
    return js_reply(js);
}

}  // namespace orvane::fake
