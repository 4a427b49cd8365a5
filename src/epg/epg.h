#pragma once
// What other areas may use of the programme guide.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/epg_programme.h"
#include "core/error.h"
#include "core/json.h"

namespace orvane {

class BodyReader;
class Connection;
class DbHandle;
class EventHub;
class ImportPacer;
struct LiveChannel;

// ---- XMLTV import ----

// A failed step with its cause: the text holds both ("lecture du guide:
// ..."), outer() the step alone, which is what a source row keeps.
class EpgStepError : public Error {
public:
    EpgStepError(std::string outer, const std::exception& cause);
    const std::string& outer() const { return outer_; }

private:
    std::string outer_;
};

// What the import of one XMLTV document into one guide source needs. The
// pacer decides the batch size (heavy mode and playback) and pauses after
// each batch; progress goes to the page as "epg:progress".
struct EpgImportContext {
    std::shared_ptr<DbHandle> db;
    std::string source_id;
    ImportPacer* pacer = nullptr;
    std::shared_ptr<EventHub> events;
    std::string playlist_id;
};

struct EpgImportCounts {
    std::uint64_t channels = 0;
    std::uint64_t programmes = 0;
    // The longest hold of the database lock by one batch or the sweep.
    std::chrono::nanoseconds longest_lock_hold{0};
};

// Blocking, on a worker thread. Reads the document (plain or gzip) to its
// end and writes it in batches; only a document read to its closing tag
// removes what it no longer holds. Throws Error with the failure's text.
EpgImportCounts parse_xmltv_download(BodyReader& body, const EpgImportContext& ctx);
EpgImportCounts parse_xmltv_file(std::FILE* file, const EpgImportContext& ctx);

// XMLTV times (YYYYMMDDhhmmss with an optional +hhmm offset) to Unix seconds.
std::optional<std::int64_t> parse_xmltv_time(std::string_view text);
std::optional<std::int64_t> xmltv_time_attr(const std::optional<std::string>& text);

// ---- Guide sources ----

// Keeps the source made from the playlist's own guide address in step with
// that address (created, re-pointed, or removed when the address is blank).
// The caller holds the database lock.
void sync_manual_epg_source(Connection& conn, const std::string& playlist_id,
                            const std::optional<std::string>& epg_url);

// The sources of a playlist as the page lists them, in order.
Json list_epg_sources(Connection& conn, const std::string& playlist_id);
// A user's source, placed after the others; answers its new id.
std::string add_epg_source(Connection& conn, const std::string& playlist_id, const std::string& name,
                           const std::optional<std::string>& url, const std::optional<std::string>& file_path);
void update_epg_source(Connection& conn, const std::string& id, const std::optional<std::string>& name,
                       const std::optional<std::string>& url, std::optional<bool> enabled);
void remove_epg_source(Connection& conn, const std::string& id);

// ---- Channel-to-guide mapping ----

// Maps the playlist's unmapped live channels to guide channels of its
// enabled sources (equal guide id, equal folded name, then, with fuzzy on,
// equal fuzzy key); answers how many it mapped. The caller holds the lock.
std::int64_t auto_map_epg(Connection& conn, const std::string& playlist_id, bool fuzzy);
// The fuzzy key of a folded name.
std::string normalize_epg_name(std::string_view folded);

Json get_epg_mapping(Connection& conn, const std::string& live_channel_id);
void set_epg_mapping(Connection& conn, const std::string& live_channel_id, const std::optional<std::string>& source_id,
                     const std::optional<std::string>& epg_channel_id);
Json list_epg_channels(Connection& conn, const std::string& playlist_id, const std::optional<std::string>& search,
                       std::int64_t limit);

// ---- Guide queries ----

// The programme's JSON form: every key, absent texts as null.
Json epg_programme_to_json(const EpgProgramme& programme);

// Programmes of each live channel overlapping [from, to) in shown time (the
// guide offset added), under the asked-for channel id. The caller holds the lock.
Json get_epg_window(Connection& conn, const std::vector<std::string>& channel_ids, std::int64_t from,
                    std::int64_t to, std::int64_t offset_minutes);
// Programmes of the playlist's mapped channels ending after now whose title
// or description is LIKE the trimmed query, by start.
Json search_epg(Connection& conn, const std::string& playlist_id, const std::string& query, std::int64_t limit,
                std::int64_t now);

// Fills now and next of each channel from the programmes of its mapped guide
// channel, the clock moved back by the guide offset. Never fails: a query
// that cannot run leaves the channels without now and next. The caller
// holds the database lock.
void channel_now_next(Connection& conn, std::vector<LiveChannel>& channels, std::int64_t offset_minutes);
void channel_now_next(Connection& conn, LiveChannel& channel, std::int64_t offset_minutes);
// Its statement text, for the plan checks.
extern const char* const kNowNextSql;

}  // namespace orvane
