/*
 * Error reports, diagnostics, backup export and import, and the Android update check, each handed
 * with the AppState to the report service.
 */
#include "commands/report_commands.h"

#include "core/log.h"
#include "reports/reports.h"

namespace orvane {

Json cmd_report_error(AppState& state, const Args& args) {
    // The report argument is read outside the try, so a bad argument still fails the command
    // instead of answering false.
    const auto& input = args.record<ReportInput>("report");
    try {
        return send_report(state, input);
    } catch (const std::exception& e) {
        // The page only learns whether the report went out.
        log::warn("korvalink_lib::commands", std::string("error report not sent: ") + e.what());
        return false;
    }
}

Json cmd_diagnostics_report(AppState& state, const Args&) { return diagnostics_report(state); }

Json cmd_backup_export(AppState& state, const Args& args) {
    backup_export(state, args.text("path"));
    return nullptr;
}

Json cmd_backup_import(AppState& state, const Args& args) { return backup_import(state, args.text("path")); }

Json cmd_check_android_update(AppState& state, const Args&) { return check_android_update(state); }

// Catches any std::exception, not only Error, so every parse failure becomes an ArgReadError.
std::any read_report_input_arg(const Json& value) {
    try {
        return report_input_from_value(value);
    } catch (const std::exception& e) {
        throw ArgReadError(e.what());
    }
}

}  // namespace orvane
