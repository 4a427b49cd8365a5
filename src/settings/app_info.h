#pragma once
// What this installation looks like, for the page and the diagnostics report:
// version, platform, folders, the tools and whether they are there.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace orvane {

struct AppState;
struct Settings;

struct AppInfo {
    std::string version;
    std::string platform;
    std::string data_dir;
    std::string bin_dir;
    std::string mpv_path;
    std::string ffmpeg_path;
    bool mpv_available = false;
    bool ffmpeg_available = false;
    std::string recordings_dir;
    std::optional<std::uint64_t> free_space_bytes;  // never measured
};

// Built afresh for each request; never fails.
AppInfo build_app_info(AppState& state);

// The reply form: keys in the order of the record, null for free space.
Json app_info_to_json(const AppInfo& info);

}  // namespace orvane
