/*
 * Forwards page calls to the native video module over its C bridge. The command and the dumped
 * JSON arguments go out as C strings. The reply comes back as an allocated C string that is
 * copied, freed, and parsed into the module's value or error.
 */
#include "commands/player_commands.h"

#include <cstring>

#include "core/error.h"
#include "core/utf8.h"
#include "playback/native/native_video.h"

namespace orvane {
namespace {

void refuse_nul(const std::string& text) {
    if (const auto pos = text.find('\0'); pos != std::string::npos)
        throw Error("nul byte found in provided data at position: " + std::to_string(pos));
}

}  // namespace

Json native_player_call(const std::string& cmd, const Json& args) {
    // Both texts cross the bridge as C strings, where an embedded nul would cut them short.
    // Refusing it keeps the module from receiving a truncated command.
    refuse_nul(cmd);
    const std::string args_text = args.dump();
    refuse_nul(args_text);
    char* raw = ovp_call(cmd.c_str(), args_text.c_str());
    if (!raw) throw Error("moteur vidéo Linux : pas de réponse");
    const std::string reply_text = utf8_lossy(std::string_view(raw, std::strlen(raw)));
    ovp_free(raw);
    return read_bridge_reply(reply_text);
}

Json read_bridge_reply(std::string_view text) {
    Json reply;
    try {
        reply = parse_json(text);
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    if (reply.is_object()) {
        if (auto it = reply.find("error"); it != reply.end() && it->is_string()) throw Error(it->get<std::string>());
        if (auto it = reply.find("ok"); it != reply.end()) return *it;
    }
    return nullptr;
}

Json cmd_mac_player_call(AppState&, const Args& args) { return native_player_call(args.text("cmd"), args.value("args")); }

}  // namespace orvane
