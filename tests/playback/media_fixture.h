#pragma once
// Short clips made with ffmpeg once per test program, served by a real HTTP
// server on 127.0.0.1, and a recorder of the video module's events.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"

namespace orvane::testing {

struct MediaFiles {
    std::filesystem::path dir;
    bool ok = false;
    std::string error;
};

// clip.ts (2 s, H.264 + AAC, 320x240), hls/index.m3u8 (the same in 1 s
// segments, 3 s), tracks.mkv (two audio tracks, eng and fre, and a French
// subtitle track). Made once per build tree.
const MediaFiles& media_files();

// Serves the media folder; any other path answers 404.
class MediaServer {
public:
    MediaServer();
    ~MediaServer();
    std::string url(const std::string& path) const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Collects events as the module sends them; register with ovp-style callback.
class EventRecorder {
public:
    struct Event {
        std::string name;
        Json payload;
    };

    static void callback(void* ctx, const char* name, const char* payload);

    std::vector<Event> events() const;
    void clear();
    // Waits until pred holds for the recorded events; false on time-out.
    bool wait_for(const std::function<bool(const std::vector<Event>&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits for a "state" event whose payload satisfies pred.
    bool wait_state(const std::function<bool(const Json&)>& pred,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace orvane::testing
