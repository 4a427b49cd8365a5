#pragma once
// Whether the machine has anywhere to send sound. Without a sound server or
// a playback device, libVLC's audio outputs fail again at every item (and
// ALSA writes its own complaints to the terminal each time), so the player
// decodes sound into a silent sink instead and says so once in the log.
#include <filesystem>
#include <optional>

namespace orvane::native_video {

struct SoundPlaces {
    std::filesystem::path device_folder;                 // /dev/snd
    std::optional<std::filesystem::path> runtime_folder;  // $XDG_RUNTIME_DIR
    std::filesystem::path system_sound_server;           // the system-wide PulseAudio socket
    bool sound_server_named = false;                     // $PULSE_SERVER is set
};

// The places of this machine and session.
SoundPlaces current_sound_places();

// True when a sound server answers on a socket of the session or the system,
// or an ALSA playback device exists.
bool has_sound_output(const SoundPlaces& places);

}  // namespace orvane::native_video
