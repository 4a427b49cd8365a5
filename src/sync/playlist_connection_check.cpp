// Trying a source before it is saved: nothing is read from or written to
// the database, and no token or account data is kept.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/app_state.h"
#include "core/error.h"
#include "core/http.h"
#include "providers/m3u/m3u.h"
#include "providers/stalker/stalker.h"
#include "providers/xtream/xtream.h"
#include "sync/playlist_actions.h"

namespace orvane {
namespace {

// Counts non-overlapping matches anywhere in the text, not only at line starts. Each search
// resumes 7 characters, the marker's length, past the last match: "#EXTINF:a\n#EXTINF:b" gives 2.
std::size_t count_extinf(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = text.find("#EXTINF"); pos != std::string_view::npos; pos = text.find("#EXTINF", pos + 7))
        ++n;
    return n;
}

// Binary mode keeps the bytes unchanged. A failure to open or read reports the errno text, and
// invalid UTF-8 is rejected.
std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(std::strerror(errno));
    std::ostringstream body;
    body << in.rdbuf();
    if (in.bad()) throw Error(std::strerror(errno));
    std::string text = body.str();
    if (!make_valid_utf8(text)) throw Error("stream did not contain valid UTF-8");
    return text;
}

// A non-empty URL takes precedence, and an empty URL string falls through to the path. Only the
// URL case requires the "#EXTINF" marker, so a local file can report 0 entries.
Json test_m3u(AppState& state, const AddPlaylistRequest& req) {
    if (req.m3u_url && !req.m3u_url->empty()) {
        HttpRequest request;
        request.url = *req.m3u_url;
        const HttpResponse res = state.http.send(request);
        // Any status outside 200–299 becomes an error such as "HTTP 404".
        if (res.status < 200 || res.status > 299) throw Error("HTTP " + std::to_string(res.status));
        std::string text = res.body;
        make_valid_utf8(text);
        if (text.find("#EXTINF") == std::string::npos) throw Error("Le contenu n'est pas une liste M3U");
        return Json{{"entries", count_extinf(text)}};
    }
    if (req.m3u_path) return Json{{"entries", count_extinf(read_text_file(*req.m3u_path))}};
    throw Error("URL ou fichier requis");
}

}  // namespace

// Missing request fields are passed as empty strings. Xtream and Stalker failures propagate,
// except a failed account_info call after a successful handshake.
Json test_playlist_connection(AppState& state, const AddPlaylistRequest& req) {
    if (req.kind == "xtream") {
        const XtreamAccount account = xtream_account_new(req.server_url.value_or(""), req.username.value_or(""),
                                                         req.password.value_or(""), state.http);
        return xtream_account_info_to_json(xtream_login(account));
    }
    if (req.kind == "stalker") {
        StalkerClient client =
            stalker_client_new(req.server_url.value_or(""), req.mac_address.value_or(""), state.http_noredirect);
        stalker_authenticate(client);
        try {
            return stalker_call(client, {{"type", "account_info"}, {"action", "get_main_info"}});
        } catch (const std::exception&) {
            return nullptr;  // the portal answered the handshake: only its account details are missing
        }
    }
    if (req.kind == "m3u") return test_m3u(state, req);
    // Any kind other than xtream, stalker or m3u is rejected.
    throw Error("type inconnu");
}

}  // namespace orvane
