// The external player: a small script stands in for the player and writes
// down the arguments it was started with.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "fakes/error_text.h"
#include "fakes/test_app.h"
#include "playback/playback.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using fake::error_of;
using fake::TestApp;

class RecordingPlayer {
public:
    explicit RecordingPlayer(const fs::path& dir, const std::string& name = "player") : out_(dir / (name + ".out")) {
        // A descriptor of ours that the player must not get.
        // Placed high so that it cannot be one the shell opens for itself.
        const int fd = ::open("/dev/null", O_RDONLY);
        leaked_ = ::fcntl(fd, F_DUPFD, 400);
        ::close(fd);
        path_ = dir / (name + ".sh");
        std::ofstream(path_) << "#!/bin/sh\n"
                             << "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
                             << "if [ -e /proc/$$/fd/" << leaked_ << " ]; then echo LEAKED; fi; } > '" << out_.string()
                             << ".tmp' && mv '" << out_.string() << ".tmp' '" << out_.string() << "'\n";
        fs::permissions(path_, fs::perms::owner_all);
    }
    ~RecordingPlayer() { ::close(leaked_); }
    std::string path() const { return path_.string(); }
    // The arguments, one "[...]" a line; "" when it never ran.
    std::string wait_args() {
        for (int i = 0; i < 100 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(out_);
        std::stringstream s;
        s << in.rdbuf();
        fs::remove(out_);
        return s.str();
    }
    bool ran() const { return fs::exists(out_); }

private:
    fs::path path_, out_;
    int leaked_ = -1;
};

Settings with_players(std::vector<ExternalPlayer> players, std::optional<std::string> default_id = std::nullopt) {
    Settings s;
    s.external_players = std::move(players);
    s.default_external_player = std::move(default_id);
    return s;
}

TEST(ExternalPlayer, ArgumentTemplates) {
    const std::string url = "http://h/a b?x=1";
    struct Case {
        std::string tmpl;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"{url}", {url}},
        {"", {url}},
        {" \t\u3000 ", {url}},
        {"--fullscreen", {"--fullscreen"}},
        {"--input={url}  {url}", {"--input=" + url, url}},
        {"--title=\"Ma chaîne\" {url}", {"--title=\"Ma", "chaîne\"", url}},
        {"a\u00a0b\u2003{url}", {"a", "b", url}},
    };
    for (const auto& c : cases) EXPECT_EQ(external_player_args(c.tmpl, url), c.args) << c.tmpl;
}

TEST(ExternalPlayer, StartsTheChosenPlayerWithItsArguments) {
    TestApp app;
    RecordingPlayer first(app.dir(), "first"), second(app.dir(), "second");
    const std::string url = "http://cdn.example/live/u/p/1.ts";
    const std::vector<ExternalPlayer> players = {{"id-1", "first", first.path(), "--fs {url}"},
                                                 {"id-2", "second", second.path(), "{url}"}};

    launch_external_player(with_players(players), std::nullopt, url);
    EXPECT_EQ(first.wait_args(), "[--fs]\n[" + url + "]\n");  // and no descriptor of ours

    launch_external_player(with_players(players, "id-2"), std::nullopt, url);
    EXPECT_EQ(second.wait_args(), "[" + url + "]\n");

    // An id that names no player picks the first one, not the default.
    launch_external_player(with_players(players, "id-2"), std::string("id-9"), "/home/me/film.mkv");
    EXPECT_EQ(first.wait_args(), "[--fs]\n[/home/me/film.mkv]\n");
}

TEST(ExternalPlayer, RefusalsStartNothing) {
    TestApp app;
    RecordingPlayer player(app.dir());
    const auto settings = with_players({{"p", "p", player.path(), "{url}"}});
    for (const std::string url : {"-lua-script=x", "--help", "file:///etc/passwd", "relative/file.ts", "javascript:x",
                                  "", "smb://host/share"}) {
        EXPECT_TRUE(error_of([&] { launch_external_player(settings, std::nullopt, url); })
                        .starts_with("Adresse refusée par le lecteur externe"))
            << url;
    }
    for (const std::string url : {"HTTPS://h/x", "rtsp://h/x", "rtmp://h/x", "rtp://@239.1.1.1:5000",
                                  "udp://@239.1.1.1:1234", "mms://h/x"})
        EXPECT_TRUE(is_external_player_address(url)) << url;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(player.ran());

    EXPECT_EQ(error_of([&] { launch_external_player(Settings{}, std::nullopt, "http://h/x"); }),
              "Aucun lecteur externe configuré");
    const auto missing = with_players({{"p", "p", (app.dir() / "no-such-player").string(), "{url}"}});
    EXPECT_EQ(error_of([&] { launch_external_player(missing, std::nullopt, "http://h/x"); }),
              "No such file or directory (os error 2)");
}

TEST(ExternalPlayer, ThroughTheCommand) {
    TestApp app;
    RecordingPlayer player(app.dir());
    app.state().settings->update([&](Settings& s) { s.external_players = {{"p", "VLC", player.path(), "{url}"}}; });
    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher d(registry, app.shared_state());
    auto [ok, value] = d.call("launch_external_player", Json{{"playerId", nullptr}, {"url", "http://h/a b"}});
    EXPECT_TRUE(ok) << value.dump();
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(player.wait_args(), "[http://h/a b]\n");
    std::tie(ok, value) = d.call("launch_external_player", Json{{"url", 5}});
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace orvane
