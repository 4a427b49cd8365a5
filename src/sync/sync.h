#pragma once
// What other areas may use of playlists: the page's actions on them, the
// connection check and the search index.
#include "sync/playlist_actions.h"
#include "sync/search_index.h"
