#pragma once
// The live settings record behind its reader/writer lock, and its file.
// (The record itself is in settings.h.)
//
// Start-up:
//   auto credentials = open_system_credential_store();
//   auto record = load_settings(data_dir, *credentials);
//   state.settings = std::make_shared<SettingsStore>(data_dir / "settings.json", record, credentials);
#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <cstdint>

#include "settings/settings.h"

namespace orvane {

class CredentialStore;

// The record of settings.json in the data folder, its credentials filled in
// from the credential store and its profiles normalised. Never fails: a
// missing file gives the defaults; an unreadable or invalid one gives the
// defaults with a warning in the log, and is left untouched.
Settings load_settings(const std::filesystem::path& data_dir, CredentialStore& credentials);

// Writes the record to path atomically (a sibling "json.tmp" file, flushed,
// then renamed over it; mode 0600), its credentials to the credential store
// and null for them in the file. Throws Error with the system's message.
void save_settings(const std::filesystem::path& path, const Settings& record, CredentialStore& credentials);

// Cheap to copy: copies share the same path and the same locked record.
class SettingsStore {
public:
    SettingsStore(std::filesystem::path path, Settings initial, std::shared_ptr<CredentialStore> credentials);

    Settings snapshot() const;
    // Applies change under the write lock and normalises the profiles, then
    // saves a copy; answers that copy. Throws the save's Error; the change
    // stays in force in memory either way.
    Settings update(const std::function<void(Settings&)>& change);
    // Puts record (profiles normalised) in force, then saves it; as update.
    Settings replace(Settings record);
    const std::filesystem::path& path() const;

private:
    struct Shared;
    void save(Settings& copy, std::uint64_t version);
    std::shared_ptr<Shared> shared_;
};

inline Settings settings_snapshot(const SettingsStore& store) { return store.snapshot(); }
inline Settings update_settings(SettingsStore& store, const std::function<void(Settings&)>& change) {
    return store.update(change);
}
inline Settings replace_settings(SettingsStore& store, Settings record) { return store.replace(std::move(record)); }

}  // namespace orvane
