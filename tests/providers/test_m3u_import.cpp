// The M3U import against the fake M3U host and a real database file.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/app_state.h"
#include "core/db.h"
#include "core/events.h"
#include "core/http.h"
#include "core/log.h"
#include "core/pacing.h"
#include "fakes/fake_m3u.h"
#include "providers/m3u/m3u.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "core/progress.h"
#include "jobs/jobs.h"
#include "sync/sync.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line endings and non-UTF-8 bytes come back untouched; a
// file that cannot be opened yields an empty string rather than an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A port on 127.0.0.1 that nothing listens on.
int closed_local_port() {
    // Binding to port zero, since the value-initialised address leaves sin_port at 0, lets the
    // kernel pick a free loopback port; getsockname reads it back and the socket is closed before
    // returning, so a connection to that port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Loads a named list from the m3u folder under the test data directory given at build time.
std::string fixture(const std::string& name) {
    return read_file(fs::path(ORVANE_TEST_DATA_DIR) / "m3u" / name);
}

// Each test gets a scratch directory with a data folder, a fresh log file, a real database file
// and a fake HTTP server; the import under test reads and writes only through the AppState built
// here.
class M3uImport : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        data_ = dir_ / "data";
        fs::create_directories(data_);
        // Any log left open by an earlier test is closed first, so log_text only ever sees lines
        // written during this test.
        log::close_log();
        log::open_log_file(data_ / "korvalink.log");

        state_ = std::make_shared<AppState>();
        state_->data_dir = data_;
        state_->settings =
            std::make_shared<SettingsStore>(data_ / "settings.json", default_settings(), make_memory_credential_store());
        state_->db = open_database(data_ / "korvalink.sqlite");
        state_->http = HttpClient();
        state_->playback = std::make_shared<PlaybackBeat>();
        state_->events = std::make_shared<EventHub>();
        // Only playlist:progress events are kept; stages() and the pacing test read their
        // payloads.
        state_->events->subscribe([this](const std::string& name, const Json& payload) {
            std::lock_guard lock(events_mutex_);
            if (name == "playlist:progress") progress_.push_back(payload);
        });
        // The pacer calls this instead of sleeping, so pauses are recorded and counted without
        // slowing the test down.
        options_.pacer_sleeper = [this](std::chrono::nanoseconds d) {
            std::lock_guard lock(events_mutex_);
            pauses_.push_back(d);
        };
        options_.xtream_stall = std::chrono::milliseconds(2000);
    }

    void TearDown() override {
        log::close_log();
    }

    // Inserts a playlist row of kind m3u with default prefs, then reads it back through
    // load_playlist so the import receives the same Playlist it would get in use; an empty
    // optional binds as a missing value for that column.
    Playlist add_playlist(const std::string& id, std::optional<std::string> url, std::optional<std::string> path = {},
                          std::optional<std::string> epg = {}, std::optional<std::string> agent = {}) {
        {
            // The inner scope ends the lock and the statement before the row is read back.
            auto conn = state_->db->lock();
            auto st = conn->prepare(
                "INSERT INTO playlists(id, name, kind, m3u_url, m3u_path, epg_url, user_agent, added_at, prefs_json) "
                "VALUES(?1, 'Liste', 'm3u', ?2, ?3, ?4, ?5, 0, ?6)");
            st.bind(1, id).bind(2, url).bind(3, path).bind(4, epg).bind(5, agent);
            st.bind(6, playlist_prefs_to_json(PlaylistPrefs{}));
            st.run();
        }
        return load_playlist(*state_->db, id);
    }

    // The Xtream attempt is off unless a test asks for it.
    void run(const Playlist& p, bool try_xtream = false) { import_m3u_playlist(*state_, p, try_xtream, options_); }

    // Turns a thrown exception into its message and success into the text "(no error)", so tests
    // can compare error prefixes or check that something failed.
    std::string run_error(const Playlist& p, bool try_xtream = false) {
        try {
            run(p, try_xtream);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    // Returns the first column of the first row, or -1 when the query yields no row.
    std::int64_t count(const std::string& sql) {
        auto conn = state_->db->lock();
        auto st = conn->prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }

    // Each row becomes its columns joined by "|", with SQL NULL written as the word NULL, so a
    // NULL column reads differently from empty text; an empty name therefore shows as two bars in
    // a row.
    std::vector<std::string> column(const std::string& sql) {
        auto conn = state_->db->lock();
        auto st = conn->prepare(sql);
        std::vector<std::string> out;
        while (st.step()) {
            std::string row;
            for (int i = 0; i < st.column_count(); ++i) row += (i ? "|" : "") + (st.is_null(i) ? "NULL" : st.text(i));
            out.push_back(row);
        }
        return out;
    }

    std::string log_text() { return read_file(data_ / "korvalink.log"); }

    // Takes the same mutex as the event callback that fills progress_.
    std::vector<std::string> stages() {
        std::lock_guard lock(events_mutex_);
        std::vector<std::string> out;
        for (const auto& p : progress_) out.push_back(p["stage"].get<std::string>());
        return out;
    }

    // Declared before m3u_ because members are built in declaration order and the M3U host is
    // built on top of this server.
    fake::FakeServer server_;
    fake::M3uHost m3u_{server_};
    test::ScratchDir scratch_{"m3u"};
    fs::path dir_, data_;
    std::shared_ptr<AppState> state_;
    M3uImportOptions options_;
    std::mutex events_mutex_;
    std::vector<Json> progress_;
    std::vector<std::chrono::nanoseconds> pauses_;
};

// Runs the mixed fixture and checks every table the import writes: live channels, movies, series
// and episodes, their categories, the guide source and the saved copy.
TEST_F(M3uImport, ClassifiesAndWritesEveryKind) {
    // With this prefix listed for removal, channel names are stored without it, as in TF1 HD.
    update_settings(*state_->settings, [](Settings& s) { s.channel_name_prefixes_to_remove = {"FR|"}; });
    const std::string list = fixture("mixed.m3u");
    m3u_.list("/mixed.m3u", list);
    // A downloaded list, so a copy is expected under data/m3u.
    auto p = add_playlist("pl1", server_.url("/mixed.m3u"));
    run(p);

    // Row ids are the playlist id, two colons and a digest of the stream address, and stream_id is
    // that digest; seq is the entry's position in the whole list, so live rows skip the positions
    // taken by movies and episodes.
    EXPECT_EQ(column("SELECT id, stream_id, name, name_folded, logo, category_id, group_name, epg_channel_id, tvg_name, "
                     "stream_url, tv_archive, tv_archive_duration, catchup_source, is_adult, channel_number, seq "
                     "FROM live_channels ORDER BY seq"),
              (std::vector<std::string>{
                  "pl1::" + m3u_digest_key("http://live.test/live/u/p/1.ts") + "|" +
                      m3u_digest_key("http://live.test/live/u/p/1.ts") +
                      "|TF1 HD|tf1 hd|http://img/tf1.png|France|France|tf1.fr|TF1|http://live.test/live/u/p/1.ts|1|7|?utc={utc}|0|1|0",
                  "pl1::" + m3u_digest_key("http://live.test/live/u/p/2.m3u8") + "|" +
                      m3u_digest_key("http://live.test/live/u/p/2.m3u8") +
                      "|M6|m6|NULL|France|France|m6.fr|NULL|http://live.test/live/u/p/2.m3u8|1|3|?own|0|NULL|1",
                  "pl1::" + m3u_digest_key("http://live.test/live/u/p/3.ts") + "|" +
                      m3u_digest_key("http://live.test/live/u/p/3.ts") +
                      "|Night|night|NULL|Adult XXX|Adult XXX|NULL|NULL|http://live.test/live/u/p/3.ts|1|7|?utc={utc}|1|NULL|2",
                  // The same address twice: one row, the later entry's values and position.
                  "pl1::" + m3u_digest_key("http://live.test/live/u/p/4.ts") + "|" +
                      m3u_digest_key("http://live.test/live/u/p/4.ts") +
                      "|New name|new name|NULL|Sport|Sport|NULL|NULL|http://live.test/live/u/p/4.ts|1|7|?utc={utc}|0|NULL|11",
              }));
    // Per-channel extras such as the catch-up mode, the headers and the list's user agent are kept
    // as JSON on the row; keys that have no value are written as null.
    EXPECT_EQ(column("SELECT extra_json FROM live_channels WHERE seq=0"),
              (std::vector<std::string>{R"({"catchup":"default","catchupDays":null,"headers":[["X-Token","abc"],["X-Ok","1"]],"referer":null,"userAgent":"ListAgent/2"})"}));
    // Categories follow the order in which each group first appears among the channels.
    EXPECT_EQ(column("SELECT category_id, name, parent_id, seq FROM live_categories ORDER BY seq"),
              (std::vector<std::string>{"France|France|NULL|0", "Adult XXX|Adult XXX|NULL|1", "Sport|Sport|NULL|2"}));

    // Entries without a group go under Sans groupe; the container is taken from the extension
    // before any query string, with its case as written.
    EXPECT_EQ(column("SELECT name, name_folded, category_id, poster, stream_url, container_ext, is_adult, seq FROM vod_movies ORDER BY seq"),
              (std::vector<std::string>{
                  "Le Film (2020)|le film (2020)|Sans groupe|http://img/film.jpg|http://vod.test/MOVIE/u/p/10.mkv|mkv|0|4",
                  "Loose film|loose film|Sans groupe|NULL|http://vod.test/files/loose.MP4?token=1|MP4|0|5"}));
    // Ordered by kind and then seq, so each kind numbers its own categories from 0.
    EXPECT_EQ(column("SELECT kind, category_id, seq FROM vod_categories ORDER BY kind, seq"),
              (std::vector<std::string>{"movie|Sans groupe|0", "series|Séries FR|0", "series|Autres séries|1"}));

    // Names differing only in case make one series, named as the last episode written.
    const std::string ma_serie = "pl1::s" + m3u_digest_key("Séries FR|ma série");
    EXPECT_EQ(column("SELECT id, name, category_id, cover, seq FROM vod_series ORDER BY seq"),
              (std::vector<std::string>{
                  ma_serie + "|MA SÉRIE|Séries FR|http://img/s2.jpg|7",
                  "pl1::s" + m3u_digest_key("Autres séries|ma série") + "|Ma Série|Autres séries|NULL|8",
                  "pl1::s" + m3u_digest_key("Séries FR|documentaire") + "|Documentaire|Séries FR|NULL|9",
                  "pl1::s" + m3u_digest_key("Séries FR|") + "||Séries FR|NULL|10"}));
    // Series ids are the playlist id, ::s and a digest of the group and the folded name, so an
    // episode without a title part joins a series with an empty name; titles are kept whole,
    // season and episode are stored apart, and an entry with no episode number gets episode 0.
    EXPECT_EQ(column("SELECT series_id, season, episode, title, container_ext FROM vod_episodes ORDER BY title"),
              (std::vector<std::string>{
                  "pl1::s" + m3u_digest_key("Séries FR|documentaire") + "|1|0|Documentaire|mp4",
                  ma_serie + "|1|2|MA SÉRIE S01 E02|mp4",
                  ma_serie + "|1|1|Ma Série S01E01|mkv",
                  "pl1::s" + m3u_digest_key("Autres séries|ma série") + "|2|1|Ma Série S02E01|mp4",
                  "pl1::s" + m3u_digest_key("Séries FR|") + "|3|4|S03E04 Untitled|mp4"}));

    // The list's url-tvg becomes a guide source with the id pl1:m3u.
    EXPECT_EQ(column("SELECT id, name, url, enabled, seq FROM epg_sources"),
              (std::vector<std::string>{"pl1:m3u|EPG de la liste (url-tvg)|http://127.0.0.1:9/guide.xml|1|0"}));
    // The copy is byte for byte the list that was downloaded.
    EXPECT_EQ(read_file(data_ / "m3u" / "pl1.m3u"), list);
    EXPECT_EQ(stages(), (std::vector<std::string>{"download", "parse"}));
    // The five live entries include the duplicated address, so one fewer live row is stored; 5 + 2
    // + 5 gives the 12 entries logged below.
    EXPECT_NE(log_text().find("m3u import: 5 live, 2 movies, 5 episodes"), std::string::npos);
    EXPECT_NE(log_text().find("import pl1: m3u entries 12 rows in "), std::string::npos);
}

// A second import of the same playlist must delete rows that are no longer in the list, while rows
// owned by another playlist stay.
TEST_F(M3uImport, SweepsWhatTheListNoLongerHolds) {
    // Holds two live groups, one movie without a group and one episode, plus a url-tvg.
    const std::string first =
        "#EXTM3U url-tvg=\"http://g/one.xml\"\n"
        "#EXTINF:-1 group-title=\"A\",Kept\nhttp://h/kept.ts\n"
        "#EXTINF:-1 group-title=\"B\",Gone\nhttp://h/gone.ts\n"
        "#EXTINF:-1,Film gone\nhttp://h/movie/1.mkv\n"
        "#EXTINF:-1 group-title=\"Séries\",Show S01E01\nhttp://h/ep1.mkv\n";
    m3u_.list("/l.m3u", first);
    auto p = add_playlist("pl", server_.url("/l.m3u"), {}, std::string("http://manual/epg.xml"));
    run(p);
    // Both live entries were stored, as was the single episode.
    ASSERT_EQ(count("SELECT COUNT(*) FROM live_channels"), 2);
    ASSERT_EQ(count("SELECT COUNT(*) FROM vod_episodes"), 1);
    // A manual guide URL set on the playlist becomes a second source, pl:manual, placed after the
    // list's own source.
    EXPECT_EQ(column("SELECT id, name, url, seq FROM epg_sources ORDER BY id"),
              (std::vector<std::string>{"pl:m3u|EPG de la liste (url-tvg)|http://g/one.xml|0",
                                        "pl:manual|EPG (URL manuelle)|http://manual/epg.xml|1"}));

    // Another playlist's rows are never touched by this one's sweep.
    auto other = add_playlist("other", server_.url("/l.m3u"));
    // This second playlist fetches the same address and so holds its own copies of the same rows.
    run(other);

    // The episode keeps its address but moves to another series: the update
    // leaves its old series, whose sweep then takes it along.
    const std::string second =
        "#EXTM3U\n"
        "#EXTINF:-1 group-title=\"A\",Kept\nhttp://h/kept.ts\n"
        "#EXTINF:-1 group-title=\"Séries\",Renamed S01E01\nhttp://h/ep1.mkv\n";
    // This version drops Gone, the movie and url-tvg, and renames the episode's series.
    m3u_.list("/l.m3u", second);
    run(p);
    // Gone is swept, and its group B goes with it.
    EXPECT_EQ(column("SELECT name FROM live_channels WHERE playlist_id='pl'"), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vod_movies WHERE playlist_id='pl'"), 0);
    EXPECT_EQ(column("SELECT name FROM vod_series WHERE playlist_id='pl'"), (std::vector<std::string>{"Renamed"}));
    // Zero is expected, not one: the episode's row moved to the new series and was then removed by
    // the old series' sweep.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vod_episodes WHERE playlist_id='pl'"), 0);
    EXPECT_EQ(column("SELECT category_id FROM live_categories WHERE playlist_id='pl'"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vod_categories WHERE playlist_id='pl' AND kind='movie'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels WHERE playlist_id='other'"), 2);
    // Without url-tvg the list's guide source stays as it was.
    EXPECT_EQ(column("SELECT url FROM epg_sources WHERE id='pl:m3u'"), (std::vector<std::string>{"http://g/one.xml"}));

    run(p);  // the next import writes the episode under its new series
    EXPECT_EQ(column("SELECT s.name FROM vod_episodes e JOIN vod_series s ON s.id=e.series_id WHERE e.playlist_id='pl'"),
              (std::vector<std::string>{"Renamed"}));
}

TEST_F(M3uImport, ListSuppliedValuesThatAreNotSafe) {
    // Only the Referer pair of these headers is kept; the pair whose name holds a space and the
    // pair whose value holds a carriage return are both dropped.
    const std::string list =
        "#EXTM3U url-tvg=\"file:///etc/passwd\"\n"
        "#KODIPROP:inputstream.adaptive.stream_headers=Referer=http://r/&X Bad=1&X-Nul=a\rb\n"
        "#EXTINF:-1,Chan\nhttp://h/c.ts\n";
    m3u_.list("/l.m3u", list);
    // The id goes into the copy's file name, so this checks that it cannot lead outside data/m3u.
    auto p = add_playlist("../../escape", server_.url("/l.m3u"));
    run(p);
    EXPECT_EQ(count("SELECT COUNT(*) FROM epg_sources"), 0);
    // Headers kept from the KODIPROP line sit under headers, while the referer field itself stays
    // null.
    EXPECT_EQ(column("SELECT extra_json FROM live_channels"),
              (std::vector<std::string>{R"({"catchup":null,"catchupDays":null,"headers":[["Referer","http://r/"]],"referer":null,"userAgent":null})"}));
    // The copy stays inside the m3u folder whatever the id holds.
    EXPECT_FALSE(fs::exists(dir_ / "escape.m3u"));
    // Exactly one file in the m3u folder shows that the copy was written there under a name
    // derived from the id.
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(data_ / "m3u")) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_file(copies[0]), list);
}

// Copies of lists can hold credentials in their addresses, so the folder and the files must be
// readable by the owner only, whatever the umask or the modes already on disk.
TEST_F(M3uImport, CopiesArePrivateEvenOverAnOlderWiderCopy) {
    // With umask 022 a plain create would give 0755 and 0644, so the modes checked below must be
    // set by the import itself.
    const ::mode_t old_mask = ::umask(022);
    const std::string list = "#EXTM3U\n#EXTINF:-1,A\nhttp://h/a\n";
    m3u_.list("/l.m3u", list);
    const Playlist fresh = add_playlist("fresh", server_.url("/l.m3u"));
    run(fresh);
    // lstat reports on a link itself rather than on its target; a path that cannot be read gives
    // 0.
    auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
    };
    EXPECT_EQ(mode(data_ / "m3u"), 0700u);
    EXPECT_EQ(mode(data_ / "m3u" / "fresh.m3u"), 0600u);

    // An older run left the folder and a copy open to others.
    ::chmod((data_ / "m3u").c_str(), 0755);
    ::chmod((data_ / "m3u" / "fresh.m3u").c_str(), 0644);
    // The rerun must narrow both modes again and rewrite the same content.
    run(fresh);
    EXPECT_EQ(mode(data_ / "m3u"), 0700u);
    EXPECT_EQ(mode(data_ / "m3u" / "fresh.m3u"), 0600u);
    EXPECT_EQ(read_file(data_ / "m3u" / "fresh.m3u"), list);

    // A link planted in place of a copy is not followed; the import goes on.
    const fs::path outside = dir_ / "outside.txt";
    // This file stands outside the data folder, and its content must survive.
    std::ofstream(outside) << "mine";
    fs::create_symlink(outside, data_ / "m3u" / "linked.m3u");
    // The playlist id linked maps to the planted link's name, so the copy would go through the
    // link if it were followed.
    run(add_playlist("linked", server_.url("/l.m3u")));
    EXPECT_EQ(read_file(outside), "mine");
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels WHERE playlist_id='linked'"), 1);
    ::umask(old_mask);
}

// Each way a download can fail must end in an error with a known prefix; some prefixes come from
// HTTP status or content checks and others from the transport.
TEST_F(M3uImport, DownloadFailures) {
    const std::string small = "#EXTM3U\n#EXTINF:-1,A\nhttp://h/a\n";
    m3u_.list("/missing-on-purpose", small);
    server_.set_faults("/missing-on-purpose", {.status = 404});
    m3u_.list("/portal", small);
    server_.set_faults("/portal", {.html = true});
    // A generated list of 100 entries whose body the fake server cuts after 5000 bytes.
    m3u_.generated("/cut", 100);
    server_.set_faults("/cut", {.drop_after = 5000});
    m3u_.list("/agent", small, std::string("Box/1"));
    // Taken before the cases are built; nothing listens there, so the connection is refused.
    const int closed_port = closed_local_port();
    struct Case {
        std::string url;
        std::string error_prefix;
    };
    const Case cases[] = {
        {server_.url("/missing-on-purpose"), "Téléchargement M3U: HTTP 404"},
        {server_.url("/portal"), "Le contenu reçu n'est pas une liste M3U"},
        {server_.url("/agent"), "Téléchargement M3U: HTTP 403"},
        {"http://127.0.0.1:" + std::to_string(closed_port) + "/l.m3u", "download m3u: "},
        {"file:///etc/hostname", "download m3u: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Ids p0 to p4 come from the element's index in cases, so p1 is the portal case read back
        // below.
        auto p = add_playlist("p" + std::to_string(&c - cases), c.url);
        std::string error = run_error(p);
        EXPECT_EQ(error.substr(0, c.error_prefix.size()), c.error_prefix) << error;
    }
    // A body that breaks off fails without writing anything.
    auto cut = add_playlist("cut", server_.url("/cut"));
    // Any failure counts here; the check that matters is that no live row was written.
    EXPECT_NE(run_error(cut), "(no error)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels"), 0);
    // The web page is kept as the copy, as received.
    EXPECT_NE(read_file(data_ / "m3u" / "p1.m3u").find("<title>Login</title>"), std::string::npos);
    EXPECT_EQ(run_error(add_playlist("none", std::nullopt)), "Aucune URL ou fichier M3U");

    // Setting the user agent on the playlist makes the same route answer with the list.
    auto with_agent = add_playlist("agent", server_.url("/agent"), {}, {}, std::string("Box/1"));
    run(with_agent);
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels WHERE playlist_id='agent'"), 1);
    EXPECT_EQ(server_.requests("/agent").back().header("User-Agent"), "Box/1");
}

// A gzip-encoded body is unpacked, and bytes that are not valid UTF-8 are replaced rather than
// failing the import.
TEST_F(M3uImport, GzipAndInvalidUtf8Downloads) {
    m3u_.list("/gz", "#EXTM3U\n#EXTINF:-1 group-title=\"Gr\xE9sil\",Cha\xEEne\nhttp://h/1.ts\n");
    server_.set_faults("/gz", {.gzip = true});
    run(add_playlist("gz", server_.url("/gz")));
    // The expected values hold a replacement sequence where each invalid byte was.
    EXPECT_EQ(column("SELECT name, category_id FROM live_channels"),
              (std::vector<std::string>{"Cha\xEF\xBF\xBDne|Gr\xEF\xBF\xBDsil"}));
}

// A playlist with a path and no URL reads the file directly.
TEST_F(M3uImport, LocalFiles) {
    const fs::path good = dir_ / "list.m3u";
    std::ofstream(good) << fixture("mixed.m3u");
    run(add_playlist("local", std::nullopt, good.string()));
    // The mixed fixture gives four live rows, because its duplicated address collapses into one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels"), 4);
    EXPECT_FALSE(fs::exists(data_ / "m3u"));  // no copy of a local file

    const fs::path bad = dir_ / "latin1.m3u";
    std::ofstream(bad) << "#EXTM3U\n#EXTINF:-1,Cha\xEEne\nhttp://h/1.ts\n";
    const fs::path text = dir_ / "notes.txt";
    std::ofstream(text) << "just some notes\n";
    // A missing file, a file that is not valid UTF-8, a directory and plain text all fail; unlike
    // downloads, a local file with bad bytes is refused rather than repaired.
    const std::pair<fs::path, std::string> cases[] = {
        {dir_ / "absent.m3u", "lecture du fichier " + (dir_ / "absent.m3u").string() + ": "},
        {bad, "lecture du fichier " + bad.string() + ": "},
        {dir_, "lecture du fichier " + dir_.string() + ": "},
        {text, "Le contenu reçu n'est pas une liste M3U"},
    };
    int n = 0;
    for (const auto& [path, prefix] : cases) {
        std::string error = run_error(add_playlist("f" + std::to_string(n++), std::nullopt, path.string()));
        EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels WHERE playlist_id<>'local'"), 0);
}

// Checks that a large gzipped list goes through batch by batch at full speed when nothing is
// playing.
TEST_F(M3uImport, LargeGeneratedListInBatches) {
    m3u_.generated("/big.m3u", 4500);
    server_.set_faults("/big.m3u", {.gzip = true});
    run(add_playlist("big", server_.url("/big.m3u")));
    // 3600 live, 450 movies and 450 episodes add up to the 4500 generated entries.
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels"), 3600);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vod_movies"), 450);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vod_episodes"), 450);
    // The highest live seq being 4497 shows that seq keeps list positions across batch boundaries.
    EXPECT_EQ(count("SELECT MAX(seq) FROM live_channels"), 4497);
    EXPECT_TRUE(pauses_.empty());  // nothing plays: full speed
}

// A playback beat just before the import switches it to gentle pacing, with smaller batches and a
// pause after each.
TEST_F(M3uImport, SlowsDownWhilePlaybackIsActive) {
    state_->playback->beat(std::string("live"));
    m3u_.generated("/l.m3u", 450);
    run(add_playlist("slow", server_.url("/l.m3u")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels") + count("SELECT COUNT(*) FROM vod_movies") +
                  count("SELECT COUNT(*) FROM vod_episodes"),
              450);
    // Batches of 200: 200, 200, 50, each followed by a pause of at least 30 ms.
    ASSERT_EQ(pauses_.size(), 3u);
    // Each recorded pause is at least 30 ms.
    for (auto d : pauses_) EXPECT_GE(d, std::chrono::milliseconds(30));
    std::lock_guard lock(events_mutex_);
    // Only the download and parse stages are reported; the parse event marks the gentle pace.
    ASSERT_EQ(progress_.size(), 2u);
    EXPECT_EQ(progress_[1]["stage"], "parse");
    EXPECT_EQ(progress_[1]["pace"], "gentle");
    EXPECT_NE(log_text().find("slowed for playback"), std::string::npos);
}

// A trigger makes the insert of one row fail in a later batch; earlier batches must stay
// committed, while the failing batch and the sweep must leave no trace.
TEST_F(M3uImport, FailingBatchKeepsEarlierBatchesAndSweepsNothing) {
    m3u_.generated("/l.m3u", 5000);
    auto p = add_playlist("db", server_.url("/l.m3u"));
    {
        auto conn = state_->db->lock();
        // The stale row stands for data from an earlier import, which a completed sweep would
        // delete.
        conn->exec(
            "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) "
            "VALUES('db::stale', 'db', 'stale', 'Stale', 'stale', 0);"
            "CREATE TRIGGER boom BEFORE INSERT ON live_channels WHEN NEW.stream_url LIKE '%/4000.ts' "
            "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
    }
    // The trigger's message reaches the thrown error.
    std::string error = run_error(p);
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
    // The first two batches (list positions below 4000) were committed; the
    // batch holding the failing row was rolled back whole.
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels WHERE seq < 4000 AND id<>'db::stale'"), 3200);
    // With 3200 live rows below position 4000, the 400 movies are those from the same two
    // committed batches.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vod_movies"), 400);
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels WHERE seq >= 4000"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels WHERE id='db::stale'"), 1);
    // The stale row remains because the sweep never ran, and the playlist has no live category
    // rows after the failure.
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_categories"), 0);
}

// A panel that serves its catalogue on /player_api.php and its list on /get.php.
struct FakePanel {
    // Works answers every call, RefusesLogin returns auth 0 on the login call, and ListFails
    // answers the live stream list with HTTP 500.
    enum class Mode { Works, RefusesLogin, ListFails } mode = Mode::Works;
    std::mutex mutex;
    std::vector<std::string> actions;

    // Each call's action is recorded under the mutex, with a call that has no action recorded as
    // login; actions other than the live stream list return an empty array.
    void install(fake::FakeServer& server) {
        server.route("/player_api.php", [this](const fake::RecordedRequest& req) {
            const std::string action = req.param("action");
            std::lock_guard lock(mutex);
            actions.push_back(action.empty() ? "login" : action);
            fake::Reply r;
            // A call without an action is the login request.
            if (action.empty()) {
                r.body = mode == Mode::RefusesLogin
                             ? R"({"user_info":{"auth":0}})"
                             : R"({"user_info":{"auth":1,"status":"Active","is_trial":"0"},"server_info":{"timezone":"UTC"}})";
            } else if (action == "get_live_streams" && mode == Mode::ListFails) {
                r.status = 500;
                r.body = "oops";
            } else if (action == "get_live_streams") {
                r.body = R"([{"stream_id":7,"name":"Panel channel"}])";
            } else {
                r.body = "[]";
            }
            return r;
        });
    }
};

// A list address carrying username and password is tried as an Xtream panel first; only when the
// panel works is the catalogue taken from it, otherwise the list itself is downloaded and parsed.
TEST_F(M3uImport, ListAddressOfAnXtreamPanel) {
    const std::string list = "#EXTM3U\n#EXTINF:-1,From the list\nhttp://h/list.ts\n";
    struct Case {
        FakePanel::Mode mode;
        const char* log_line;
        const char* flag;
        const char* channel;
    };
    // Each case gives the panel mode, a log line that must appear (or none), the stored xtreamApi
    // flag and the one channel name expected.
    const Case cases[] = {
        {FakePanel::Mode::Works, nullptr, "true", "Panel channel"},
        {FakePanel::Mode::RefusesLogin,
         "INFO  korvalink_lib::sync] m3u xt1: no usable Xtream API behind the address (Xtream login refused (bad username or password))",
         "false", "From the list"},
        {FakePanel::Mode::ListFails, "WARN  korvalink_lib::sync] m3u xt2: Xtream API import failed (", "false",
         "From the list"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        FakePanel panel;
        panel.mode = c.mode;
        fake::FakeServer host;
        panel.install(host);
        fake::M3uHost(host).list("/get.php", list);
        const std::string id = "xt" + std::to_string(n++);
        // Each case has its own panel and server, so the request counts and the actions do not
        // carry over.
        auto p = add_playlist(id, host.url("/get.php?username=u&password=p&type=m3u_plus&output=ts"));
        run(p, true);
        // The import records whether the panel was used in the playlist's prefs, and json_extract
        // reads it back as 1 or 0.
        EXPECT_EQ(column("SELECT json_extract(prefs_json, '$.xtreamApi') FROM playlists WHERE id='" + id + "'"),
                  (std::vector<std::string>{c.flag == std::string("true") ? "1" : "0"}));
        EXPECT_EQ(column("SELECT name FROM live_channels WHERE playlist_id='" + id + "'"),
                  (std::vector<std::string>{c.channel}));
        // When the panel works, /get.php is never fetched; when it fails, the list is fetched once
        // as a fallback.
        EXPECT_EQ(host.requests("/get.php").size(), c.mode == FakePanel::Mode::Works ? 0u : 1u);
        if (c.log_line) {
            EXPECT_NE(log_text().find(c.log_line), std::string::npos) << log_text();
        }
        state_->http = HttpClient();  // drops idle connections, so the panel stops at once
    }
    // find and rfind agree only when the text occurs at most once across all three cases.
    EXPECT_EQ(log_text().find("parsing the file"), log_text().rfind("parsing the file"));
}

// No panel call is made when the Xtream attempt is not asked for, or when the address lacks a
// password.
TEST_F(M3uImport, NoXtreamAttemptWithoutCredentialsOrWhenAsked) {
    FakePanel panel;
    fake::FakeServer host;
    panel.install(host);
    fake::M3uHost(host).list("/get.php", "#EXTM3U\n#EXTINF:-1,A\nhttp://h/a.ts\n");
    fake::M3uHost(host).list("/plain.m3u", "#EXTM3U\n#EXTINF:-1,B\nhttp://h/b.ts\n");
    // Credentials are present, but the attempt is off.
    run(add_playlist("off", host.url("/get.php?username=u&password=p")), false);
    // The attempt is on, but the address has only a username.
    run(add_playlist("plain", host.url("/plain.m3u?username=u")), true);
    EXPECT_TRUE(panel.actions.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM live_channels"), 2);
    EXPECT_EQ(stages(), (std::vector<std::string>{"download", "parse", "download", "parse"}));
    // Neither import writes an xtreamApi flag, so the key stays unset in both playlists' prefs.
    EXPECT_EQ(column("SELECT COUNT(*) FROM playlists WHERE json_extract(prefs_json, '$.xtreamApi') IS NOT NULL"),
              (std::vector<std::string>{"0"}));
    state_->http = HttpClient();
}

}  // namespace
}  // namespace orvane
