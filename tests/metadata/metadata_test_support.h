#pragma once
// The metadata commands driven through the real dispatcher, on a real
// database and settings store, against the fake services.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_metadata.h"
#include "settings/settings_store.h"
#include "sync/test_playlists_support.h"

namespace orvane::testing {

class MetadataApp : public CommandApp {
public:
    AppState& state() { return app.state(); }

    void set_metadata(const std::function<void(MetadataSettings&)>& change) {
        update_settings(*state().settings, [&](Settings& s) { change(s.metadata); });
    }
    MetadataSettings metadata() { return state().settings->snapshot().metadata; }

    fake::FakeMetadataServices services;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace orvane::testing
