#include "commands/core_commands.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/app_state.h"
#include "core/error.h"
#include "core/events.h"
#include "core/pacing.h"

extern char** environ;

namespace fs = std::filesystem;

namespace orvane {

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr int kFileManagerTimeoutMs = 1500;

// A relative path that starts with '-' would read as an option of the opener.
std::string as_operand(const std::string& path) {
    if (!path.empty() && path[0] == '-') return "./" + path;
    return path;
}

// Asks the desktop's file manager to show the item selected. False when no
// session bus or no file manager answers.
bool show_in_file_manager(const fs::path& item) {
    // Without a session address GLib would try to launch a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') return false;

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    gchar* uri = g_filename_to_uri(item.c_str(), nullptr, &error);
    if (uri == nullptr) {
        g_clear_error(&error);
        g_object_unref(bus);
        return false;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs,
        nullptr, &error);
    bool shown = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_free(uri);
    g_object_unref(bus);
    return shown;
}

}  // namespace

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

void spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets none of our descriptors (database, log, sockets) and no
    // way to write into our standard output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new process group keeps a Ctrl-C meant for us away from the opener.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw Error(std::strerror(rc));

    // Nobody waits for the program's outcome; this only reaps it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

Json cmd_playback_beat(AppState& state, const Args& args) {
    if (state.playback) state.playback->beat(args.opt_text("kind"));
    return nullptr;
}

Json cmd_open_path(AppState&, const Args& args) {
    spawn_detached(kOpener, {as_operand(args.text("path"))});
    return nullptr;
}

Json cmd_reveal_in_explorer(AppState&, const Args& args) {
    std::string path = args.text("path");
    std::error_code ec;
    fs::path item = path.empty() ? fs::path() : fs::absolute(path, ec);
    if (!item.empty() && !ec && show_in_file_manager(item)) return nullptr;
    // No file manager on the bus: open the folder that holds the item.
    fs::path folder = item.empty() || ec ? fs::path(path) : item.parent_path();
    if (folder.empty()) folder = ".";
    spawn_detached(kOpener, {as_operand(folder.string())});
    return nullptr;
}

Json cmd_emit_to_all(AppState& state, const Args& args) {
    std::string event = args.text("event");
    // A name the transports cannot carry is dropped; the page is not told.
    if (valid_event_name(event)) state.events->emit(event, args.value("payload"));
    return nullptr;
}

}  // namespace orvane
