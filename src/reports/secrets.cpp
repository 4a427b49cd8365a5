// The secrets the program holds, gathered so that no report carries one.
#include "core/db.h"
#include "reports/reports_internal.h"
#include "settings/settings.h"

namespace orvane {

std::vector<std::string> known_secrets(Connection& conn, const Settings& settings) {
    std::vector<std::string> secrets;
    auto add = [&](const std::optional<std::string>& value) {
        if (value && !value->empty()) secrets.push_back(*value);
    };
    // A failing query only means fewer values to remove; the address
    // redaction still applies.
    try {
        auto stmt = conn.cached("SELECT password, mac_address FROM playlists");
        while (stmt.step()) {
            add(stmt.opt_text(0));
            add(stmt.opt_text(1));
        }
    } catch (const std::exception&) {
    }
    try {
        auto stmt = conn.cached("SELECT value FROM kv WHERE key LIKE 'stalker_token:%'");
        while (stmt.step()) add(stmt.opt_text(0));
    } catch (const std::exception&) {
    }
    Settings copy = settings;
    for (const auto& field : credential_fields()) add(field.field(copy));
    add(copy.metadata.trakt_client_id);
    return secrets;
}

}  // namespace orvane
