// Import runs and the manual guide source that every import keeps in step.
#include <gtest/gtest.h>

#include "core/import_marks.h"
#include "core/db.h"
#include "epg/epg.h"
#include "fakes/test_app.h"

namespace orvane {
namespace {

// Each begin_import_marks call returns the next run number. end_import_marks removes only the
// import_seen rows of the run it is given.
TEST(ImportRuns, RunsKeepTheirMarksApart) {
    fake::TestApp app;
    auto conn = app.state().db->lock();
    const auto a = begin_import_marks(*conn);
    const auto b = begin_import_marks(*conn);
    EXPECT_EQ(b, a + 1);
    conn->exec("INSERT INTO import_seen(run, id) VALUES(" + std::to_string(a) + ",'x'),(" + std::to_string(b) + ",'x')");
    end_import_marks(*conn, a);
    auto left = conn->prepare("SELECT run FROM import_seen");
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.int64(0), b);
    EXPECT_FALSE(left.step());
}

TEST(ImportRuns, ManualGuideSourceFollowsTheAddress) {
    fake::TestApp app;
    app.add_playlist("P", "m3u", std::nullopt, std::nullopt, std::nullopt);
    {
        auto conn = app.state().db->lock();
        // Blanks around the address are trimmed. The row gets id "<playlist>:manual", a default
        // name, enabled 1 and seq 1.
        sync_manual_epg_source(*conn, "P", std::string(" http://a/guide.xml\n"));
    }
    EXPECT_EQ(app.rows("SELECT id, name, url, enabled, seq FROM epg_sources"),
              std::vector<std::string>{"P:manual|EPG (URL manuelle)|http://a/guide.xml|1|1"});
    app.exec("UPDATE epg_sources SET enabled=0, name='Mon guide'");
    {
        auto conn = app.state().db->lock();
        // A later address only replaces url; a name and enabled flag changed by the user stay.
        sync_manual_epg_source(*conn, "P", std::string("http://b/guide.xml"));
    }
    EXPECT_EQ(app.rows("SELECT name, url, enabled FROM epg_sources"),
              std::vector<std::string>{"Mon guide|http://b/guide.xml|0"});
    {
        auto conn = app.state().db->lock();
        // A blank address removes the row. Syncing again with no address and no row left must not
        // throw.
        sync_manual_epg_source(*conn, "P", std::string(" \t "));
        sync_manual_epg_source(*conn, "P", std::nullopt);  // no row is no error
    }
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_sources"), 0);
}

}  // namespace
}  // namespace orvane
