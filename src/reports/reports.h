#pragma once
// Reports and maintenance: error and crash reports sent to the vendor
// service, the diagnostics text of the troubleshooting page, the backup /
// sync file, and the vendor's release information.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace orvane {

struct AppState;

// ---- Error reports ----

inline constexpr const char* kManualReportKind = "manual";
// The kind of the core's own fatal errors, reported at the next start.
inline constexpr const char* kCrashReportKind = "crash";

// One report as the page (or the crash report) hands it over.
struct ReportInput {
    std::string kind;
    std::string message;
    std::string details;
    std::string device_model;
    std::string os_version;
};

// Reads a ReportInput from an object (other members ignored) or an array of
// two to five texts in the order kind, message, details, deviceModel,
// osVersion. Throws Error with the reason when it does not read.
ReportInput report_input_from_value(const Json& value);

// Delivered (true), not sent by rule (false: reports switched off, a
// duplicate, the register full), or throws Error: "rapport vide",
// "serveur injoignable: <cause>" or "HTTP <status>".
bool send_report(AppState& state, const ReportInput& input);

// Every address cut down to its scheme and host (see reports_internal.h for
// the four forms).
std::string redact_urls(std::string_view text);

// At most limit bytes, cut at a character boundary, "…" appended when cut.
std::string truncate_ellipsis(std::string_view text, std::size_t limit);

// The computer's model: the firmware's product name, else the host name,
// else "Linux".
std::string local_device_model();

// The vendor service: ORVANE_REPORT_BASE_URL when set, else the built-in
// address; trailing "/" removed.
std::string report_base_url();

// Reads pending-crash.txt of the data folder after `delay`, deletes it and
// sends it as a crash report. Runs on the state's runtime; never blocks the
// caller. The state is not kept alive by the waiting task.
void report_pending_crash(const std::shared_ptr<AppState>& state,
                          std::chrono::milliseconds delay = std::chrono::seconds(15));

// ---- Diagnostics ----

// The troubleshooting text: version, platform, engine and tools, playback
// settings, playlists, the end of the log; addresses redacted and known
// secrets removed. Never fails.
std::string diagnostics_report(AppState& state);

// ---- Backup / sync file ----

// Writes the backup document to path (atomically, mode 0600). Throws Error
// with the failing step's text; a failure leaves any earlier file intact.
void backup_export(AppState& state, const std::filesystem::path& path);

// Restores the backup at path; answers the ids of the restored playlists in
// file order. Throws Error (nothing changed) when the file cannot be read,
// is not JSON, or is not a backup of this program.
std::vector<std::string> backup_import(AppState& state, const std::filesystem::path& path);

// ---- Release information ----

// The vendor's `latestAndroid` record, unchanged; null when there is none.
// Throws Error for a transport failure, an HTTP error status or a body that
// is not JSON.
Json check_android_update(AppState& state);

}  // namespace orvane
