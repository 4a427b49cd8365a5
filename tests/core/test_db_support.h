#pragma once
// Helpers for the database tests: a scratch folder, a plain connection to
// build files the way earlier releases left them, and small query helpers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/db.h"
#include "support/scratch_dir.h"

namespace orvane::testing {

using ScratchDir = test::ScratchDir;

// A connection with none of the program's settings, standing in for an
// earlier release or another process.
inline std::unique_ptr<Connection> plain_connection(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw std::runtime_error(msg);
    }
    return std::make_unique<Connection>(db);
}

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds a database file from one of the scripts in tests/data/db.
inline void build_from_script(const std::filesystem::path& file, const std::string& script) {
    auto conn = plain_connection(file);
    conn->exec(read_file(std::filesystem::path(ORVANE_TEST_DATA_DIR) / "db" / script));
}

inline std::int64_t query_int(Connection& conn, const std::string& sql) {
    Statement st = conn.prepare(sql);
    if (!st.step()) throw std::runtime_error("no row: " + sql);
    return st.int64(0);
}

inline std::string query_text(Connection& conn, const std::string& sql) {
    Statement st = conn.prepare(sql);
    if (!st.step()) throw std::runtime_error("no row: " + sql);
    return st.text(0);
}

// Every row of a query, each row's columns joined with "|" (NULL as "∅").
inline std::vector<std::string> query_rows(Connection& conn, const std::string& sql) {
    std::vector<std::string> rows;
    Statement st = conn.prepare(sql);
    while (st.step()) {
        std::string row;
        for (int i = 0; i < st.column_count(); ++i) {
            if (i) row += "|";
            row += st.is_null(i) ? std::string("∅") : st.text(i);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace orvane::testing
