// The diagnostics text: its exact lines for a database with two playlists,
// addresses and secrets removed, and the end of the log.
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "reports/reports_test_support.h"
#include "settings/app_info.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

using fake::TestApp;

// Lines 1 to 4: what this installation is, as this machine answers it.
std::string head_lines(AppState& state) {
    AppInfo info = build_app_info(state);
    return "Orvane Player 0.2.37 (tarnovelt)\n"
           "LINUX \u00B7 " + os_pretty_name() + " \u00B7 " + kernel_release() + "\n" +
           "libVLC: " + engine_version() + "\n" +
           "ffmpeg: " + info.ffmpeg_path + " (" + (info.ffmpeg_available ? "true" : "false") + ")\n";
}

TEST(Diagnostics, ExactTextForTwoPlaylistsRedacted) {
    TestApp app;
    testing::seed_installation(app);
    app.exec("UPDATE playlists SET last_error='Timeout \"x\"\n at "
             "http://panel.example:8080/player_api.php?password=s3cret-pass' WHERE id='pl1'");
    app.exec("UPDATE playlists SET name='Portail http://portal.example/c/' WHERE id='pl2'");
    app.state().ffmpeg_path = app.dir() / "ffmpeg";
    app.state().settings->update([](Settings& s) {
        s.mpv_video.hwdec = "vaapi";
        s.mpv_video.cache_secs = 25;
        s.proxy.enabled = true;
        s.metadata.tmdb_api_key = "tmdbKEY0123456789";
    });
    std::string log;
    for (int i = 1; i <= 200; ++i) log += "log " + std::to_string(i) + "\n";
    log += "token TOKEN-abcdef-123456 from http://portal.example/stalker_portal/c/\n";
    testing::write_text_file(app.dir() / "korvalink.log", log);

    std::string expected = head_lines(app.state()) +
                           "hwdec=vaapi deinterlace=false cache=25s proxy=true\n"
                           "tmdb key: user\n"
                           "playlist 'Maison' [xtream] channels=2 epg_mapped=2 updated=Some(1700000100) "
                           "error=Some(\"Timeout \\\"x\\\"\\n at http://panel.example:8080/….php\")\n"
                           "playlist 'Portail http://portal.example/…' [stalker] channels=0 epg_mapped=0 "
                           "updated=None error=None\n"
                           "\n--- derniers logs ---\n";
    for (int i = 122; i <= 200; ++i) expected += "log " + std::to_string(i) + "\n";
    expected += "token *** from http://portal.example/…\n";
    EXPECT_EQ(diagnostics_report(app.state()), expected);
}

TEST(Diagnostics, NoPlaylistsNoLogAndABlankKey) {
    TestApp app;
    app.state().settings->update([](Settings& s) { s.metadata.tmdb_api_key = "   "; });
    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher dispatcher(registry, app.shared_state());
    auto [ok, text] = dispatcher.call("diagnostics_report", Json::object());
    ASSERT_TRUE(ok) << text.dump();
    EXPECT_EQ(text, head_lines(app.state()) +
                        "hwdec=auto-safe deinterlace=false cache=10s proxy=false\n"
                        "tmdb key: none\n"
                        "\n--- derniers logs ---\n");
}

}  // namespace
}  // namespace orvane
