#pragma once
// Where the user's secrets inside the settings live instead of settings.json:
// the desktop's Secret Service (credential_store_secret.cpp), or memory for
// the run when none is reachable (credential_store_memory.cpp).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The secret stored under name; none when there is no entry or it could
    // not be read.
    virtual std::optional<std::string> read(const std::string& name) = 0;

    // Stores value under name, replacing any entry; none removes the entry.
    // An entry whose read failed in this run is never removed, so a save
    // cannot drop what the load could not see. Throws Error on failure.
    virtual void write(const std::string& name, const std::optional<std::string>& value) = 0;

    // "secret" for the Secret Service, "memory" otherwise.
    virtual std::string_view kind() const = 0;
};

// Entries live for the life of the store only.
std::shared_ptr<CredentialStore> make_memory_credential_store();

// The Secret Service of the desktop session, entries tagged with service
// (one service per installation; tests use their own). Without a reachable
// Secret Service: a memory store, with one warning in the log.
std::shared_ptr<CredentialStore> open_system_credential_store(const std::string& service = "orvane-player");

// The system credential store of this installation.
std::shared_ptr<CredentialStore> default_credential_store();

}  // namespace orvane
