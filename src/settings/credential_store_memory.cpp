// Credentials kept in memory for the run.
#include <map>
#include <mutex>

#include "settings/credential_store.h"

namespace orvane {

namespace {

// Entries sit in a map guarded by one mutex, so read and write may come from several threads.
class MemoryCredentialStore : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& name) override {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(name);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }

    // An empty value erases the entry, and erasing a name never stored does nothing.
    void write(const std::string& name, const std::optional<std::string>& value) override {
        std::lock_guard lock(mutex_);
        if (value) entries_[name] = *value;
        else entries_.erase(name);
    }

    std::string_view kind() const override { return "memory"; }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> entries_;
};

}  // namespace

// Each call makes an independent store, and no entries are shared between stores.
std::shared_ptr<CredentialStore> make_memory_credential_store() { return std::make_shared<MemoryCredentialStore>(); }

}  // namespace orvane
