/*
 * Applies the channel-name rules used while the catalogue is written: a plain substring test for
 * adult names, and a trim of configured prefixes and suffixes.
 */
#include "catalogue/channel_names.h"

#include "core/text.h"

namespace orvane {

bool is_adult_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    return lower.find("adult") != std::string::npos || lower.find("xxx") != std::string::npos ||
           lower.find("18+") != std::string::npos;
}

std::string clean_channel_name(std::string_view name, const std::vector<std::string>& prefixes,
                               const std::vector<std::string>& suffixes) {
    std::string_view current = trim_unicode(name);
    for (const auto& prefix : prefixes) {
        // The size test keeps substr in range, and an empty entry is skipped. With prefixes
        // {"UK:", "HD"}, " UK: HD News " becomes "HD News" and then "News".
        if (!prefix.empty() && prefix.size() <= current.size() && current.substr(0, prefix.size()) == prefix)
            current = trim_unicode(current.substr(prefix.size()));
    }
    for (const auto& suffix : suffixes) {
        if (!suffix.empty() && suffix.size() <= current.size() &&
            current.substr(current.size() - suffix.size()) == suffix)
            current = trim_unicode(current.substr(0, current.size() - suffix.size()));
    }
    return std::string(current);
}

}  // namespace orvane
