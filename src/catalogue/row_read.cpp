/*
 * Reads result columns by name with one policy per reader. The strict readers throw Error for a
 * missing column, for a NULL where a value is required, or for a storage type other than the
 * expected one. The loose readers turn each of those cases into their default instead. text and
 * integer build on their optional forms, and flag builds on integer.
 */
#include "catalogue/row_read.h"

#include "core/error.h"

namespace orvane::row {

namespace {

// Shared by the strict readers so that an absent or misspelled column fails with its name instead
// of reading at index -1.
int need(const Statement& row, std::string_view name) {
    int i = row.column_index(name);
    if (i < 0) throw Error("no column named " + std::string(name));
    return i;
}

[[noreturn]] void wrong_type(std::string_view name, const char* wanted) {
    throw Error("invalid column type for " + std::string(name) + ": expected " + wanted);
}

}  // namespace

int column(const Statement& row, std::string_view name) { return row.column_index(name); }

std::optional<std::string> opt_text(const Statement& row, std::string_view name) {
    int i = need(row, name);
    switch (row.column_type(i)) {
        case ColumnType::Null: return std::nullopt;
        case ColumnType::Text: return row.text(i);
        // Any other storage type, such as an integer in a text column, throws rather than being
        // converted.
        default: wrong_type(name, "text");
    }
}

std::string text(const Statement& row, std::string_view name) {
    auto v = opt_text(row, name);
    if (!v) throw Error("unexpected NULL in column " + std::string(name));
    return *v;
}

std::optional<std::int64_t> opt_integer(const Statement& row, std::string_view name) {
    int i = need(row, name);
    switch (row.column_type(i)) {
        case ColumnType::Null: return std::nullopt;
        case ColumnType::Integer: return row.int64(i);
        default: wrong_type(name, "integer");
    }
}

std::int64_t integer(const Statement& row, std::string_view name) {
    auto v = opt_integer(row, name);
    if (!v) throw Error("unexpected NULL in column " + std::string(name));
    return *v;
}

std::optional<double> opt_real(const Statement& row, std::string_view name) {
    int i = need(row, name);
    switch (row.column_type(i)) {
        case ColumnType::Null: return std::nullopt;
        case ColumnType::Real:
        case ColumnType::Integer: return row.real(i);
        default: wrong_type(name, "real");
    }
}

// Any non-zero value means true, so 2 gives true; a NULL or missing column throws, as it does for
// integer.
bool flag(const Statement& row, std::string_view name) { return integer(row, name) != 0; }

bool loose_flag(const Statement& row, std::string_view name) {
    int i = row.column_index(name);
    // A real 1.0 or a text "1" also gives false here, because only the integer storage type is
    // read.
    if (i < 0 || row.column_type(i) != ColumnType::Integer) return false;
    return row.int64(i) != 0;
}

std::optional<double> loose_real(const Statement& row, std::string_view name) {
    int i = row.column_index(name);
    if (i < 0) return std::nullopt;
    auto t = row.column_type(i);
    if (t != ColumnType::Real && t != ColumnType::Integer) return std::nullopt;
    return row.real(i);
}

std::optional<std::int64_t> loose_integer(const Statement& row, std::string_view name) {
    int i = row.column_index(name);
    if (i < 0 || row.column_type(i) != ColumnType::Integer) return std::nullopt;
    return row.int64(i);
}

}  // namespace orvane::row
