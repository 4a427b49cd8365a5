// File names, folders and ffmpeg command lines of recordings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/error.h"
#include "fakes/test_app.h"
#include "recorder/recorder.h"
#include "recorder/recorder_internal.h"
#include "settings/settings.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "漢" is three bytes and counts
// as 1.
std::size_t chars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Reserved characters, ASCII controls, DEL and the C1 control U+0085 become '_'. Blanks and dots
// are trimmed at both ends, including U+3000. A name left empty falls back to "enregistrement".
// Worked case: "../../etc/passwd" first becomes ".._.._etc_passwd", then losing the leading dots
// gives "_.._etc_passwd".
TEST(SanitizeFileName, Table) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Match: A/B?", "Match_ A_B_"},
        {"a\"b*c<d>e\\f|g", "a_b_c_d_e_f_g"},
        {"tab\there\x01\x7f", "tab_here__"},
        {"C1\xC2\x85" "control", "C1_control"},
        {"  ..Film..  ", "Film"},
        {". . .", "enregistrement"},
        {"", "enregistrement"},
        {"\xE3\x80\x80 ideographic blank \xE3\x80\x80", "ideographic blank"},
        {"../../etc/passwd", "_.._etc_passwd"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

// 200 three-byte characters are cut to 120 characters, which is 360 bytes, so the limit counts
// characters. Plain ASCII is cut at the same count.
TEST(SanitizeFileName, KeepsAtMost120CharactersNotBytes) {
    std::string cjk;
    for (int i = 0; i < 200; ++i) cjk += "\xE6\xBC\xA2";  // 漢
    const std::string name = sanitize_file_name(cjk);
    EXPECT_EQ(chars(name), 120u);
    EXPECT_EQ(name.size(), 360u);
    EXPECT_EQ(sanitize_file_name(std::string(200, 'x')), std::string(120, 'x'));
}

// 120 four-byte characters make 480 bytes, which exceeds the 255-byte file-name limit. The stem
// must therefore be shortened to leave room for the " (n)" suffix and the extension. Number 0 adds
// no suffix.
TEST(NumberedFileName, FitsOneFileNameWithNumberAndExtension) {
    std::string cjk;
    for (int i = 0; i < 120; ++i) cjk += "\xF0\x9F\x8E\xAC";  // 🎬, four bytes each: 480 bytes
    for (int number : {0, 7, 12345}) {
        const std::string name = numbered_file_name(cjk, number, "mkv");
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(name.ends_with(number ? " (" + std::to_string(number) + ").mkv" : std::string(".mkv")));
        // Cut between characters: the stem is whole four-byte characters.
        const std::string stem = name.substr(0, name.rfind(number ? " (" : "."));
        EXPECT_EQ(stem.size() % 4, 0u) << number;
    }
    EXPECT_EQ(numbered_file_name("Film", 0, "ts"), "Film.ts");
    EXPECT_EQ(numbered_file_name("Film", 2, "ts"), "Film (2).ts");
}

// Every occurrence of each placeholder is replaced, and unknown ones such as {x} stay as written.
// The steps run channel, then title, then date, which gives the next case "{channel}" → "{title}"
// → "T".
TEST(FileNameTemplate, ReplacesEveryPlaceholderInOrder) {
    EXPECT_EQ(fill_file_name_template("{channel} - {title} - {date}", "TF1", "JT", "2026-12-15 07-30"),
              "TF1 - JT - 2026-12-15 07-30");
    EXPECT_EQ(fill_file_name_template("{title}{title} {x}", "c", "t", "d"), "tt {x}");
    // A channel name holding "{title}" is replaced again by the title step.
    EXPECT_EQ(fill_file_name_template("{channel}", "{title}", "T", "d"), "T");
    // Sanitising happens after filling, so reserved characters in the title are replaced too.
    EXPECT_EQ(sanitize_file_name(fill_file_name_template("{title}", "c", "Match: A/B?", "d")), "Match_ A_B_");
}

// For one timestamp, the test expects 07-33 under UTC and 08-33 under Europe/Paris, which is UTC+1
// in December. The format uses hyphens where a clock would show a colon. TZ is restored
// afterwards, and tzset re-reads it each time.
TEST(FileNameDate, IsLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(file_name_date(1797320000), "2026-12-15 07-33");
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    EXPECT_EQ(file_name_date(1797320000), "2026-12-15 08-33");
    if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
}

// reserve_output_file creates the file it returns, so a second call with the same name moves on to
// the next number. Any existing entry, even a symlink whose target is missing, counts as taken.
TEST(ReserveOutputFile, NumbersAroundExistingFilesAndNeverFollowsALink) {
    fake::TestApp app;
    const fs::path dir = app.dir() / "out";
    fs::create_directories(dir);
    std::ofstream(dir / "Film.ts") << "old";
    std::ofstream(dir / "Film (1).ts") << "old";
    EXPECT_EQ(reserve_output_file(dir, "Film", "ts"), dir / "Film (2).ts");
    EXPECT_TRUE(fs::exists(dir / "Film (2).ts"));
    // Two reservations of one name never get the same file.
    EXPECT_EQ(reserve_output_file(dir, "Film", "ts"), dir / "Film (3).ts");
    // A planted link (dangling or not) is skipped, its target untouched.
    const fs::path target = app.dir() / "victim";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, dir / "Show.ts");
    fs::create_symlink(app.dir() / "nowhere", dir / "Show (1).ts");
    EXPECT_EQ(reserve_output_file(dir, "Show", "ts"), dir / "Show (2).ts");
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    // A missing directory is not created. The call throws Error instead.
    EXPECT_THROW(reserve_output_file(app.dir() / "missing", "X", "ts"), Error);
}

// Only the exact XDG_VIDEOS_DIR key counts, and comments and other keys are skipped. The value
// must be double-quoted and either absolute or starting with "$HOME/". "$HOME/" alone gives the
// home folder itself. Relative paths, "$HOMEX", unquoted values and an empty text all give
// nullopt.
TEST(VideosFolder, ReadsUserDirsSettings) {
    const fs::path home = "/home/ana";
    const struct {
        std::string text;
        std::optional<fs::path> want;
    } cases[] = {
        {"XDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n", home / "Vidéos"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"/data/films\"\n", fs::path("/data/films")},
        {"XDG_VIDEOS_DIR=\"$HOME/\"\n", home},
        {"XDG_VIDEOS_DIR=\"relative/dir\"\n", std::nullopt},
        {"XDG_VIDEOS_DIR=\"$HOMEX/dir\"\n", std::nullopt},
        {"XDG_VIDEOS_DIR=$HOME/unquoted\n", std::nullopt},
        {"XDG_VIDEOS_DIR_EXTRA=\"/x\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(videos_dir_from_user_dirs(c.text, home), c.want) << c.text;
}

// Lookup order: a non-empty directory setting wins. Otherwise the result is the videos folder from
// $XDG_CONFIG_HOME/user-dirs.dirs, or $HOME/Videos when that file is absent, with "Orvane Player"
// appended. The default settings take the videos-folder path.
TEST(RecordingsDir, DefaultsToTheVideosFolderAndTheSettingOverrides) {
    fake::TestApp app;
    const fs::path home = app.dir() / "home";
    fs::create_directories(app.dir() / "config");
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config = old_config ? old_config : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (app.dir() / "config").c_str(), 1);

    Settings settings = default_settings();
    EXPECT_EQ(recordings_dir(settings), home / "Videos" / "Orvane Player");
    std::ofstream(app.dir() / "config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n";
    EXPECT_EQ(recordings_dir(settings), home / "Vidéos" / "Orvane Player");
    settings.recording.directory = "";
    EXPECT_EQ(recordings_dir(settings), home / "Vidéos" / "Orvane Player");
    settings.recording.directory = "/srv/rec";
    EXPECT_EQ(recordings_dir(settings), fs::path("/srv/rec"));
    EXPECT_FALSE(fs::exists(home)) << "nothing is created";

    ::setenv("HOME", old_home.c_str(), 1);
    if (old_config) ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(FfmpegCommand, RecordArguments) {
    const std::vector<std::string> reconnect = {
        "-reconnect", "1", "-reconnect_streamed", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error",
        "1", "-reconnect_on_http_error", "4xx,5xx", "-rw_timeout", "15000000"};
    // This checks for a contiguous run of arguments in order, not just their presence.
    auto contains = [](const std::vector<std::string>& args, const std::vector<std::string>& run) {
        return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
    };

    // Fields that are not named take their struct defaults.
    auto ts = ffmpeg_record_args({.source_url = "http://h/live.ts", .user_agent = "UA/1", .duration_secs = 3600,
                                  .container = Container::MpegTs, .output_path = "/r/a.ts"});
    // The argument list always starts with this fixed head. -user_agent follows -y only when an
    // agent is given.
    const std::vector<std::string> head = {"-hide_banner", "-loglevel", "error", "-y", "-user_agent", "UA/1"};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), ts.begin()));
    EXPECT_TRUE(contains(ts, reconnect));
    // An HTTP source gets the reconnect options and the HTTP/TLS whitelist. A positive duration
    // becomes -t, and all input streams are mapped and copied. The MPEG-TS container adds "-f
    // mpegts" before the output, which is always the last argument.
    EXPECT_TRUE(contains(ts, {"-protocol_whitelist", "http,https,tcp,tls,crypto", "-fflags", "+genpts+discardcorrupt",
                              "-i", "http://h/live.ts", "-t", "3600", "-map", "0", "-ignore_unknown", "-c", "copy",
                              "-f", "mpegts", "/r/a.ts"}));
    EXPECT_EQ(ts.back(), "/r/a.ts");

    // An empty user agent, a non-HTTP scheme and a duration of 0 each drop their options. MP4
    // output gets fragmenting movflags and the ADTS-to-ASC audio filter.
    auto mp4 = ffmpeg_record_args({.source_url = "rtmp://h/app", .user_agent = "", .duration_secs = 0,
                                   .container = Container::Mp4, .output_path = "/r/a.mp4"});
    EXPECT_FALSE(contains(mp4, {"-user_agent"}));
    EXPECT_FALSE(contains(mp4, {"-reconnect"}));
    EXPECT_FALSE(contains(mp4, {"-t"}));
    EXPECT_FALSE(contains(mp4, {"-f", "mpegts"}));
    EXPECT_TRUE(contains(mp4, {"-protocol_whitelist", "rtmp,tcp"}));
    EXPECT_TRUE(contains(mp4, {"copy", "-movflags", "+faststart+frag_keyframe+empty_moov", "-bsf:a", "aac_adtstoasc",
                               "/r/a.mp4"}));

    // A negative duration also omits -t. HTTPS gets the same reconnect options as HTTP.
    auto mkv = ffmpeg_record_args({.source_url = "https://h/x", .duration_secs = -5,
                                   .container = Container::Matroska, .output_path = "/r/a.mkv"});
    EXPECT_TRUE(contains(mkv, reconnect));
    EXPECT_FALSE(contains(mkv, {"-t"}));
    EXPECT_TRUE(contains(mkv, {"-c", "copy", "/r/a.mkv"}));

    // Reconnection is for addresses starting with the bytes "http"; the
    // scheme itself is matched without regard to case.
    auto upper = ffmpeg_record_args({.source_url = "HTTP://h/x", .output_path = "/r/a.ts"});
    EXPECT_FALSE(contains(upper, {"-reconnect"}));
    EXPECT_TRUE(contains(upper, {"-protocol_whitelist", "http,https,tcp,tls,crypto"}));
}

// Only the exact lowercase "mkv" and "mp4" pick those containers. Every other value, "MKV"
// included, falls back to MPEG-TS.
TEST(FfmpegCommand, ContainerSettingIsExact) {
    EXPECT_EQ(container_from_setting("mkv"), Container::Matroska);
    EXPECT_EQ(container_from_setting("mp4"), Container::Mp4);
    EXPECT_EQ(container_from_setting("MKV"), Container::MpegTs);
    EXPECT_EQ(container_from_setting("ts"), Container::MpegTs);
    EXPECT_EQ(container_from_setting("avi"), Container::MpegTs);
}

// Schemes are accepted case-insensitively, as "RTMP" shows. Refused inputs include local files,
// concat, pipe, subfile, nested protocols, option-like text, bare paths, ftp, data, malformed
// schemes and spaces. All refusals carry the same French message, while an empty address gets a
// message of its own.
TEST(FfmpegCommand, OnlyNetworkSourcesAreRead) {
    for (const char* ok : {"http://a/b", "https://a/b", "rtsp://a/b", "RTMP://a/b", "rtp://239.0.0.1:5000",
                           "udp://@239.0.0.1:1234", "mms://a/b"})
        EXPECT_NO_THROW(source_protocol_whitelist(ok)) << ok;
    for (const char* refused : {"file:///etc/passwd", "file:/etc/passwd", "concat:a.ts|b.ts", "-x", "/etc/passwd",
                                "pipe:0", "subfile,,start,0,end,10,,:/etc/passwd", "ftp://a/b", "data:,x",
                                "http:/", "://a", "crypto+file:///etc/passwd", "h ttp://a/b"}) {
        // An accepted address records a failure and the loop continues. An exception of a type
        // other than Error escapes and fails the test.
        try {
            source_protocol_whitelist(refused);
            ADD_FAILURE() << refused << " was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Adresse de flux refusée"), std::string::npos) << refused;
        }
    }
    try {
        source_protocol_whitelist("");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Aucune adresse de flux à enregistrer");
    }
}

// The cases cover each rule. A user stop or a successful exit counts as completed whatever stderr
// says. A failed exit still counts as completed when the file is large enough: 600000 bytes pass
// and 500000 fail. A failure keeps trimmed stderr as its error, or "ffmpeg a échoué" when stderr
// is blank.
TEST(JudgeRecording, ExitAndSizeRules) {
    // The message is 5 spaces plus 500 two-byte "é". After trimming, it is cut to 400 characters
    // (800 bytes).
    const std::string long_error = std::string(5, ' ') + [] {
        std::string s;
        for (int i = 0; i < 500; ++i) s += "\xC3\xA9";  // é
        return s;
    }();
    const struct {
        bool stopped, ok;
        std::uintmax_t size;
        std::string err, status;
        std::optional<std::string> error;
    } cases[] = {
        {true, false, 0, "x", "completed", std::nullopt},
        {false, true, 0, "warn", "completed", std::nullopt},
        {false, false, 600000, "boom", "completed", std::nullopt},
        {false, false, 500000, "  boom \n", "failed", "boom"},
        {false, false, 10000, " \n\t", "failed", "ffmpeg a échoué"},
    };
    for (const auto& c : cases) {
        auto out = judge_recording(c.stopped, c.ok, c.size, c.err);
        EXPECT_EQ(out.status, c.status) << c.err;
        EXPECT_EQ(out.error, c.error) << c.err;
    }
    auto cut = judge_recording(false, false, 0, long_error);
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(chars(*cut.error), 400u);
}

}  // namespace
}  // namespace orvane
