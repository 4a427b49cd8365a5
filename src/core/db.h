#pragma once
// The program's one SQLite connection behind one mutex. Every statement runs
// with the mutex held: take a `DbHandle::Guard`, then prepare, bind and step.
// No raw sqlite3_* calls outside core/db*.cpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

// One prepared statement. Finalised on destruction unless it belongs to the
// connection's cache, in which case it is only reset.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* stmt, bool cached);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are 1-based, as in SQL ("?1").
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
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

    sqlite3_stmt* raw() const { return stmt_; }

private:
    void release();
    sqlite3_stmt* stmt_ = nullptr;
    bool cached_ = false;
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
    sqlite3* raw() const { return db_; }

private:
    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// BEGIN on construction (IMMEDIATE), ROLLBACK on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& conn_;
    bool done_ = false;
};

class DbHandle {
public:
    explicit DbHandle(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}

    class Guard {
    public:
        Guard(std::mutex& m, Connection& c) : lock_(m), conn_(c) {}
        Connection& operator*() { return conn_; }
        Connection* operator->() { return &conn_; }
        Connection& conn() { return conn_; }

    private:
        std::unique_lock<std::mutex> lock_;
        Connection& conn_;
    };

    Guard lock() { return Guard(mutex_, *conn_); }

private:
    std::mutex mutex_;
    std::unique_ptr<Connection> conn_;
};

inline constexpr int kSchemaVersion = 5;

// Opens (creating when missing) the database file, applies the pragmas, the
// schema and the migrations up to version 5. Throws Error on any failure.
std::shared_ptr<DbHandle> open_database(const std::filesystem::path& path);

}  // namespace orvane
