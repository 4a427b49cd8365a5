// Credentials in the desktop's Secret Service (libsecret), one item per
// settings key, tagged with the installation's service name.
#include <libsecret/secret.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/error.h"
#include "core/log.h"
#include "core/session_bus.h"
#include "settings/credential_store.h"

namespace orvane {

namespace {

constexpr std::string_view kLogTarget = "korvalink_lib::settings";

// The schema is built on the first call, and every libsecret call gets this address and matches
// items on both the service and the name attribute. The entry with a null name ends the attribute
// list.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "org.orvane.Player.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Once per run: the user learns that secrets will not outlive the run.
void warn_memory_fallback(const std::string& why) {
    // exchange tests and sets in one step, so two threads falling back at once still log one
    // warning.
    static std::atomic<bool> warned{false};
    if (warned.exchange(true)) return;
    log::warn(kLogTarget, "no Secret Service available (" + why +
                              "); credentials are kept in memory for this run and stored ones are left untouched");
}

// Takes ownership of the GError: the message is copied before the error is freed. A null error, or
// one without a message, reads as unknown error.
std::string take_message(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// Asks the Secret Service until a write fails. From then on every call goes to a memory store
// created at that moment.
class SecretCredentialStore : public CredentialStore {
public:
    SecretCredentialStore(std::string service, SecretService* connection)
        : service_(std::move(service)), connection_(connection) {}
    // Releases the reference that open_system_credential_store obtained from
    // secret_service_get_sync and handed to this store.
    ~SecretCredentialStore() override {
        if (connection_) g_object_unref(connection_);
    }

    std::optional<std::string> read(const std::string& name) override {
        std::lock_guard lock(mutex_);
        // After fallback, reads see only the values written to memory in this run.
        if (fallback_) return fallback_->read(name);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service",
                                                    service_.c_str(), "name", name.c_str(), nullptr);
        // The name is remembered so that a later removal under it leaves the stored item in place.
        if (error) {
            unreadable_.insert(name);
            log::warn(kLogTarget, "could not read the credential " + name + ": " + take_message(error));
            return std::nullopt;
        }
        if (!secret) return std::nullopt;
        std::string value(secret);
        secret_password_free(secret);
        return value;
    }

    void write(const std::string& name, const std::optional<std::string>& value) override {
        std::lock_guard lock(mutex_);
        if (fallback_) {
            // After fallback a removal changes nothing; only stores reach memory.
            if (value) fallback_->write(name, value);
            return;
        }
        GError* error = nullptr;
        if (value) {
            std::string label = "Orvane Player: " + name;
            secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       value->c_str(), nullptr, &error, "service", service_.c_str(), "name",
                                       name.c_str(), nullptr);
            if (!error) {
                // A successful store makes the item known again, so later removals are no longer
                // held back.
                unreadable_.erase(name);
                return;
            }
        } else {
            // The load could not see this item, so clearing it would lose a secret.
            if (unreadable_.count(name)) return;
            secret_password_clear_sync(credential_schema(), nullptr, &error, "service", service_.c_str(), "name",
                                       name.c_str(), nullptr);
            if (!error) return;
        }
        // The service went away or refuses: keep the run going on memory,
        // leaving whatever it stores untouched.
        warn_memory_fallback(take_message(error));
        // The value that failed to reach the service goes to memory, so this run still reads it.
        fallback_ = make_memory_credential_store();
        if (value) fallback_->write(name, value);
    }

    std::string_view kind() const override {
        std::lock_guard lock(mutex_);
        return fallback_ ? "memory" : "secret";
    }

private:
    mutable std::mutex mutex_;
    std::string service_;
    SecretService* connection_;
    std::set<std::string> unreadable_;
    std::shared_ptr<CredentialStore> fallback_;
};

}  // namespace

// Failure paths return a memory store instead of throwing, and the single warning is shared with
// the fallbacks in write.
std::shared_ptr<CredentialStore> open_system_credential_store(const std::string& service) {
    if (!session_bus_configured()) {
        warn_memory_fallback("no D-Bus session bus");
        return make_memory_credential_store();
    }
    GError* error = nullptr;
    SecretService* connection = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!connection) {
        warn_memory_fallback(take_message(error));
        return make_memory_credential_store();
    }
    if (error) g_error_free(error);
    return std::make_shared<SecretCredentialStore>(service, connection);
}

std::shared_ptr<CredentialStore> default_credential_store() { return open_system_credential_store("orvane-player"); }

}  // namespace orvane
