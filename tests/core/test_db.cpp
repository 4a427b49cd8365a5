// The connection wrapper: statements, the statement cache, transactions and
// the handle's mutex, on a real database file.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/kv.h"
#include "test_db_support.h"

namespace orvane {
namespace {

using testing::query_int;
using testing::query_rows;
using testing::ScratchDir;

class DbWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        db = open_database(dir / "korvalink.sqlite");
        // The guard returned by lock() gives access to the connection; every statement below goes
        // through such a guard.
        auto g = db->lock();
        // k is the primary key, so inserting a key that already exists is how the tests below
        // provoke a constraint error.
        g->exec("CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, r REAL, b BLOB)");
    }
    ScratchDir dir;
    std::shared_ptr<DbHandle> db;
};

TEST_F(DbWrapper, BindsAndReadsEveryKind) {
    auto g = db->lock();
    Statement ins = g->prepare("INSERT INTO t(k, n, r, b) VALUES(?1, ?2, ?3, ?4)");
    // -9007199254740993 is 2^53 + 1 with a minus sign, and it has no exact double. Reading it back
    // unchanged shows it was bound as a 64-bit integer. nullptr binds NULL.
    ins.bind(1, "é\0x").bind(2, std::int64_t{-9007199254740993}).bind(3, 2.5).bind(4, nullptr).run();
    EXPECT_EQ(g->changes(), 1);
    ins.reset();
    // An empty optional binds NULL. A size_t of 7 binds as an integer, as int64(3) shows when the
    // second row is read.
    ins.bind(1, std::optional<std::string>{"two"}).bind(2, std::optional<std::int64_t>{}).bind(3, 0.0);
    ins.bind(4, std::size_t{7}).run();
    ins.reset();
    // true is stored as 1, which the third row's int64(1) checks.
    ins.bind(1, std::string()).bind(2, true).run();  // empty text is text, not NULL

    Statement q = g->prepare("SELECT k, n, r, b FROM t ORDER BY rowid");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "é");  // a char* binds up to its first NUL
    EXPECT_EQ(q.int64(1), -9007199254740993);
    EXPECT_DOUBLE_EQ(q.real(2), 2.5);
    EXPECT_TRUE(q.is_null(3));
    EXPECT_EQ(q.opt_text(3), std::nullopt);
    EXPECT_EQ(q.column_type(1), ColumnType::Integer);
    EXPECT_EQ(q.column_type(2), ColumnType::Real);
    EXPECT_EQ(q.column_type(3), ColumnType::Null);
    EXPECT_EQ(q.column_name(2), "r");
    EXPECT_EQ(q.column_index("b"), 3);
    // An unknown column name gives -1, not an exception.
    EXPECT_EQ(q.column_index("zz"), -1);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "two");
    EXPECT_EQ(q.opt_int64(1), std::nullopt);
    // text() of a NULL column reads as an empty string; only opt_int64 and opt_text tell NULL
    // apart.
    EXPECT_EQ(q.text(1), "");
    EXPECT_EQ(q.int64(3), 7);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.column_type(0), ColumnType::Text);
    EXPECT_EQ(q.opt_text(0), std::optional<std::string>(""));
    EXPECT_EQ(q.int64(1), 1);
    EXPECT_FALSE(q.step());

    // Text with an inner NUL survives when given with its length.
    std::string with_nul("a\0b", 3);
    Statement echo = g->prepare("SELECT ?1");
    echo.bind(1, with_nul);
    ASSERT_TRUE(echo.step());
    EXPECT_EQ(echo.text(0), with_nul);
}

TEST_F(DbWrapper, ErrorsCarrySqliteMessages) {
    auto g = db->lock();
    struct Case {
        const char* sql;
        const char* message;
    };
    for (const Case& c : {Case{"SELEC 1", "syntax error"}, Case{"SELECT * FROM missing", "no such table: missing"},
                          Case{"SELECT 1; SELECT 2", "more than one SQL statement"}}) {
        try {
            g->prepare(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    g->exec("INSERT INTO t(k) VALUES('dup')");
    Statement ins = g->prepare("INSERT INTO t(k) VALUES(?1)");
    ins.bind(1, "dup");
    // The inner catch checks the SQLite message and then rethrows, so EXPECT_THROW still sees an
    // Error.
    EXPECT_THROW(
        {
            try {
                ins.run();
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: t.k"), std::string::npos) << e.what();
                throw;
            }
        },
        Error);
    // Binding index 5 when the statement has only ?1 throws instead of being ignored.
    EXPECT_THROW(ins.bind(5, 1), Error);  // no such parameter
    EXPECT_THROW(g->exec("INSERT INTO t(k) VALUES('x'); BOGUS"), Error);
}

TEST_F(DbWrapper, CachedStatementsAreReusedResetAndUnbound) {
    auto g = db->lock();
    const char* sql = "SELECT ?1";
    sqlite3_stmt* first = nullptr;
    {
        // Checking out the same SQL again returns the same raw statement, and it must come back
        // reset with its bindings cleared.
        Statement st = g->cached(sql);
        first = st.raw();
        st.bind(1, "bound");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "bound");
        // Dropped mid-result: must come back reset.
    }
    {
        Statement st = g->cached(sql);
        EXPECT_EQ(st.raw(), first);
        ASSERT_TRUE(st.step());
        EXPECT_TRUE(st.is_null(0)) << "bindings of the last use must be cleared";
    }
    // A nested use of the same text gets a statement of its own, and one of
    // the two stays in the cache afterwards.
    sqlite3_stmt* a_raw = nullptr;
    sqlite3_stmt* b_raw = nullptr;
    {
        // While a is still checked out, a second checkout of the same text gets a new statement,
        // so the two bindings do not collide.
        Statement a = g->cached(sql);
        Statement b = g->cached(sql);
        a_raw = a.raw();
        b_raw = b.raw();
        EXPECT_NE(a_raw, b_raw);
        a.bind(1, 1);
        b.bind(1, 2);
        ASSERT_TRUE(a.step());
        ASSERT_TRUE(b.step());
        EXPECT_EQ(a.int64(0), 1);
        EXPECT_EQ(b.int64(0), 2);
    }
    sqlite3_stmt* again = g->cached(sql).raw();
    EXPECT_TRUE(again == a_raw || again == b_raw);

    // A cached statement that failed is usable at its next checkout.
    g->exec("INSERT INTO t(k) VALUES('dup')");
    const char* ins = "INSERT INTO t(k) VALUES(?1)";
    {
        Statement st = g->cached(ins);
        st.bind(1, "dup");
        // The failed run must leave the cached statement fit for reuse, as the next checkout
        // shows.
        EXPECT_THROW(st.run(), Error);
    }
    {
        Statement st = g->cached(ins);
        st.bind(1, "fresh");
        st.run();
    }
    // 2 counts 'dup' plus 'fresh'; the failed insert added nothing.
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM t"), 2);

    // Moving keeps a single owner: the moved-from statement releases nothing.
    Statement moved = g->cached(sql);
    sqlite3_stmt* raw = moved.raw();
    Statement target = std::move(moved);
    // After the move, the source holds null, so only target hands the statement back.
    EXPECT_EQ(moved.raw(), nullptr);
    EXPECT_EQ(target.raw(), raw);
}

TEST_F(DbWrapper, TransactionRollsBackUnlessCommitted) {
    auto g = db->lock();
    {
        // A Transaction left without commit() rolls back when it goes out of scope.
        Transaction tx(*g);
        g->exec("INSERT INTO t(k) VALUES('dropped')");
    }
    try {
        Transaction tx(*g);
        g->exec("INSERT INTO t(k) VALUES('also dropped')");
        // The throw leaves the block before commit(), so the first 'also dropped' row is rolled
        // back as well.
        g->exec("INSERT INTO t(k) VALUES('also dropped')");  // fails: duplicate key
        tx.commit();
    } catch (const Error&) {
    }
    {
        Transaction tx(*g);
        g->exec("INSERT INTO t(k) VALUES('kept')");
        tx.commit();
    }
    // autocommit() being true shows that no transaction was left open by the three blocks above.
    EXPECT_TRUE(g->autocommit());
    EXPECT_EQ(query_rows(*g, "SELECT k FROM t"), std::vector<std::string>{"kept"});
}

TEST_F(DbWrapper, ReadSnapshotSeesOneStateAndLeavesAnOpenTransactionAlone) {
    auto other = testing::plain_connection(dir / "korvalink.sqlite");
    auto g = db->lock();
    g->exec("INSERT INTO t(k) VALUES('a')");
    {
        ReadSnapshot snapshot(*g);
        EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM t"), 1);
        // The row committed by the other connection stays invisible until the snapshot ends; after
        // that the count is 2.
        other->exec("INSERT INTO t(k) VALUES('b')");  // committed by another connection
        EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM t"), 1);
    }
    EXPECT_TRUE(g->autocommit());
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM t"), 2);
    {
        Transaction tx(*g);
        { ReadSnapshot inside(*g); }
        EXPECT_FALSE(g->autocommit());  // the caller's transaction is still open
        g->exec("INSERT INTO t(k) VALUES('d')");
    }
    // The count stays at 2 because 'd' was rolled back when tx ended.
    EXPECT_EQ(query_int(*g, "SELECT COUNT(*) FROM t"), 2);  // rolled back with it
}

TEST_F(DbWrapper, ImmediateTransactionHoldsTheWriteLockFromTheStart) {
    // Without a busy wait, the other connection fails at once on a lock conflict instead of
    // retrying.
    auto other = testing::plain_connection(dir / "korvalink.sqlite");  // no busy wait
    auto g = db->lock();
    {
        // A Deferred transaction takes the write lock only when it first writes. It has written
        // nothing, so the other connection's BEGIN IMMEDIATE succeeds.
        Transaction deferred(*g, Transaction::Mode::Deferred);
        other->exec("BEGIN IMMEDIATE; ROLLBACK;");  // nothing written yet: free
    }
    // The default mode takes the write lock at begin, so a second writer fails with a message
    // containing "locked".
    Transaction tx(*g);
    try {
        other->exec("BEGIN IMMEDIATE");
        ADD_FAILURE() << "a second writer got in";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
}

TEST_F(DbWrapper, HandleSerialisesReadModifyWrite) {
    {
        auto g = db->lock();
        kv_set(*g, "counter", "0");
    }
    std::vector<std::thread> threads;
    // 4 threads times 100 increments gives 400. Any read and write that were not covered by one
    // lock could lose an update and leave a smaller count.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 100; ++i) {
                auto g = db->lock();
                int n = std::stoi(*kv_get(*g, "counter"));
                kv_set(*g, "counter", std::to_string(n + 1));
            }
        });
    }
    for (auto& th : threads) th.join();
    auto g = db->lock();
    EXPECT_EQ(kv_get(*g, "counter"), "400");
}

TEST_F(DbWrapper, AWaiterIsServedBeforeAWriterThatTakesTheLockAgain) {
    // An import releases the lock between batches and takes it again at
    // once; a command that started waiting meanwhile must get its turn then,
    // not after the whole series.
    std::atomic<int> batches{0};
    std::atomic<bool> writer_started{false};
    // Each pass holds the lock for about 1 ms and then takes it again at once, 200 times.
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            auto g = db->lock();
            writer_started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++batches;
        }
    });
    while (!writer_started) std::this_thread::yield();
    int served_after = 0;
    {
        auto g = db->lock();
        served_after = batches.load();
    }
    writer.join();
    // served_after counts the writer's finished passes before the main thread got in. Waiting
    // behind the whole series would make it close to 200.
    EXPECT_LT(served_after, 10);
}

}  // namespace
}  // namespace orvane
