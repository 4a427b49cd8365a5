#pragma once
// The program's one SQLite connection behind one mutex. Every statement runs
// with the mutex held: take a `DbHandle::Guard`, then prepare, bind and step.
// No raw sqlite3_* calls outside core/db*.cpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

class Connection;

// What a column holds in the current row.
enum class ColumnType { Integer, Real, Text, Blob, Null };

// One prepared statement. Finalised on destruction unless it belongs to the
// connection's cache, in which case it is reset, unbound and handed back.
// A statement must not outlive its connection.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* stmt, bool cached);
    // A statement checked out of `home`'s cache under `key`; returned there
    // when dropped.
    Statement(sqlite3_stmt* stmt, Connection* home, std::string key);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are 1-based, as in SQL ("?1").
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    // Any other integer type (sizes, counters); bool binds as 0 or 1.
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, int> && !std::is_same_v<T, std::int64_t>)
    Statement& bind(int index, T value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::optional<std::string>& text);
    Statement& bind(int index, const std::optional<std::int64_t>& value);

    // Advances one row: true while a row is available, false when done.
    bool step();
    // Steps to the end (for statements that return no rows).
    void run();
    void reset();

    bool is_null(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;  // NULL reads as ""
    std::optional<std::string> opt_text(int column) const;
    std::optional<std::int64_t> opt_int64(int column) const;
    int column_count() const;
    ColumnType column_type(int column) const;
    std::string column_name(int column) const;
    // Index of the column with this name in the result, or -1.
    int column_index(std::string_view name) const;

    sqlite3_stmt* raw() const { return stmt_; }

private:
    void release();
    [[noreturn]] void fail(const char* what, int rc) const;
    sqlite3_stmt* stmt_ = nullptr;
    bool cached_ = false;
    Connection* home_ = nullptr;
    std::string cache_key_;
    // The result's column names, read once: rows of one query are mapped
    // by name, field after field.
    mutable std::vector<std::string> column_names_;
};

class Connection {
public:
    explicit Connection(sqlite3* db);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one or more statements with no parameters.
    void exec(std::string_view sql);
    // A fresh statement, finalised when dropped.
    Statement prepare(std::string_view sql);
    // A statement from the connection's cache, reset and unbound when dropped.
    Statement cached(std::string_view sql);

    std::int64_t last_insert_rowid() const;
    int changes() const;
    // True outside any transaction.
    bool autocommit() const;
    sqlite3* raw() const { return db_; }

private:
    friend class Statement;
    // Takes back a statement handed out by cached(); finalises it when the
    // slot is taken or the cache is full.
    void give_back(std::string sql, sqlite3_stmt* stmt);

    sqlite3* db_;
    // Statements idle in the cache. One checked out is removed from here, so a
    // nested use of the same SQL gets a second statement of its own.
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// BEGIN on construction (IMMEDIATE unless asked otherwise), ROLLBACK on
// destruction unless committed.
class Transaction {
public:
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Connection& conn, Mode mode = Mode::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& conn_;
    bool done_ = false;
};

// Runs the reads made while it lives in one read transaction, so they all
// see the same state of the database (a count agrees with its page) and the
// file is locked once rather than once per statement. For reads only: a write
// inside it can fail once another connection has written. Does nothing inside
// a transaction that is already open.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& conn);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection* conn_ = nullptr;
};

// A mutex that serves waiters in arrival order. A plain mutex lets a writer
// that releases and re-takes it between batches win again and again, so a
// short command could wait through a whole series of batches.
class FairMutex {
public:
    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        const std::uint64_t ticket = next_ticket_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

class DbHandle {
public:
    explicit DbHandle(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}

    class Guard {
    public:
        Guard(FairMutex& m, Connection& c) : lock_(m), conn_(c) {}
        Connection& operator*() { return conn_; }
        Connection* operator->() { return &conn_; }
        Connection& conn() { return conn_; }

    private:
        std::unique_lock<FairMutex> lock_;
        Connection& conn_;
    };

    Guard lock() { return Guard(mutex_, *conn_); }

private:
    FairMutex mutex_;
    std::unique_ptr<Connection> conn_;
};

inline constexpr int kSchemaVersion = 5;

// Opens (creating when missing) the database file, applies the pragmas, the
// schema and the migrations up to version 5. Throws Error on any failure.
// The file and its -wal/-shm companions are kept private to the user (0600).
std::shared_ptr<DbHandle> open_database(const std::filesystem::path& path);

// Whether `table` has a column named `column` (byte for byte); false for a
// missing table. Throws Error when the query fails.
bool column_exists(Connection& conn, std::string_view table, std::string_view column);

}  // namespace orvane
