#pragma once
// What the headless server answers, decided from a request alone: the Host
// and token checks made on the head before any body byte is read, the body
// size limit, the reading of a command call and the page's files.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "shell/headless_http.h"

namespace orvane {

struct HeadlessGate {
    std::string token;
    int port = 0;
    std::size_t max_body = 0;
};

enum class Route {
    Answered,  // the screening already holds the answer (refusals, unknown routes)
    Page,      // a file of the page
    Ipc,       // a command call: read the body, then dispatch
    Events,    // the event stream
};

struct Screening {
    Route route = Route::Answered;
    ServerResponse answer;  // for Route::Answered
};

// From the head only: a foreign Host or a missing token is refused (403),
// a command body past the limit gets 413.
Screening screen_request(const ServerRequest& request, const HeadlessGate& gate);

struct IpcCall {
    std::string cmd;
    Json args;  // absent reads as an empty object
    std::vector<JsonRepeatedKey> repeats;  // keys named twice inside args, relative to it
};

// Reads the body of a command call {"cmd": name, "args": {...}}; on a body
// that is not one, the text of the 400 answer.
std::variant<IpcCall, std::string> read_ipc_call(std::string_view body);

// The answer to a command call once the dispatcher has replied (or did not
// know the command).
ServerResponse ipc_answer(bool ok, const Json& value);
ServerResponse command_not_found_answer(const std::string& name);
ServerResponse json_answer(int status, const Json& body);

// A file of the page, for a request that passed the Host check.
ServerResponse page_answer(const ServerRequest& request, const std::string& token);

}  // namespace orvane
