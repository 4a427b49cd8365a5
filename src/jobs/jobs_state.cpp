/*
 * Answers the jobs state from the application state, passing a factory for a fresh one.
 */
#include "jobs/jobs_state.h"

#include "core/app_state.h"

namespace orvane {

JobsState& jobs_state(AppState& state) {
    return state.jobs.get([] { return std::make_shared<JobsState>(); });
}

}  // namespace orvane
