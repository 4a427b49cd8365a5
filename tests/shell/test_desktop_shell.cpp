// The real program's window under Xvfb: the page from the embedded table, the
// bridge both ways, what the bridge refuses, navigation, local storage and
// window bounds across restarts. Each run starts `orvane-player` with a test
// script (ORVANE_DESKTOP_TEST_SCRIPT) and reads the one result line it prints.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "shell/desktop_script.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using Value = nlohmann::json;

// Adds nothing to the base fixture; the tests below use its run and run_ok calls, the shared home_
// directory, running_, and the data, log and opener paths it provides.
class DesktopShell : public test::DesktopScriptTest {};

// One launch checks the page, the bridge in both directions and the host descriptor, with every
// value gathered by a single script so the program starts only once.
TEST_F(DesktopShell, PageLoadsAndTalksToTheCoreBothWays) {
    // Inside the script, k is the page's bridge and errorOf yields the message of a rejected call,
    // which is why the refusals below are compared as plain strings; the 'été' payload checks that
    // non-ASCII text survives the trip out through emit_to_all and back through k.on.
    const RunResult r = run_ok(R"JS(
const info = await k.api.appInfo();
let got = null;
const stop = await k.on('test:ping', (p) => { got = p; });
await k.invoke('emit_to_all', { event: 'test:ping', payload: { n: 1, text: 'été' } });
await wait(() => got !== null);
await stop();
const host = window.__ORVANE_HOST__;
return {
  href: location.href,
  splashGone: document.getElementById('boot') === null,
  layout: document.querySelector('.app').dataset.layout,
  logoLoaded: document.querySelector('.topbar-brand img').naturalWidth,
  version: info.version,
  event: got,
  host: { transport: host.transport, platform: host.platform, nativePlayer: host.nativePlayer,
          frozen: Object.isFrozen(host), tokenLength: host.token.length },
  unknown: await errorOf(k.invoke('no_such_command')),
  badArgs: await errorOf(k.invoke('emit_to_all', { event: 'x' })),
  update: await k.invoke('plugin:updater|check'),
  install: await errorOf(k.invoke('plugin:updater|install')),
  appVersion: await k.invoke('plugin:app|version'),
  notify: await k.invoke('plugin:notification|notify', { options: { title: 'Orvane Player', body: 'test' } }),
  accent: getComputedStyle(document.documentElement).getPropertyValue('--accent').trim(),
};
)JS");
    const Value& v = r.result;
    // The page comes from the program's own orvane scheme, not from a file or an HTTP server.
    EXPECT_EQ(v["href"], "orvane://app/index.html");
    EXPECT_EQ(v["splashGone"], true);
    EXPECT_EQ(v["layout"], "onboarding");
    // naturalWidth stays 0 when an image fails to load, so 512 shows the logo was decoded from the
    // embedded table at its intrinsic width.
    EXPECT_EQ(v["logoLoaded"], 512);
    EXPECT_EQ(v["version"], "0.2.37");
    EXPECT_EQ(v["event"], (Value{{"n", 1}, {"text", "été"}}));
    // In the window the descriptor names the webkit transport and a 20-character token, while the
    // headless server's descriptor uses http and a 32-character one; Object.isFrozen checks that
    // the page cannot alter it.
    EXPECT_EQ(v["host"], (Value{{"transport", "webkit"}, {"platform", "linux"}, {"nativePlayer", true},
                               {"frozen", true}, {"tokenLength", 20}}));
    EXPECT_EQ(v["unknown"], "Command no_such_command not found");
    // An omitted argument is reported in this exact text, naming both the key and the command.
    EXPECT_EQ(v["badArgs"], "invalid args `payload` for command `emit_to_all`: command emit_to_all missing required key payload");
    // With no update found, check resolves to null and install rejects with the 'no update'
    // message.
    EXPECT_TRUE(v["update"].is_null());
    EXPECT_EQ(v["install"], "no update");
    EXPECT_EQ(v["appVersion"], "0.2.37");
    EXPECT_TRUE(v["notify"].is_null());
    // The accent colour read from the computed style shows the page's stylesheet was applied, not
    // only its markup.
    EXPECT_EQ(v["accent"], "#3ea6ff");
}

// The page's root in the real window: with a playlist it leaves the
// onboarding for the desktop layout, and comes back into it after a restart.
TEST_F(DesktopShell, TheRootReachesTheDesktopLayoutWithAPlaylist) {
    // The list sits in the fixture's home, so it is still there for the second launch below; its
    // single entry points at a local address that is only listed here.
    const fs::path list = home_ / "list.m3u";
    std::ofstream(list) << "#EXTM3U\n#EXTINF:-1 group-title=\"France\",TF1 HD\nhttp://127.0.0.1:9/tf1.ts\n";
    // The path is spliced in through a JSON dump, which yields a quoted, escaped string literal,
    // so any character in the path stays valid JavaScript; the wait then allows up to 30 s for the
    // import to switch the layout.
    const RunResult first = run_ok(R"JS(
const before = document.querySelector('.app').dataset.layout;
const added = await k.api.addPlaylist({ name: 'Liste locale', kind: 'm3u', m3uPath: )JS" +
                                   Value(list.string()).dump() + R"JS( });
await wait(() => document.querySelector('.app[data-layout="desktop"]') !== null, 30000);
return {
  before,
  id: added.id,
  current: k.store.getState().playlistId,
  switcher: document.querySelector('.playlist-switcher').textContent,
  tab: document.querySelector('[role="tab"][aria-selected="true"]').textContent,
};
)JS");
    EXPECT_EQ(first.result["before"], "onboarding");
    // The newly added playlist becomes the current one in the page's store.
    EXPECT_EQ(first.result["current"], first.result["id"]);
    // The switcher only has to contain the name, so other text around it does not fail the check.
    EXPECT_NE(first.result["switcher"].get<std::string>().find("Liste locale"), std::string::npos);
    // After the switch, the selected tab is the live-TV tab, named by its French label.
    EXPECT_EQ(first.result["tab"], "TV en direct");

    // This second launch does no setup of its own: the playlist saved by the first launch must
    // bring the page straight to the desktop layout, with the ready flag set.
    const RunResult second = run_ok(R"JS(
return { layout: document.querySelector('.app').dataset.layout, ready: window.__orvaneReady };
)JS");
    EXPECT_EQ(second.result["layout"], "desktop");
    EXPECT_EQ(second.result["ready"], true);
}

// Unique colours in the middle of the screen, where the window shows the
// page's wallpaper and logo; 0 when the screen cannot be read.
int colours_on_screen() {
    // import captures the root window, crops a 600 by 400 region at offset 400,200, and prints its
    // count of unique colours through %k; standard error is discarded, so only that number is
    // read.
    FILE* p = popen("import -window root -crop 600x400+400+200 +repage -format %k info: 2>/dev/null", "r");
    if (!p) return 0;
    int colours = 0;
    // Output that is not a number counts as 0, the same as a failed popen.
    if (std::fscanf(p, "%d", &colours) != 1) colours = 0;
    pclose(p);
    return colours;
}

TEST_F(DesktopShell, ThePageIsPaintedInTheWindow) {
    // Read from the X server, not from WebKit: the page must reach the screen
    // (without a GPU, accelerated drawing can leave the window blank). The
    // page stays open until the screen shows it, then the program is told to
    // end.
    std::atomic<int> best{0};
    // The watcher samples the screen every 100 ms for up to 45 s and stops at the first reading of
    // 100 colours or more, the threshold between a painted page and a flat fill.
    std::thread watcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        while (best < 100 && std::chrono::steady_clock::now() < deadline) {
            best = std::max(best.load(), colours_on_screen());
            if (best < 100) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The signal needs the child's pid, so running_ is polled in case the program has not
        // started yet; without this kill the never-ending script would leave run blocked.
        while (running_ <= 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running_ > 0) ::kill(running_, SIGTERM);
    });
    // The test uses run rather than run_ok because the script never resolves: no result line is
    // printed, and the watcher's signal ends the program.
    run(R"JS(
await new Promise(() => {});
)JS");
    // best is read only after join, once the watcher has stopped writing it.
    watcher.join();
    EXPECT_GE(best, 100) << "the window shows a flat colour, not the page";
}

TEST_F(DesktopShell, RefusesForeignCallersAndShellOperationsOutsideTheAllowList) {
    // post hands a raw message to the bridge handler without going through k; noKey, wrongKey and
    // notObject show that the host checks the key and the message shape itself. The wrong key has
    // the real key's 20-character length, so only its value differs.
    const RunResult r = run_ok(R"JS(
// A frame of another (opaque) origin: the page's content security policy
// keeps its inline script from running at all (without the policy it would
// still never get the key: see the wrong-key call below).
const frameReport = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)));
const frame = document.createElement('iframe');
frame.sandbox = 'allow-scripts';
frame.srcdoc = `<script>
  (async () => {
    const report = { hasHost: typeof window.__ORVANE_HOST__ !== 'undefined' };
    try {
      report.reply = await window.webkit.messageHandlers.orvane.postMessage({ key: 'x'.repeat(20), cmd: 'app_info' });
    } catch (e) { report.reply = 'threw: ' + e; }
    parent.postMessage(report, '*');
  })();
<\/script>`;
document.body.appendChild(frame);
return {
  noKey: await post({ cmd: 'app_info' }),
  wrongKey: await post({ key: 'x'.repeat(20), cmd: 'app_info' }),
  notObject: await post('app_info'),
  frame: await Promise.race([frameReport, new Promise((r) => setTimeout(() => r('blocked'), 2000))]),
  openPath: await errorOf(k.invoke('plugin:opener|open_path', { path: '/etc' })),
  fileUrl: await errorOf(k.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' })),
  httpsUrl: await errorOf(k.invoke('plugin:opener|open_url', { url: 'https://example.org/page' })),
  execute: await errorOf(k.invoke('plugin:shell|execute', { program: 'sh' })),
};
)JS");
    const Value& v = r.result;
    EXPECT_EQ(v["noKey"], (Value{{"error", "invalid invoke key"}}));
    EXPECT_EQ(v["wrongKey"], (Value{{"error", "invalid invoke key"}}));
    EXPECT_EQ(v["notObject"], (Value{{"error", "invalid message"}}));
    // 'blocked' means the 2 s timer won the race: the frame's script sent no report at all.
    EXPECT_EQ(v["frame"], "blocked");
    // Commands outside the allow list are refused by name, while open_url does run: it refuses the
    // file URL itself and resolves to null for the https one.
    EXPECT_EQ(v["openPath"], "Command plugin:opener|open_path not allowed by ACL");
    EXPECT_EQ(v["fileUrl"], "Not allowed to open url file:///etc/passwd");
    EXPECT_TRUE(v["httpsUrl"].is_null());
    EXPECT_EQ(v["execute"], "Command plugin:shell|execute not allowed by ACL");
    // opener_log holds one line for each URL handed to the system opener; exactly the https page
    // must be there, with nothing for the refused calls.
    std::ifstream log(opener_log());
    std::string opened((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(opened, "https://example.org/page\n");
}

TEST_F(DesktopShell, NavigationNeverLeavesTheApp) {
    // Each navigation gets 300 ms to be decided before the next one starts; the marker set on
    // window survives only if the document was never replaced.
    const RunResult r = run_ok(R"JS(
window.__marker = 'still here';
const a = document.createElement('a');
a.href = 'https://example.org/followed';
document.body.appendChild(a);
a.click();
location.href = 'https://example.org/redirected';
await new Promise((r) => setTimeout(r, 300));
location.href = 'file:///etc/hostname';
await new Promise((r) => setTimeout(r, 300));
window.open('https://example.org/popup');
await new Promise((r) => setTimeout(r, 300));
return { marker: window.__marker, href: location.href };
)JS");
    EXPECT_EQ(r.result["marker"], "still here");
    // The address is unchanged, so neither the redirect nor the file URL was loaded in the window.
    EXPECT_EQ(r.result["href"], "orvane://app/index.html");
    std::ifstream log(opener_log());
    std::string opened((std::istreambuf_iterator<char>(log)), {});
    // The followed link goes to the browser; the script's redirect, pop-up and the file do not.
    EXPECT_NE(opened.find("https://example.org/followed\n"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("redirected"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("popup"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("file:"), std::string::npos) << opened;
}

// The first launch resizes and moves the window; the saved settings and a second launch then
// confirm that the bounds and local storage came back.
TEST_F(DesktopShell, WindowSizeLocalStorageAndBoundsSurviveARestart) {
    // The final wait on window:layout keeps the first launch open until at least one layout event
    // has arrived after the changes.
    const RunResult first = run_ok(R"JS(
let layouts = 0;
await k.on('window:layout', () => layouts++);
localStorage.setItem('probe', 'kept');
const initial = await k.invoke('plugin:window|inner_size');
await k.invoke('plugin:window|set_size', { width: 500, height: 300 });
await new Promise((r) => setTimeout(r, 300));
const shrunk = await k.invoke('plugin:window|inner_size');
await k.invoke('plugin:window|set_size', { width: 1100, height: 700 });
await wait(async () => (await k.invoke('plugin:window|inner_size')).width === 1100);
await k.invoke('plugin:window|set_position', { x: 120, y: 90 });
await wait(async () => (await k.invoke('plugin:window|outer_position')).x === 120);
await wait(() => layouts > 0);
return { initial, shrunk };
)JS");
    // 1400 by 860 is the inner size of a fresh window with nothing saved.
    EXPECT_EQ(first.result["initial"], (Value{{"width", 1400}, {"height", 860}}));
    // Asking for 500 by 300 still leaves the window at least 960 by 600, so the window enforces a
    // minimum size.
    EXPECT_GE(first.result["shrunk"]["width"].get<int>(), 960);
    EXPECT_GE(first.result["shrunk"]["height"].get<int>(), 600);

    std::ifstream in(data_dir() / "settings.json");
    // Parsing without exceptions yields a discarded value for a missing or bad file, which fails
    // is_object with a clear message instead of throwing.
    const Value saved = Value::parse(in, nullptr, false);
    ASSERT_TRUE(saved.is_object()) << "settings.json not written";
    // Bounds are saved as x, y, width and height, matching the position and size set above.
    EXPECT_EQ(saved["mainWindowBounds"], Value::array({120, 90, 1100, 700}));
    EXPECT_EQ(saved["mainWindowMaximized"], false);

    const RunResult second = run_ok(R"JS(
await wait(async () => (await k.invoke('plugin:window|outer_position')).x === 120);
return {
  probe: localStorage.getItem('probe'),
  position: await k.invoke('plugin:window|outer_position'),
  size: await k.invoke('plugin:window|outer_size'),
};
)JS");
    EXPECT_EQ(second.result["probe"], "kept");
    EXPECT_EQ(second.result["position"], (Value{{"x", 120}, {"y", 90}}));
    EXPECT_EQ(second.result["size"], (Value{{"width", 1100}, {"height", 700}}));
}

TEST_F(DesktopShell, ProcessExitEndsWithTheGivenCode) {
    // The test uses run, not run_ok, because the exit code is not zero; if exit did not end the
    // process, the 10 s wait would end with a result line and has_result would be true.
    const RunResult r = run(R"JS(
await k.invoke('plugin:process|exit', { code: 7 });
await new Promise((r) => setTimeout(r, 10000));
return 'still running';
)JS");
    EXPECT_EQ(r.exit_code, 7) << r.out;
    EXPECT_FALSE(r.has_result);
}

TEST_F(DesktopShell, ProcessRestartStartsTheProgramAgain) {
    // The same script runs in both lives of the process; local storage tells them apart.
    const RunResult r = run_ok(R"JS(
const lives = Number(localStorage.getItem('lives') || '0') + 1;
localStorage.setItem('lives', String(lives));
if (lives === 1) {
  await k.invoke('plugin:process|restart');
  await new Promise((r) => setTimeout(r, 10000));
  return 'not restarted';
}
return { lives };
)JS");
    // Only the second life prints a result: 2 shows that local storage carried the count across
    // the restart and that the first life ended before it could return 'not restarted'.
    EXPECT_EQ(r.result, (Value{{"lives", 2}}));
}

// A clip played in the window on a machine without sound: libVLC's own
// messages land in the log and none reaches the terminal; the missing sound
// device is told once.
TEST_F(DesktopShell, PlaybackKeepsTheTerminalQuietAndTheEngineInTheLog) {
    // ffmpeg makes a 3 s, 320 by 240 clip with a 440 Hz tone, so the engine has both video and
    // sound to open; the path is single-quoted for the shell.
    const fs::path clip = home_ / "clip.mp4";
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=3 "
                             "-f lavfi -i sine=frequency=440:duration=3 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                             "-shortest '" + clip.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "ffmpeg could not make the clip";
    // set_bounds gives the player a visible area before load. Waiting for playing with timePos
    // past 1 s shows real playback, and the video size is copied before the second load replaces
    // the state. Loading a missing file then forces an engine error whose text must reach only the
    // log.
    const RunResult r = run_ok(R"JS(
let last = null;
await k.on('orvane-player:state', (p) => { last = p; });
const call = (cmd, args = {}) => k.invoke('mac_player_call', { cmd, args });
await call('set_bounds', { x: 0, y: 0, w: 320, h: 240, visible: true, scale: 1, holes: [] });
await call('load', { url: )JS" + Value("file://" + clip.string()).dump() + R"JS( });
await wait(() => last && last.playing && last.timePos > 1, 30000);
const played = { width: last.videoWidth, height: last.videoHeight };
await call('load', { url: )JS" + Value("file://" + (home_ / "missing.mp4").string()).dump() + R"JS( });
await wait(() => last && last.error !== null, 30000);
return played;
)JS");
    EXPECT_EQ(r.result, (Value{{"width", 320}, {"height", 240}}));

    const std::string err = read_file(stderr_file());
    // Each string must be absent from standard error, including the missing file's name, which the
    // engine reports when the load fails.
    for (const char* noise : {"ALSA lib", "libvlc", "vlcpulse", "audio output", "filesystem", "missing.mp4"})
        EXPECT_EQ(err.find(noise), std::string::npos) << noise << " on standard error:\n" << err;

    const std::string log = read_file(data_dir() / "korvalink.log");
    // The engine's failure is written to the log under this prefix, with the full path.
    EXPECT_NE(log.find("ERROR korvalink_lib::libvlc] filesystem: cannot open file " + (home_ / "missing.mp4").string()),
              std::string::npos) << log;
    // This check runs only on a machine with neither a sound device nor a PulseAudio socket: the
    // missing device must be logged exactly once, and none of the audio back end's own lines may
    // appear.
    if (!fs::exists("/dev/snd") && !fs::exists("/run/pulse/native")) {
        std::size_t told = 0;
        // Each search restarts one byte past the last match, so every occurrence is counted.
        for (std::size_t at = log.find("no sound device"); at != std::string::npos; at = log.find("no sound device", at + 1))
            ++told;
        EXPECT_EQ(told, 1u) << log;
        EXPECT_EQ(log.find("PulseAudio"), std::string::npos) << log;
        EXPECT_EQ(log.find("audio output"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace orvane
