// The sync file end to end: the built program exports on one data folder,
// a second program restores the file on another one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/db.h"
#include "reports/reports_test_support.h"
#include "shell/test_headless_support.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Running {
    testing::HeadlessProcess process;
    testing::ServedUrl url;

    explicit Running(const fs::path& root) : process(root) {
        url = testing::parse_url_line(process.read_line(20s));
        if (url.port == 0) throw std::runtime_error("the program printed no address");
    }
    Json call(const std::string& cmd, const Json& args = Json::object()) {
        return testing::ipc(url.port, url.token, cmd, args).body;
    }
};

fs::path data_folder(const fs::path& root) { return root / "data" / "com.tarnovelt.orvaneplayer"; }

class BackupHeadless : public ::testing::Test {
protected:
    test::ScratchDir scratch{"sync"};
    fs::path root = scratch.path();
};

TEST_F(BackupHeadless, SyncFileWrittenOnOneDataFolderRestoresOnAnother) {
    const fs::path first = root / "first", second = root / "second", shared = root / "shared";
    fs::create_directories(data_folder(first));
    fs::create_directories(shared);
    {
        auto db = open_database(data_folder(first) / "korvalink.sqlite");
        auto conn = db->lock();
        conn->exec(
            "INSERT INTO playlists(id, name, kind, server_url, username, password, added_at, sort_order) "
            "VALUES('pa', 'Salon', 'xtream', 'http://panel.example', 'bob', 'pw-1234', 1700000000, 0);"
            "INSERT INTO favorites(profile_id, item_id, kind, playlist_id, added_at, sort_order) "
            "VALUES('main', 'pa::1', 'live', 'pa', 1700000001, 0);"
            "INSERT INTO kv(key, value) VALUES('hidden_channels:pa', '[\"pa::9\"]');");
    }
    const fs::path sync_file = shared / "orvane-sync.json";
    Json playlists_before;
    {
        Running program(first);
        Json settings = program.call("get_settings")["ok"];
        settings["theme"] = "light";
        settings["metadata"]["tmdbLanguage"] = "en-GB";
        ASSERT_TRUE(program.call("set_settings", {{"settings", settings}}).contains("ok"));
        Json reply = program.call("backup_export", {{"path", sync_file.string()}});
        ASSERT_TRUE(reply.contains("ok")) << reply.dump();
        EXPECT_TRUE(reply["ok"].is_null());
        playlists_before = program.call("list_playlists")["ok"];
    }
    ASSERT_TRUE(fs::exists(sync_file));

    Running program(second);
    Json reply = program.call("backup_import", {{"path", sync_file.string()}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_EQ(reply["ok"], Json::array({"pa"}));

    Json playlists_after = program.call("list_playlists")["ok"];
    ASSERT_EQ(playlists_after.size(), 1u);
    for (const char* key : {"id", "name", "kind", "serverUrl", "username", "password", "addedAt", "prefs"})
        EXPECT_EQ(playlists_after[0][key], playlists_before[0][key]) << key;
    Json settings = program.call("get_settings")["ok"];
    EXPECT_EQ(settings["theme"], "light");
    EXPECT_EQ(settings["metadata"]["tmdbLanguage"], "en-GB");

    // A file that is not a backup is refused with the user's text.
    testing::write_text_file(shared / "other.json", R"({"app":"Other"})");
    EXPECT_EQ(program.call("backup_import", {{"path", (shared / "other.json").string()}})["error"],
              "Ce fichier n'est pas une sauvegarde Orvane Player");
}

}  // namespace
}  // namespace orvane
