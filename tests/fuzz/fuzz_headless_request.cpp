// The headless server's handling of one request: the head, the Host and
// token checks, the body of a command call and the answer written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_input.h"
#include "shell/headless_http.h"
#include "shell/headless_routes.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The token and port of the seeds, so that inputs get past the checks.
    static const HeadlessGate gate{"0123456789abcdef0123456789abcdef", 8080, 1024 * 1024};
    std::string_view received = fuzz::as_text(data, size);
    ServerRequest request;
    HeadParse head = parse_request_head(received, 16 * 1024, request);
    if (head.status != HeadStatus::Complete) return 0;
    if (head.length > received.size()) fuzz::broken("the head is longer than what was received");

    Screening screening = screen_request(request, gate);
    ServerResponse answer;
    switch (screening.route) {
    case Route::Answered:
        answer = screening.answer;
        break;
    case Route::Page:
        answer = page_answer(request, gate.token);
        break;
    case Route::Events:
        format_stream_head(answer);
        return 0;
    case Route::Ipc: {
        if (request.content_length > gate.max_body) fuzz::broken("a body past the limit was let through");
        auto call = read_ipc_call(received.substr(head.length, request.content_length));
        if (auto* error = std::get_if<std::string>(&call))
            answer = json_answer(400, Json{{"error", *error}});
        else
            answer = ipc_answer(true, std::get<IpcCall>(call).args);
        break;
    }
    }
    if (answer.status == 200 && screening.route != Route::Page && screening.route != Route::Ipc)
        fuzz::broken("a refused request was answered 200");
    format_response(answer, request.keep_alive, request.method != "HEAD");
    request.cookie("orvane_token");
    request.query_param("token");
    return 0;
}
