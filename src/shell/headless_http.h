#pragma once
// The little HTTP/1.1 the headless server speaks: reading a request head
// from the bytes received so far, and writing a response head. Pure
// functions over text; the sockets live in headless.cpp.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

struct ServerRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // percent-decoded, without the query
    std::string query;   // after "?", still encoded
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed
    std::size_t content_length = 0;
    bool keep_alive = true;
    std::string body;

    // The first header of that name (any case); empty when absent.
    std::string header(std::string_view name) const;
    // The first query parameter of that name, decoded.
    std::optional<std::string> query_param(std::string_view name) const;
    // The value of one cookie of the Cookie header; empty when absent.
    std::string cookie(std::string_view name) const;
};

enum class HeadStatus {
    NeedMore,   // no blank line yet, and still under the size limit
    Complete,   // `length` bytes hold the head; the body follows
    Malformed,  // answer 400 and close
    TooLarge,   // the head passes the size limit: 431 and close
    Unsupported,  // a body framing the server does not read (Transfer-Encoding): 501 and close
};

struct HeadParse {
    HeadStatus status = HeadStatus::NeedMore;
    std::size_t length = 0;
};

// Reads the head at the start of `received`. Lines end in CRLF (a bare LF is
// accepted); folded header lines, control bytes and a Content-Length that is
// not one plain decimal are malformed.
HeadParse parse_request_head(std::string_view received, std::size_t max_head, ServerRequest& out);

// "%41+b" -> "A b" when `plus_is_space`; a broken escape stays as sent.
std::string percent_decode(std::string_view text, bool plus_is_space);

struct ServerResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Status line, headers, Content-Length and Connection, and the body.
std::string format_response(const ServerResponse& response, bool keep_alive, bool with_body = true);

// The status line and headers of a stream that goes on until the server ends
// it (chunked), and the framing of one piece of it.
std::string format_stream_head(const ServerResponse& response);
std::string format_chunk(std::string_view data);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

}  // namespace orvane
