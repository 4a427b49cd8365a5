/*
 * Answers /player_api.php for a fake Xtream Codes panel and makes up large catalogues while they
 * are being sent. An XtreamPanel holds the credentials, the login answer, raw bodies, generated
 * counts and faults per action, all behind one mutex. Setters may run while the server thread
 * calls answer. Each request is matched against these maps in a fixed order: faults, then
 * credentials, then login, then generated lists, then raw bodies. The free functions build the
 * JSON text of element i for each list kind, and generated_categories builds the category arrays.
 */
#include "fakes/fake_xtream.h"

#include <memory>

namespace orvane::fake {

// Element i gets the number n = i+1 and category 1 + i % 50, so both i=0 and i=50 land in category
// "1". Every fifth element (i % 5 == 0) has catch-up on with a duration of "7"; the others have 0
// and 0.
std::string generated_live_item(std::uint64_t i) {
    const std::string n = std::to_string(i + 1);
    return "{\"num\":" + n + ",\"name\":\"FR| Chaîne " + n + " HD\",\"stream_type\":\"live\",\"stream_id\":" + n +
           ",\"stream_icon\":\"http://img.example.test/logos/" + n + ".png\",\"epg_channel_id\":\"chan" + n +
           ".fr\",\"added\":\"1700000000\",\"category_id\":\"" + std::to_string(1 + i % 50) +
           "\",\"custom_sid\":\"\",\"tv_archive\":" + (i % 5 == 0 ? "1" : "0") + ",\"direct_source\":\"\"," +
           "\"tv_archive_duration\":" + (i % 5 == 0 ? "\"7\"" : "0") + "}";
}

// The year is "20" followed by 10 + i % 15. For i=16 that is "2011", and the rating is "6.5"
// because i % 10 = 6.
std::string generated_movie_item(std::uint64_t i) {
    const std::string n = std::to_string(i + 1);
    return "{\"num\":" + n + ",\"name\":\"Film " + n + " (20" + std::to_string(10 + i % 15) +
           ")\",\"stream_type\":\"movie\",\"stream_id\":\"" + n + "\",\"stream_icon\":\"http://img.example.test/posters/" +
           n + ".jpg\",\"rating\":\"" + std::to_string(i % 10) + ".5\",\"rating_5based\":3.2,\"added\":\"" +
           std::to_string(1600000000 + i) + "\",\"category_id\":\"" + std::to_string(1 + i % 50) +
           "\",\"container_extension\":\"mkv\",\"custom_sid\":null,\"direct_source\":\"\",\"tmdb\":\"" +
           std::to_string(10000 + i) + "\",\"year\":\"20" + std::to_string(10 + i % 15) + "\"}";
}

// Every text field except the number, name, cover, backdrop and category is the same for all
// elements.
std::string generated_series_item(std::uint64_t i) {
    const std::string n = std::to_string(i + 1);
    return "{\"num\":" + n + ",\"name\":\"Série " + n + "\",\"series_id\":" + n +
           ",\"cover\":\"http://img.example.test/covers/" + n +
           ".jpg\",\"plot\":\"Une histoire.\",\"cast\":\"A, B\",\"director\":\"C\",\"genre\":\"Drame\","
           "\"releaseDate\":\"2019-05-01\",\"last_modified\":\"1700000000\",\"rating\":\"7\",\"rating_5based\":3.5,"
           "\"backdrop_path\":[\"http://img.example.test/b/" + n + ".jpg\"],\"youtube_trailer\":\"\","
           "\"episode_run_time\":\"45\",\"category_id\":\"" + std::to_string(1 + i % 50) + "\"}";
}

// With count=3 the names are "Group 1", "Group 2" and "Adult 18+". With count 0 or less the result
// is an empty array.
Json generated_categories(int count) {
    Json out = Json::array();
    for (int i = 1; i <= count; ++i)
        out.push_back({{"category_id", std::to_string(i)},
                       {"category_name", i == count ? std::string("Adult 18+") : "Group " + std::to_string(i)},
                       {"parent_id", 0}});
    return out;
}

XtreamPanel::XtreamPanel(FakeServer& server, std::string username, std::string password)
    : server_(server), username_(std::move(username)), password_(std::move(password)) {
    login_ = {{"user_info",
               {{"username", username_},
                {"password", password_},
                {"auth", 1},
                {"status", "Active"},
                {"exp_date", "1893456000"},
                {"is_trial", "0"},
                {"active_cons", "0"},
                {"created_at", "1600000000"},
                {"max_connections", "2"},
                {"allowed_output_formats", {"m3u8", "ts"}}}},
              {"server_info", {{"url", "127.0.0.1"}, {"timezone", "Europe/Paris"}}}};
    // An action with nothing set answers an empty JSON array rather than falling through to
    // something else.
    for (const char* action : {"get_live_categories", "get_vod_categories", "get_series_categories",
                               "get_live_streams", "get_vod_streams", "get_series"})
        bodies_[action] = "[]";
    // The route captures this, so the panel has to outlive any request the server still delivers
    // to it.
    server_.route("/player_api.php", [this](const RecordedRequest& r) { return answer(r); });
}

void XtreamPanel::set_login(Json answer) {
    std::lock_guard lock(mutex_);
    login_ = std::move(answer);
    // Removes any raw login body set with set_body(""), which answer would otherwise send in place
    // of login_.
    bodies_.erase("");
}

void XtreamPanel::set_json(const std::string& action, const Json& value) { set_body(action, value.dump()); }

void XtreamPanel::set_body(const std::string& action, std::string body) {
    std::lock_guard lock(mutex_);
    // A generated list takes precedence over a body in answer, so dropping it lets this body be
    // the one that is served.
    generated_.erase(action);
    bodies_[action] = std::move(body);
}

void XtreamPanel::set_generated(const std::string& action, std::uint64_t count) {
    std::lock_guard lock(mutex_);
    generated_[action] = count;
}

void XtreamPanel::set_faults(const std::string& action, Faults faults) {
    std::lock_guard lock(mutex_);
    faults_[action] = std::move(faults);
}

void XtreamPanel::clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<RecordedRequest> XtreamPanel::requests(const std::string& action) const {
    std::vector<RecordedRequest> out;
    for (auto& r : server_.requests())
        if (r.path.size() >= 15 && r.path.compare(r.path.size() - 15, 15, "/player_api.php") == 0 &&
            r.param("action") == action)
            out.push_back(std::move(r));
    return out;
}

Reply XtreamPanel::answer(const RecordedRequest& request) {
    const std::string action = request.param("action");
    std::lock_guard lock(mutex_);
    Reply reply;
    // Faults attach before the credential check, so even a refused call carries the faults of its
    // action.
    if (auto it = faults_.find(action); it != faults_.end()) reply.faults = it->second;
    if (request.param("username") != username_ || request.param("password") != password_) {
        reply.body = action.empty() ? R"({"user_info":{"auth":0}})" : "[]";
        return reply;
    }
    if (action.empty()) {
        auto raw = bodies_.find("");
        reply.body = raw != bodies_.end() ? raw->second : login_.dump();
        return reply;
    }
    if (auto it = generated_.find(action); it != generated_.end()) {
        // Any generated action other than the live and film lists is built from series elements.
        std::string (*make)(std::uint64_t) = action == "get_live_streams" ? &generated_live_item
                                             : action == "get_vod_streams" ? &generated_movie_item
                                                                           : &generated_series_item;
        const std::uint64_t count = it->second;
        // The lambda is not mutable, so its position and end flag sit behind shared pointers. The
        // count is copied, so a later set_generated call does not change a stream already under
        // way.
        auto next = std::make_shared<std::uint64_t>(0);
        auto closed = std::make_shared<bool>(false);
        // Each call fills piece with the next chunk and returns false once the closing bracket has
        // been sent. With count=2 the first call gives "[e0,e1]" and the second returns false.
        // With count=0 the first call gives "[]".
        reply.generate = [make, count, next, closed](std::string& piece) {
            if (*closed) return false;
            piece.clear();
            if (*next == 0) piece = "[";
            // About 64 KiB a piece keeps the writes few and the memory flat.
            while (*next < count && piece.size() < 64 * 1024) {
                if (*next > 0) piece += ",";
                piece += make((*next)++);
            }
            if (*next >= count) {
                piece += "]";
                *closed = true;
            }
            return true;
        };
        return reply;
    }
    if (auto it = bodies_.find(action); it != bodies_.end()) reply.body = it->second;
    else reply.body = "[]";
    return reply;
}

}  // namespace orvane::fake
