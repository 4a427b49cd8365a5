/*
 * Builds the script that tells the page about its host and splices it into the page's HTML.
 * host_descriptor_json makes the object, host_descriptor_script turns it into one compact
 * statement with every '<' escaped, and inject_host_descriptor places that statement in a script
 * tag just after the first real head opening tag, or at offset 0 when there is none.
 */
#include "shell/host_descriptor.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>

namespace orvane {

Json host_descriptor_json(const HostDescriptor& host) {
    return Json{{"transport", host.transport},
                {"token", host.token},
                {"platform", host.platform},
                {"nativePlayer", host.native_player}};
}

std::string host_descriptor_script(const HostDescriptor& host) {
    // The indent of -1 gives compact output, and the replace error handler puts a replacement
    // character in place of invalid UTF-8 in a field instead of throwing.
    std::string json = host_descriptor_json(host).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Inside an inline script "</script>" must not appear; '<' only occurs in strings.
    std::string safe;
    safe.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    return "window.__ORVANE_HOST__ = Object.freeze(" + safe + ");";
}

std::string inject_host_descriptor(std::string_view html, const HostDescriptor& host) {
    std::string tag = "<script>" + host_descriptor_script(host) + "</script>";
    const std::string lower = ascii_lower(html);
    std::size_t at = 0;
    // The offsets found in lower are used on html, so this relies on lower having the same length
    // as html.
    std::size_t head = lower.find("<head");
    // A match counts only if '>' or whitespace follows "<head" or the text ends there. "<header>"
    // has 'e' at head + 5, so the search goes on past it.
    while (head != std::string::npos && head + 5 < lower.size() && lower[head + 5] != '>' &&
           !std::isspace(static_cast<unsigned char>(lower[head + 5])))
        head = lower.find("<head", head + 5);  // "<header" is no head
    if (head != std::string::npos) {
        std::size_t close = lower.find('>', head);
        // If no head tag or no closing '>' is found, at stays 0 and the tag goes before the whole
        // page.
        if (close != std::string::npos) at = close + 1;
    }
    std::string out(html.substr(0, at));
    out += tag;
    out += html.substr(at);
    return out;
}

}  // namespace orvane
