#pragma once
// The background import: every playlist whose last import is older than the
// configured interval is imported (after waiting, at most 30 minutes, for
// playback to end), then stale guides are refreshed and the keyword
// recording rules applied. Started by the scheduler with `import_running` set.
#include <chrono>
#include <functional>

#include "jobs/import_run.h"

namespace orvane {

struct AppState;

struct BackgroundImportOptions {
    ImportRunOptions run;
    // The pause between two looks at playback (tests advance a clock here).
    std::function<void(std::chrono::milliseconds)> sleep;
    std::chrono::milliseconds poll{3000};
    std::chrono::seconds max_wait{1800};
};

// Blocking; run it as a task. Clears `import_running` when it ends, whatever happens.
void run_due_imports(AppState& state, const BackgroundImportOptions& options = {});

}  // namespace orvane
