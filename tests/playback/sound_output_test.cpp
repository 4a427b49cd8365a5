// Where the player looks for somewhere to send sound: a session or system
// sound server socket, or an ALSA playback device.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "playback/native/sound_output.h"
#include "support/scratch_dir.h"

namespace orvane::native_video {
namespace {

namespace fs = std::filesystem;

// A listening Unix socket at path, as a sound server leaves it.
int listen_at(const fs::path& path) {
    fs::create_directories(path.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

TEST(SoundOutput, FindsAServerSocketOrAPlaybackDevice) {
    struct Case {
        const char* name;
        const char* socket;  // below the scratch folder, or null
        const char* file;    // a plain file below it, or null
        bool named_server;
        bool expected;
    };
    const Case cases[] = {
        {"nothing at all", nullptr, nullptr, false, false},
        {"session PulseAudio", "run/pulse/native", nullptr, false, true},
        {"session PipeWire", "run/pipewire-0", nullptr, false, true},
        {"system PulseAudio", "system/native", nullptr, false, true},
        {"a plain file where the socket goes", nullptr, "run/pulse/native", false, false},
        {"an ALSA playback device", nullptr, "snd/pcmC0D0p", false, true},
        {"only a capture device and the mixer", nullptr, "snd/pcmC0D0c", false, false},
        {"a server named in the environment", nullptr, nullptr, true, true},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir("sound");
        fs::create_directories(dir.path() / "snd");
        fs::create_directories(dir.path() / "run");
        int fd = -1;
        if (c.socket) fd = listen_at(dir.path() / c.socket);
        if (c.file) {
            fs::create_directories((dir.path() / c.file).parent_path());
            std::ofstream(dir.path() / c.file) << "";
            std::ofstream(dir.path() / "snd" / "controlC0") << "";
        }
        const SoundPlaces places{.device_folder = dir.path() / "snd",
                                 .runtime_folder = dir.path() / "run",
                                 .system_sound_server = dir.path() / "system" / "native",
                                 .sound_server_named = c.named_server};
        EXPECT_EQ(has_sound_output(places), c.expected) << c.name;
        if (fd >= 0) ::close(fd);
    }
    // Without a runtime folder and a device folder, only the system server counts.
    EXPECT_FALSE(has_sound_output({.device_folder = "/nonexistent/snd", .runtime_folder = std::nullopt,
                                   .system_sound_server = "/nonexistent/native", .sound_server_named = false}));
}

}  // namespace
}  // namespace orvane::native_video
