// The reply shape of every play-address resolver, and the rules that keep
// the texts it carries safe to put into a request.
#include "playback/playback.h"
#include "playback/stream_resolve_internal.h"

namespace orvane {

Json resolved_stream_to_json(const ResolvedStream& s) {
    Json j = Json::object();
    j["url"] = s.url;
    j["userAgent"] = s.user_agent ? Json(*s.user_agent) : Json(nullptr);
    j["referer"] = s.referer ? Json(*s.referer) : Json(nullptr);
    j["headers"] = s.headers;
    j["title"] = s.title;
    j["kind"] = s.kind;
    return j;
}

bool is_header_safe(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::optional<std::string> header_safe(std::optional<std::string> text) {
    if (text && !is_header_safe(*text)) return std::nullopt;
    return text;
}

namespace {

// The characters of an HTTP token (a header name).
bool is_token(std::string_view name) {
    if (name.empty()) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(ch) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> header_line(const Json& pair) {
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& value = pair[1].get_ref<const std::string&>();
    // A list may carry anything; a line break would start a header of its own.
    if (!is_token(name) || !is_header_safe(value)) return std::nullopt;
    return name + ": " + value;
}

}  // namespace orvane
