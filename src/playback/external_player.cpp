// Hands a play address to the user's own video player, started as a process
// of its own that nobody waits for.

#include <cstring>
#include <filesystem>

#include "core/error.h"
#include "core/process.h"
#include "core/utf8.h"
#include "playback/playback.h"
#include "settings/settings.h"

namespace orvane {
namespace {

// Thrown only when no player is configured and neither fallback path exists on disk.
constexpr const char* kNoPlayer = "Aucun lecteur externe configuré";
constexpr const char* kRefusedAddress =
    "Adresse refusée par le lecteur externe : seules les adresses réseau (http, https, rtsp, rtmp, rtp, udp, mms) "
    "et les chemins de fichier absolus sont acceptés";

// Where VLC installs itself on Windows: never found here, kept so a settings
// file brought from there behaves the same.
constexpr const char* kFallbackPlayers[] = {
    "C:\\Program Files\\VideoLAN\\VLC\\vlc.exe",
    "C:\\Program Files (x86)\\VideoLAN\\VLC\\vlc.exe",
};

// True for exactly the code points of the Unicode White_Space property, so no-break and
// ideographic spaces split arguments as well as ASCII blanks.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_external_player_address(std::string_view url) {
    // A leading dash is refused so the address can never be read as an option; a leading slash is
    // taken as an absolute file path.
    if (url.empty() || url.front() == '-') return false;
    if (url.front() == '/') return true;
    const auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (const char* allowed : {"http", "https", "rtsp", "rtmp", "rtp", "udp", "mms"})
        if (scheme == allowed) return true;
    return false;
}

std::vector<std::string> external_player_args(std::string_view tmpl, const std::string& url) {
    std::vector<std::string> pieces;
    std::string piece;
    bool in_piece = false;
    // Splits the template on whitespace, decoding UTF-8 step by step; a malformed byte is never
    // whitespace and stays inside its piece.
    for (std::size_t i = 0; i < tmpl.size();) {
        const Utf8Step step = next_utf8(tmpl, i);
        if (step.valid && is_white_space(step.scalar)) {
            if (in_piece) pieces.push_back(std::move(piece));
            piece.clear();
            in_piece = false;
        } else {
            piece.append(tmpl.substr(i, step.length));
            in_piece = true;
        }
        i += step.length;
    }
    if (in_piece) pieces.push_back(std::move(piece));
    // An empty or all-blank template still hands the address over as the only argument.
    if (pieces.empty()) return {url};
    for (auto& p : pieces)
        for (std::size_t pos = p.find("{url}"); pos != std::string::npos; pos = p.find("{url}", pos + url.size()))
            p.replace(pos, 5, url);
    return pieces;
}

void launch_external_player(const Settings& settings, const std::optional<std::string>& player_id,
                            const std::string& url) {
    // An explicit id wins over the default; an id matching no configured player falls back to the
    // first one.
    const std::optional<std::string> wanted = player_id ? player_id : settings.default_external_player;
    std::string program;
    std::string tmpl = "{url}";
    if (!settings.external_players.empty()) {
        const ExternalPlayer* chosen = &settings.external_players.front();
        if (wanted)
            for (const auto& p : settings.external_players)
                if (p.id == *wanted) {
                    chosen = &p;
                    break;
                }
        program = chosen->path;
        tmpl = chosen->args;
    } else {
        for (const char* candidate : kFallbackPlayers) {
            // The error_code overload keeps an unreadable path from throwing; it simply counts as
            // absent.
            std::error_code ec;
            if (std::filesystem::exists(candidate, ec)) {
                program = candidate;
                break;
            }
        }
        if (program.empty()) throw Error(kNoPlayer);
    }
    // The address becomes an argument: it must not read as an option or name
    // something other than a stream or a file.
    if (!is_external_player_address(url)) throw Error(kRefusedAddress);
    // A non-zero result is treated as an errno value and reported with its system text.
    if (const int rc = spawn_detached(program, external_player_args(tmpl, url)))
        throw Error(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
}

}  // namespace orvane
