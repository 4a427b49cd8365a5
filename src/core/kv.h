#pragma once
// Small shared state by text key in the table `kv`. Runs on a connection the
// caller has locked.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class Connection;

std::optional<std::string> kv_get(Connection& conn, std::string_view key);
void kv_set(Connection& conn, std::string_view key, std::string_view value);

}  // namespace orvane
