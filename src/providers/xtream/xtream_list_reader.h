#pragma once
// The streamed reader of one panel list: one JSON element in memory at a
// time, handed to a callback as it completes. Private to the Xtream import.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"

namespace orvane {

class BodyReader;

struct ListReadResult {
    bool top_is_array = false;  // false: the answer was some other JSON value
};

// Calls on_element for every element of a top-level array (nothing for any
// other value). on_element may throw to stop the read; its exception passes
// through unchanged. Throws Error with the panel texts for an empty, HTML,
// malformed or broken-off body.
ListReadResult read_json_list(BodyReader& reader, const std::function<void(Json&)>& on_element);

}  // namespace orvane
