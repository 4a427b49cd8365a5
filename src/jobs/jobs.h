#pragma once
// What other areas may use of the orchestration across areas: the import
// run of a playlist, refreshes, the start-up refresh and the background import.
#include "jobs/add_playlist.h"
#include "jobs/background_import.h"
#include "jobs/import_run.h"
#include "jobs/jobs_state.h"
#include "jobs/refresh.h"
