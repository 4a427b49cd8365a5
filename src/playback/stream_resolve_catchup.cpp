// The archive address of a past programme: the panel's timeshift script, the
// portal's archive record, or the scheme an M3U channel describes.
#include "core/app_state.h"
#include "core/clock.h"
#include "core/json.h"
#include "playback/catchup_internal.h"
#include "playback/playback.h"
#include "playback/stream_resolve_internal.h"
#include "providers/xtream/xtream.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

// Texts thrown as Error and shown to the page as they are.
constexpr const char* kNoReplay = "Cette émission n'est pas disponible en replay sur ce portail";
constexpr const char* kNoProgrammeId = "Le portail n'a pas donné l'identifiant de cette émission";
constexpr const char* kNoCatchup = "Rattrapage non disponible pour cette chaîne";

// The portal's item starting exactly at `start`, looked up in the table of
// the start's local day and then of the day before.
std::optional<Json> find_archive_item(const StalkerClient& client, const std::string& channel, std::int64_t start) {
    // Two passes: the local day of start, then the local day of start minus 86400 seconds. The
    // first item whose start_timestamp equals start exactly wins.
    for (int offset = 0; offset <= 1; ++offset) {
        const auto day = local_calendar(start - offset * 86400);
        // A start with no local calendar day is skipped rather than failing the lookup.
        if (!day) continue;
        std::vector<Json> items;
        try {
            items = stalker_day_table(client, channel, format_local(*day, "%Y-%m-%d"));
        } catch (const std::exception&) {
            // A day that cannot be fetched counts as a day without items.
        }
        for (auto& item : items)
            if (json_int_field(item, "start_timestamp") == start) return std::move(item);
    }
    return std::nullopt;
}

std::string portal_archive_url(AppState& state, const PlayChannel& channel, std::int64_t start) {
    StalkerClient client = portal_client(state, channel.playlist);
    if (const auto item = find_archive_item(client, channel.stream_id, start)) {
        // A matched item marked mark_archive 0 is refused outright; it does not fall through to
        // the channel's own archive link.
        if (json_int_field(*item, "mark_archive") == 0) throw Error(kNoReplay);
        std::string id;
        const auto it = item->find("id");
        // The id may be a non-empty string or an integer; an integer is written out by dump, so
        // 123 gives "auto /media/123.mpg".
        if (it != item->end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            id = it->get<std::string>();
        } else if (it != item->end() && it->is_number_integer()) {
            id = it->dump();
        } else {
            throw Error(kNoProgrammeId);
        }
        return stalker_create_link(client, "auto /media/" + id + ".mpg", "tv_archive", "");
    }
    // No matching item: the channel's cmd (empty when absent) is linked as tv_archive, and
    // with_utc_query adds the start and the current time to the link.
    const std::string link =
        stalker_create_link(client, extra_text(channel.extra, "cmd").value_or(""), "tv_archive", "");
    return with_utc_query(link, start, now_unix());
}

}  // namespace

ResolvedStream resolve_catchup_url(AppState& state, const std::string& channel_id, std::int64_t start,
                                   std::int64_t stop) {
    const PlayChannel channel = load_play_channel(state, channel_id);
    const Playlist& playlist = channel.playlist;
    const Settings settings = settings_snapshot(*state.settings);
    // The offset from the settings is turned from minutes into seconds and moves start and stop
    // alike; 90 minutes adds 5400 to both.
    const std::int64_t offset = static_cast<std::int64_t>(settings.catchup_time_offset_minutes) * 60;
    const std::int64_t shifted_start = start + offset;
    const std::int64_t shifted_stop = stop + offset;

    ResolvedStream out;
    out.title = channel.name;
    out.kind = "catchup";
    const std::string kind = effective_playlist_kind(playlist);
    if (kind == "xtream") {
        const XtreamAccount account = xtream_account_of_playlist(state, playlist);
        // Integer division truncates: a span of 3599 seconds gives 59 minutes. A span of 119
        // seconds or less, including a zero or negative one, still asks for 1 minute.
        std::int64_t minutes = (shifted_stop - shifted_start) / 60;
        if (minutes <= 1) minutes = 1;
        out.url = xtream_timeshift_url(account, channel.stream_id, shifted_start, minutes);
        // The playlist's own agent wins over the one from the settings.
        out.user_agent = playlist.user_agent ? *playlist.user_agent : settings.user_agent;
    } else if (kind == "stalker") {
        // No user agent is set for a portal archive.
        out.url = portal_archive_url(state, channel, shifted_start);
    } else {
        const std::string stream_url = read_channel_stream_url(state, channel_id);
        std::string mode = playlist.prefs.catchup_mode;
        // auto or an empty mode defers to the channel's own catchup attribute in its extra JSON,
        // else "default".
        if (mode.empty() || mode == "auto") mode = extra_text(channel.extra, "catchup").value_or("default");
        auto url = catchup_url_for_mode(stream_url, mode, channel.catchup_source, shifted_start, shifted_stop);
        // When the chosen mode yields no address, the xc scheme and then shift are tried, each
        // without the channel's catchup source.
        if (!url) url = catchup_url_for_mode(stream_url, "xc", std::nullopt, shifted_start, shifted_stop);
        if (!url) url = catchup_url_for_mode(stream_url, "shift", std::nullopt, shifted_start, shifted_stop);
        if (!url) throw Error(kNoCatchup);
        out.url = std::move(*url);
        out.user_agent = playlist.user_agent;
    }
    // Every branch passes through here, so an agent holding CR, LF or NUL is dropped rather than
    // sent.
    out.user_agent = header_safe(out.user_agent);
    return out;
}

}  // namespace orvane
