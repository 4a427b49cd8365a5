/*
 * Gathers the places where this session could send sound and checks them in a fixed order: a
 * server named by PULSE_SERVER, the session's PulseAudio or PipeWire socket under the runtime
 * folder, the system-wide PulseAudio socket, then any ALSA playback device node.
 * current_sound_places reads the environment once. has_sound_output only looks at the filesystem,
 * so a SoundPlaces built from other folders can be checked the same way.
 */
#include "playback/native/sound_output.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace orvane::native_video {

namespace {

bool socket_at(const std::filesystem::path& path) {
    // A path that does not exist or cannot be stat'ed counts as no socket; stat follows symbolic
    // links, so a link to a socket counts too.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// ALSA names playback devices pcmC<card>D<device>p.
bool has_playback_device(const std::filesystem::path& folder) {
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop at once, giving false, as does an
    // error while stepping to the next entry.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

}  // namespace

SoundPlaces current_sound_places() {
    SoundPlaces places;
    places.device_folder = "/dev/snd";
    // Only an absolute path is taken; an unset, empty or relative value leaves runtime_folder
    // empty.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        places.runtime_folder = std::filesystem::path(runtime);
    places.system_sound_server = "/run/pulse/native";
    const char* server = std::getenv("PULSE_SERVER");
    // An empty PULSE_SERVER counts as unset.
    places.sound_server_named = server && *server;
    return places;
}

bool has_sound_output(const SoundPlaces& places) {
    if (places.sound_server_named) return true;
    if (places.runtime_folder &&
        (socket_at(*places.runtime_folder / "pulse" / "native") || socket_at(*places.runtime_folder / "pipewire-0")))
        return true;
    if (socket_at(places.system_sound_server)) return true;
    return has_playback_device(places.device_folder);
}

}  // namespace orvane::native_video
