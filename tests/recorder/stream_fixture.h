/*
 * live_clip makes the test clip once per process, under a file lock, so concurrent test processes
 * share one copy. StreamServer reads the clip into memory and serves it from a background thread
 * on a port chosen at bind time. probe_streams runs ffprobe on a file and returns the codec type
 * of each stream it finds, one per line.
 */
#pragma once
// A live-like MPEG-TS stream served on 127.0.0.1 from a clip made with
// ffmpeg, and ffprobe's view of a recorded file.
#include <fcntl.h>
#include <httplib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace orvane::testing {

namespace fs = std::filesystem;

// A 6-second MPEG-TS clip of about 5 MB (noise keeps it from compressing
// well), made once per build tree.
inline const fs::path& live_clip() {
    // The static local is initialised once per process, thread-safely, on the first call.
    static const fs::path clip = [] {
        const fs::path dir = fs::path(ORVANE_BINARY_DIR) / "test-media" / "recorder";
        fs::create_directories(dir);
        // The exclusive flock makes a second process wait, then see the finished file and skip
        // ffmpeg. If the lock file cannot be opened, the work proceeds without a lock.
        const int lock = ::open((dir / "lock").c_str(), O_CREAT | O_RDWR, 0644);
        if (lock >= 0) ::flock(lock, LOCK_EX);
        const fs::path file = dir / "noisy-live.ts";
        if (!fs::exists(file)) {
            // ffmpeg writes to a pid-named part file that is renamed only on success, so a
            // half-written clip never sits under the final name. On failure the returned path does
            // not exist.
            const fs::path part = dir / ("part-" + std::to_string(::getpid()) + ".ts");
            const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
                                    "-f lavfi -i sine=frequency=440 -t 6 -vf noise=alls=30:allf=t "
                                    "-c:v mpeg2video -q:v 6 -c:a mp2 "
                                    "-f mpegts '" + part.string() + "'";
            if (std::system(cmd.c_str()) == 0) fs::rename(part, file);
        }
        if (lock >= 0) ::close(lock);
        return file;
    }();
    return clip;
}

// Serves the clip at about 1 MB/s like a live channel (/live.ts), at once
// (/clip.ts), and 404 for anything else.
class StreamServer {
public:
    StreamServer() {
        std::ifstream in(live_clip(), std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        server_.Get("/live.ts", [this](const httplib::Request&, httplib::Response& res) {
            // offset is the number of bytes already sent. 64 KB every 64 ms gives about 1 MB/s, so
            // the 5 MB clip lasts roughly five seconds.
            res.set_chunked_content_provider("video/mp2t", [this](std::size_t offset, httplib::DataSink& sink) {
                // Checking stopping_ lets the destructor end a live response that is still
                // streaming.
                if (offset >= bytes_.size() || stopping_) {
                    sink.done();
                    return true;
                }
                // The final chunk is whatever remains, at most 64 KB.
                const std::size_t n = std::min<std::size_t>(64 * 1024, bytes_.size() - offset);
                std::this_thread::sleep_for(std::chrono::milliseconds(64));
                // sink.write returns false once the client has gone, and returning that ends the
                // provider.
                return sink.write(bytes_.data() + offset, n);
            });
        });
        server_.Get("/clip.ts", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(bytes_, "video/mp2t");
        });
        // The bind picks a free port on loopback. The constructor then spins until the listener
        // thread runs, so url() is usable at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StreamServer() {
        // The flag is set before stop() so a provider in mid-stream finishes on its next call.
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::string bytes_;
    std::atomic<bool> stopping_{false};
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// A file with video and audio yields "video\naudio\n". The result is empty when ffprobe cannot be
// started or reports nothing.
inline std::string probe_streams(const fs::path& file) {
    std::string out;
    const std::string cmd = "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file.string() + "'";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

}  // namespace orvane::testing
