// Readers and writers of the settings record. One table per record lists its
// keys in order; the reader, the writer and the array form all follow it.
#include <algorithm>
#include <concepts>
#include <limits>
#include <set>
#include <type_traits>

#include "settings/settings.h"

namespace orvane {

// When no summary is given, one is derived from the reason. It keeps the text before the first
// colon and adds the path, so "invalid type: string \"x\", expected a string" at "theme" becomes
// "invalid type at theme".
SettingsReadError::SettingsReadError(std::string reason, std::string path, std::string summary)
    : std::runtime_error(std::move(reason)), path_(std::move(path)), summary_(std::move(summary)) {
    if (summary_.empty()) {
        // The reason may quote a value of the text ("string \"...\""); the
        // summary keeps only its category and where it is.
        std::string text = what();
        // If the reason has no colon, find yields npos and substr keeps the whole reason as the
        // summary.
        summary_ = text.substr(0, text.find(':'));
        if (!path_.empty()) summary_ += " at " + path_;
    }
}

// The member initialisers of Settings are the defaults, so value-initialising the record is
// enough.
Settings default_settings() { return Settings{}; }

namespace {

using Path = std::string;

// A top-level key gets no leading dot: join("", "theme") is "theme", and join("recording",
// "maxConcurrent") is "recording.maxConcurrent".
Path join(const Path& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// index_path("profiles.list", 2) gives "profiles.list[2]".
Path index_path(const Path& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// How a value of the wrong kind is named in a message.
std::string found(const Json& j) {
    // Strings are dumped with invalid UTF-8 replaced, so the message can be built for any text.
    // Booleans and numbers are quoted in backticks, while containers are named only by their kind.
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (j.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + j.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + j.dump() + "`";
        case Json::value_t::string: return "string " + j.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

// This never returns, so readers call it as their failing branch and need no else.
[[noreturn]] void invalid_type(const Json& j, std::string_view expected, const Path& path) {
    throw SettingsReadError("invalid type: " + found(j) + ", expected " + std::string(expected), path);
}

// A Field is one row of a record's table: its JSON key, plus plain function pointers that read
// that key into the record and write the member back out.
template <class R>
struct Field {
    const char* key;
    void (*read)(const Json&, R&, const Path&);
    Json (*write)(const R&);
};

template <class R>
struct RecordDef;  // name and fields of each record, below

// A type counts as a Record once RecordDef has a specialisation giving it a name. The generic
// object, array and vector readers and writers accept only such types.
template <class R>
concept Record = requires { RecordDef<R>::name; };

// Readers, one per value type. All are declared before the field tables so
// that the tables' lambdas find every overload.
void read_value(const Json& j, std::string& out, const Path& path);
void read_value(const Json& j, std::optional<std::string>& out, const Path& path);
void read_value(const Json& j, bool& out, const Path& path);
void read_value(const Json& j, double& out, const Path& path);
void read_value(const Json& j, std::vector<std::string>& out, const Path& path);
void read_value(const Json& j, std::map<std::string, std::string>& out, const Path& path);
void read_value(const Json& j, std::optional<WindowBounds>& out, const Path& path);
// bool is also std::integral, so the constraint leaves it to its own overload and keeps booleans
// from being read as numbers.
template <std::integral T>
    requires(!std::same_as<T, bool>)
void read_value(const Json& j, T& out, const Path& path);
template <Record R>
void read_value(const Json& j, R& out, const Path& path);
template <Record R>
void read_value(const Json& j, std::vector<R>& out, const Path& path);

// Each writer gives one JSON form per value type and mirrors its reader. An absent optional is
// written as null.
Json write_value(const std::string& v) { return v; }
Json write_value(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json write_value(bool v) { return v; }
Json write_value(double v) { return v; }
Json write_value(const std::vector<std::string>& v) { return Json(v); }
Json write_value(const std::map<std::string, std::string>& v) {
    Json o = Json::object();
    for (const auto& [k, s] : v) o[k] = s;
    return o;
}
Json write_value(const std::optional<WindowBounds>& v) {
    if (!v) return nullptr;
    // Bounds go out as the array [x, y, w, h], which is the only form the bounds reader accepts.
    return Json::array({v->x, v->y, v->w, v->h});
}
template <std::integral T>
    requires(!std::same_as<T, bool>)
Json write_value(T v) {
    return v;
}
template <Record R>
Json write_value(const R& r);
template <Record R>
Json write_value(const std::vector<R>& v);

// MemberOf recovers the record type from a pointer to member, so field<&R::m> needs no separate
// record argument.
template <auto M>
struct MemberOf;
template <class R, class T, T R::*M>
struct MemberOf<M> {
    using Rec = R;
};

// Both lambdas capture nothing, so they convert to Field's function pointers. The member pointer M
// is fixed as a template argument, and overload resolution on r.*M picks the reader and writer for
// the member's type.
template <auto M>
Field<typename MemberOf<M>::Rec> field(const char* key) {
    using R = typename MemberOf<M>::Rec;
    return {key, [](const Json& j, R& r, const Path& path) { read_value(j, r.*M, path); },
            [](const R& r) { return write_value(r.*M); }};
}

// The order of the entries is the contract. It is the key order written out and the position order
// for the array form, so inserting a key anywhere but the end shifts the array position of every
// key after it.
template <>
struct RecordDef<MpvVideoSettings> {
    static constexpr const char* name = "MpvVideoSettings";
    using R = MpvVideoSettings;
    // The table is built on first use and the same vector is returned to every later call.
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::hwdec>("hwdec"),
            field<&R::deinterlace>("deinterlace"),
            field<&R::brightness>("brightness"),
            field<&R::contrast>("contrast"),
            field<&R::saturation>("saturation"),
            field<&R::gamma>("gamma"),
            field<&R::aspect>("aspect"),
            field<&R::tone_mapping>("toneMapping"),
            field<&R::scale_profile>("scaleProfile"),
            field<&R::video_sync>("videoSync"),
            field<&R::cache_secs>("cacheSecs"),
            field<&R::network_timeout_secs>("networkTimeoutSecs"),
        };
        return f;
    }
};

template <>
struct RecordDef<MpvAudioSettings> {
    static constexpr const char* name = "MpvAudioSettings";
    using R = MpvAudioSettings;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::device>("device"),
            field<&R::passthrough>("passthrough"),
            field<&R::volume>("volume"),
            field<&R::normalize>("normalize"),
            field<&R::preferred_language>("preferredLanguage"),
            field<&R::audio_delay_ms>("audioDelayMs"),
        };
        return f;
    }
};

template <>
struct RecordDef<SubtitleSettings> {
    static constexpr const char* name = "SubtitleSettings";
    using R = SubtitleSettings;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::font>("font"),
            field<&R::size_percent>("sizePercent"),
            field<&R::color>("color"),
            field<&R::shadow>("shadow"),
            field<&R::auto_select>("autoSelect"),
            field<&R::preferred_language>("preferredLanguage"),
            field<&R::delay_ms>("delayMs"),
            field<&R::position>("position"),
            field<&R::background>("background"),
        };
        return f;
    }
};

template <>
struct RecordDef<RecordingSettings> {
    static constexpr const char* name = "RecordingSettings";
    using R = RecordingSettings;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::directory>("directory"),
            field<&R::buffer_before_secs>("bufferBeforeSecs"),
            field<&R::buffer_after_secs>("bufferAfterSecs"),
            field<&R::max_concurrent>("maxConcurrent"),
            field<&R::container>("container"),
            field<&R::remux_on_finish>("remuxOnFinish"),
            field<&R::filename_template>("filenameTemplate"),
        };
        return f;
    }
};

template <>
struct RecordDef<ProxySettings> {
    static constexpr const char* name = "ProxySettings";
    using R = ProxySettings;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::enabled>("enabled"),
            field<&R::kind>("kind"),
            field<&R::host>("host"),
            field<&R::port>("port"),
            field<&R::username>("username"),
            field<&R::password>("password"),
            field<&R::apply_to_player>("applyToPlayer"),
        };
        return f;
    }
};

template <>
struct RecordDef<ParentalSettings> {
    static constexpr const char* name = "ParentalSettings";
    using R = ParentalSettings;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::enabled>("enabled"),
            field<&R::pin_hash>("pinHash"),
            field<&R::hide_adult>("hideAdult"),
            field<&R::locked_groups>("lockedGroups"),
            field<&R::lock_settings>("lockSettings"),
            field<&R::lock_timeout_minutes>("lockTimeoutMinutes"),
        };
        return f;
    }
};

template <>
struct RecordDef<MetadataSettings> {
    static constexpr const char* name = "MetadataSettings";
    using R = MetadataSettings;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::tmdb_api_key>("tmdbApiKey"),
            field<&R::tmdb_language>("tmdbLanguage"),
            field<&R::opensubtitles_api_key>("opensubtitlesApiKey"),
            field<&R::opensubtitles_username>("opensubtitlesUsername"),
            field<&R::opensubtitles_password>("opensubtitlesPassword"),
            field<&R::trakt_client_id>("traktClientId"),
            field<&R::trakt_client_secret>("traktClientSecret"),
            field<&R::trakt_access_token>("traktAccessToken"),
            field<&R::trakt_refresh_token>("traktRefreshToken"),
            field<&R::trakt_scrobble>("traktScrobble"),
            field<&R::trakt_sync_watchlist>("traktSyncWatchlist"),
        };
        return f;
    }
};

template <>
struct RecordDef<ExternalPlayer> {
    static constexpr const char* name = "ExternalPlayer";
    using R = ExternalPlayer;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::id>("id"),
            field<&R::name>("name"),
            field<&R::path>("path"),
            field<&R::args>("args"),
        };
        return f;
    }
};

template <>
struct RecordDef<Profile> {
    static constexpr const char* name = "Profile";
    using R = Profile;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::id>("id"),
            field<&R::name>("name"),
            field<&R::avatar>("avatar"),
            field<&R::pin_hash>("pinHash"),
            field<&R::kids>("kids"),
            field<&R::created_at>("createdAt"),
        };
        return f;
    }
};

template <>
struct RecordDef<Profiles> {
    static constexpr const char* name = "Profiles";
    using R = Profiles;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::list>("list"),
            field<&R::current>("current"),
            field<&R::ask_at_startup>("askAtStartup"),
        };
        return f;
    }
};

template <>
struct RecordDef<UiSettings> {
    static constexpr const char* name = "UiSettings";
    using R = UiSettings;
    static const std::vector<Field<R>>& fields() {
        static const std::vector<Field<R>> f = {
            field<&R::text_scale>("textScale"),
            field<&R::logo_size>("logoSize"),
        };
        return f;
    }
};

template <>
struct RecordDef<Settings> {
    static constexpr const char* name = "Settings";
    using R = Settings;
    static const std::vector<Field<R>>& fields() {
        // The Settings table follows the same rule. Nested records such as mpvVideo are read and
        // written through their own tables, so their paths nest as "mpvVideo.hwdec".
        static const std::vector<Field<R>> f = {
            field<&R::theme>("theme"),
            field<&R::language>("language"),
            field<&R::last_playlist_id>("lastPlaylistId"),
            field<&R::last_channel_id>("lastChannelId"),
            field<&R::epg_window_hours>("epgWindowHours"),
            field<&R::epg_update_interval_hours>("epgUpdateIntervalHours"),
            field<&R::playlist_update_interval_hours>("playlistUpdateIntervalHours"),
            field<&R::epg_time_offset_minutes>("epgTimeOffsetMinutes"),
            field<&R::catchup_time_offset_minutes>("catchupTimeOffsetMinutes"),
            field<&R::mpv_custom_args>("mpvCustomArgs"),
            field<&R::mpv_video>("mpvVideo"),
            field<&R::mpv_audio>("mpvAudio"),
            field<&R::subtitles>("subtitles"),
            field<&R::recording>("recording"),
            field<&R::proxy>("proxy"),
            field<&R::parental>("parental"),
            field<&R::metadata>("metadata"),
            field<&R::external_players>("externalPlayers"),
            field<&R::default_external_player>("defaultExternalPlayer"),
            field<&R::user_agent>("userAgent"),
            field<&R::collapse_channel_variants>("collapseChannelVariants"),
            field<&R::hide_plus_one_channels>("hidePlusOneChannels"),
            field<&R::auto_resume_vod>("autoResumeVod"),
            field<&R::resume_last_channel>("resumeLastChannel"),
            field<&R::minimize_to_tray>("minimizeToTray"),
            field<&R::start_minimized>("startMinimized"),
            field<&R::detached_always_on_top>("detachedAlwaysOnTop"),
            field<&R::detached_frameless>("detachedFrameless"),
            field<&R::pip_always_on_top>("pipAlwaysOnTop"),
            field<&R::ad_break_detection>("adBreakDetection"),
            field<&R::live_dvr_mode>("liveDvrMode"),
            field<&R::multiview_layout>("multiviewLayout"),
            field<&R::shortcuts>("shortcuts"),
            field<&R::main_window_bounds>("mainWindowBounds"),
            field<&R::main_window_maximized>("mainWindowMaximized"),
            field<&R::channel_name_prefixes_to_remove>("channelNamePrefixesToRemove"),
            field<&R::channel_name_suffixes_to_remove>("channelNameSuffixesToRemove"),
            field<&R::onboarding_done>("onboardingDone"),
            field<&R::ui_mode>("uiMode"),
            field<&R::error_reports>("errorReports"),
            field<&R::terms_accepted>("termsAccepted"),
            field<&R::startup_refresh>("startupRefresh"),
            field<&R::time_format>("timeFormat"),
            field<&R::live_sort>("liveSort"),
            field<&R::category_layout>("categoryLayout"),
            field<&R::android_external_player>("androidExternalPlayer"),
            field<&R::profiles>("profiles"),
            field<&R::ui>("ui"),
            field<&R::quality_badges>("qualityBadges"),
            field<&R::rounded_epg>("roundedEpg"),
            field<&R::tvmaze_enabled>("tvmazeEnabled"),
        };
        return f;
    }
};

void read_value(const Json& j, std::string& out, const Path& path) {
    // Each scalar reader checks the type before assigning, so on failure it throws and leaves out
    // untouched.
    if (!j.is_string()) invalid_type(j, "a string", path);
    out = j.get<std::string>();
}

// null clears the optional; any other value that is not a string fails.
void read_value(const Json& j, std::optional<std::string>& out, const Path& path) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) invalid_type(j, "a string", path);
    out = j.get<std::string>();
}

void read_value(const Json& j, bool& out, const Path& path) {
    if (!j.is_boolean()) invalid_type(j, "a boolean", path);
    out = j.get<bool>();
}

// Any JSON number is accepted, integers included, so a textScale of 2 reads as 2.0.
void read_value(const Json& j, double& out, const Path& path) {
    if (!j.is_number()) invalid_type(j, "f64", path);
    out = j.get<double>();
}

// These names appear in messages ("expected u16"). An integer type with no entry here fails to
// compile, so a new integer field needs a line here.
template <std::integral T>
constexpr const char* int_name() {
    if constexpr (std::same_as<T, std::uint16_t>) return "u16";
    else if constexpr (std::same_as<T, std::uint32_t>) return "u32";
    else if constexpr (std::same_as<T, std::int32_t>) return "i32";
    else if constexpr (std::same_as<T, std::int64_t>) return "i64";
    else static_assert(sizeof(T) == 0, "no name for this integer type");
}

// Integers must be written as JSON integers within the type's range; they
// are never clamped.
template <std::integral T>
    requires(!std::same_as<T, bool>)
void read_value(const Json& j, T& out, const Path& path) {
    const char* name = int_name<T>();
    // Unsigned and signed JSON integers are checked apart, each against the target's limits, so no
    // cast below can wrap.
    if (j.type() == Json::value_t::number_unsigned) {
        auto v = j.get<std::uint64_t>();
        // For example, a port of 70000 exceeds the u16 maximum of 65535 and fails instead of
        // becoming 4464.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            throw SettingsReadError("invalid value: integer `" + j.dump() + "`, expected " + name, path);
        out = static_cast<T>(v);
    } else if (j.type() == Json::value_t::number_integer) {
        auto v = j.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            // For an unsigned target a negative value fails first, so the uint64 cast on the next
            // check only ever sees a non-negative number.
            if (v < 0) throw SettingsReadError("invalid value: integer `" + j.dump() + "`, expected " + name, path);
            if (static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())
                throw SettingsReadError("invalid value: integer `" + j.dump() + "`, expected " + name, path);
        } else {
            // Both comparisons promote the limits of T to int64, which is exact for every type
            // that int_name names.
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
                throw SettingsReadError("invalid value: integer `" + j.dump() + "`, expected " + name, path);
        }
        out = static_cast<T>(v);
    } else {
        // Floating values fail even when they are whole: 3.0 for a u32 is an invalid type, not 3.
        invalid_type(j, name, path);
    }
}

// Each element is read with its index in the path, so a number at position 1 reports
// "mpvCustomArgs[1]". The list is built aside and moved in only at the end.
void read_value(const Json& j, std::vector<std::string>& out, const Path& path) {
    if (!j.is_array()) invalid_type(j, "a sequence", path);
    std::vector<std::string> v;
    v.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        std::string s;
        read_value(j[i], s, index_path(path, i));
        v.push_back(std::move(s));
    }
    out = std::move(v);
}

void read_value(const Json& j, std::map<std::string, std::string>& out, const Path& path) {
    if (!j.is_object()) invalid_type(j, "a map", path);
    std::map<std::string, std::string> m;
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string s;
        // Map keys extend the path with a dot, so a bad value under shortcut "play" reports
        // "shortcuts.play".
        read_value(it.value(), s, join(path, it.key()));
        m[it.key()] = std::move(s);
    }
    out = std::move(m);
}

void read_value(const Json& j, std::optional<WindowBounds>& out, const Path& path) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_array()) invalid_type(j, "a tuple of size 4", path);
    // Exactly four elements are required, and too few and too many give different messages.
    if (j.size() < 4)
        throw SettingsReadError("invalid length " + std::to_string(j.size()) + ", expected a tuple of size 4", path);
    if (j.size() > 4)
        throw SettingsReadError("invalid length " + std::to_string(j.size()) + ", expected fewer elements in array",
                                path);
    WindowBounds b;
    // x and y are i32 while w and h are u32, so a negative width or height fails here with its
    // index in the path.
    read_value(j[0], b.x, index_path(path, 0));
    read_value(j[1], b.y, index_path(path, 1));
    read_value(j[2], b.w, index_path(path, 2));
    read_value(j[3], b.h, index_path(path, 3));
    out = b;
}

// Reads one record from either form. An object is matched by key and an array by position, and
// anything else is an invalid type.
template <Record R>
void read_value(const Json& j, R& out, const Path& path) {
    const auto& fields = RecordDef<R>::fields();
    // The record starts from its defaults, so a key missing from an object, or beyond the end of a
    // short array, keeps its default value.
    R record{};
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            // Each key of the object is looked up in the table by a linear search.
            auto f = std::find_if(fields.begin(), fields.end(), [&](const Field<R>& x) { return key == x.key; });
            // Keys the table lacks are skipped without error, so text carrying extra keys still
            // reads.
            if (f != fields.end()) f->read(it.value(), record, join(path, key));
            // a key the record does not have is dropped
        }
    } else if (j.is_array()) {
        // A shorter array is allowed but a longer one fails. At the top level ["dark"] sets only
        // theme, and every other key keeps its default.
        if (j.size() > fields.size())
            throw SettingsReadError(
                "invalid length " + std::to_string(j.size()) + ", expected fewer elements in array", path);
        // Element i goes to the i-th table entry, and the error path names that entry's key rather
        // than an index.
        for (std::size_t i = 0; i < j.size(); ++i) fields[i].read(j[i], record, join(path, fields[i].key));
    } else {
        // Scalars and null fail here, for example with "invalid type: null, expected struct
        // Settings".
        invalid_type(j, std::string("struct ") + RecordDef<R>::name, path);
    }
    // out is assigned only after every key has been read, so a throw leaves no partly read record
    // behind.
    out = std::move(record);
}

// The list of records fails as a whole: one bad element, such as "profiles.list[2].id", rejects
// the entire list.
template <Record R>
void read_value(const Json& j, std::vector<R>& out, const Path& path) {
    if (!j.is_array()) invalid_type(j, "a sequence", path);
    std::vector<R> v;
    v.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        R r;
        read_value(j[i], r, index_path(path, i));
        v.push_back(std::move(r));
    }
    out = std::move(v);
}

template <Record R>
Json write_value(const R& r) {
    Json o = Json::object();
    // Every table key is written in table order, including absent values as null, so the output
    // always has the full key set.
    for (const auto& f : RecordDef<R>::fields()) o[f.key] = f.write(r);
    return o;
}

template <Record R>
Json write_value(const std::vector<R>& v) {
    Json a = Json::array();
    for (const auto& r : v) a.push_back(write_value(r));
    return a;
}

// Parses exactly one JSON value; a key given twice in one object fails.
Json parse_strict(std::string_view text) {
    try {
        // Each parser error becomes a SettingsReadError with an empty path, which stands for the
        // whole text.
        return parse_json_refusing_repeats(text);
    } catch (const JsonRepeatedKeyError& e) {
        // No summary is passed, so the constructor derives one from the text before the colon of
        // the message.
        throw SettingsReadError(e.what(), "");
    } catch (const JsonTooDeepError& e) {
        // The depth message is used as its own summary.
        throw SettingsReadError(e.what(), "", e.what());
    } catch (const JsonSyntaxError& e) {
        // The summary gives only the byte offset, so no part of the text reaches the log through
        // it.
        throw SettingsReadError(e.what(), "", "not valid JSON (byte " + std::to_string(e.byte) + ")");
    }
}

// Objects are rebuilt with their keys inserted in ascending byte order, recursively. Arrays keep
// their element order, but their elements are sorted the same way.
Json sorted_keys(const Json& j) {
    if (j.is_object()) {
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        Json o = Json::object();
        // k was taken from j itself, so at finds it.
        for (const auto& k : keys) o[k] = sorted_keys(j.at(k));
        return o;
    }
    if (j.is_array()) {
        Json a = Json::array();
        for (const auto& e : j) a.push_back(sorted_keys(e));
        return a;
    }
    return j;
}

}  // namespace

// Parsing and reading both throw SettingsReadError, and nothing is returned until both have
// succeeded.
Settings settings_from_json_text(std::string_view text) {
    Json value = parse_strict(text);
    Settings s;
    read_value(value, s, "");
    return s;
}

// No parse step runs here, so a repeated key in the value never reaches this reader.
Settings settings_from_json_value(const Json& value) {
    Settings s;
    read_value(value, s, "");
    return s;
}

// Nothing is masked here, so credentials and PIN hashes are included as stored.
Json settings_to_json(const Settings& settings) { return write_value(settings); }

std::string settings_to_file_text(const Settings& settings) {
    // Credentials are cleared on a copy so the caller's record keeps them. The file then holds
    // null for each key listed by credential_fields.
    Settings copy = settings;
    for (const auto& c : credential_fields()) c.field(copy).reset();
    // Texts come from JSON or from the page; should a stray byte that is not
    // UTF-8 get in anyway, it is written as U+FFFD rather than failing.
    return write_value(copy).dump(2, ' ', false, Json::error_handler_t::replace);
}

// Sorting makes the backup form independent of the table order.
Json settings_to_value(const Settings& settings) { return sorted_keys(write_value(settings)); }

Settings mask_profile_pins(Settings settings) {
    // Only a present hash becomes "set". An absent one stays null, so the reply still tells set
    // from unset.
    if (settings.parental.pin_hash) settings.parental.pin_hash = "set";
    for (auto& p : settings.profiles.list)
        if (p.pin_hash) p.pin_hash = "set";
    return settings;
}

// Each entry pairs the key path that names the store entry with an accessor returning a reference.
// One loop can then read, fill or clear every credential, as settings_to_file_text does.
const std::vector<CredentialField>& credential_fields() {
    static const std::vector<CredentialField> fields = {
        {"proxy.password", [](Settings& s) -> std::optional<std::string>& { return s.proxy.password; }},
        {"metadata.tmdbApiKey", [](Settings& s) -> std::optional<std::string>& { return s.metadata.tmdb_api_key; }},
        {"metadata.opensubtitlesApiKey",
         [](Settings& s) -> std::optional<std::string>& { return s.metadata.opensubtitles_api_key; }},
        {"metadata.opensubtitlesPassword",
         [](Settings& s) -> std::optional<std::string>& { return s.metadata.opensubtitles_password; }},
        {"metadata.traktClientSecret",
         [](Settings& s) -> std::optional<std::string>& { return s.metadata.trakt_client_secret; }},
        {"metadata.traktAccessToken",
         [](Settings& s) -> std::optional<std::string>& { return s.metadata.trakt_access_token; }},
        {"metadata.traktRefreshToken",
         [](Settings& s) -> std::optional<std::string>& { return s.metadata.trakt_refresh_token; }},
    };
    return fields;
}

}  // namespace orvane
