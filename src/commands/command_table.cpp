// The command table: every command the page can call, one line each, with
// its arguments (key and kind, in the order they are read), its class and
// its handler. A name missing here is no command.
#include "commands/command_table.h"

#include "commands/catalogue_commands.h"
#include "commands/core_commands.h"
#include "commands/epg_commands.h"
#include "commands/metadata_commands.h"
#include "commands/mpv_commands.h"
#include "commands/player_commands.h"
#include "commands/playlist_commands.h"
#include "commands/profile_commands.h"
#include "commands/recorder_commands.h"
#include "commands/report_commands.h"
#include "commands/settings_commands.h"
#include "commands/stream_commands.h"
#include "commands/vod_commands.h"
#include "commands/xtream_commands.h"

namespace orvane {

// Adds every command to the registry in one pass. Each entry gives a name, an argument list, a
// class, a handler and sometimes a last state field. The handlers read their arguments back
// through matching Args accessors: Text through text, OptText through opt_text, Bool through
// boolean, OptBool through opt_bool, Texts through texts, Number through number, OptInt through
// opt_int and Record through record<T>.
void register_commands(CommandRegistry& r) {
    using K = ArgKind;
    using C = CommandClass;
    // Passed as the last field of emit_to_all and mac_player_call only; every other entry leaves
    // that field out.
    constexpr bool kNoState = false;
    // Records whose objects keep the last of a repeated key: the settings
    // are read as one whole document, an mpv command list holds free values.
    constexpr RepeatedKeys kLastWins = RepeatedKeys::LastWins;

    // Application core
    r.add({"playback_beat", {{"kind", K::OptText}}, C::Immediate, cmd_playback_beat});
    // open_path and reveal_in_explorer each take a single required text, path.
    r.add({"open_path", {{"path", K::Text}}, C::Immediate, cmd_open_path});
    r.add({"reveal_in_explorer", {{"path", K::Text}}, C::Immediate, cmd_reveal_in_explorer});
    // One of the two entries carrying kNoState.
    r.add({"emit_to_all", {{"event", K::Text}, {"payload", K::Value}}, C::Immediate, cmd_emit_to_all, kNoState});

    // Settings and profiles
    r.add({"app_info", {}, C::Immediate, cmd_app_info});
    r.add({"get_settings", {}, C::Immediate, cmd_get_settings});
    // One of two entries using kLastWins, the other being player_command; every other record
    // argument leaves the repeated-key policy out.
    r.add({"set_settings", {{"settings", K::Record, read_settings_arg, kLastWins}}, C::Immediate, cmd_set_settings});
    // id is optional, while name, avatar and kids are required.
    r.add({"profile_save", {{"id", K::OptText}, {"name", K::Text}, {"avatar", K::Text}, {"kids", K::Bool}}, C::Immediate, cmd_profile_save});
    r.add({"profile_select", {{"id", K::Text}, {"pin", K::OptText}}, C::Immediate, cmd_profile_select});
    r.add({"profile_delete", {{"id", K::Text}, {"pin", K::OptText}}, C::Immediate, cmd_profile_delete});
    r.add({"profile_check_pin", {{"id", K::Text}, {"pin", K::Text}}, C::Immediate, cmd_profile_check_pin});
    r.add({"profiles_set_ask", {{"ask", K::Bool}}, C::Immediate, cmd_profiles_set_ask});
    // Both pins are optional, as in set_parental_pin below.
    r.add({"profile_set_pin", {{"id", K::Text}, {"oldPin", K::OptText}, {"newPin", K::OptText}}, C::Immediate, cmd_profile_set_pin});
    r.add({"verify_parental_pin", {{"pin", K::Text}}, C::Immediate, cmd_verify_parental_pin});
    r.add({"set_parental_pin", {{"oldPin", K::OptText}, {"newPin", K::OptText}}, C::Immediate, cmd_set_parental_pin});
    r.add({"parental_is_unlocked", {}, C::Immediate, cmd_parental_is_unlocked});
    r.add({"parental_lock", {}, C::Immediate, cmd_parental_lock});

    // Playlists
    r.add({"list_playlists", {}, C::Immediate, cmd_list_playlists});
    r.add({"is_refreshing", {{"id", K::Text}}, C::Immediate, cmd_is_refreshing});
    // add_playlist and test_playlist_connection share read_add_playlist_request_arg, so both read
    // the same request record.
    r.add({"add_playlist", {{"req", K::Record, read_add_playlist_request_arg}}, C::Task, cmd_add_playlist});
    r.add({"update_playlist", {{"playlist", K::Record, read_playlist_arg}}, C::Task, cmd_update_playlist});
    r.add({"delete_playlist", {{"id", K::Text}}, C::Task, cmd_delete_playlist});
    r.add({"test_playlist_connection", {{"req", K::Record, read_add_playlist_request_arg}}, C::Task, cmd_test_playlist_connection});
    // withEpg is optional. refresh_playlist names the playlist id while startup_refresh names it
    // playlistId, and the page must send the key exactly as listed.
    r.add({"refresh_playlist", {{"id", K::Text}, {"withEpg", K::OptBool}}, C::Task, cmd_refresh_playlist});
    r.add({"startup_refresh", {{"playlistId", K::Text}}, C::Task, cmd_startup_refresh});
    // Catalogue
    r.add({"get_live_categories", {{"playlistId", K::Text}, {"archiveOnly", K::OptBool}}, C::Immediate, cmd_get_live_categories});
    // read_channel_query_arg returns the ChannelQuery that cmd_get_live_channels takes back with
    // record<ChannelQuery>("q"); changing one means changing the other.
    r.add({"get_live_channels", {{"q", K::Record, read_channel_query_arg}}, C::Immediate, cmd_get_live_channels});
    // The handler answers null both for an unknown id and for an adult channel the viewer hides.
    r.add({"get_channel", {{"id", K::Text}}, C::Immediate, cmd_get_channel});
    r.add({"get_hidden_channels", {{"playlistId", K::Text}}, C::Immediate, cmd_get_hidden_channels});
    r.add({"set_channel_hidden", {{"playlistId", K::Text}, {"channelId", K::Text}, {"hidden", K::Bool}}, C::Immediate, cmd_set_channel_hidden});
    // Keys follow the handler's call order: playlistId, optional categoryId, the favorites
    // boolean, then the ids list. favorites is required here, unlike the optional favorites of the
    // film query record.
    r.add({"set_channel_order", {{"playlistId", K::Text}, {"categoryId", K::OptText}, {"favorites", K::Bool}, {"ids", K::Texts}}, C::Immediate, cmd_set_channel_order});
    r.add({"rename_channel", {{"channelId", K::Text}, {"name", K::Text}}, C::Immediate, cmd_rename_channel});
    r.add({"get_vod_categories", {{"playlistId", K::Text}, {"kind", K::Text}}, C::Immediate, cmd_get_vod_categories});
    // The film and series lists share read_vod_query_arg and are Tasks, while the live channel
    // list above is Immediate.
    r.add({"get_movies", {{"q", K::Record, read_vod_query_arg}}, C::Task, cmd_get_movies});
    r.add({"get_series_list", {{"q", K::Record, read_vod_query_arg}}, C::Task, cmd_get_series_list});
    r.add({"get_movie", {{"id", K::Text}, {"fetchInfo", K::OptBool}}, C::Task, cmd_get_movie});
    r.add({"get_vod_extra", {{"kind", K::Text}, {"id", K::Text}}, C::Immediate, cmd_get_vod_extra});
    r.add({"get_series_detail", {{"id", K::Text}, {"force", K::OptBool}}, C::Task, cmd_get_series_detail});
    r.add({"toggle_favorite", {{"kind", K::Text}, {"itemId", K::Text}}, C::Immediate, cmd_toggle_favorite});
    r.add({"set_favorite_order", {{"kind", K::Text}, {"ids", K::Texts}}, C::Immediate, cmd_set_favorite_order});
    // position and duration are Number kinds read through args.number; get_progress hands them
    // back as a pair.
    r.add({"set_progress", {{"kind", K::Text}, {"itemId", K::Text}, {"position", K::Number}, {"duration", K::Number}}, C::Immediate, cmd_set_progress});
    r.add({"get_progress", {{"kind", K::Text}, {"itemId", K::Text}}, C::Immediate, cmd_get_progress});
    r.add({"set_watched", {{"kind", K::Text}, {"itemId", K::Text}, {"watched", K::Bool}}, C::Immediate, cmd_set_watched});
    // Both arguments are optional; the handler uses 50 when limit is absent.
    r.add({"continue_watching", {{"playlistId", K::OptText}, {"limit", K::OptInt}}, C::Immediate, cmd_continue_watching});
    // kind is optional; when absent it reaches clear_history as an empty optional.
    r.add({"clear_history", {{"kind", K::OptText}}, C::Immediate, cmd_clear_history});
    r.add({"global_search", {{"query", K::Text}, {"playlistId", K::OptText}, {"limit", K::OptInt}}, C::Task, cmd_global_search});

    // Provider clients
    r.add({"xtream_account_info", {{"id", K::Text}, {"live", K::OptBool}}, C::Task, cmd_xtream_account_info});

    // Programme guide
    r.add({"list_epg_sources", {{"playlistId", K::Text}}, C::Immediate, cmd_list_epg_sources});
    r.add({"add_epg_source", {{"playlistId", K::Text}, {"name", K::Text}, {"url", K::OptText}, {"filePath", K::OptText}}, C::Immediate, cmd_add_epg_source});
    r.add({"update_epg_source", {{"id", K::Text}, {"name", K::OptText}, {"url", K::OptText}, {"enabled", K::OptBool}}, C::Immediate, cmd_update_epg_source});
    r.add({"remove_epg_source", {{"id", K::Text}}, C::Immediate, cmd_remove_epg_source});
    r.add({"refresh_epg", {{"playlistId", K::Text}}, C::Task, cmd_refresh_epg});
    // channelIds is a text list; from and to are required integers.
    r.add({"get_epg_window", {{"channelIds", K::Texts}, {"from", K::Int}, {"to", K::Int}}, C::Immediate, cmd_get_epg_window});
    r.add({"search_epg", {{"playlistId", K::Text}, {"query", K::Text}, {"limit", K::OptInt}}, C::Immediate, cmd_search_epg});
    r.add({"xtream_short_epg", {{"channelId", K::Text}}, C::Task, cmd_xtream_short_epg});
    r.add({"channel_day_epg", {{"channelId", K::Text}, {"day", K::Text}, {"from", K::Int}, {"to", K::Int}}, C::Task, cmd_channel_day_epg});
    r.add({"list_epg_channels", {{"playlistId", K::Text}, {"search", K::OptText}, {"limit", K::OptInt}}, C::Immediate, cmd_list_epg_channels});
    r.add({"get_epg_mapping", {{"channelId", K::Text}}, C::Immediate, cmd_get_epg_mapping});
    // sourceId and epgChannelId are both optional.
    r.add({"set_epg_mapping", {{"channelId", K::Text}, {"sourceId", K::OptText}, {"epgChannelId", K::OptText}}, C::Immediate, cmd_set_epg_mapping});

    // Metadata and maintenance
    r.add({"tmdb_search", {{"kind", K::Text}, {"query", K::Text}, {"year", K::OptText}}, C::Task, cmd_tmdb_search});
    r.add({"tmdb_details", {{"kind", K::Text}, {"id", K::Text}}, C::Task, cmd_tmdb_details});
    r.add({"tmdb_season", {{"id", K::Text}, {"season", K::Int}}, C::Task, cmd_tmdb_season});
    r.add({"tvmaze_search", {{"query", K::Text}}, C::Task, cmd_tvmaze_search});
    r.add({"search_by_cast", {{"actor", K::Text}, {"personId", K::OptInt}, {"playlistId", K::OptText}, {"limit", K::OptInt}}, C::Task, cmd_search_by_cast});
    r.add({"opensubtitles_search", {{"query", K::Text}, {"lang", K::Text}, {"tmdbId", K::OptText}, {"season", K::OptInt}, {"episode", K::OptInt}}, C::Task, cmd_opensubtitles_search});
    // fileId is a required integer, while the search above takes tmdbId as optional text.
    r.add({"opensubtitles_download", {{"fileId", K::Int}}, C::Task, cmd_opensubtitles_download});
    r.add({"trakt_device_code", {}, C::Task, cmd_trakt_device_code});
    r.add({"trakt_poll_token", {{"deviceCode", K::Text}}, C::Task, cmd_trakt_poll_token});
    // body is optional here but required, as K::Value, for trakt_scrobble.
    r.add({"trakt_call", {{"method", K::Text}, {"path", K::Text}, {"body", K::OptValue}}, C::Task, cmd_trakt_call});
    r.add({"trakt_scrobble", {{"action", K::Text}, {"body", K::Value}}, C::Task, cmd_trakt_scrobble});

    // Playback
    r.add({"resolve_live_url", {{"channelId", K::Text}, {"format", K::OptText}}, C::Task, cmd_resolve_live_url});
    r.add({"resolve_catchup_url", {{"channelId", K::Text}, {"start", K::Int}, {"stop", K::Int}}, C::Task, cmd_resolve_catchup_url});
    r.add({"resolve_vod_url", {{"kind", K::Text}, {"id", K::Text}}, C::Task, cmd_resolve_vod_url});
    // An Immediate launch with an optional playerId, unlike player_launch, a Task that reads a
    // whole request record.
    r.add({"launch_external_player", {{"playerId", K::OptText}, {"url", K::Text}}, C::Immediate, cmd_launch_external_player});
    r.add({"player_launch", {{"req", K::Record, read_launch_request_arg}}, C::Task, cmd_player_launch});
    r.add({"player_stop", {{"instance", K::Text}, {"quit", K::OptBool}}, C::Task, cmd_player_stop});
    r.add({"player_state", {{"instance", K::Text}}, C::Immediate, cmd_player_state});
    r.add({"player_is_running", {{"instance", K::Text}}, C::Immediate, cmd_player_is_running});
    r.add({"player_get", {{"instance", K::Text}, {"prop", K::Text}}, C::Task, cmd_player_get});
    r.add({"player_set", {{"instance", K::Text}, {"prop", K::Text}, {"value", K::Value}}, C::Task, cmd_player_set});
    r.add({"player_command", {{"instance", K::Text}, {"cmd", K::Record, read_command_list_arg, kLastWins}}, C::Task, cmd_player_command});
    // start is the only OptNumber argument in the table.
    r.add({"player_load", {{"instance", K::Text}, {"url", K::Text}, {"title", K::OptText}, {"start", K::OptNumber}}, C::Task, cmd_player_load});
    r.add({"player_audio_devices", {{"instance", K::Text}}, C::Task, cmd_player_audio_devices});
    r.add({"player_add_subtitle", {{"instance", K::Text}, {"path", K::Text}}, C::Task, cmd_player_add_subtitle});
    r.add({"player_screenshot", {{"instance", K::Text}}, C::Task, cmd_player_screenshot});
    // The Immediate player commands taking an instance are player_state, player_is_running, this
    // one and player_show_host; bounds is a record read by read_bounds_arg.
    r.add({"player_set_bounds", {{"instance", K::Text}, {"bounds", K::Record, read_bounds_arg}}, C::Immediate, cmd_player_set_bounds});
    r.add({"player_show_host", {{"instance", K::Text}, {"visible", K::Bool}}, C::Immediate, cmd_player_show_host});

    // Reports and maintenance
    r.add({"report_error", {{"report", K::Record, read_report_input_arg}}, C::Task, cmd_report_error});
    r.add({"diagnostics_report", {}, C::Immediate, cmd_diagnostics_report});
    r.add({"backup_export", {{"path", K::Text}}, C::Immediate, cmd_backup_export});
    r.add({"backup_import", {{"path", K::Text}}, C::Immediate, cmd_backup_import});
    r.add({"check_android_update", {}, C::Task, cmd_check_android_update});

    // Recording and reminders
    r.add({"record_now", {{"channelId", K::Text}, {"durationSecs", K::OptInt}, {"title", K::OptText}}, C::Task, cmd_record_now});
    r.add({"download_vod", {{"kind", K::Text}, {"id", K::Text}}, C::Task, cmd_download_vod});
    // Takes the same four keys in the same order as add_reminder.
    r.add({"schedule_recording", {{"channelId", K::Text}, {"title", K::Text}, {"start", K::Int}, {"stop", K::Int}}, C::Immediate, cmd_schedule_recording});
    r.add({"stop_recording", {{"id", K::Text}}, C::Immediate, cmd_stop_recording});
    r.add({"cancel_recording", {{"id", K::Text}}, C::Immediate, cmd_cancel_recording});
    // A task: it waits for the recording's worker, which may be remuxing a long file.
    r.add({"delete_recording", {{"id", K::Text}, {"deleteFile", K::Bool}}, C::Task, cmd_delete_recording});
    r.add({"list_recordings", {{"status", K::OptText}}, C::Immediate, cmd_list_recordings});
    r.add({"list_recording_rules", {}, C::Immediate, cmd_list_recording_rules});
    // rules is a record read by read_recording_rules_arg; apply_recording_rules takes no
    // arguments.
    r.add({"save_recording_rules", {{"rules", K::Record, read_recording_rules_arg}}, C::Immediate, cmd_save_recording_rules});
    r.add({"apply_recording_rules", {}, C::Immediate, cmd_apply_recording_rules});
    r.add({"add_reminder", {{"channelId", K::Text}, {"title", K::Text}, {"start", K::Int}, {"stop", K::Int}}, C::Immediate, cmd_add_reminder});
    r.add({"list_reminders", {}, C::Immediate, cmd_list_reminders});
    r.add({"delete_reminder", {{"id", K::Text}}, C::Immediate, cmd_delete_reminder});

    // Native video
    r.add({"mac_player_call", {{"cmd", K::Text}, {"args", K::Value}}, C::Task, cmd_mac_player_call, kNoState});
}

}  // namespace orvane
