/*
 * Recording, keyword rule and reminder handlers. Starting, stopping, listing and deleting
 * recordings go through the running RecorderState and fail when none is started. Scheduling,
 * cancelling, rules and reminders use only the database under its lock. Record-now and VOD
 * download first resolve a stream, then read what they need under a short lock, and start the
 * recording only after that lock is released. Guide lookups shift times by the offset taken from a
 * settings snapshot.
 */
#include "commands/recorder_commands.h"

#include "core/app_state.h"
#include "core/db.h"
#include "catalogue/live_channel.h"
#include "core/error.h"
#include "epg/epg.h"
#include "playback/playback.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

RecorderState& recorder_of(AppState& state) {
    if (!state.recorder) throw Error("recorder not started");
    return *state.recorder;
}

// The title of the programme on air on the channel, as the guide shows it.
std::optional<std::string> programme_on_air(Connection& conn, const std::string& channel_id,
                                            std::int64_t offset_minutes) {
    // A bare LiveChannel with only its id is enough here: channel_now_next fills its now slot, and
    // only that slot's title is read.
    LiveChannel channel;
    channel.id = channel_id;
    channel_now_next(conn, channel, offset_minutes);
    if (channel.now) return channel.now->title;
    return std::nullopt;
}

}  // namespace

// All rules or none: the first malformed item aborts with its message as an ArgReadError, and an
// empty array yields an empty list.
std::any read_recording_rules_arg(const Json& value) {
    if (!value.is_array()) throw ArgReadError("expected a list of recording rules");
    std::vector<RecordingRule> rules;
    try {
        for (const auto& item : value) rules.push_back(recording_rule_from_json(item));
    } catch (const Error& e) {
        throw ArgReadError(e.what());
    }
    return rules;
}

Json cmd_record_now(AppState& state, const Args& args) {
    const std::string channel_id = args.text("channelId");
    RecorderState& recorder = recorder_of(state);
    // The recorder check and the stream resolution both come before the database lock, so either
    // failure ends the command without touching the database.
    const ResolvedStream stream = resolve_live_stream(state, channel_id, std::nullopt);
    const std::int64_t offset = settings_snapshot(*state.settings).epg_time_offset_minutes;
    ChannelForRecording channel;
    std::string title;
    {
        auto conn = state.db->lock();
        channel = load_channel_for_recording(*conn, channel_id);
        // A given title wins, even an empty one. Otherwise the programme on air is used, and a
        // fixed fallback title when the guide has none.
        if (auto given = args.opt_text("title")) {
            title = *given;
        } else {
            title = programme_on_air(*conn, channel_id, offset).value_or("Enregistrement manuel");
        }
    }
    // The designated initialisers must follow the request struct's member order, or the code does
    // not compile.
    return start_recording(recorder, {.playlist_id = channel.playlist_id,
                                      .channel_id = channel_id,
                                      .channel_name = channel.name,
                                      .title = title,
                                      .source_url = stream.url,
                                      .user_agent = stream.user_agent,
                                      .duration_secs = args.opt_int("durationSecs"),
                                      .poster = channel.logo});
}

Json cmd_download_vod(AppState& state, const Args& args) {
    const std::string kind = args.text("kind");
    const std::string id = args.text("id");
    RecorderState& recorder = recorder_of(state);
    const ResolvedStream stream = resolve_vod_stream(state, kind, id);
    std::optional<std::string> poster;
    {
        auto conn = state.db->lock();
        poster = vod_poster(*conn, kind, id);
    }
    // The text before the first :: becomes the playlist id. For example, p1::e42 gives p1, and an
    // id without :: is used whole.
    const std::size_t sep = id.find("::");
    // Only the kind episode gets the series label; every other kind is labelled as a film.
    return start_recording(recorder, {.playlist_id = sep == std::string::npos ? id : id.substr(0, sep),
                                      .channel_name = kind == "episode" ? "Série" : "Film",
                                      .title = stream.title,
                                      .source_url = stream.url,
                                      .user_agent = stream.user_agent,
                                      .poster = poster});
}

Json cmd_schedule_recording(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    return schedule_recording(*conn, args.text("channelId"), args.text("title"), args.integer("start"),
                              args.integer("stop"));
}

Json cmd_stop_recording(AppState& state, const Args& args) {
    kill_active_recording(recorder_of(state), args.text("id"));
    return nullptr;
}

// Works through the database alone, unlike stop, so it needs no started recorder.
Json cmd_cancel_recording(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    cancel_recording(*conn, args.text("id"));
    return nullptr;
}

Json cmd_delete_recording(AppState& state, const Args& args) {
    delete_recording(recorder_of(state), args.text("id"), args.boolean("deleteFile"));
    return nullptr;
}

Json cmd_list_recordings(AppState& state, const Args& args) {
    Json out = Json::array();
    for (const auto& r : list_recordings(recorder_of(state), args.opt_text("status")))
        out.push_back(recording_to_json(r));
    return out;
}

Json cmd_list_recording_rules(AppState& state, const Args&) {
    Json out = Json::array();
    auto conn = state.db->lock();
    for (const auto& rule : list_recording_rules(*conn)) out.push_back(recording_rule_to_json(rule));
    return out;
}

Json cmd_save_recording_rules(AppState& state, const Args& args) {
    // The rules were parsed when the arguments were read, so a malformed list fails before the
    // lock is taken.
    const auto& rules = args.record<std::vector<RecordingRule>>("rules");
    auto conn = state.db->lock();
    save_recording_rules(*conn, rules);
    return nullptr;
}

Json cmd_apply_recording_rules(AppState& state, const Args&) {
    // The offset is read before the database lock, so this handler never holds the settings store
    // and the database at the same time.
    const std::int64_t offset = settings_snapshot(*state.settings).epg_time_offset_minutes;
    auto conn = state.db->lock();
    return apply_recording_rules(*conn, offset);
}

Json cmd_add_reminder(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    return add_reminder(*conn, args.text("channelId"), args.text("title"), args.integer("start"),
                        args.integer("stop"));
}

Json cmd_list_reminders(AppState& state, const Args&) {
    auto conn = state.db->lock();
    return list_reminders(*conn);
}

Json cmd_delete_reminder(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    delete_reminder(*conn, args.text("id"));
    return nullptr;
}

}  // namespace orvane
