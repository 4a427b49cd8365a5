/*
 * Hands a task to the worker pool of the shared runtime.
 */
#include "core/app_state.h"

namespace orvane {

void spawn_task(AppState& state, std::function<void()> task) { state.runtime->spawn(std::move(task)); }

}  // namespace orvane
