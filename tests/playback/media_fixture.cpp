#include "media_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace orvane::testing {
namespace {

MediaFiles make_media_in(const std::filesystem::path& dir);

bool run(const std::string& command, std::string& error) {
    if (std::system(command.c_str()) == 0) return true;
    error = "failed: " + command;
    return false;
}

// Every test runs in its own process: the clips are made once per build
// tree, in a private folder renamed into place when complete.
MediaFiles make_media() {
    const auto final_dir = std::filesystem::path(ORVANE_BINARY_DIR) / "test-media" / "v1";
    std::filesystem::create_directories(final_dir.parent_path());
    // Test processes start together: one makes the clips, the others wait.
    const int lock = ::open((final_dir.parent_path() / "lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lock};
    if (std::filesystem::exists(final_dir / "tracks.mkv")) return MediaFiles{final_dir, true, {}};
    MediaFiles m = make_media_in(final_dir.parent_path() / ("tmp-" + std::to_string(::getpid())));
    if (!m.ok) return m;
    std::error_code ec;
    std::filesystem::rename(m.dir, final_dir, ec);
    if (ec) std::filesystem::remove_all(m.dir, ec);  // another process got there first
    m.dir = final_dir;
    return m;
}

MediaFiles make_media_in(const std::filesystem::path& dir) {
    MediaFiles m;
    m.dir = dir;
    std::filesystem::create_directories(m.dir / "hls");
    const std::string d = m.dir.string();
    {
        std::ofstream srt(m.dir / "subs.srt");
        srt << "1\n00:00:00,000 --> 00:00:03,000\nBonjour\n";
    }
    const std::string ff = "ffmpeg -nostdin -loglevel error -y ";
    const std::string video = "-f lavfi -i testsrc=size=320x240:rate=25 ";
    const std::string h264 = "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p ";
    m.ok = run(ff + video + "-f lavfi -i sine=frequency=440 -t 2 " + h264 + "-c:a aac -f mpegts " + d + "/clip.ts",
               m.error) &&
           run(ff + video + "-f lavfi -i sine=frequency=440 -t 3 " + h264 + "-c:a aac -f hls -hls_time 1 " +
                   "-hls_list_size 0 -hls_playlist_type vod -hls_segment_filename " + d + "/hls/seg%d.ts " + d +
                   "/hls/index.m3u8",
               m.error) &&
           run(ff + video + "-f lavfi -i sine=frequency=440 -f lavfi -i sine=frequency=880 -i " + d +
                   "/subs.srt -t 3 -map 0:v -map 1:a -map 2:a -map 3:s " + h264 +
                   "-c:a aac -c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre "
                   "-metadata:s:s:0 language=fre " + d + "/tracks.mkv",
               m.error);
    return m;
}

}  // namespace

const MediaFiles& media_files() {
    static const MediaFiles files = make_media();
    return files;
}

MediaServer::MediaServer() {
    server_.set_mount_point("/media", media_files().dir.string());
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MediaServer::~MediaServer() {
    server_.stop();
    thread_.join();
}

std::string MediaServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void EventRecorder::callback(void* ctx, const char* name, const char* payload) {
    auto* self = static_cast<EventRecorder*>(ctx);
    Event e{name, Json::parse(payload, nullptr, false)};
    {
        std::lock_guard lock(self->mutex_);
        self->events_.push_back(std::move(e));
    }
    self->changed_.notify_all();
}

std::vector<EventRecorder::Event> EventRecorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void EventRecorder::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

bool EventRecorder::wait_for(const std::function<bool(const std::vector<Event>&)>& pred,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pred(events_); });
}

bool EventRecorder::wait_state(const std::function<bool(const Json&)>& pred, std::chrono::milliseconds timeout) const {
    return wait_for(
        [&](const std::vector<Event>& events) {
            for (const auto& e : events)
                if (e.name == "state" && pred(e.payload)) return true;
            return false;
        },
        timeout);
}

}  // namespace orvane::testing

// libVLC's HLS demuxer frees with free() what it allocated with new; under
// AddressSanitizer that engine fault would stop every streaming test.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }
