// The vendor's public information: the latest Android package, handed to
// the page unchanged.
#include "core/app_state.h"
#include "core/http.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"

namespace orvane {

namespace {

// The document is small; anything nested deeper than this is not it.
constexpr int kMaxInfoDepth = 128;

}  // namespace

Json check_android_update(AppState& state) {
    HttpRequest request;
    request.url = report_base_url() + kPublicInfoPath;
    HttpResponse response = state.http.send(request);
    if (response.status >= 400 && response.status <= 599)
        throw Error("HTTP status " + std::to_string(response.status) + " from the release information service");
    Json document = parse_json(response.body, kMaxInfoDepth);
    if (!document.is_object()) return nullptr;
    auto it = document.find("latestAndroid");
    return it == document.end() ? Json(nullptr) : *it;
}

}  // namespace orvane
