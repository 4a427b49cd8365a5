#pragma once
// Every record keeps the key order it defines, so the program's JSON value
// type preserves insertion order.
#include <nlohmann/json.hpp>

namespace orvane {
using Json = nlohmann::ordered_json;
}
