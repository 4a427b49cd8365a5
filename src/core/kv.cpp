// The key-value table: one text value per text key.
#include "core/kv.h"

#include "core/db.h"
#include "core/error.h"

namespace orvane {

std::optional<std::string> kv_get(Connection& conn, std::string_view key) {
    Statement st = conn.prepare("SELECT value FROM kv WHERE key=?1");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    // TEXT affinity turns numbers into text on insert, so anything else here
    // is a value that some writer stored as a blob.
    if (st.column_type(0) != ColumnType::Text) {
        throw Error("kv value of key " + std::string(key) + " is not text");
    }
    return st.text(0);
}

void kv_set(Connection& conn, std::string_view key, std::string_view value) {
    Statement st = conn.prepare(
        "INSERT INTO kv(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    st.bind(1, key).bind(2, value);
    st.run();
}

}  // namespace orvane
