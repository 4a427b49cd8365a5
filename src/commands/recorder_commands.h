/*
 * Declares the recording handlers and the reader of the rules argument. The reader yields a
 * std::vector of RecordingRule inside a std::any for the save handler, or throws ArgReadError on
 * anything but a list of well-formed rule objects.
 */
#pragma once
// The recording, keyword-rule and reminder commands.
#include "commands/dispatcher.h"

namespace orvane {

// The argument `rules`: a list of rule objects.
std::any read_recording_rules_arg(const Json& value);

Json cmd_record_now(AppState& state, const Args& args);
Json cmd_download_vod(AppState& state, const Args& args);
Json cmd_schedule_recording(AppState& state, const Args& args);
Json cmd_stop_recording(AppState& state, const Args& args);
Json cmd_cancel_recording(AppState& state, const Args& args);
Json cmd_delete_recording(AppState& state, const Args& args);
Json cmd_list_recordings(AppState& state, const Args& args);
Json cmd_list_recording_rules(AppState& state, const Args& args);
Json cmd_save_recording_rules(AppState& state, const Args& args);
Json cmd_apply_recording_rules(AppState& state, const Args& args);
Json cmd_add_reminder(AppState& state, const Args& args);
Json cmd_list_reminders(AppState& state, const Args& args);
Json cmd_delete_reminder(AppState& state, const Args& args);

}  // namespace orvane
