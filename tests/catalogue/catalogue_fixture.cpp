/*
 * Helpers for CatalogueTest: they write channel rows straight into live_channels, change the
 * active profile and parental settings through the settings store, and read item ids back from
 * command answers.
 */
#include "catalogue_fixture.h"

#include "catalogue/fold_name.h"
#include "core/db.h"

namespace orvane::testing {

// One prepared statement is reset and reused for every row. The stored id is "playlist::suffix",
// and ?6 fills both category_id and group_name.
void CatalogueTest::add_channels(const std::string& playlist, const std::vector<Ch>& rows) {
    auto db = app.state().db->lock();
    Statement s = db->prepare(
        "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, category_id, group_name, seq, "
        "is_adult, tv_archive) VALUES(?1,?2,?3,?4,?5,?6,?6,?7,?8,?9)");
    for (const auto& r : rows) {
        s.reset();
        s.bind(1, playlist + "::" + r.id).bind(2, playlist).bind(3, r.id).bind(4, r.name).bind(5, fold_name(r.name));
        s.bind(6, r.category).bind(7, r.seq).bind(8, r.adult).bind(9, r.archive);
        s.run();
    }
}

// "main" is taken to exist already; any other id is appended as a new profile on every call.
void CatalogueTest::use_profile(const std::string& id, bool kids) {
    update_settings(*app.state().settings, [&](Settings& s) {
        if (id != "main") s.profiles.list.push_back(Profile{id, "P " + id, "user", std::nullopt, kids, 0});
        s.profiles.current = id;
    });
}

void CatalogueTest::lock_adult_content() {
    update_settings(*app.state().settings, [](Settings& s) {
        s.parental.enabled = true;
        s.parental.hide_adult = true;
    });
}

// Accepts a page object with "items" or a bare array. Each element's "id", or else "itemId", loses
// everything up to and including "::", so "p1::42" gives "42".
std::vector<std::string> CatalogueTest::ids(const Json& page) {
    std::vector<std::string> out;
    const Json& items = page.is_object() ? page.at("items") : page;
    for (const auto& i : items) {
        std::string id = i.contains("id") ? i.at("id").get<std::string>() : i.at("itemId").get<std::string>();
        out.push_back(id.substr(id.find("::") + 2));
    }
    return out;
}

}  // namespace orvane::testing
