// Guides read from the fake guide host over HTTP and from files: plain and
// gzip by content alone, a body cut between two elements, a stalled body.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated Faults{...}

#include <chrono>
#include <cstdio>
#include <fstream>

#include "core/db.h"
#include "core/http.h"
#include "core/pacing.h"
#include "epg/epg.h"
#include "fakes/fake_guide.h"
#include "fakes/test_app.h"
#include "core/download.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

class GuideDownload : public ::testing::Test {
protected:
    void SetUp() override {
        app.add_playlist("pl", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.exec("INSERT INTO epg_sources(id, playlist_id, name, url, seq) VALUES('src','pl','Guide','x',1)");
        pacer.set_heavy(true);
    }
    EpgImportContext ctx() { return {app.state().db, "src", &pacer, app.state().events, "pl"}; }

    // Reads the guide at path through a streamed download, as the refresh does.
    // The fault cases ask for no compression: the server would hold a very
    // compressible body in its compressor and send nothing before the fault.
    EpgImportCounts fetch(const std::string& path, std::chrono::milliseconds stall = 10s, bool identity = false) {
        HttpRequest request{.url = server.url(path)};
        if (identity) request.headers.emplace_back("Accept-Encoding", "identity");
        auto download = StreamedDownload::open(HttpClient(), request, stall);
        EXPECT_EQ(download->head().status, 200);
        std::optional<EpgImportCounts> counts;
        std::string error;
        {
            BodyReader body(download->channel(), pacer.waited());
            try {
                counts = parse_xmltv_download(body, ctx());
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        download->finish();
        if (!counts) throw Error(error);
        return *counts;
    }

    fake::TestApp app;
    fake::FakeServer server;
    fake::GuideHost host{server};
    ImportPacer pacer{app.state().playback, nullptr};
};

TEST_F(GuideDownload, PlainAndGzipDecidedByContent) {
    const fake::GeneratedGuide guide{.channels = 30, .days = 2, .per_day = 24};
    host.generated("/guide.gz", guide, false);   // plain despite its name
    host.generated("/guide.xml", guide, true);   // gzip despite its name
    const auto plain = fetch("/guide.gz");
    EXPECT_EQ(plain.channels, 30u);
    EXPECT_EQ(plain.programmes, 30u * 48);
    app.exec("DELETE FROM epg_programs");
    const auto gz = fetch("/guide.xml");
    EXPECT_EQ(gz.programmes, 30u * 48);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_programs"), 30 * 48);
    EXPECT_EQ(app.text("SELECT display_name FROM epg_channels WHERE channel_id='ch7.guide.test'"), "Chaîne 7 HD");
    EXPECT_EQ(app.text("SELECT title FROM epg_programs WHERE channel_id='ch7.guide.test' ORDER BY start LIMIT 1"),
              "Émission 0");
}

// (A body cut cleanly between two elements is covered over bytes in memory:
// over HTTP the server's compression decides where a cut really falls.)
TEST_F(GuideDownload, BrokenOrStalledBodyIsAParseErrorWithItsCause) {
    host.guide("/old.xml", "<tv><channel id=\"gone\"><display-name>Gone</display-name></channel>"
                           "<programme channel=\"gone\" start=\"20240315000000\"><title>Old</title></programme></tv>");
    fetch("/old.xml");
    host.generated("/big.xml", {.channels = 300, .days = 1});
    struct Case {
        fake::Faults faults;
        const char* cause;
    };
    const Case cases[] = {{fake::Faults{.drop_after = 6'000'000}, "download interrupted"},
                          {fake::Faults{.stall_after = 6'000'000}, "download stalled"}};
    for (const Case& c : cases) {
        server.set_faults("/big.xml", c.faults);
        try {
            fetch("/big.xml", 300ms, true);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("XMLTV parse error at byte ", 0), 0u) << text;
            EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        }
        // What was committed stays, nothing was swept, the marks are gone.
        EXPECT_GT(app.count("SELECT COUNT(*) FROM epg_programs WHERE channel_id<>'gone'"), 0);
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_programs WHERE channel_id='gone'"), 1);
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM temp.import_seen"), 0);
    }
}

TEST_F(GuideDownload, FileImport) {
    const auto path = app.dir() / "guide.xml";
    {
        std::string body;
        auto gen = fake::gzipped(fake::generated_xmltv({.channels = 3, .days = 1}));
        std::ofstream out(path, std::ios::binary);
        for (std::string piece; gen(piece);) out << piece;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const auto counts = parse_xmltv_file(file, ctx());
    std::fclose(file);
    EXPECT_EQ(counts.channels, 3u);
    EXPECT_EQ(counts.programmes, 3u * 48);
}

}  // namespace
}  // namespace orvane
