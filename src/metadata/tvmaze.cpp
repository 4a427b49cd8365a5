// TVmaze: the one show that best matches a title, with its episodes.
#include "core/app_state.h"
#include "metadata/metadata.h"
#include "metadata/metadata_internal.h"

namespace orvane {

Json tvmaze_search(AppState& state, const std::string& query) {
    HttpRequest request;
    request.url = metadata::with_query(metadata::tvmaze_base() + "/singlesearch/shows",
                                       {{"q", query}, {"embed", "episodes"}});
    return metadata::parse_answer(metadata::send_request(state.http, request), request.url);
}

}  // namespace orvane
