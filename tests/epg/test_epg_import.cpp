// Writing a guide document into a source: batches, per-channel replacement,
// the sweep after a complete document only, progress events and pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/db.h"
#include "core/import_marks.h"
#include "core/pacing.h"
#include "epg/byte_source.h"
#include "epg/epg_import.h"
#include "fakes/test_app.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Hours wrap modulo 24 on one fixed day, and each programme lasts thirty minutes; with hundreds of
// programmes on a channel, several share a start time.
std::string programme(const std::string& channel, int hour, const std::string& title) {
    char start[32], stop[32];
    std::snprintf(start, sizeof start, "20240315%02d0000 +0000", hour % 24);
    std::snprintf(stop, sizeof stop, "20240315%02d3000 +0000", hour % 24);
    return "<programme channel=\"" + channel + "\" start=\"" + start + "\" stop=\"" + stop + "\"><title>" + title +
           "</title><desc>about " + title + "</desc></programme>\n";
}

std::string channel(const std::string& id, const std::string& name) {
    return "<channel id=\"" + id + "\"><display-name>" + name + "</display-name></channel>\n";
}

// Every test imports into source 'src' of playlist 'pl'. Pauses are recorded in sleeps rather than
// slept.
class GuideImport : public ::testing::Test {
protected:
    void SetUp() override {
        app.add_playlist("pl", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.exec("INSERT INTO epg_sources(id, playlist_id, name, url, seq) VALUES('src','pl','Guide','http://g',1)");
        pacer.set_heavy(true);
        // Replacing the sleeper keeps paced imports fast and lets tests count and bound each
        // pause.
        pacer.sleeper = [this](std::chrono::nanoseconds d) { sleeps.push_back(d); };
    }

    EpgImportCounts import(const std::string& doc) {
        MemorySource source(doc);
        EpgImportContext ctx{app.state().db, "src", &pacer, app.state().events, "pl"};
        return import_xmltv(source, ctx);
    }
    // Returns "(no error)" when the import completes, so a comparison against an expected message
    // fails visibly.
    std::string import_error(const std::string& doc) {
        try {
            import(doc);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
    std::vector<std::string> programmes() {
        // Rows come back joined with '|'; sorting by channel, start and title keeps the expected
        // lists stable.
        return app.rows("SELECT channel_id, title FROM epg_programs WHERE source_id='src' ORDER BY channel_id, start, title");
    }
    std::vector<std::string> channels() {
        return app.rows("SELECT channel_id, display_name, name_folded FROM epg_channels WHERE source_id='src' ORDER BY channel_id");
    }
    std::vector<Json> epg_progress() {
        std::vector<Json> out;
        for (const auto& [name, payload] : app.events())
            if (name == "epg:progress") out.push_back(payload);
        return out;
    }

    fake::TestApp app;
    // Members are initialised in declaration order, so app already exists when its playback state
    // is read here.
    ImportPacer pacer{app.state().playback, nullptr};
    std::vector<std::chrono::nanoseconds> sleeps;
};

TEST_F(GuideImport, CompleteDocumentReplacesPerChannelAndSweeps) {
    const auto first = import("<tv>" + channel("a", "Alpha HD") + channel("b", "Béta") + channel("c", "Gamma") +
                              programme("a", 1, "A1") + programme("b", 1, "B1") + programme("c", 1, "C1") + "</tv>");
    EXPECT_EQ(first.channels, 3u);
    EXPECT_EQ(first.programmes, 3u);
    // name_folded is lowercased with accents removed, e.g. "Béta" gives "beta".
    EXPECT_EQ(channels(), (std::vector<std::string>{"a|Alpha HD|alpha hd", "b|Béta|beta", "c|Gamma|gamma"}));

    // a: new programmes, far apart (the old ones deleted once, before the first);
    // b: declared twice (the later name wins), no programmes; d: programmes
    // without a channel element; c: gone.
    const auto second = import("<tv>" + channel("a", "Alpha") + programme("a", 2, "A2") + channel("b", "B old") +
                               programme("d", 1, "D1") + channel("b", "B new") + programme("a", 3, "A3") + "</tv>");
    EXPECT_EQ(second.channels, 3u);  // b counted twice
    EXPECT_EQ(second.programmes, 3u);
    // c's programmes were swept because the second document no longer mentions c; d's rows are
    // kept though d has no channel element.
    EXPECT_EQ(programmes(), (std::vector<std::string>{"a|A2", "a|A3", "d|D1"}));
    // d gets no row here because it never appeared as a channel element.
    EXPECT_EQ(channels(), (std::vector<std::string>{"a|Alpha|alpha", "b|B new|b new"}));
    // Both runs ended: no marks left behind.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM temp.import_seen"), 0);
}

// Commits of the app's connection, counted by its commit hook.
int count_commits(void* counter) {
    // Returning 0 lets SQLite go on with the commit; a nonzero value would turn it into a
    // rollback.
    ++*static_cast<int*>(counter);
    return 0;
}

TEST_F(GuideImport, ABatchIsWrittenInTurnsOfTheLockThatEachCommit) {
    // Builds a batch by hand with both import runs begun, then writes it with the commit hook
    // counting every commit.
    auto write = [&](std::chrono::nanoseconds turn) {
        EpgImportBatch batch;
        batch.source_id = "src";
        batch.db = app.state().db;
        batch.lock_turn = turn;
        {
            // The braces release the connection lock before the batch is written.
            auto conn = app.state().db->lock();
            batch.channel_run = begin_import_marks(*conn);
            batch.programme_run = begin_import_marks(*conn);
        }
        // Six items in all: two channels and four programmes.
        batch.pending.emplace_back(EpgChannelItem{"a", "Alpha", std::nullopt});
        for (int i = 0; i < 3; ++i) batch.pending.emplace_back(EpgProgramme{"a", 100 + i, 101 + i, "A" + std::to_string(i)});
        batch.pending.emplace_back(EpgChannelItem{"b", "Beta", std::nullopt});
        batch.pending.emplace_back(EpgProgramme{"b", 100, 101, "B"});
        int commits = 0;
        {
            auto conn = app.state().db->lock();
            sqlite3_commit_hook(conn->raw(), count_commits, &commits);
        }
        write_epg_batch(batch);
        {
            auto conn = app.state().db->lock();
            // The hook is removed before the marks are ended, so only commits made during
            // write_epg_batch are counted.
            sqlite3_commit_hook(conn->raw(), nullptr, nullptr);
            end_import_marks(*conn, batch.channel_run);
            end_import_marks(*conn, batch.programme_run);
        }
        EXPECT_EQ(batch.channels_written, 2u);
        EXPECT_EQ(batch.programmes_written, 4u);
        EXPECT_TRUE(batch.pending.empty());
        return commits;
    };
    // A turn that runs out at once ends after each item, and between slices
    // of 128 of a channel's old programmes (300 here: two more turns); a long
    // one writes the batch whole. The rows are the same.
    app.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
             "INSERT INTO epg_programs(source_id, channel_id, start, stop, title) SELECT 'src','a',i,i+1,'old' FROM n");
    // With a zero turn, each of the six items commits once, and a's 300 old rows are deleted in
    // slices of 128, 128 and 44: the two slices after the first add two more commits, giving 8.
    EXPECT_EQ(write(std::chrono::nanoseconds(0)), 8);
    const auto in_turns = programmes();
    EXPECT_EQ(in_turns, (std::vector<std::string>{"a|A0", "a|A1", "a|A2", "b|B"}));
    // A one-hour turn never runs out, so the whole batch goes in one commit.
    EXPECT_EQ(write(std::chrono::hours(1)), 1);
    EXPECT_EQ(programmes(), in_turns);
    EXPECT_EQ(channels(), (std::vector<std::string>{"a|Alpha|alpha", "b|Beta|beta"}));
}

// Channel z and its 300 programmes are not in this run, so the sweep must delete them, a slice per
// turn.
TEST_F(GuideImport, TheSweepGoesInTurnsToo) {
    app.exec("INSERT INTO epg_channels(source_id, channel_id, display_name, name_folded) VALUES"
             "('src','a','A','a'),('src','z','Z','z')");
    app.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
             "INSERT INTO epg_programs(source_id, channel_id, start, stop, title) SELECT 'src','z',i,i+1,'old' FROM n");
    EpgImportBatch batch;
    batch.source_id = "src";
    batch.db = app.state().db;
    batch.lock_turn = std::chrono::nanoseconds(0);
    {
        auto conn = app.state().db->lock();
        batch.channel_run = begin_import_marks(*conn);
        batch.programme_run = begin_import_marks(*conn);
    }
    batch.pending.emplace_back(EpgChannelItem{"a", "Alpha", std::nullopt});
    batch.pending.emplace_back(EpgProgramme{"a", 100, 101, "A"});
    // The hook is installed only after this write, so the count covers the sweep alone.
    write_epg_batch(batch);
    int commits = 0;
    {
        auto conn = app.state().db->lock();
        sqlite3_commit_hook(conn->raw(), count_commits, &commits);
    }
    sweep_epg_source(batch, true);
    {
        auto conn = app.state().db->lock();
        sqlite3_commit_hook(conn->raw(), nullptr, nullptr);
        end_import_marks(*conn, batch.channel_run);
        end_import_marks(*conn, batch.programme_run);
    }
    // z's 300 programmes went in slices, each in a turn of its own.
    EXPECT_GE(commits, 4);
    EXPECT_EQ(programmes(), (std::vector<std::string>{"a|A"}));
    EXPECT_EQ(channels(), (std::vector<std::string>{"a|Alpha|alpha"}));
}

// Without the closing tv tag nothing absent from the document is swept, so channel b keeps its
// programme.
TEST_F(GuideImport, CutShortDocumentSweepsNothing) {
    import("<tv>" + channel("a", "A") + channel("b", "B") + programme("a", 1, "A1") + programme("b", 1, "B1") + "</tv>");
    // No closing tv: a is replaced, b is kept whole.
    const auto counts = import("<tv>" + channel("a", "A") + programme("a", 5, "A5"));
    EXPECT_EQ(counts.programmes, 1u);
    EXPECT_EQ(programmes(), (std::vector<std::string>{"a|A5", "b|B1"}));
    EXPECT_EQ(channels().size(), 2u);
    // An empty root element is no closing tag either.
    import("<tv/>");
    EXPECT_EQ(programmes().size(), 2u);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM temp.import_seen"), 0);
}

TEST_F(GuideImport, ParseErrorKeepsCommittedBatchesAndDropsThePending) {
    import("<tv>" + channel("old", "Old") + programme("old", 1, "O1") + "</tv>");
    // Not heavy and idle gives batches of 2,000, so the first 2,000 programmes commit before the
    // parser reaches the error.
    pacer.set_heavy(false);  // batches of 2,000 while idle
    std::string doc = "<tv>";
    for (int i = 0; i < 2100; ++i) doc += programme("n", i, "N" + std::to_string(i));
    doc += "<broken></tv>";
    // doc.size() - 5 is the offset of the five-character "</tv>" that fails to close <broken>.
    EXPECT_EQ(import_error(doc), "XMLTV parse error at byte " + std::to_string(doc.size() - 5) +
                                     ": end tag </tv> does not match <broken>");
    // Only the committed batch remains; the 100 pending programmes are dropped.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_programs WHERE channel_id='n'"), 2000);
    // The old channel survives because a failed import sweeps nothing.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_programs WHERE channel_id='old'"), 1);
    // The marks are ended even when the import throws.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM temp.import_seen"), 0);
}

TEST_F(GuideImport, UnknownEncodingStoresNothing) {
    import("<tv>" + channel("a", "A") + programme("a", 1, "A1") + "</tv>");
    const std::string doc = "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><tv>" + channel("z", "Z") + "</tv>";
    EXPECT_EQ(import_error(doc), "XMLTV encoding not supported: KOI8-R");
    // The encoding is rejected before anything is written, so the earlier import's rows remain.
    EXPECT_EQ(programmes(), (std::vector<std::string>{"a|A1"}));
    EXPECT_EQ(channels().size(), 1u);
    // Latin-1 is stored as the same UTF-8 text.
    import("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv>" + channel("t\xe9l\xe9", "T\xe9l\xe9") +
           programme("t\xe9l\xe9", 1, "\xc9t\xe9") + "</tv>");
    EXPECT_EQ(programmes(), (std::vector<std::string>{"télé|Été"}));
    // The channel row from the rejected document was never written, so only the Latin-1 import's
    // channel is listed.
    EXPECT_EQ(channels(), (std::vector<std::string>{"télé|Télé|tele"}));
}

TEST_F(GuideImport, FirstReadFailure) {
    class Failing : public ByteSource {
    public:
        // Every read throws, so the import fails before any data arrives.
        std::size_t read(char*, std::size_t) override { throw Error("connection reset"); }
    } failing;
    EpgImportContext ctx{app.state().db, "src", &pacer, app.state().events, "pl"};
    try {
        import_xmltv(failing, ctx);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The import prefixes the source's message with its own text before rethrowing.
        EXPECT_STREQ(e.what(), "lecture du guide: connection reset");
    }
}

// Heavy pacing while idle gives batches of 5,000 items, and a progress event carries running
// totals for the whole document.
TEST_F(GuideImport, ProgressAtMostEveryFiveThousandProgrammes) {
    std::string doc = "<tv>";
    for (int i = 0; i < 6000; ++i) doc += channel("c" + std::to_string(i), "C");  // channels alone: no event
    // The 20,000 programmes are spread over the first 40 channels, so every programme has a
    // declared channel.
    for (int i = 0; i < 20000; ++i) doc += programme("c" + std::to_string(i % 40), i, "P");
    doc += "</tv>";
    const auto counts = import(doc);
    EXPECT_EQ(counts.programmes, 20000u);
    // Batches of 5,000 items: 5,000 channels (no event), 1,000 channels and
    // 4,000 programmes (under 5,000: none), then 9,000, 14,000, 19,000; the
    // last 1,000 are written at the end without an event.
    const auto events = epg_progress();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["programs"], 9000);
    EXPECT_EQ(events[0]["channels"], 6000);
    EXPECT_EQ(events[1]["programs"], 14000);
    EXPECT_EQ(events[2]["programs"], 19000);
    EXPECT_EQ(events[0]["stage"], "import");
    EXPECT_EQ(events[0]["sourceId"], "src");
    EXPECT_EQ(events[0]["playlistId"], "pl");
    // pace is null while nothing is playing.
    EXPECT_TRUE(events[0]["pace"].is_null());
    EXPECT_EQ(events[0]["done"], false);
    EXPECT_TRUE(sleeps.empty());  // idle: no pause
}

TEST_F(GuideImport, PlaybackMakesSmallBatchesAndPauses) {
    // A heartbeat with a stream name marks playback as active for pacers built afterwards.
    app.state().playback->beat(std::string("live"));
    ImportPacer playing(app.state().playback, nullptr);
    playing.set_heavy(true);
    std::vector<std::chrono::nanoseconds> pauses;
    playing.sleeper = [&](std::chrono::nanoseconds d) { pauses.push_back(d); };
    ASSERT_TRUE(playing.active());
    EXPECT_EQ(epg_batch_size(playing), 500u);

    std::string doc = "<tv>";
    // 1,499 programmes make batches of 500, 500 and 499; only the two full batches are followed by
    // a pause.
    for (int i = 0; i < 1499; ++i) doc += programme("c", i, "P");
    doc += "</tv>";
    MemorySource source(doc);
    EpgImportContext ctx{app.state().db, "src", &playing, app.state().events, "pl"};
    import_xmltv(source, ctx);
    ASSERT_EQ(pauses.size(), 2u);  // after the 500th and the 1,000th; the rest at the end
    for (auto d : pauses) {
        EXPECT_GE(d, 50ms);
        EXPECT_LE(d, 2s);
    }
    ImportPacer normal(app.state().playback, nullptr);
    // A pacer never set heavy uses batches of 200 while playback is active.
    EXPECT_EQ(epg_batch_size(normal), 200u);
    app.state().playback->beat(std::nullopt);
    // After the heartbeat ends playback, tick updates the pacer's state, and the batch size
    // returns to the idle value of 2,000.
    normal.tick();
    EXPECT_EQ(epg_batch_size(normal), 2000u);
}

}  // namespace
}  // namespace orvane
