#include "commands/core_commands.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commands/shown_paths.h"
#include "core/app_state.h"
#include "core/error.h"
#include "core/events.h"
#include "core/pacing.h"
#include "core/process.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr int kFileManagerTimeoutMs = 1500;

void open_with_opener(const fs::path& path) {
    if (const int rc = spawn_detached(kOpener, {path.string()})) throw Error(std::strerror(rc));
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

Json cmd_playback_beat(AppState& state, const Args& args) {
    if (state.playback) state.playback->beat(args.opt_text("kind"));
    return nullptr;
}

Json cmd_open_path(AppState& state, const Args& args) {
    // An absolute folder: the opener can never read it as an option.
    open_with_opener(checked_shown_path(state, args.text("path"), ShownPathUse::Open));
    return nullptr;
}

Json cmd_reveal_in_explorer(AppState& state, const Args& args) {
    const fs::path item = checked_shown_path(state, args.text("path"), ShownPathUse::Reveal);
    if (show_in_file_manager(item)) return nullptr;
    // No file manager on the bus: open the folder that holds the item.
    open_with_opener(item.parent_path());
    return nullptr;
}

Json cmd_emit_to_all(AppState& state, const Args& args) {
    std::string event = args.text("event");
    // A name the transports cannot carry is dropped; the page is not told.
    if (valid_event_name(event)) state.events->emit(event, args.value("payload"));
    return nullptr;
}

}  // namespace orvane
