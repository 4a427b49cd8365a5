#pragma once
// Who is looking: the active profile and whether adult items are left out.
// The command glue works it out once per request and hands it to the
// catalogue queries, which never see the application state.
#include <string>

namespace orvane {

struct Viewer {
    std::string profile_id = "main";
    bool hide_adult = false;
};

}  // namespace orvane
