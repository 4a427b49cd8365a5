#include "settings/app_info.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/app_identity.h"
#include "core/app_state.h"
#include "core/utf8.h"
#include "settings/recordings_folder.h"
#include "settings/settings_store.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Anything at the path, following links: a dangling link is nothing.
bool exists_at(const fs::path& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

// The page lays itself out for the platform reported here. A television box
// running Linux asks for the remote layouts with ORVANE_PLATFORM_OVERRIDE;
// everything else about the host stays Linux. Unknown names are ignored.
std::string reported_platform() {
    const char* wanted = std::getenv("ORVANE_PLATFORM_OVERRIDE");
    if (!wanted) return "linux";
    const std::string name(wanted);
    for (const char* known : {"android", "ios", "tizen", "linux"})
        if (name == known) return name;
    return "linux";
}

}  // namespace

AppInfo build_app_info(AppState& state) {
    AppInfo info;
    info.recordings_dir = path_text(recordings_dir(settings_snapshot(*state.settings)));
    info.version = std::string(kAppVersion);
    info.platform = reported_platform();
    const fs::path mpv = state.mpv_path.empty() ? state.bin_dir / "mpv" : state.mpv_path;
    const fs::path ffmpeg = state.ffmpeg_path.empty() ? state.bin_dir / "ffmpeg" : state.ffmpeg_path;
    info.data_dir = path_text(state.data_dir);
    info.bin_dir = path_text(state.bin_dir);
    info.mpv_path = path_text(mpv);
    info.ffmpeg_path = path_text(ffmpeg);
    info.mpv_available = exists_at(mpv);
    info.ffmpeg_available = exists_at(ffmpeg);
    return info;
}

Json app_info_to_json(const AppInfo& info) {
    Json j = Json::object();
    j["version"] = info.version;
    j["platform"] = info.platform;
    j["dataDir"] = info.data_dir;
    j["binDir"] = info.bin_dir;
    j["mpvPath"] = info.mpv_path;
    j["ffmpegPath"] = info.ffmpeg_path;
    j["mpvAvailable"] = info.mpv_available;
    j["ffmpegAvailable"] = info.ffmpeg_available;
    j["recordingsDir"] = info.recordings_dir;
    j["freeSpaceBytes"] = info.free_space_bytes ? Json(*info.free_space_bytes) : Json(nullptr);
    return j;
}

}  // namespace orvane
