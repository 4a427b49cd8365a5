#pragma once
// Reports and maintenance: error reports, diagnostics, backup / sync file,
// release information.
#include <any>

#include "commands/dispatcher.h"

namespace orvane {

Json cmd_report_error(AppState& state, const Args& args);
Json cmd_diagnostics_report(AppState& state, const Args& args);
Json cmd_backup_export(AppState& state, const Args& args);
Json cmd_backup_import(AppState& state, const Args& args);
Json cmd_check_android_update(AppState& state, const Args& args);

// Reader of the `report` argument: a ReportInput, or ArgReadError.
std::any read_report_input_arg(const Json& value);

}  // namespace orvane
