// The crash text of an earlier run, sent once as an error report.
#include <unistd.h>

#include "core/app_state.h"
#include "core/crash.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/utf8.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"

namespace orvane {

namespace {

constexpr std::string_view kLogTarget = "korvalink_lib::reports";

// The file's text; none when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_crash_text(const std::filesystem::path& file) {
    // A crash text is a few lines; a file grown far past that is not one.
    std::string text;
    try {
        text = read_file_limited(file, 1024 * 1024);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

void send_pending_crash(AppState& state) {
    const std::filesystem::path file = state.data_dir / kPendingCrashFile;
    std::optional<std::string> text = read_crash_text(file);
    if (!text) return;
    // Deleted before sending: a crash text is offered once, whatever becomes
    // of the report.
    ::unlink(file.c_str());

    std::vector<std::string> lines = split_lines(*text);
    ReportInput input;
    input.kind = kCrashReportKind;
    input.message = "Plantage : " + (lines.empty() ? std::string("panic") : lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (i > 1) input.details += '\n';
        input.details += lines[i];
    }
    try {
        send_report(state, input);
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("crash report not sent: ") + e.what());
    }
}

}  // namespace

void report_pending_crash(const std::shared_ptr<AppState>& state, std::chrono::milliseconds delay) {
    if (!state) return;
    std::weak_ptr<AppState> weak = state;
    state->runtime->after(delay, [weak] {
        if (auto live = weak.lock()) send_pending_crash(*live);
    });
}

}  // namespace orvane
