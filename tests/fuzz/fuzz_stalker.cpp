// Stalker portal answers: the `js` member taken as the client takes it, then
// genres, channels, seasons, on-demand items, day tables and the guide
// reply. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "fuzz_input.h"
#include "providers/stalker/stalker.h"

using namespace orvane;

namespace {

// The elements of a list answer: `js` itself, or its `data` member.
std::vector<Json> elements_of(const Json& js) {
    const Json* list = &js;
    if (js.is_object()) {
        auto data = js.find("data");
        if (data == js.end()) return {};
        list = &*data;
    }
    if (!list->is_array()) return {};
    return std::vector<Json>(list->begin(), list->end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [which, rest] = fuzz::choose(fuzz::as_text(data, size), 3);
    if (which == 2) {
        try {
            read_epg_info(rest);
        } catch (const Error&) {
            // Not JSON: the guide step reports it.
        }
        return 0;
    }
    auto doc = fuzz::provider_json(rest);
    if (!doc) return 0;
    Json js = doc->is_object() && doc->contains("js") ? std::move((*doc)["js"]) : std::move(*doc);
    std::vector<Json> items = elements_of(js);
    std::size_t seasons = 0;
    for (const Json& item : items) {
        if (which == 0) {
            read_portal_genre(item);
            read_portal_channel(item);
        } else {
            read_vod_item(item);
            read_portal_season(item, seasons++);
        }
        portal_timestamp(item);
    }
    stalker_archive_programmes(items, "ch1", 0, 4'000'000'000);
    stalker_short_epg_programmes(items, "ch1");
    return 0;
}
