#pragma once
// Strict column reads by name for the catalogue's row mappings: a required
// column that is NULL, or any column holding another storage type than the
// one expected, fails the mapping with Error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/db.h"

namespace orvane::row {

// Index of the column, or -1 when the result has none of that name.
int column(const Statement& row, std::string_view name);

std::string text(const Statement& row, std::string_view name);
std::optional<std::string> opt_text(const Statement& row, std::string_view name);
std::int64_t integer(const Statement& row, std::string_view name);
std::optional<std::int64_t> opt_integer(const Statement& row, std::string_view name);
// A real column also accepts an integer (SQLite stores 7.0 as 7 in REAL
// columns' affinity only when it fits; both are numbers).
std::optional<double> opt_real(const Statement& row, std::string_view name);
bool flag(const Statement& row, std::string_view name);
// Optional columns of joins: absent, NULL or unreadable give the default.
bool loose_flag(const Statement& row, std::string_view name);
std::optional<double> loose_real(const Statement& row, std::string_view name);
std::optional<std::int64_t> loose_integer(const Statement& row, std::string_view name);

}  // namespace orvane::row
