#pragma once
// What other areas may use of playlists and imports.
#include "sync/download.h"
#include "sync/names.h"
#include "sync/background_import.h"
#include "sync/import_run.h"
#include "sync/playlist.h"
#include "sync/playlist_actions.h"
#include "sync/progress.h"
#include "sync/refresh.h"
#include "sync/search_index.h"
