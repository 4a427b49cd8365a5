// The settings store: one live record behind a reader/writer lock, saved to
// settings.json after each change. Saves are serialised and versioned so
// that the file always ends with the newest record, whatever order
// overlapping saves reach the disk in.
#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "core/error.h"
#include "core/log.h"
#include "core/private_files.h"
#include "settings/profile_list.h"
#include "settings/credential_store.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "korvalink_lib::settings";

Error system_error(int code) { return Error(std::strerror(code)); }

enum class ReadOutcome { Ok, Missing, Failed };

ReadOutcome read_whole_file(const fs::path& path, std::string& text, std::string& failure) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadOutcome::Missing;
        failure = std::strerror(errno);
        return ReadOutcome::Failed;
    }
    text.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = std::strerror(errno);
            ::close(fd);
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadOutcome::Ok;
}

// Writes text next to path and moves it over path in one step. The data is
// flushed before the rename so that a crash leaves the old file or the new
// one, never an empty one.
void write_file_atomically(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) {
        if (auto ec = create_private_dirs(path.parent_path())) throw Error(ec.message());
    }
    fs::path tmp = path;
    tmp.replace_extension("json.tmp");

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw system_error(errno);
    // A stale temporary file keeps its old mode through O_TRUNC.
    if (::fchmod(fd, 0600) != 0) {
        int code = errno;
        ::close(fd);
        throw system_error(code);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            throw system_error(code);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int code = errno;
        ::close(fd);
        throw system_error(code);
    }
    if (::close(fd) != 0) throw system_error(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) throw system_error(errno);

    // Make the rename itself durable; a folder that cannot be synced changes
    // nothing about the outcome.
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

Settings load_settings(const fs::path& data_dir, CredentialStore& credentials) {
    const fs::path path = data_dir / "settings.json";
    Settings record = default_settings();
    std::string text;
    std::string failure;
    switch (read_whole_file(path, text, failure)) {
        case ReadOutcome::Missing: break;
        case ReadOutcome::Failed:
            log::warn(kLogTarget, "settings.json could not be read (" + failure + "); using the default settings");
            break;
        case ReadOutcome::Ok:
            try {
                record = settings_from_json_text(text);
            } catch (const SettingsReadError& e) {
                log::warn(kLogTarget, "settings.json is not valid (" + e.summary() + "); using the default settings");
                record = default_settings();
            }
            break;
    }
    // A credential still held in the clear by the file stays as read; the
    // next save moves it to the credential store.
    for (const auto& c : credential_fields()) {
        auto& value = c.field(record);
        if (!value) value = credentials.read(c.name);
    }
    normalize_profiles(record.profiles);
    return record;
}

void save_settings(const fs::path& path, const Settings& record, CredentialStore& credentials) {
    Settings copy = record;
    for (const auto& c : credential_fields()) credentials.write(c.name, c.field(copy));
    write_file_atomically(path, settings_to_file_text(copy));
}

struct SettingsStore::Shared {
    fs::path path;
    std::shared_ptr<CredentialStore> credentials;

    mutable std::shared_mutex lock;
    Settings record;
    std::uint64_t version = 0;  // under lock: one step per change

    std::mutex save_mutex;
    std::uint64_t saved_version = 0;  // under save_mutex
    // What this run last put into the credential store, so that a save
    // touches only the entries that changed.
    std::map<std::string, std::optional<std::string>> credentials_saved;
};

SettingsStore::SettingsStore(fs::path path, Settings initial, std::shared_ptr<CredentialStore> credentials)
    : shared_(std::make_shared<Shared>()) {
    shared_->path = std::move(path);
    shared_->credentials = credentials ? std::move(credentials) : make_memory_credential_store();
    normalize_profiles(initial.profiles);
    shared_->record = std::move(initial);
}

Settings SettingsStore::snapshot() const {
    std::shared_lock lock(shared_->lock);
    return shared_->record;
}

Settings SettingsStore::update(const std::function<void(Settings&)>& change) {
    Settings copy;
    std::uint64_t version;
    {
        std::unique_lock lock(shared_->lock);
        change(shared_->record);
        normalize_profiles(shared_->record.profiles);
        copy = shared_->record;
        version = ++shared_->version;
    }
    save(copy, version);
    return copy;
}

Settings SettingsStore::replace(Settings record) {
    normalize_profiles(record.profiles);
    std::uint64_t version;
    {
        std::unique_lock lock(shared_->lock);
        shared_->record = record;
        version = ++shared_->version;
    }
    save(record, version);
    return record;
}

const fs::path& SettingsStore::path() const { return shared_->path; }

void SettingsStore::save(Settings& copy, std::uint64_t version) {
    std::lock_guard guard(shared_->save_mutex);
    // A newer record is already on disk: writing this one would put the file
    // back in time.
    if (version <= shared_->saved_version) return;
    for (const auto& c : credential_fields()) {
        const auto& value = c.field(copy);
        auto it = shared_->credentials_saved.find(c.name);
        if (it != shared_->credentials_saved.end() && it->second == value) continue;
        shared_->credentials->write(c.name, value);
        shared_->credentials_saved[c.name] = value;
    }
    write_file_atomically(shared_->path, settings_to_file_text(copy));
    shared_->saved_version = version;
}

}  // namespace orvane
