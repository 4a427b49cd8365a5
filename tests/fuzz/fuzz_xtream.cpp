// Xtream panel answers: the streamed list reader with every item reader,
// the account record, a series answer and the short guide listings. The
// first byte picks the reader.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/download.h"
#include "fuzz_input.h"
#include "providers/xtream/xtream.h"
#include "providers/xtream/xtream_list_reader.h"
#include "providers/xtream/xtream_series_info.h"

using namespace orvane;

namespace {

// The body arrives in a few pieces, as from the network (fewer than the
// channel holds, so nothing waits).
void read_list(std::string_view body) {
    auto channel = std::make_shared<ChunkChannel>();
    std::size_t piece = std::max<std::size_t>(1, body.size() / 8 + 1);
    for (std::size_t at = 0; at < body.size(); at += piece) channel->send(std::string(body.substr(at, piece)));
    channel->close();
    BodyReader reader(channel, std::make_shared<std::atomic<std::uint64_t>>(0));
    try {
        read_json_list(reader, [](Json& element) {
            read_xtream_category(element);
            read_xtream_live_item(element);
            read_xtream_movie_item(element);
            read_xtream_series_item(element);
        });
    } catch (const Error&) {
        // An unreadable list is an error for the import, nothing more.
    }
}

void read_answer(unsigned which, std::string_view text) {
    auto value = fuzz::provider_json(text);
    if (!value) return;
    if (which == 2) {
        read_xtream_series_answer(*value, "p1", "s1");
    } else if (value->is_object() && value->contains("epg_listings") && (*value)["epg_listings"].is_array()) {
        for (const Json& element : (*value)["epg_listings"])
            if (auto listing = read_xtream_listing(element)) {
                decode_maybe_base64(listing->title);
                decode_maybe_base64(listing->description);
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [which, rest] = fuzz::choose(fuzz::as_text(data, size), 4);
    if (which == 0) {
        read_list(rest);
    } else if (which == 1) {
        if (auto info = xtream_account_info_from_text(rest)) {
            // What is kept must read back as the same record.
            std::string stored = xtream_account_info_to_json(*info).dump();
            auto again = xtream_account_info_from_text(stored);
            if (!again || xtream_account_info_to_json(*again).dump() != stored)
                fuzz::broken("a stored account record does not read back");
        }
    } else {
        read_answer(which, rest);
    }
    return 0;
}
