#pragma once
// The settings record with its sub-records, defaults and JSON forms: the file
// form (settings.json), the reply form of the page, and the backup form.
// Every record keeps its keys in the order declared here; the readers accept
// an object or an array of values in that order, and give every missing key
// its default.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane {

struct MpvVideoSettings {
    std::string hwdec = "auto-safe";
    bool deinterlace = false;
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
    std::int32_t saturation = 0;
    std::int32_t gamma = 0;
    std::string aspect = "auto";
    std::string tone_mapping = "auto";
    std::string scale_profile = "default";
    std::string video_sync = "audio";
    std::uint32_t cache_secs = 10;
    std::uint32_t network_timeout_secs = 30;
    bool operator==(const MpvVideoSettings&) const = default;
};

struct MpvAudioSettings {
    std::string device = "auto";
    bool passthrough = false;
    std::uint32_t volume = 100;
    bool normalize = false;
    std::string preferred_language;
    std::int32_t audio_delay_ms = 0;
    bool operator==(const MpvAudioSettings&) const = default;
};

struct SubtitleSettings {
    std::string font = "Arial";
    std::uint32_t size_percent = 100;
    std::string color = "#FFFFFF";
    bool shadow = true;
    bool auto_select = false;
    std::string preferred_language;
    std::int32_t delay_ms = 0;
    std::uint32_t position = 100;
    bool background = false;
    bool operator==(const SubtitleSettings&) const = default;
};

struct RecordingSettings {
    std::optional<std::string> directory;  // none: the recorder's default folder
    std::uint32_t buffer_before_secs = 60;
    std::uint32_t buffer_after_secs = 300;
    std::uint32_t max_concurrent = 2;
    std::string container = "ts";
    bool remux_on_finish = true;
    std::string filename_template = "{channel} - {title} - {date}";
    bool operator==(const RecordingSettings&) const = default;
};

// Read once at start, when the HTTP clients are built.
struct ProxySettings {
    bool enabled = false;
    std::string kind = "socks5";
    std::string host = "127.0.0.1";
    std::uint16_t port = 1080;
    std::optional<std::string> username;
    std::optional<std::string> password;  // credential
    bool apply_to_player = true;
    bool operator==(const ProxySettings&) const = default;
};

struct ParentalSettings {
    bool enabled = false;
    std::optional<std::string> pin_hash;  // parental_pin_hash of the parental PIN
    bool hide_adult = true;
    std::vector<std::string> locked_groups;
    bool lock_settings = false;
    std::uint32_t lock_timeout_minutes = 15;
    bool operator==(const ParentalSettings&) const = default;
};

struct MetadataSettings {
    std::optional<std::string> tmdb_api_key;  // credential
    std::string tmdb_language = "fr-FR";
    std::optional<std::string> opensubtitles_api_key;  // credential
    std::optional<std::string> opensubtitles_username;
    std::optional<std::string> opensubtitles_password;  // credential
    std::optional<std::string> trakt_client_id;
    std::optional<std::string> trakt_client_secret;  // credential
    std::optional<std::string> trakt_access_token;   // credential
    std::optional<std::string> trakt_refresh_token;  // credential
    bool trakt_scrobble = false;
    bool trakt_sync_watchlist = false;
    bool operator==(const MetadataSettings&) const = default;
};

struct ExternalPlayer {
    std::string id;
    std::string name;
    std::string path;
    std::string args;  // one text; the launcher splits it
    bool operator==(const ExternalPlayer&) const = default;
};

struct Profile {
    std::string id;
    std::string name;
    std::string avatar;
    std::optional<std::string> pin_hash;  // profile_pin_hash; none = no PIN
    bool kids = false;
    std::int64_t created_at = 0;
    bool operator==(const Profile&) const = default;
};

// The rules that make the list valid belong to normalize_profiles
// (profiles/profiles.h); the readers accept any list.
struct Profiles {
    std::vector<Profile> list;
    std::string current;
    bool ask_at_startup = false;
    bool operator==(const Profiles&) const = default;
};

struct WindowBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool operator==(const WindowBounds&) const = default;
};

// Appearance choices of the page; the core only stores them.
struct UiSettings {
    double text_scale = 1;
    std::string logo_size = "standard";
    bool operator==(const UiSettings&) const = default;
};

struct Settings {
    std::string theme = "dark";
    std::string language = "fr";
    std::optional<std::string> last_playlist_id;
    std::optional<std::string> last_channel_id;
    std::uint32_t epg_window_hours = 3;
    std::uint32_t epg_update_interval_hours = 24;
    std::uint32_t playlist_update_interval_hours = 24;
    std::int32_t epg_time_offset_minutes = 0;
    std::int32_t catchup_time_offset_minutes = 0;
    std::vector<std::string> mpv_custom_args;
    MpvVideoSettings mpv_video;
    MpvAudioSettings mpv_audio;
    SubtitleSettings subtitles;
    RecordingSettings recording;
    ProxySettings proxy;
    ParentalSettings parental;
    MetadataSettings metadata;
    std::vector<ExternalPlayer> external_players;
    std::optional<std::string> default_external_player;
    std::string user_agent = "OrvanePlayer/0.2";
    bool collapse_channel_variants = true;
    bool hide_plus_one_channels = false;
    bool auto_resume_vod = true;
    bool resume_last_channel = false;
    bool minimize_to_tray = false;
    bool start_minimized = false;
    bool detached_always_on_top = false;
    bool detached_frameless = true;
    bool pip_always_on_top = true;
    bool ad_break_detection = false;
    std::string live_dvr_mode = "short";
    std::string multiview_layout = "2x2";
    std::map<std::string, std::string> shortcuts;  // action -> key combination
    std::optional<WindowBounds> main_window_bounds;
    bool main_window_maximized = false;
    std::vector<std::string> channel_name_prefixes_to_remove;
    std::vector<std::string> channel_name_suffixes_to_remove;
    bool onboarding_done = false;
    std::string ui_mode;
    bool error_reports = true;
    std::int64_t terms_accepted = 0;
    std::string startup_refresh = "daily";
    std::string time_format = "24";
    std::string live_sort = "default";
    std::string category_layout = "list";
    std::string android_external_player;
    Profiles profiles;
    // The page's own preferences, kept so that they survive a round trip.
    UiSettings ui;
    bool quality_badges = true;
    bool rounded_epg = false;
    bool tvmaze_enabled = true;
    bool operator==(const Settings&) const = default;
};

// The record of defaults: what a missing file and every missing key read as.
Settings default_settings();

// A record that could not be read. what() is the reader's reason in the
// form "invalid type: {}, expected {}" (and the like); path() names where
// the fault is ("recording.maxConcurrent", "profiles.list[2].id"), empty
// for the whole text or record.
class SettingsReadError : public std::runtime_error {
public:
    SettingsReadError(std::string reason, std::string path, std::string summary = {});
    const std::string& path() const { return path_; }
    // The fault without any value of the text (safe for the log).
    const std::string& summary() const { return summary_; }

private:
    std::string path_;
    std::string summary_;
};

// Reads the whole text of settings.json: exactly one JSON value, a key given
// twice in one object fails. Throws SettingsReadError; nothing partial.
Settings settings_from_json_text(std::string_view text);

// Reads an already parsed value (the `settings` argument of set_settings,
// the settings of a backup). Throws SettingsReadError.
Settings settings_from_json_value(const Json& value);

// The record in its key order with every absent value as null, nothing
// masked: the reply form once masked, and the base of the file form.
Json settings_to_json(const Settings& settings);

// The file form: two-space indent, credential keys written as null.
std::string settings_to_file_text(const Settings& settings);

// The backup form: the keys of every object in ascending byte order,
// nothing masked.
Json settings_to_value(const Settings& settings);

// Every stored PIN hash (parental and profile) replaced by "set".
Settings mask_profile_pins(Settings settings);

// The credential keys, which live in the credential store rather than in
// settings.json. `name` is the key path, used to name the store entry.
struct CredentialField {
    const char* name;
    std::optional<std::string>& (*field)(Settings&);
};
const std::vector<CredentialField>& credential_fields();

}  // namespace orvane
