#pragma once
// The two shared HTTP clients, built from the settings as they are at start.
#include "core/http.h"

namespace orvane {

struct Settings;

// The user agent and the proxy of the settings. Throws Error for a proxy
// address the client cannot take.
HttpClient build_http_client(const Settings& settings, bool follow_redirects);

}  // namespace orvane
