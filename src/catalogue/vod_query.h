#pragma once
// The film and series lists of one playlist: filtered, sorted and paged,
// read from the stored catalogue or, for a portal listed on demand, from the
// stored positions of the portal's own list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/viewer.h"
#include "core/json.h"

namespace orvane {

class Connection;

struct VodQuery {
    std::string playlist_id;
    std::optional<std::string> category_id;
    bool favorites = false;
    std::optional<std::string> search;
    std::string sort = "added_desc";
    std::int64_t offset = 0;
    std::int64_t limit = 60;
};

// Every key optional; unknown keys ignored; throws Error for a value of the
// wrong type (offset and limit must be JSON integers within i64).
VodQuery vod_query_from_value(const Json& value);

// Which list: films or series.
enum class VodKind { Movie, Series };

// The portal list a page is read from (the four parts of its key).
struct VodListKey {
    std::string kind, category, sort, search;
};

// Page size as asked: at least 1, at most 2000.
std::int64_t vod_page_limit(const VodQuery& query);

// Conditions and the join of the stored list, appending their parameters.
struct VodWhere {
    std::optional<std::string> join;
    std::vector<std::string> conditions;
};
VodWhere vod_where_clause(const std::string& table, const VodQuery& query, const std::optional<VodListKey>& key,
                          bool hide_adult, std::vector<std::string>& params);
std::string vod_order_by(const std::string& sort, VodKind kind);
std::string stalker_list_order_by(const std::string& sort, const std::string& table);

// One page as JSON items, with the total (the portal's when given, else the
// count of the filtered set). The caller holds the database lock.
struct VodListPage {
    Json items = Json::array();
    std::int64_t total = 0;
};
VodListPage query_vod_page(Connection& conn, const Viewer& viewer, VodKind kind, const VodQuery& query,
                       const std::optional<VodListKey>& key, std::optional<std::int64_t> portal_total);

// The statement texts of a page (count and page), for the plan checks.
struct VodSql {
    std::string count, page;
    std::vector<std::string> params;
};
VodSql vod_page_sql(const Viewer& viewer, VodKind kind, const VodQuery& query, const std::optional<VodListKey>& key);

}  // namespace orvane
