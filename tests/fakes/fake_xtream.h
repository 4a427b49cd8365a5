#pragma once
// The Xtream Codes panel of the fake provider server: /player_api.php with
// login and the list actions, exact credentials, per-action answers and
// faults, and catalogues of any size generated while they are sent.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/fake_server.h"

namespace orvane::fake {

// The generated element i of each list (JSON text of one object).
std::string generated_live_item(std::uint64_t i);
std::string generated_movie_item(std::uint64_t i);
std::string generated_series_item(std::uint64_t i);
// Categories "1".."count" named "Group {n}"; the last one is an adult one.
Json generated_categories(int count);

class XtreamPanel {
public:
    XtreamPanel(FakeServer& server, std::string username = "user", std::string password = "pass");

    // The server address a playlist stores (no trailing path).
    std::string server_url() const { return server_.url(""); }

    // Login answer (without action); the default is an active account.
    void set_login(Json answer);
    // Answer of an action: JSON value, or raw body text ("" = login).
    void set_json(const std::string& action, const Json& value);
    void set_body(const std::string& action, std::string body);
    // A list of `count` generated elements for a list action.
    void set_generated(const std::string& action, std::uint64_t count);
    void set_faults(const std::string& action, Faults faults);  // "" = login
    void clear_faults();

    // Requests of one action ("" = login), in arrival order.
    std::vector<RecordedRequest> requests(const std::string& action) const;

private:
    Reply answer(const RecordedRequest& request);

    FakeServer& server_;
    std::string username_, password_;
    mutable std::mutex mutex_;
    Json login_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::uint64_t> generated_;
    std::map<std::string, Faults> faults_;
};

}  // namespace orvane::fake
