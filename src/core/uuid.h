#pragma once
// New ids: random version-4 UUIDs.
#include <string>

namespace orvane {

// Hyphenated, lower case. Throws Error when the system has no random source.
std::string new_uuid();

}  // namespace orvane
