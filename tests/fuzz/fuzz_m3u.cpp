// M3U lists: the whole-list parse, the entry-by-entry parse, and what each
// entry becomes in the catalogue. Both parses must find the same entries.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "providers/m3u/m3u.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const M3uEpisodeMatcher matcher;
    std::string text(fuzz::as_text(data, size));
    make_valid_utf8(text);  // as the import does with every list

    M3uList whole = parse_m3u(text);
    std::size_t streamed = 0;
    M3uList values = for_each_m3u_entry(text, [&](M3uEntry&& entry) {
        if (streamed >= whole.entries.size() || entry.address != whole.entries[streamed].address)
            fuzz::broken("the streamed parse differs from the whole parse");
        ++streamed;
    });
    if (streamed != whole.entries.size()) fuzz::broken("the streamed parse found another number of entries");
    if (values.guide_url != whole.guide_url) fuzz::broken("the list values differ between the parses");

    m3u_list_values(text);
    for (const M3uEntry& entry : whole.entries) {
        M3uKind kind = classify_m3u_entry(entry);
        m3u_container_ext(entry.address);
        m3u_stream_options_json(entry, whole);
        if (kind == M3uKind::Episode) matcher.match(entry.title);
        for (const auto& [name, value] : entry.headers)
            if (!is_safe_header_pair(name, value)) fuzz::broken("an unsafe header pair was kept");
    }
    parse_m3u_attributes(text.substr(0, 4096));
    m3u_digest_key(text);
    return 0;
}
