// The real window under Xvfb playing a channel: the native video shows in
// the player area, and a page menu opened over it shows through the hole the
// page asks the video to leave. The screen is read from the X server; the
// page and the test wait for each other through files the test writes (the
// page checks for them with the core's list check), never for a fixed time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_server.h"
#include "shell/desktop_script.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// One run of the window per test, in its own scratch home.
// The test reads the screen, so it runs on a screen of its own: the windows
// of tests running beside it would otherwise cover the pixels it reads.
class VideoCutout : public test::DesktopScriptTest {
protected:
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY"); display && *display) start_own_screen();
        test::DesktopScriptTest::SetUp();
    }
    void TearDown() override {
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
        test::DesktopScriptTest::TearDown();
    }

private:
    // Xvfb writes its display number on the given descriptor once it accepts clients.
    void start_own_screen() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (pid <= 0) return;
        if (number.empty()) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            return;  // stays on the shared screen
        }
        xvfb_ = pid;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    pid_t xvfb_ = -1;
};

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The whole X screen, 8-bit RGB; empty when it cannot be read.
struct Screen {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
    bool green(int x, int y) const {
        const unsigned char* p = at(x, y);
        return p[1] > 160 && p[0] < 90 && p[2] < 90;
    }
    // Bounding box of the video's green and how many pixels are green.
    std::pair<Box, long> green_area() const {
        Box b{w, h, -1, -1};
        long count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (green(x, y)) {
                    ++count;
                    b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
                }
        return {b, count};
    }
    // Share of green pixels in the rectangle [x0, x1) × [y0, y1).
    double green_share(int x0, int y0, int x1, int y1) const {
        long green_count = 0, all = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x, ++all) green_count += green(x, y) ? 1 : 0;
        return all ? static_cast<double>(green_count) / static_cast<double>(all) : 0.0;
    }
    // Distinct colours in the rectangle: the menu's text and background
    // give several, a black hole or a flat video one or two.
    std::size_t colours(int x0, int y0, int x1, int y1) const {
        std::vector<unsigned> seen;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                const unsigned char* p = at(x, y);
                seen.push_back((p[0] << 16) | (p[1] << 8) | p[2]);
            }
        std::sort(seen.begin(), seen.end());
        return static_cast<std::size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
    }
};

Screen read_screen() {
    Screen s;
    FILE* p = popen("import -window root -depth 8 ppm:- 2>/dev/null", "r");
    if (!p) return s;
    int max = 0;
    if (std::fscanf(p, "P6 %d %d %d", &s.w, &s.h, &max) == 3 && max == 255 && std::fgetc(p) != EOF && s.w > 0 && s.h > 0) {
        s.rgb.resize(static_cast<std::size_t>(s.w) * s.h * 3);
        if (std::fread(s.rgb.data(), 1, s.rgb.size(), p) != s.rgb.size()) s.rgb.clear();
    }
    pclose(p);
    if (s.rgb.empty()) s.w = s.h = 0;
    return s;
}

void save_screen(const std::string& name) {
    const fs::path dir = fs::path(ORVANE_BINARY_DIR) / "shell-artifacts";
    fs::create_directories(dir);
    const std::string command = "import -window root '" + (dir / name).string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot not saved: " << name;
}

// Two minutes of flat green, 16:9, as an MPEG-TS stream.
std::string green_clip(const fs::path& dir) {
    const fs::path file = dir / "green.ts";
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x00ff00:size=640x360:rate=25 -t 120 "
        "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -f mpegts '" +
        file.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_signal(const fs::path& file) {
    std::ofstream(file) << "#EXTM3U\n#EXTINF:-1,Signal\nhttp://127.0.0.1:9/signal.ts\n";
}

TEST_F(VideoCutout, AMenuOverThePlayingVideoShowsThroughItsHole) {
    const std::string clip = green_clip(home_);
    ASSERT_GT(clip.size(), 1000u) << "ffmpeg could not make the clip";
    fake::FakeServer server(std::chrono::seconds(300));
    server.route("/live/green.ts", [&](const fake::RecordedRequest&) {
        fake::Reply r;
        r.content_type = "video/mp2t";
        r.body = clip;
        return r;
    });
    const fs::path list = home_ / "list.m3u";
    std::ofstream(list) << "#EXTM3U\n#EXTINF:-1 group-title=\"Test\",Vert\n" << server.url("/live/green.ts") << "\n";
    const fs::path video_seen = home_ / "video-seen.m3u";
    const fs::path menu_seen = home_ / "menu-seen.m3u";

    // What the screen showed: the video's box once it played, then whether
    // the menu was seen in its hole.
    Box video;
    bool video_shown = false, menu_shown = false;
    Screen last;
    std::thread watcher([&] {
        const auto until = [](int seconds) { return std::chrono::steady_clock::now() + std::chrono::seconds(seconds); };
        // The clock starts before the program does: its start, the import
        // and the first frames all fall within this wait.
        for (auto deadline = until(120); !video_shown && std::chrono::steady_clock::now() < deadline;) {
            last = read_screen();
            const auto [box, count] = last.green_area();
            if (count > 200L * 100L && last.green_share(box.x0, box.y0, box.x1 + 1, box.y1 + 1) > 0.9) {
                video = box;
                video_shown = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        }
        if (!video_shown) return;
        write_signal(video_seen);
        // The menu opens with its corner at the centre of the player area.
        // The first frames may show at the clip's own size before the video
        // fills the area: the box is measured again on every read.
        for (auto deadline = until(30); !menu_shown && std::chrono::steady_clock::now() < deadline;) {
            last = read_screen();
            video = last.green_area().first;
            const int cx = (video.x0 + video.x1) / 2, cy = (video.y0 + video.y1) / 2;
            const bool hole = last.w > 0 && last.green_share(cx + 12, cy + 12, cx + 72, cy + 34) == 0.0 &&
                              last.colours(cx + 4, cy + 4, cx + 120, cy + 60) >= 6;
            const bool video_around = last.w > 0 && last.green_share(video.x0 + 8, video.y0 + 8, cx - 8, cy - 8) > 0.99 &&
                                      last.green_share(video.x0 + 8, cy + 12, cx - 12, video.y1 - 8) > 0.99;
            if (hole && video_around) {
                menu_shown = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        }
        save_screen(menu_shown ? "video-menu-cutout.png" : "video-menu-cutout-failed.png");
        if (menu_shown) write_signal(menu_seen);
    });

    const test::RunResult r = run(R"JS(
const probe = (path) => async () => !(await errorOf(k.api.testPlaylistConnection({ name: 'Signal', kind: 'm3u', m3uPath: path })));
await k.api.addPlaylist({ name: 'Vidéo', kind: 'm3u', m3uPath: )JS" + test::Value(list.string()).dump() + R"JS( });
await wait(() => document.querySelector('[data-testid="channel-list"] .channel-cell') !== null, 30000);
const cell = document.querySelector('[data-testid="channel-list"] .channel-cell');
cell.click();
await wait(() => k.store.getState().player?.playing === true, 30000);
await wait(probe()JS" + test::Value(video_seen.string()).dump() + R"JS(), 60000);
const surface = document.querySelector('[data-player-surface]').getBoundingClientRect();
const at = { clientX: Math.round(surface.left + surface.width / 2), clientY: Math.round(surface.top + surface.height / 2) };
cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, ...at }));
await wait(() => document.querySelector('.context-menu') !== null);
await wait(probe()JS" + test::Value(menu_seen.string()).dump() + R"JS(), 45000);
const menu = document.querySelector('.context-menu').getBoundingClientRect();
const result = {
  at,
  menu: { x: Math.round(menu.left), y: Math.round(menu.top), w: Math.round(menu.width), h: Math.round(menu.height) },
  entries: [...document.querySelectorAll('.context-menu-item')].map((b) => b.textContent),
};
await k.player.stop();
return result;
)JS",
                            150);
    watcher.join();
    ASSERT_TRUE(video_shown) << "the green video never showed in the window; script: " << r.script_error << "\n" << r.out;
    ASSERT_TRUE(menu_shown) << "the menu was not seen over the video (screenshot video-menu-cutout-failed.png); script: "
                            << r.script_error;
    ASSERT_TRUE(r.has_result) << r.script_error << "\n" << r.out;
    EXPECT_EQ(r.exit_code, 0);
    // The menu opened where the script asked, and it is the channel's.
    EXPECT_EQ(r.result["menu"]["x"], r.result["at"]["clientX"]);
    EXPECT_EQ(r.result["menu"]["y"], r.result["at"]["clientY"]);
    EXPECT_EQ(r.result["entries"][0], "Lire");
    // The hole covers the menu's size on the screen: the video resumes just past it.
    const int cx = (video.x0 + video.x1) / 2, cy = (video.y0 + video.y1) / 2;
    const int mw = r.result["menu"]["w"].get<int>(), mh = r.result["menu"]["h"].get<int>();
    if (cx + mw + 20 < video.x1) {
        EXPECT_GT(last.green_share(cx + mw + 4, cy + 4, cx + mw + 20, cy + 24), 0.99);
    }
    if (cy + mh + 20 < video.y1) {
        EXPECT_GT(last.green_share(cx + 4, cy + mh + 4, cx + 24, cy + mh + 20), 0.99);
    }
}

}  // namespace
}  // namespace orvane
