/*
 * Looks up an embedded asset by exact path with a linear scan; answers null when no path matches.
 */
#include "shell/asset_table.h"

namespace orvane {

const Asset* find_asset(std::string_view path) {
    for (const Asset& asset : asset_table())
        if (asset.path == path) return &asset;
    return nullptr;
}

}  // namespace orvane
