#pragma once
// The controller of external mpv instances: named instances, the request
// path over each instance's JSON IPC, and the stop sequence. The page names
// the instances ("main", "pip", "multi-0" ... "multi-5").
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane {

struct AppState;
struct Settings;

inline constexpr std::chrono::milliseconds kMpvReplyTimeout{5000};
inline constexpr std::chrono::milliseconds kMpvQuitGrace{150};

// ---- request queue ---------------------------------------------------------

// The one-shot channel a transport answers one request on. Dropped without
// an answer, the waiting side sees no reply.
class MpvReplySender {
public:
    struct Slot;
    explicit MpvReplySender(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    MpvReplySender(MpvReplySender&&) noexcept = default;
    MpvReplySender& operator=(MpvReplySender&&) noexcept;
    ~MpvReplySender();
    void send(Json reply);

private:
    std::shared_ptr<Slot> slot_;
};

struct MpvIpcRequest {
    Json request;  // {"command": [...]}
    std::optional<MpvReplySender> reply;
};

// Unbounded; closed for the sender once the receiving transport has ended,
// closed for the receiver once the last sender has gone.
struct MpvQueueState;

class MpvRequestSender {
public:
    explicit MpvRequestSender(std::shared_ptr<MpvQueueState> state) : state_(std::move(state)) {}
    MpvRequestSender(const MpvRequestSender&) = delete;
    MpvRequestSender& operator=(const MpvRequestSender&) = delete;
    ~MpvRequestSender();
    // False when the transport has ended.
    bool push(MpvIpcRequest request);

private:
    std::shared_ptr<MpvQueueState> state_;
};

class MpvRequestReceiver {
public:
    explicit MpvRequestReceiver(std::shared_ptr<MpvQueueState> state) : state_(std::move(state)) {}
    MpvRequestReceiver(MpvRequestReceiver&&) noexcept = default;
    ~MpvRequestReceiver();
    // The next request; none once the sender has gone or close() was called.
    std::optional<MpvIpcRequest> pop();
    // Ends the queue from the receiving side: senders see it closed and
    // requests still queued are dropped.
    void close();

private:
    std::shared_ptr<MpvQueueState> state_;
};

struct MpvQueue {
    std::unique_ptr<MpvRequestSender> sender;
    MpvRequestReceiver receiver;
};
MpvQueue make_mpv_queue();

// ---- instances ---------------------------------------------------------------

// The mpv process of an instance.
class MpvChild {
public:
    virtual ~MpvChild() = default;
    virtual void kill() = 0;        // by force; failures ignored
    virtual void wait() = 0;        // until it has ended, reaping it
    virtual bool running() = 0;     // without blocking; false when the test fails
};

// Whatever carries the queued requests to the player and its replies back;
// ended when dropped.
class MpvTransport {
public:
    virtual ~MpvTransport() = default;
};

struct MpvTrack {
    std::uint64_t id = 0;
    std::string type;
    std::optional<std::string> title, lang, codec;
    bool is_default = false, forced = false, selected = false, external = false;
};

// The state the page gets from an mpv instance.
struct MpvPlayerState {
    bool playing = false, paused = false, idle = true, buffering = false;
    double time_pos = 0, duration = 0, volume = 100;
    bool muted = false;
    double speed = 1;
    std::optional<std::string> media_title;
    std::uint64_t video_width = 0, video_height = 0;
    std::optional<std::string> video_codec, audio_codec;
    double fps = 0, bitrate = 0, cache_secs = 0, demuxer_cache_duration = 0;
    std::optional<std::string> hwdec_current;
    std::vector<MpvTrack> tracks;
    std::optional<std::uint64_t> aid, sid;
    bool sub_visible = true;
    bool eof = false;
    std::optional<std::string> error;
    std::optional<std::string> url;
    std::uint64_t dropped_frames = 0;
    bool fullscreen = false;
};
Json mpv_player_state_to_json(const std::string& instance, const MpvPlayerState& state);

struct MpvInstance {
    // Declared first so it goes last: the queue closes before the transport ends.
    std::unique_ptr<MpvTransport> transport;
    std::unique_ptr<MpvRequestSender> queue;
    std::mutex state_mutex;
    MpvPlayerState state;
    std::mutex child_mutex;
    std::unique_ptr<MpvChild> child;
};

struct MpvController {
    MpvController(std::filesystem::path program, std::filesystem::path log)
        : program_path(std::move(program)), log_path(std::move(log)) {}

    std::filesystem::path program_path;
    std::filesystem::path log_path;
    std::chrono::milliseconds reply_timeout = kMpvReplyTimeout;

    std::mutex mutex;  // the map lock
    std::map<std::string, std::shared_ptr<MpvInstance>> instances;

    // Native windows that hosted instances, by name; only removed here.
    std::mutex host_mutex;
    std::map<std::string, std::uint64_t> host_windows;
};

// The set-up step's controller: the tools' mpv and "mpv.log" in the data folder.
void install_mpv_controller(AppState& state);

// Throws Error "player '<name>' is not running".
std::shared_ptr<MpvInstance> find_mpv_instance(MpvController& controller, const std::string& name);
// The whole reply object, or null when none is awaited. Throws "mpv ipc
// closed" or "mpv ipc timeout".
Json mpv_send_await(MpvInstance& instance, Json request, bool await,
                    std::chrono::milliseconds timeout = kMpvReplyTimeout);
// The reply's "data" (null when absent); an "error" text other than
// "success" fails as "mpv: <error>".
Json mpv_request(MpvController& controller, const std::string& name, Json command);
// Quit, a short grace, then a forced kill. Never fails.
void stop_player_instance(MpvController& controller, const std::string& name);
void stop_all_players(MpvController& controller);

bool mpv_player_is_running(MpvController& controller, const std::string& name);
// The cached state in the page's form, or null for no such instance.
Json mpv_player_state(MpvController& controller, const std::string& name);

// ---- launching ---------------------------------------------------------------

struct MpvLaunchRequest {
    std::string instance;
    bool detached = false;
    bool stable = false;
    std::string title;
    std::optional<std::string> user_agent;
    std::optional<std::string> referer;
    std::vector<std::string> headers;
    std::optional<std::string> geometry;
};
// Every key optional; throws Error for a value of the wrong type.
MpvLaunchRequest mpv_launch_request_from_value(const Json& value);

struct MpvLaunchOptions {
    std::string instance;
    std::string title;
    std::optional<std::string> user_agent, referer;
    std::vector<std::string> headers;
    std::optional<std::string> geometry;
    bool detached = false, stable = false, on_top = false, frameless = false;
};
MpvLaunchOptions mpv_launch_options(const MpvLaunchRequest& request, const Settings& settings);

// This build plays through its own video module: always fails with
// "Lecteur mpv non disponible sur cette plateforme", starting nothing.
[[noreturn]] void launch_mpv_instance(MpvController& controller, const MpvLaunchOptions& options,
                                      const Settings& settings);

// ---- player commands -----------------------------------------------------------

// The loadfile options: the title in mpv's length-prefixed form, then the
// start position when above 0.
std::string mpv_load_options(const std::optional<std::string>& title, const std::optional<double>& start);
void mpv_player_load(MpvController& controller, const std::string& name, const std::string& url,
                     const std::optional<std::string>& title, const std::optional<double>& start);
// The file written: <USERPROFILE>/Pictures/Orvane Player/capture-<local time>.png.
std::string mpv_player_screenshot(MpvController& controller, const std::string& name);

// ---- the IPC transport -----------------------------------------------------------

// JSON lines over a connected stream socket (mpv's --input-ipc-server): each
// request goes out once with a request_id of its own; replies are matched by
// it, events are ignored. Takes the descriptor.
std::unique_ptr<MpvTransport> make_mpv_socket_transport(int fd, MpvRequestReceiver receiver);

}  // namespace orvane
