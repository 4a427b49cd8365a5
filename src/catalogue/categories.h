#pragma once
// The category lists beside the channel list and above the film and series
// grids, in the provider's order, each with the number of items it holds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane {

class Connection;

struct CategoryItem {
    std::string category_id;
    std::string name;
    std::optional<std::string> parent_id;
    std::int64_t count = 0;
};

Json category_item_to_json(const CategoryItem& item);
Json category_items_to_json(const std::vector<CategoryItem>& items);

// The caller holds the database lock. Adult-only categories are left out
// while hide_adult is set; with archive_only the counts are of catch-up
// channels and empty categories are left out.
std::vector<CategoryItem> live_categories(Connection& conn, const std::string& playlist_id, bool hide_adult,
                                          bool archive_only);
// kind "series" reads the series, any other kind the films.
std::vector<CategoryItem> vod_categories(Connection& conn, const std::string& playlist_id, const std::string& kind,
                                         bool hide_adult);

// The statement texts, for the plan checks.
extern const char* const kLiveCategoriesSql;
std::string vod_categories_sql(const std::string& kind);

}  // namespace orvane
