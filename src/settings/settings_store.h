#pragma once
// The live settings record behind its reader/writer lock, and its file.
// (The record itself is in settings.h.)
#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "settings/settings.h"

namespace orvane {

class CredentialStore;

Settings load_settings(const std::filesystem::path& data_dir, CredentialStore& credentials);

class SettingsStore {
public:
    SettingsStore(std::filesystem::path path, Settings initial, std::shared_ptr<CredentialStore> credentials);

    Settings snapshot() const;
    // Applies change under the write lock, then saves; answers the changed copy.
    Settings update(const std::function<void(Settings&)>& change);
    Settings replace(Settings record);
    const std::filesystem::path& path() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

inline Settings settings_snapshot(const SettingsStore& store) { return store.snapshot(); }

}  // namespace orvane
