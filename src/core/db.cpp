// RAII wrapper over the SQLite C interface: statements, the connection with
// its statement cache, and transactions.
#include "core/db.h"

#include <sqlite3.h>

#include <utility>

#include "core/error.h"

namespace orvane {

namespace {

// Upper bound of idle statements kept per connection. The batch writers use a
// handful of fixed texts; anything beyond this is finalised when dropped.
constexpr std::size_t kStatementCacheLimit = 64;

// The connection's latest message carries detail such as the table or constraint; without a
// connection only the code's generic text is available.
std::string sqlite_message(sqlite3* db, int rc) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // errmsg can lag behind rc when another call on the connection ran in
    // between (e.g. a reset); fall back to the code's own text then.
    if (msg.empty() || msg == "not an error") msg = sqlite3_errstr(rc);
    return msg;
}

// Prepares exactly one statement; trailing blanks and semicolons are allowed,
// a second statement is a programming error reported as such.
sqlite3_stmt* prepare_one(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length is passed, so the view need not end with a NUL; tail points just past the first
    // statement.
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite_message(db, rc);
        sqlite3_finalize(stmt);
        throw Error(msg);
    }
    // SQLite succeeds with a null statement when the text holds only blanks or comments, which
    // would leave nothing to run.
    if (!stmt) throw Error("empty SQL statement");
    const char* end = sql.data() + sql.size();
    // Example: "SELECT 1;;\n" passes, while "SELECT 1; SELECT 2" fails at the second S. A trailing
    // comment also fails, since only blanks and semicolons are allowed.
    for (const char* p = tail; p && p < end; ++p) {
        if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';') {
            sqlite3_finalize(stmt);
            throw Error("more than one SQL statement given to prepare");
        }
    }
    return stmt;
}

}  // namespace

// ---- Statement ------------------------------------------------------------

Statement::Statement(sqlite3_stmt* stmt, bool cached) : stmt_(stmt), cached_(cached) {}

// A statement taken from a connection's cache keeps that connection and its SQL text, so release
// can hand it back.
Statement::Statement(sqlite3_stmt* stmt, Connection* home, std::string key)
    : stmt_(stmt), cached_(true), home_(home), cache_key_(std::move(key)) {}

// The moved-from statement is left empty, so its destructor neither finalises nor returns the
// handle a second time.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      cached_(std::exchange(other.cached_, false)),
      home_(std::exchange(other.home_, nullptr)),
      cache_key_(std::move(other.cache_key_)),
      column_names_(std::move(other.column_names_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The handle this statement held is returned or finalised first, before it takes the
        // other's.
        release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        cached_ = std::exchange(other.cached_, false);
        home_ = std::exchange(other.home_, nullptr);
        cache_key_ = std::move(other.cache_key_);
        column_names_ = std::move(other.column_names_);
    }
    return *this;
}

Statement::~Statement() { release(); }

// Cached statements are reset and unbound before going back, so the next user starts a fresh run
// with no old values; uncached ones are finalised. The column names are cleared because the next
// statement may have other columns.
void Statement::release() {
    column_names_.clear();
    if (!stmt_) return;
    sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
    if (cached_) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (home_) {
            home_->give_back(std::move(cache_key_), stmt);
            home_ = nullptr;
        }
        // Without a home the cache still owns it: only reset.
    } else {
        sqlite3_finalize(stmt);
    }
    cached_ = false;
}

// Turns a failed call into an Error prefixed with the step that failed, such as "bind: ...".
void Statement::fail(const char* what, int rc) const {
    sqlite3* db = stmt_ ? sqlite3_db_handle(stmt_) : nullptr;
    std::string msg = sqlite_message(db, rc);
    throw Error(std::string(what) + ": " + msg);
}

// Each bind throws on failure, for instance an index beyond the statement's parameters, and
// returns *this so binds can be chained.
Statement& Statement::bind(int index, std::nullptr_t) {
    int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) fail("bind", rc);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail("bind", rc);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) fail("bind", rc);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // data() of an empty view may be null, which SQLite would bind as NULL.
    const char* data = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may end before the
    // statement runs.
    int rc = sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) fail("bind", rc);
    return *this;
}

// An empty optional binds SQL NULL, which lets a query test "?1 IS NULL" for an absent filter.
Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) return bind(index, std::string_view(*text));
    return bind(index, nullptr);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
    if (value) return bind(index, *value);
    return bind(index, nullptr);
}

// true means a row is ready to read; false means the statement has finished.
bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string msg = sqlite_message(sqlite3_db_handle(stmt_), rc);
    // Leave the statement ready for another run, as a cached one must be.
    sqlite3_reset(stmt_);
    throw Error(msg);
}

// Runs the statement to completion and skips any rows, for statements whose results are not read.
void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

// A NULL column reads as empty text. The byte count is taken after the text call, since that call
// may convert the value and change its size.
std::string Statement::text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    if (!p) return {};
    int n = sqlite3_column_bytes(stmt_, column);
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

// Tells NULL apart from empty text, which text() alone cannot do.
std::optional<std::string> Statement::opt_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Statement::opt_int64(int column) const {
    if (is_null(column)) return std::nullopt;
    return int64(column);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

ColumnType Statement::column_type(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER: return ColumnType::Integer;
        case SQLITE_FLOAT: return ColumnType::Real;
        case SQLITE_TEXT: return ColumnType::Text;
        case SQLITE_BLOB: return ColumnType::Blob;
        default: return ColumnType::Null;
    }
}

std::string Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? std::string(name) : std::string();
}

// Names are read once, on the first lookup, and kept until release; the first match wins for
// duplicate names, and -1 means no such column.
int Statement::column_index(std::string_view name) const {
    if (column_names_.empty()) {
        const int n = column_count();
        column_names_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) column_names_.push_back(column_name(i));
    }
    for (std::size_t i = 0; i < column_names_.size(); ++i)
        if (column_names_[i] == name) return static_cast<int>(i);
    return -1;
}

// ---- Connection -----------------------------------------------------------

Connection::Connection(sqlite3* db) : db_(db) {}

// Only idle cached statements are finalised here; statements still held by Statement objects are
// not in the cache and end with those objects.
Connection::~Connection() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
    // close_v2 defers the close should a statement still be alive somewhere.
    sqlite3_close_v2(db_);
}

// sqlite3_exec runs every statement in the text, unlike prepare, and needs a NUL-terminated copy.
void Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? std::string(err) : sqlite_message(db_, rc);
        sqlite3_free(err);
        throw Error(msg);
    }
}

Statement Connection::prepare(std::string_view sql) { return Statement(prepare_one(db_, sql), false); }

// A cached statement leaves the cache while in use, so two users of the same SQL never share one
// handle: a second request made while the first is out prepares a new one.
Statement Connection::cached(std::string_view sql) {
    std::string key(sql);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        sqlite3_stmt* stmt = it->second;
        cache_.erase(it);
        return Statement(stmt, this, std::move(key));
    }
    sqlite3_stmt* stmt = prepare_one(db_, sql);
    return Statement(stmt, this, std::move(key));
}

// Finalises instead of keeping the statement when 64 idle statements are already kept or one for
// this SQL is already back, as happens after two overlapping uses.
void Connection::give_back(std::string sql, sqlite3_stmt* stmt) {
    if (cache_.size() >= kStatementCacheLimit || cache_.count(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    cache_.emplace(std::move(sql), stmt);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int Connection::changes() const { return sqlite3_changes(db_); }

// true when no transaction is open on the connection.
bool Connection::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

// ---- Transaction ----------------------------------------------------------

Transaction::Transaction(Connection& conn, Mode mode) : conn_(conn) {
    // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails at the start rather
    // than midway; plain BEGIN defers locking until the first access.
    conn_.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

// Without a commit the destructor rolls back; errors are swallowed because a destructor must not
// throw.
Transaction::~Transaction() {
    if (done_) return;
    // Some errors (a full disk, an interrupt) end the transaction inside
    // SQLite already; a ROLLBACK then has nothing to undo.
    if (!conn_.autocommit()) {
        try {
            conn_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

// done_ is set only after COMMIT succeeds, so a failed commit still leads to a rollback in the
// destructor.
void Transaction::commit() {
    conn_.exec("COMMIT");
    done_ = true;
}

// ---- ReadSnapshot ---------------------------------------------------------

ReadSnapshot::ReadSnapshot(Connection& conn) {
    // Inside an open transaction the reads already see one state, so nothing is begun and the
    // destructor leaves the outer transaction alone.
    if (!conn.autocommit()) return;
    conn.exec("BEGIN");
    conn_ = &conn;
}

ReadSnapshot::~ReadSnapshot() {
    // When SQLite has already ended the transaction, there is nothing left to close.
    if (!conn_ || conn_->autocommit()) return;
    try {
        // COMMIT only ends a read-only transaction; when it fails, ROLLBACK is tried, and its
        // errors are dropped too.
        conn_->exec("COMMIT");
    } catch (...) {
        try {
            conn_->exec("ROLLBACK");
        } catch (...) {
        }
    }
}

// ---- column_exists --------------------------------------------------------

bool column_exists(Connection& conn, std::string_view table, std::string_view column) {
    // The table-valued form takes the name as a parameter, so no name can
    // change what the statement does.
    Statement st = conn.prepare("SELECT name FROM pragma_table_info(?1)");
    st.bind(1, table);
    while (st.step()) {
        // Only text names are compared; rows are read until a match or the end.
        if (st.column_type(0) != ColumnType::Text) continue;
        if (st.text(0) == column) return true;
    }
    return false;
}

}  // namespace orvane
