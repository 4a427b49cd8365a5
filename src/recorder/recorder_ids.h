#pragma once
// New ids of recordings and reminders.
#include <string>

#include "core/uuid.h"

namespace orvane {

inline std::string new_recording_id() { return new_uuid(); }

}  // namespace orvane
