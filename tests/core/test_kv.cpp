// The key-value table on a real database file.
#include "core/error.h"
#include "core/kv.h"
#include "test_db_support.h"

namespace orvane {
namespace {

using testing::query_int;
using testing::ScratchDir;

class Kv : public ::testing::Test {
protected:
    ScratchDir dir;
    std::shared_ptr<DbHandle> db = open_database(dir / "korvalink.sqlite");
};

TEST_F(Kv, AbsentEmptyReplacedAndCaseSensitive) {
    auto g = db->lock();
    EXPECT_EQ(kv_get(*g, "stalker_token:p1"), std::nullopt);

    kv_set(*g, "order:fav:p1", "[\"a\"]");
    kv_set(*g, "order:fav:p1", "[\"b\",\"a\"]");
    EXPECT_EQ(kv_get(*g, "order:fav:p1"), "[\"b\",\"a\"]");
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM kv WHERE key='order:fav:p1'"), 1);

    kv_set(*g, "empty", "");
    EXPECT_EQ(kv_get(*g, "empty"), std::optional<std::string>(""));

    kv_set(*g, "Key", "upper");
    kv_set(*g, "key", "lower");
    EXPECT_EQ(kv_get(*g, "Key"), "upper");
    EXPECT_EQ(kv_get(*g, "key"), "lower");
    EXPECT_EQ(kv_get(*g, "KEY"), std::nullopt);

    // Text goes in and out byte for byte, also past a NUL.
    const std::string odd = std::string("Été ☃ \"q\" 'x'\n") + std::string(1, '\0') + "tail";
    kv_set(*g, "p:k1:odd", odd);
    EXPECT_EQ(kv_get(*g, "p:k1:odd"), odd);
}

TEST_F(Kv, NonTextValueIsAnError) {
    auto g = db->lock();
    g->exec("INSERT INTO kv VALUES('blob', x'00ff')");
    EXPECT_THROW(kv_get(*g, "blob"), Error);
    // Numbers written by hand become text through the column's affinity.
    g->exec("INSERT INTO kv VALUES('num', 42)");
    EXPECT_EQ(kv_get(*g, "num"), "42");
    // A NULL value is refused by the table itself.
    EXPECT_THROW(g->exec("INSERT INTO kv VALUES('null', NULL)"), Error);
}

TEST_F(Kv, KeysEndingWithThePlaylistIdGoWithIt) {
    auto g = db->lock();
    for (const char* key : {"order:fav:pl1", "p:k1:hidden_categories:pl1", "hidden_channels:pl1", "order:pl1:cat",
                            "order:fav:pl10", "recording_rules"}) {
        kv_set(*g, key, "x");
    }
    // The statement the playlist's deletion runs.
    Statement del = g->prepare("DELETE FROM kv WHERE key LIKE ?1");
    del.bind(1, "%:pl1").run();
    for (const char* gone : {"order:fav:pl1", "p:k1:hidden_categories:pl1", "hidden_channels:pl1"}) {
        EXPECT_EQ(kv_get(*g, gone), std::nullopt) << gone;
    }
    for (const char* kept : {"order:pl1:cat", "order:fav:pl10", "recording_rules"}) {
        EXPECT_EQ(kv_get(*g, kept), "x") << kept;
    }
}

}  // namespace
}  // namespace orvane
