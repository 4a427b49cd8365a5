#pragma once
// The guide refresh of one playlist: its due sources imported one after the
// other (XMLTV from an address or a file, or the portal's own guide), the
// outcome kept on each source row, the automatic mappings made again, and
// "epg:progress" / "epg:updated" sent to the page.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "epg/epg.h"

namespace orvane {

struct AppState;
struct SProgram;

struct DueEpgSource {
    std::string id;
    std::optional<std::string> url;
    std::optional<std::string> file_path;
    std::optional<std::int64_t> last_update;
};

// What tests shorten: the pause between two looks at playback while
// waiting, and the stall limit of a guide download.
struct GuideRefreshOptions {
    std::chrono::milliseconds playback_poll{3000};
    std::chrono::milliseconds download_stall{120'000};
};

std::vector<DueEpgSource> load_enabled_epg_sources(AppState& state, const std::string& playlist_id, bool force,
                                                   std::int64_t now);

// Errors of single sources are kept on their rows and sent as "error"
// events; it throws only when a database step outside the sources fails.
// The "done" event and "epg:updated" are sent however it ends.
void refresh_playlist_epg(MonoClock::time_point started, bool wait_for_playback, AppState& state,
                          const std::string& playlist_id, bool force, const GuideRefreshOptions& options = {});

// The portal's own guide (url "portal://epg"), written whole in one transaction.
EpgImportCounts refresh_portal_source(AppState& state, const std::string& playlist_id, const std::string& source_id);
EpgImportCounts store_portal_epg(DbHandle& db, const std::string& source_id, const std::string& playlist_id,
                                 const std::map<std::string, std::vector<SProgram>>& guide);

}  // namespace orvane
