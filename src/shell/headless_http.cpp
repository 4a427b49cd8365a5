/*
 * Parses an HTTP/1.1 request head out of the bytes received so far, and formats responses and
 * chunked stream pieces, all as string work with no sockets. parse_request_head walks the head
 * line by line. It hands the first non-blank line to parse_request_line and checks each header
 * with is_token and is_field_text. The caller calls it again with a growing buffer until it stops
 * answering NeedMore, then reads the filled ServerRequest through header, query_param and cookie.
 * format_response and format_stream_head share status_and_headers, and format_chunk frames each
 * piece of a stream opened by format_stream_head.
 */
#include "shell/headless_http.h"

#include "core/text.h"

namespace orvane {

namespace {

// These are the tchar bytes of HTTP: letters, digits and the fifteen marks below; a space, colon
// or control byte never qualifies.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Method and header names must be non-empty runs of token characters, so a name such as "Host "
// with a trailing blank is refused.
bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_token_char(c)) return false;
    return true;
}

// Header values and targets: visible bytes, blanks and UTF-8; no controls.
bool is_field_text(std::string_view text, bool blanks) {
    // Bytes are read unsigned so UTF-8 bytes of 0x80 and above pass; only bytes below 0x20 and DEL
    // fail, and blanks fail only when `blanks` is false.
    for (unsigned char c : text) {
        if (c == ' ' || c == '\t') {
            if (!blanks) return false;
        } else if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A result of -1 marks a non-hex character, which percent_decode treats as a broken escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_length(std::string_view text, std::size_t& out) {
    // At most 15 digits keeps the value below 10^15, so the multiply cannot overflow a 64-bit
    // size_t; a sign, a blank or an empty value is refused. The comparison with max_body happens
    // later, in screen_request.
    if (text.empty() || text.size() > 15) return false;  // far beyond any body we take
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    out = value;
    return true;
}

bool parse_request_line(std::string_view line, ServerRequest& out) {
    std::size_t first = line.find(' ');
    if (first == std::string_view::npos) return false;
    std::size_t second = line.find(' ', first + 1);
    // The line must hold exactly two spaces: "GET / HTTP/1.1" splits into method, target and
    // version, while a doubled or third space makes the line malformed.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
    std::string_view method = line.substr(0, first);
    std::string_view target = line.substr(first + 1, second - first - 1);
    std::string_view version = line.substr(second + 1);
    // Only targets starting with '/' are accepted, and the target may hold no blanks or control
    // bytes.
    if (!is_token(method) || target.empty() || target.front() != '/' || !is_field_text(target, false)) return false;
    // The version only sets the default; a Connection header read later can override keep_alive
    // either way.
    if (version == "HTTP/1.1") {
        out.keep_alive = true;
    } else if (version == "HTTP/1.0") {
        out.keep_alive = false;
    } else {
        return false;
    }
    out.method = std::string(method);
    out.target = std::string(target);
    std::size_t mark = target.find('?');
    std::string_view path = target.substr(0, mark);
    // The fragment is cut from the path; '+' stays literal because plus_is_space is false here.
    if (std::size_t hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    out.path = percent_decode(path, false);
    if (mark != std::string_view::npos) {
        std::string_view query = target.substr(mark + 1);
        // The query stays encoded; query_param decodes each name and value on lookup.
        out.query = std::string(query.substr(0, query.find('#')));
    }
    return true;
}

}  // namespace

std::string ServerRequest::header(std::string_view name) const {
    // The search runs in arrival order, so a repeated header answers its first value.
    for (const auto& [key, value] : headers)
        if (equals_ascii_ignoring_case(key, name)) return value;
    return {};
}

std::optional<std::string> ServerRequest::query_param(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        std::size_t eq = pair.find('=');
        // Names are compared after decoding, so "to%6Ben=x" matches "token"; a pair without '='
        // answers an empty string, not nullopt.
        if (percent_decode(pair.substr(0, eq), true) != name) continue;
        return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
    }
    return std::nullopt;
}

std::string ServerRequest::cookie(std::string_view name) const {
    std::string all = header("Cookie");
    std::string_view rest = all;
    while (!rest.empty()) {
        std::size_t semi = rest.find(';');
        // Pairs are split on ';' and trimmed; the name must match exactly, including case, and the
        // value comes back undecoded.
        std::string_view part = trim_blanks(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        std::size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
    }
    return {};
}

HeadParse parse_request_head(std::string_view received, std::size_t max_head, ServerRequest& out) {
    // Each call starts from an empty request, so the caller can pass the whole, longer buffer
    // again after more bytes arrive.
    out = ServerRequest{};
    bool have_request_line = false;
    bool have_length = false;
    std::size_t pos = 0;
    for (;;) {
        std::size_t nl = received.find('\n', pos);
        if (nl == std::string_view::npos) {
            // With no newline yet, more than max_head bytes is TooLarge, and anything shorter is
            // NeedMore. For example, with max_head at 65536, a 70000-byte line with no newline
            // gives TooLarge.
            if (received.size() > max_head) return {HeadStatus::TooLarge, 0};
            return {HeadStatus::NeedMore, 0};
        }
        // The limit is checked at each line end, so it covers the head alone and never counts body
        // bytes past the blank line.
        if (nl + 1 > max_head) return {HeadStatus::TooLarge, 0};
        std::string_view line = received.substr(pos, nl - pos);
        // Dropping the CR lets both CRLF and a bare LF end a line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl + 1;

        if (!have_request_line) {
            if (line.empty()) continue;  // stray blank lines before a request are tolerated
            if (!parse_request_line(line, out)) return {HeadStatus::Malformed, 0};
            have_request_line = true;
            continue;
        }
        if (line.empty()) break;

        std::size_t colon = line.find(':');
        // A folded continuation line starts with a blank, so it fails here or in the is_token
        // check on its name.
        if (colon == std::string_view::npos) return {HeadStatus::Malformed, 0};
        std::string_view name = line.substr(0, colon);
        std::string_view value = trim_blanks(line.substr(colon + 1));
        if (!is_token(name) || !is_field_text(value, true)) return {HeadStatus::Malformed, 0};
        if (equals_ascii_ignoring_case(name, "Content-Length")) {
            std::size_t length = 0;
            if (!parse_length(value, length)) return {HeadStatus::Malformed, 0};
            // Repeated Content-Length headers pass only when they agree: 5 and 5 pass, while 5 and
            // 6 are malformed.
            if (have_length && length != out.content_length) return {HeadStatus::Malformed, 0};
            have_length = true;
            out.content_length = length;
        } else if (equals_ascii_ignoring_case(name, "Transfer-Encoding")) {
            // Any Transfer-Encoding, chunked or not, stops parsing, so a body length always comes
            // from Content-Length alone.
            return {HeadStatus::Unsupported, 0};
        } else if (equals_ascii_ignoring_case(name, "Connection")) {
            std::string lowered = ascii_lower(value);
            // These are substring checks on the lowered value, and when both words appear,
            // keep-alive wins because it is tested second.
            if (lowered.find("close") != std::string::npos) out.keep_alive = false;
            if (lowered.find("keep-alive") != std::string::npos) out.keep_alive = true;
        }
        out.headers.emplace_back(std::string(name), std::string(value));
    }
    // pos counts the bytes up to and including the blank line, which is where the body starts.
    return {HeadStatus::Complete, pos};
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An escape needs two more characters, so "%4" at the end or "%zz" falls through and is
        // copied unchanged.
        if (c == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += (plus_is_space && c == '+') ? ' ' : c;
    }
    return out;
}

namespace {

const char* reason_phrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Unlisted codes still get a non-empty reason so the status line stays well formed.
    default: return "Status";
    }
}

std::string status_and_headers(const ServerResponse& response) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
    if (!response.content_type.empty()) out += "Content-Type: " + response.content_type + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    return out;
}

}  // namespace

std::string format_response(const ServerResponse& response, bool keep_alive, bool with_body) {
    std::string out = status_and_headers(response);
    // Content-Length is the body's size even when with_body is false, so a HEAD answer announces
    // the size of the body it omits.
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (with_body) out += response.body;
    return out;
}

std::string format_stream_head(const ServerResponse& response) {
    // A stream has no Content-Length and always closes the connection, since only kLastChunk marks
    // its end.
    return status_and_headers(response) + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
}

std::string format_chunk(std::string_view data) {
    static const char* hex = "0123456789abcdef";
    std::string size;
    // The size is written in lowercase hex, most significant digit first: 300 bytes give "12c".
    for (std::size_t n = data.size(); n > 0; n /= 16) size.insert(size.begin(), hex[n % 16]);
    if (size.empty()) return {};  // an empty piece would end the stream
    std::string out = size + "\r\n";
    out.append(data);
    out += "\r\n";
    return out;
}

}  // namespace orvane
