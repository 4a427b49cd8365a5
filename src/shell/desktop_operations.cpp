// The shell operations the page may call (the allow-list is in desktop_bridge.cpp).
#include <libnotify/notify.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/app_state.h"
#include "core/events.h"
#include "shell/desktop_bridge.h"
#include "shell/desktop_context.h"
#include "shell/desktop_window.h"

namespace orvane::desktop {

namespace {

// Everything after the first '|': "plugin:window|set_size" gives "set_size". A name without '|'
// comes back whole, since npos + 1 wraps to 0.
std::string op_name(const std::string& cmd) { return cmd.substr(cmd.find('|') + 1); }
// Assumes the 7-character "plugin:" prefix: "plugin:window|set_size" gives "window".
std::string area_name(const std::string& cmd) { return cmd.substr(7, cmd.find('|') - 7); }  // after "plugin:"

// Only a JSON true counts; a missing key, the string "true" or the number 1 all read as false.
bool flag(const Json& args, const char* key) {
    const auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const Json& args, const char* key) {
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Unlike flag and text, a missing or non-numeric value throws instead of defaulting, so a move
// never runs with invented coordinates.
std::int64_t integer(const Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number()) throw std::runtime_error(std::string("missing number `") + key + "`");
    return it->get<std::int64_t>();
}

// The options object of a plugin call: {options: {...}} or the arguments themselves.
const Json& options_of(const Json& args) {
    const auto it = args.find("options");
    return it != args.end() && it->is_object() ? *it : args;
}

// The name must be non-empty and contain only ASCII letters, digits and - / : _, checked byte by
// byte. This check runs for every event operation, unlisten included.
bool valid_event_name(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

// Lives on the heap from the moment the file dialog opens until on_dialog_response deletes it,
// keeping the page's reply alive while the user chooses.
struct DialogRequest {
    std::shared_ptr<PageReply> reply;
    bool multiple = false;
};

// Runs once per file dialog. Accept gives the chosen paths: an array when multiple was asked for,
// otherwise the first path or null. Any other response replies null. It then frees the request and
// drops the reference that gtk_file_chooser_native_new returned in dialog_operation.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<DialogRequest*>(data);
    Json result = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        Json paths = Json::array();
        for (GSList* f = files; f; f = f->next) {
            paths.push_back(static_cast<const char*>(f->data));
        }
        g_slist_free_full(files, g_free);
        if (request->multiple) {
            result = paths;
        } else if (!paths.empty()) {
            result = paths.front();
        }
    }
    request->reply->ok(std::move(result));
    delete request;
    g_object_unref(dialog);
}

// Each object in options.filters becomes one named filter, with an empty name when none is given.
// Entries that are not objects and extensions that are not strings are skipped.
void add_filters(GtkFileChooser* chooser, const Json& options) {
    const auto it = options.find("filters");
    if (it == options.end() || !it->is_array()) return;
    for (const auto& entry : *it) {
        if (!entry.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text(entry, "name").c_str());
        if (const auto ext = entry.find("extensions"); ext != entry.end() && ext->is_array()) {
            for (const auto& e : *ext) {
                if (!e.is_string()) continue;
                // Both cases are added because the patterns are case-sensitive. "Mkv" yields
                // "*.mkv" and "*.MKV" but not "*.Mkv"; an extension without letters, such as
                // "001", yields a single pattern.
                std::string lower = e.get<std::string>(), upper = lower;
                for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                gtk_file_filter_add_pattern(filter, ("*." + lower).c_str());
                if (upper != lower) gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

}  // namespace

// Dispatches on the area between "plugin:" and '|' and on the operation after it. Branches answer
// through reply either at once or from a dialog callback. An area that matches no branch is
// refused with the allow-list text.
void DesktopWindow::run_operation(const std::string& cmd, const Json& args, const std::shared_ptr<PageReply>& reply) {
    const std::string area = area_name(cmd);
    const std::string op = op_name(cmd);
    if (area == "app") {
        if (op == "name") return reply->ok(std::string(kProductName));
        if (op == "version") return reply->ok(std::string(kAppVersion));
        return reply->ok(std::string(kAppIdentifier));
    }
    if (area == "event") {
        const std::string event = text(args, "event");
        // The event name is checked before op is looked at, so unlisten and emit also need a valid
        // event argument.
        if (!valid_event_name(event)) return reply->error("invalid event name `" + event + "`");
        if (op == "listen") {
            // Listener ids come from a counter that only counts up here, so listening to the same
            // event twice gives two different ids.
            const int id = next_listener_++;
            listeners_[id] = event;
            return reply->ok(id);
        }
        if (op == "unlisten") {
            const auto it = args.find("id");
            // A missing or non-integer id, or one never handed out, is ignored and still answered
            // with null.
            if (it != args.end() && it->is_number_integer()) listeners_.erase(it->get<int>());
            return reply->ok(nullptr);
        }
        // emit: to every listener, like any event of the core.
        if (state_) {
            const auto payload = args.find("payload");
            state_->events->emit(event, payload == args.end() ? Json(nullptr) : *payload);
        }
        return reply->ok(nullptr);
    }
    if (area == "window") return window_operation(op, args, reply);
    if (area == "dialog") return dialog_operation(op, args, reply);
    if (area == "opener") return opener_operation(op, args, reply);
    if (area == "notification") {
        if (op == "notify") return notify(args, reply);
        // No permission prompt exists here: request_permission answers "granted" and
        // is_permission_granted answers true.
        if (op == "request_permission") return reply->ok("granted");
        return reply->ok(true);
    }
    if (area == "process") {
        // The reply is sent before quitting is scheduled, and restart_ is only a flag. The exit
        // code is args.code for exit when it is an integer, and 0 for restart or when code is
        // missing or not an integer.
        reply->ok(nullptr);
        if (op == "restart") restart_ = true;
        const int code = op == "exit" && args.contains("code") && args["code"].is_number_integer()
                             ? args["code"].get<int>()
                             : 0;
        // Leave the loop after the reply has gone out.
        std::weak_ptr<DesktopWindow> weak = weak_from_this();
        // A low-priority idle source runs after pending higher-priority work, so the reply reaches
        // the page first. The weak pointer makes the callback do nothing if the window is already
        // gone, and the destroy notify frees the pair either way.
        g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer data) -> gboolean {
                auto* pair = static_cast<std::pair<std::weak_ptr<DesktopWindow>, int>*>(data);
                if (auto self = pair->first.lock()) self->quit(pair->second);
                return G_SOURCE_REMOVE;
            },
            new std::pair<std::weak_ptr<DesktopWindow>, int>(weak, code),
            [](gpointer data) { delete static_cast<std::pair<std::weak_ptr<DesktopWindow>, int>*>(data); });
        return;
    }
    if (area == "updater") {
        // No update service is configured for this build.
        if (op == "check") return reply->ok(nullptr);
        return reply->error("no update");
    }
    reply->error(not_allowed_text(cmd));
}

// GDK reports monitor geometry in logical pixels, and multiplying by the monitor's scale factor
// gives device pixels. A 1920x1080 monitor at scale 2 reports 3840x2160. A missing monitor answers
// null.
Json DesktopWindow::monitor_json(GdkMonitor* monitor) const {
    if (!monitor) return nullptr;
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    const int s = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"position", {{"x", r.x * s}, {"y", r.y * s}}},
                {"size", {{"width", r.width * s}, {"height", r.height * s}}},
                {"scaleFactor", s}};
}

void DesktopWindow::window_operation(const std::string& op, const Json& args, const std::shared_ptr<PageReply>& reply) {
    // Checked first so that queries as well as changes are refused once the window is closed.
    if (!window_ || closed_) return reply->error("the window is closed");
    GtkWindow* window = GTK_WINDOW(window_);
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkDisplay* display = gtk_widget_get_display(window_);
    const int s = scale();
    // Before the window is realized there is no GdkWindow, and the empty state then makes
    // is_fullscreen false.
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);

    if (op == "is_fullscreen") return reply->ok(bool(state & GDK_WINDOW_STATE_FULLSCREEN));
    if (op == "is_maximized") return reply->ok(is_maximized());
    if (op == "is_minimized") return reply->ok(is_minimized());
    if (op == "is_focused") return reply->ok(bool(gtk_window_is_active(window)));
    if (op == "is_visible") return reply->ok(bool(gtk_widget_get_visible(window_)));
    if (op == "outer_position" || op == "outer_size") {
        const auto outer = outer_bounds();
        if (!outer) return reply->error("the window has no position yet");
        if (op == "outer_position") return reply->ok({{"x", outer->x}, {"y", outer->y}});
        return reply->ok({{"width", outer->width}, {"height", outer->height}});
    }
    if (op == "inner_position") {
        int x = 0, y = 0;
        // Origin and size are scaled by the window's scale factor into device pixels. Without a
        // GdkWindow the position is 0,0.
        if (gdk) gdk_window_get_origin(gdk, &x, &y);
        return reply->ok({{"x", x * s}, {"y", y * s}});
    }
    if (op == "inner_size") {
        int w = 0, h = 0;
        gtk_window_get_size(window, &w, &h);
        return reply->ok({{"width", w * s}, {"height", h * s}});
    }
    if (op == "scale_factor") return reply->ok(s);
    if (op == "title") return reply->ok(std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));
    if (op == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return reply->ok(dark ? "dark" : "light");
    }
    if (op == "available_monitors") {
        Json list = Json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        }
        return reply->ok(std::move(list));
    }
    if (op == "current_monitor") return reply->ok(monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr));
    if (op == "primary_monitor") return reply->ok(monitor_json(gdk_display_get_primary_monitor(display)));

    if (op == "center") {
        center();
    } else if (op == "close") {
        gtk_window_close(window);  // the close handler runs as for the user's close
    } else if (op == "maximize") {
        gtk_window_maximize(window);
    } else if (op == "unmaximize") {
        gtk_window_unmaximize(window);
    } else if (op == "minimize") {
        gtk_window_iconify(window);
    } else if (op == "set_always_on_top") {
        gtk_window_set_keep_above(window, flag(args, "value"));
    } else if (op == "set_decorations") {
        gtk_window_set_decorated(window, flag(args, "value"));
    } else if (op == "set_fullscreen") {
        if (flag(args, "value")) {
            gtk_window_fullscreen(window);
        } else {
            gtk_window_unfullscreen(window);
        }
    } else if (op == "set_position") {
        move_to(integer(args, "x"), integer(args, "y"));
    } else if (op == "set_size") {
        // Logical pixels of the content; the minimum size still holds.
        gtk_window_resize(window, static_cast<int>(std::max<std::int64_t>(1, integer(args, "width"))),
                          static_cast<int>(std::max<std::int64_t>(1, integer(args, "height"))));
    } else if (op == "set_title") {
        gtk_window_set_title(window, text(args, "value").c_str());
    } else if (op == "start_dragging") {
        // The drag starts from the pointer's current position with button 1. With no pointer or no
        // GdkWindow nothing happens, yet the page still gets a success.
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer && gdk) {
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            gdk_window_begin_move_drag_for_device(gdk, pointer, 1, x, y, GDK_CURRENT_TIME);
        }
    } else {
        return reply->error(not_allowed_text("plugin:window|" + op));
    }
    // Every change operation answers null once GTK has been asked; the change itself may land
    // later.
    reply->ok(nullptr);
}

void DesktopWindow::dialog_operation(const std::string& op, const Json& args, const std::shared_ptr<PageReply>& reply) {
    const Json& options = options_of(args);
    GtkWindow* parent = window_ && !closed_ ? GTK_WINDOW(window_) : nullptr;
    if (op == "message") {
        const std::string kind = text(options, "kind");
        const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                                    : kind == "warning" ? GTK_MESSAGE_WARNING
                                                        : GTK_MESSAGE_INFO;
        // The message goes through "%s" so any percent signs in the page's text are shown
        // literally.
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                                   text(options, "message").c_str());
        const std::string title = text(options, "title");
        gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? std::string(kProductName).c_str() : title.c_str());
        // The heap copy of the reply is owned by the signal closure and deleted when the closure
        // is destroyed, which happens when the dialog is destroyed after its response. Any button
        // answers true.
        auto* held = new std::shared_ptr<PageReply>(reply);
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                (*static_cast<std::shared_ptr<PageReply>*>(data))->ok(true);
                gtk_widget_destroy(GTK_WIDGET(d));
            }),
            held, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PageReply>*>(data); },
            GConnectFlags(0));
        gtk_widget_show(dialog);
        return;
    }
    // Any operation other than message and save opens a file to read. directory and multiple are
    // ignored for save.
    const bool save = op == "save";
    const bool directory = !save && flag(options, "directory");
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = text(options, "title");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    auto* request = new DialogRequest{reply, !save && flag(options, "multiple")};
    gtk_file_chooser_set_select_multiple(chooser, request->multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!directory) add_filters(chooser, options);
    const std::string default_path = text(options, "defaultPath");
    if (!default_path.empty()) {
        // An existing directory only sets the folder. Otherwise a save splits the path:
        // "/tmp/a/clip.mkv" sets the folder "/tmp/a" if it exists and the name "clip.mkv"; an open
        // preselects the file.
        if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        } else if (save) {
            gchar* folder = g_path_get_dirname(default_path.c_str());
            gchar* name = g_path_get_basename(default_path.c_str());
            if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
            gtk_file_chooser_set_current_name(chooser, name);
            g_free(folder);
            g_free(name);
        } else {
            gtk_file_chooser_set_filename(chooser, default_path.c_str());
        }
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void DesktopWindow::opener_operation(const std::string& op, const Json& args, const std::shared_ptr<PageReply>& reply) {
    if (op == "open_url") {
        const std::string url = text(args, "url");
        if (!opener_allows(url)) return reply->error("Not allowed to open url " + url);
        open_externally(url);
        return reply->ok(nullptr);
    }
    // reveal_item_in_dir: the folders that hold the items.
    Json paths = args.contains("paths") ? args["paths"] : Json::array({args.value("path", Json(nullptr))});
    if (!paths.is_array()) paths = Json::array({paths});
    for (const auto& p : paths) {
        if (!p.is_string() || p.get_ref<const std::string&>().empty()) return reply->error("invalid path");
        GFile* file = g_file_new_for_path(p.get_ref<const std::string&>().c_str());
        GFile* parent = g_file_get_parent(file);
        gchar* uri = g_file_get_uri(parent ? parent : file);
        std::string folder = uri;
        g_free(uri);
        if (parent) g_object_unref(parent);
        g_object_unref(file);
        open_externally(folder);
    }
    reply->ok(nullptr);
}

void DesktopWindow::notify(const Json& args, const std::shared_ptr<PageReply>& reply) {
    const Json& options = options_of(args);
    // libnotify is set up on first use, under the product name; later calls skip notify_init.
    if (!notify_is_initted() && !notify_init(std::string(kProductName).c_str())) {
        return reply->error("notifications are not available");
    }
    NotifyNotification* n =
        notify_notification_new(text(options, "title").c_str(), text(options, "body").c_str(), nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(n, &error);
    // The notification object is released right after showing. A failure answers GLib's message
    // when there is one.
    g_object_unref(n);
    if (!shown) {
        const std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        return reply->error("notification failed: " + why);
    }
    reply->ok(nullptr);
}

}  // namespace orvane::desktop
