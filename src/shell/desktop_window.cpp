/*
 * Implements the shell's GTK window and its WebKit view. build() sets up the web context with
 * persistent storage, the custom scheme that serves embedded assets, the reply-capable message
 * handler with an injected host descriptor carrying key_, the view and the window. start() wires a
 * CommandDispatcher and an event-hub subscription, then loads the start address; finish() undoes
 * them after the main loop. Page messages arrive on the main thread in handle_message, which wraps
 * the reply in a PageReply and routes the call to a shell operation or to the dispatcher. Replies
 * and hub events may come from other threads and reach WebKit only through invoke_on_main, while
 * the static GTK and WebKit callbacks get the raw this pointer as user data.
 */
#include "shell/desktop_window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/app_state.h"
#include "core/events.h"
#include "core/log.h"
#include "shell/asset_table.h"
#include "shell/desktop_bridge.h"
#include "shell/desktop_context.h"
#include "shell/host_descriptor.h"

namespace orvane::desktop {

namespace {

// Trampoline for GLib sources: the gpointer is always a heap std::function<void()> created by
// invoke_on_main.
void run_function(gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

// Returning G_SOURCE_REMOVE makes each queued task run once; GLib then calls delete_function to
// free it.
gboolean run_function_once(gpointer data) {
    run_function(data);
    return G_SOURCE_REMOVE;
}

void delete_function(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// With a null context this targets the default main context: GLib runs the task at once when the
// calling thread owns that context, and otherwise queues it at default priority. The heap copy
// lives until GLib's destroy notify deletes it.
void invoke_on_main(std::function<void()> task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_function_once, new std::function<void()>(std::move(task)),
                               delete_function);
}

// A GPU render node (/dev/dri/renderD*) for WebKit's accelerated drawing.
bool has_render_node() {
    // A missing or unreadable /dev/dri counts as no render node, which switches build() to
    // software drawing.
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir) return false;
    bool found = false;
    while (const gchar* name = g_dir_read_name(dir)) {
        if (g_str_has_prefix(name, "renderD")) found = true;
    }
    g_dir_close(dir);
    return found;
}

// Drops parameters from a content type, e.g. "text/html; charset=utf-8" becomes "text/html";
// without a ';' find answers npos and the whole string is kept.
std::string mime_only(std::string_view content_type) {
    const auto semi = content_type.find(';');
    return std::string(content_type.substr(0, semi));
}

}  // namespace

// ---- PageReply ----------------------------------------------------------------

PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

// Releases the references taken in the constructor; the reply object and the JS context are owned
// jointly with WebKit.
PageReply::~PageReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
}

// Both ok and error wrap the value in an envelope and go through send, so at most one of them
// reaches the page.
void PageReply::ok(Json value) { send(ok_reply(std::move(value))); }

void PageReply::error(const std::string& text) { send(error_reply(text)); }

void PageReply::send(Json envelope) {
    // ensure_ascii with the replace handler means invalid UTF-8 in a result is substituted rather
    // than throwing here on a worker thread.
    auto text = std::make_shared<std::string>(envelope.dump(-1, ' ', true, Json::error_handler_t::replace));
    // Kept alive until the main thread has used it.
    auto self = shared_from_this();
    // shared_from_this requires that the PageReply is owned by a shared_ptr, as handle_message
    // creates it.
    invoke_on_main([self, text]() {
        // sent_ is read and written only inside this main-thread task, so a second ok or error,
        // from any thread, is silently dropped.
        if (self->sent_) return;
        self->sent_ = true;
        JSCValue* value = jsc_value_new_from_json(self->context_, text->c_str());
        webkit_script_message_reply_return_value(self->reply_, value);
        g_object_unref(value);
    });
}

// ---- DesktopWindow ------------------------------------------------------------

DesktopWindow::DesktopWindow() : key_(make_invoke_key()), main_thread_(std::this_thread::get_id()) {}

// The view and window are not released here: the widget tree owns them once added, and context_
// and content_ hold the only references this object took.
DesktopWindow::~DesktopWindow() {
    if (content_) g_object_unref(content_);
    if (context_) g_object_unref(context_);
}

void DesktopWindow::build() {
    // Local storage and the rest of the page's data live beside the program's
    // own data folder and survive restarts.
    gchar* app_data = g_build_filename(g_get_user_data_dir(), std::string(kAppIdentifier).c_str(), nullptr);
    gchar* data_dir = g_build_filename(app_data, "webkit", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), std::string(kAppIdentifier).c_str(), "webkit", nullptr);
    // Mode 0700 keeps the page's stored data private to the user; existing folders are left as
    // they are.
    g_mkdir_with_parents(app_data, 0700);
    g_mkdir_with_parents(data_dir, 0700);
    g_mkdir_with_parents(cache_dir, 0700);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(app_data);
    g_free(data_dir);
    g_free(cache_dir);
    // The context takes its own reference to the data manager, so the local one is dropped right
    // after.
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    const std::string scheme(kScheme);
    // The scheme is registered on the context before any view exists, so the first load of
    // kStartUrl can already be served from the asset table.
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &DesktopWindow::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Secure and CORS-enabled: the page's module scripts carry `crossorigin`.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    content_ = webkit_user_content_manager_new();
    const std::string handler(kMessageHandler);
    // The handler is registered in the main JavaScript world (null world name), the one the page's
    // own scripts run in.
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(), nullptr);
    g_signal_connect(content_, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&DesktopWindow::on_script_message), this);
    // The key reaches the top frame of our own origin only; other frames
    // and other origins never see it, so their messages are refused.
    const std::string allow_pattern = std::string(kOrigin) + "/*";
    const gchar* allow[] = {allow_pattern.c_str(), nullptr};
    // The descriptor tells the page to use the WebKit transport, to present key_ with each
    // message, and that a native player is available.
    HostDescriptor host;
    host.transport = "webkit";
    host.token = key_;
    host.native_player = true;
    // Injected at document start so the descriptor exists before any page script runs; the allow
    // list restricts it to kOrigin.
    const std::string script = orvane::host_descriptor_script(host);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, user_script);
    webkit_user_script_unref(user_script);

    // The view is created with this context and content manager, so the scheme, the message
    // handler and the user script all apply to it.
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, nullptr));
    // kBackgroundRgb holds 0–255 channels; dividing by 255.0 maps them to GDK's 0–1 range, e.g. 32
    // becomes about 0.125.
    const GdkRGBA background{kBackgroundRgb[0] / 255.0, kBackgroundRgb[1] / 255.0, kBackgroundRgb[2] / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &background);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // The page draws its own menus; WebKit's (Back, Reload, Save Image As) never shows.
    g_signal_connect(view_, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    // Without a GPU, WebKit's accelerated path presents nothing on some X
    // servers (Xvfb among them); software drawing always shows the page.
    if (!has_render_node()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // Both handlers take this as user data; decide-policy filters every navigation and
    // load-changed drives listener reset and the test hook.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&DesktopWindow::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&DesktopWindow::on_load_changed), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, std::string(kProductName).c_str());
    gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
    GdkGeometry hints{};
    hints.min_width = kWindowMinWidth;
    hints.min_height = kWindowMinHeight;
    // Only the minimum size is hinted; the default size is a starting point and the user may
    // resize freely.
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_decorated(window, TRUE);
    gtk_window_set_role(window, std::string(kWindowLabel).c_str());
    gtk_widget_set_name(window_, std::string(kWindowLabel).c_str());
    // The window's own colour shows until the page paints.
    GtkCssProvider* css = gtk_css_provider_new();
    // The format needs about 45 characters for three two-digit hex channels, well within 96.
    char css_text[96];
    std::snprintf(css_text, sizeof css_text, "window { background-color: #%02x%02x%02x; }", kBackgroundRgb[0],
                  kBackgroundRgb[1], kBackgroundRgb[2]);
    gtk_css_provider_load_from_data(css, css_text, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // The icon comes from the embedded assets; if the logo is absent or fails to decode, the
    // window keeps the default icon.
    if (const Asset* logo = find_asset("/logo.png")) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, logo->data, logo->size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
        }
        g_object_unref(loader);
    }

    // The overlay sits between window and view so that native_overlay() can hand out a container
    // that stacks widgets over the page.
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    g_signal_connect(window_, "configure-event", G_CALLBACK(&DesktopWindow::on_configure), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&DesktopWindow::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&DesktopWindow::on_destroy), this);

    // Shows the window before any page is loaded; start() loads the page later.
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// A null state still loads the page, but then no dispatcher exists and handle_message answers
// dispatcher commands with "the application is not ready".
void DesktopWindow::start(const CommandRegistry& registry, std::shared_ptr<AppState> state) {
    state_ = std::move(state);
    if (state_) {
        dispatcher_ = std::make_unique<CommandDispatcher>(registry, state_);
        if (state_->events) {
            // The weak pointer keeps queued event tasks from holding the window alive; a task that
            // runs after the window is gone does nothing.
            std::weak_ptr<DesktopWindow> weak = weak_from_this();
            event_subscription_ = state_->events->subscribe([weak](const std::string& name, const Json& payload) {
                // The hub may call from any thread, so name and payload are copied into a shared
                // pair that the main-thread task owns.
                auto text = std::make_shared<std::pair<std::string, Json>>(name, payload);
                invoke_on_main([weak, text]() {
                    if (auto self = weak.lock()) self->deliver_event(text->first, text->second);
                });
            });
        }
    }
    // Called after the dispatcher and subscription exist, so the page's first messages and events
    // find them ready.
    webkit_web_view_load_uri(view_, std::string(kStartUrl).c_str());
}

// Unsubscribes first so no new event tasks are queued, then drops the dispatcher, then destroys
// the window unless on_destroy already ran.
int DesktopWindow::finish() {
    if (state_ && state_->events && event_subscription_) state_->events->unsubscribe(event_subscription_);
    event_subscription_ = 0;
    dispatcher_.reset();
    if (!closed_ && window_) {
        closed_ = true;
        gtk_widget_destroy(window_);
    }
    window_ = nullptr;
    return exit_code_;
}

// Sets the code finish() will return and leaves the innermost gtk_main.
void DesktopWindow::quit(int code) {
    exit_code_ = code;
    gtk_main_quit();
}

// The factor is at least 1, so the divisions in move_to and resize_to never divide by zero; before
// the window exists it is 1.
int DesktopWindow::scale() const { return window_ ? std::max(1, gtk_widget_get_scale_factor(window_)) : 1; }

// Before any load the view has no URI, which counts as not ours, so messages and events are
// refused until the application page shows.
bool DesktopWindow::page_is_ours() const {
    const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && is_app_address(uri);
}

// ---- the page's files ---------------------------------------------------------

void DesktopWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    // The request parameter is unused: files are served from the static asset table, not from this
    // object.
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    GError* error = nullptr;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, &error);
    std::string host, path;
    if (parsed) {
        host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
        path = g_uri_get_path(parsed);
        g_uri_unref(parsed);
    }
    g_clear_error(&error);
    // E.g. "<scheme>://app/" and "<scheme>://app" both serve "/index.html"; an unparsable URI also
    // ends here but, with an empty host, is answered not found.
    if (path.empty() || path == "/") path = "/index.html";
    // Only the host "app" is served; any other host gets the not-found error even when the path
    // exists.
    const Asset* asset = host == "app" ? find_asset(path) : nullptr;
    if (!asset) {
        GError* missing = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, missing);
        g_error_free(missing);
        return;
    }
    // No destroy function is given: the stream reads the asset's static bytes in place without
    // copying or freeing them.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset->data, static_cast<gssize>(asset->size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    // The parameters are stripped, so a stored "text/javascript; charset=utf-8" is sent as
    // "text/javascript".
    webkit_uri_scheme_response_set_content_type(response, mime_only(asset->content_type).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- messages from the page ---------------------------------------------------

gboolean DesktopWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                          gpointer self) {
    // Returning TRUE tells WebKit this handler took the reply and will answer it, possibly later.
    static_cast<DesktopWindow*>(self)->handle_message(value, reply);
    return TRUE;
}

void DesktopWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Created first so every path below answers the page exactly once, either here or later from a
    // dispatcher callback.
    auto answer = std::make_shared<PageReply>(reply, jsc_value_get_context(value));
    // The window's current address is checked before the message is even parsed, so a foreign page
    // gets this refusal whatever it sends.
    if (!page_is_ours()) {
        answer->error("refused: the window does not show the application");
        return;
    }
    std::string refusal;
    std::optional<BridgeCall> call;
    // The value is serialized back to JSON text and checked by read_bridge_message_text against
    // key_, which fills refusal when it answers nothing.
    if (gchar* text = jsc_value_to_json(value, 0)) {
        call = read_bridge_message_text(text, key_, &refusal);
        g_free(text);
    } else {
        refusal = "invalid message";
    }
    if (!call) {
        answer->error(refusal);
        return;
    }
    // Shell operations are handled here and never reach the dispatcher, so they work even when
    // start() had no state.
    if (is_shell_operation(call->cmd)) {
        if (!shell_operation_allowed(call->cmd)) {
            answer->error(not_allowed_text(call->cmd));
            return;
        }
        // Any std::exception from an operation becomes the error answer instead of unwinding into
        // WebKit's signal emission.
        try {
            run_operation(call->cmd, call->args, answer);
        } catch (const std::exception& e) {
            answer->error(e.what());
        }
        return;
    }
    if (!dispatcher_) {
        answer->error("the application is not ready");
        return;
    }
    // The callback holds the PageReply by shared_ptr, so the reply outlives this call until the
    // dispatcher answers; a non-string error result is sent as its JSON text.
    const auto on_reply = [answer](bool ok, Json result) {
        if (ok) {
            answer->ok(std::move(result));
        } else {
            answer->error(result.is_string() ? result.get<std::string>() : result.dump());
        }
    };
    // dispatch answers false for a command the registry does not know; in that case on_reply is
    // not expected to answer.
    const bool known = dispatcher_->dispatch(call->cmd, std::move(call->args), on_reply, std::move(call->repeats));
    if (!known) answer->error(not_found_text(call->cmd));
}

// Runs on the main thread, queued by the subscription in start(); after the window closes or while
// a foreign page shows, events are dropped.
void DesktopWindow::deliver_event(const std::string& name, const Json& payload) {
    if (!view_ || closed_ || !page_is_ours()) return;
    // listeners_ maps listener ids to event names, so several listeners may share one name; one
    // match is enough to deliver.
    bool listened = false;
    for (const auto& [id, event] : listeners_) {
        if (event == name) {
            listened = true;
            break;
        }
    }
    if (!listened) return;
    // ASCII-only JSON is also a valid script literal.
    const std::string script = "window.__orvaneEvent && window.__orvaneEvent(" +
                               Json(name).dump(-1, ' ', true, Json::error_handler_t::replace) + ", " +
                               payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---- navigation ---------------------------------------------------------------

gboolean DesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer self_ptr) {
    // Only navigation and new-window decisions are judged here; navigation_verdict decides from
    // the address and whether a user followed a link.
    auto* self = static_cast<DesktopWindow*>(self_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: WebKit's own handling
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(request);
    // New-window requests arrive as navigation decisions too, which is why both types can be cast
    // to WebKitNavigationPolicyDecision.
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // A script's own window.open() or redirect never starts the browser.
    const bool followed_link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
        (new_window && webkit_navigation_action_is_user_gesture(action));
    switch (navigation_verdict(uri ? uri : "", followed_link)) {
        case NavigationVerdict::Allow:
            if (new_window) {
                // The application has one window: an address of its own opens in place.
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationVerdict::OpenExternally:
            // A failure to launch an opener is logged, and the navigation is ignored either way,
            // so the page never leaves the application.
            try {
                self->open_externally(uri);
            } catch (const std::exception& e) {
                log::warn(log::kCore, e.what());
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case NavigationVerdict::Block:
            // Other origins, dropped files, file: and data: addresses never load.
            log::warn(log::kCore, std::string("navigation blocked: ") + (uri ? uri : ""));
            webkit_policy_decision_ignore(decision);
            return TRUE;
    }
    // Reached only for a verdict outside the three listed cases; FALSE leaves the decision to
    // WebKit.
    return FALSE;
}

// Throws std::runtime_error when no default handler can be launched; on_decide_policy catches and
// logs it.
void DesktopWindow::open_externally(const std::string& uri) {
    if (const char* log_path = std::getenv("ORVANE_DESKTOP_TEST_OPENER_LOG"); log_path && *log_path) {
        // One address per line, appended, so a test can read every address the opener would have
        // launched in order.
        std::ofstream(log_path, std::ios::app) << uri << '\n';
        return;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        const std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot open " + uri + ": " + text);
    }
}

// Listener names belong to one document, so they are cleared when a new document is committed; the
// test hook runs only on the first finished load.
void DesktopWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    auto* self = static_cast<DesktopWindow*>(self_ptr);
    if (event == WEBKIT_LOAD_COMMITTED) {
        // A new document starts with no listeners.
        self->listeners_.clear();
    } else if (event == WEBKIT_LOAD_FINISHED && !self->page_loaded_once_) {
        self->page_loaded_once_ = true;
        self->run_test_script();
    }
}

// ---- test hook ----------------------------------------------------------------

void DesktopWindow::run_test_script() {
    // Runs once, after the first load finishes; without the variable it does nothing.
    const char* path = std::getenv("ORVANE_DESKTOP_TEST_SCRIPT");
    if (!path || !*path) return;
    std::ifstream in(path);
    std::stringstream body;
    // An unreadable file gives an empty body, which runs as an empty async function and reports
    // null.
    body << in.rdbuf();
    // The text becomes the body of an async function, so it may use await and return a value;
    // completion arrives in on_test_script_done.
    webkit_web_view_call_async_javascript_function(view_, body.str().c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   &DesktopWindow::on_test_script_done, this);
}

void DesktopWindow::on_test_script_done(GObject* view, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<DesktopWindow*>(self_ptr);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        // A rejected promise or a script error ends here; the exit code 3 is returned later by
        // finish().
        std::printf("ORVANE_TEST_ERROR=%s\n", error ? error->message : "unknown");
        g_clear_error(&error);
        self->exit_code_ = 3;
    } else {
        // An undefined result, e.g. a body with no return, is printed as "null"; other values are
        // printed as their JSON text.
        gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        std::printf("ORVANE_TEST_RESULT=%s\n", json ? json : "null");
        g_free(json);
        g_object_unref(value);
    }
    std::fflush(stdout);
    // gtk_window_close emits delete-event like a user's close, so the handler still sees
    // CloseRequested before the window is destroyed.
    if (!self->closed_ && self->window_) gtk_window_close(GTK_WINDOW(self->window_));
}

// ---- window events ------------------------------------------------------------

gboolean DesktopWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr) {
    // Geometry is compared against the previous notification to tell a resize from a move and to
    // skip repeats.
    auto* self = static_cast<DesktopWindow*>(self_ptr);
    const GdkRectangle now{event->x, event->y, event->width, event->height};
    // X servers repeat configure notifications with the same geometry.
    const auto before = self->last_configure_;
    // The geometry is recorded even without a handler, so the first report after a handler is set
    // compares with the real previous state.
    self->last_configure_ = now;
    if (!self->window_handler_) return FALSE;
    // The first notification always counts as a resize; a size change wins over a simultaneous
    // move, so only one event is sent per notification.
    if (!before || before->width != now.width || before->height != now.height) {
        self->window_handler_(WindowEvent::Resized);
    } else if (before->x != now.x || before->y != now.y) {
        self->window_handler_(WindowEvent::Moved);
    }
    return FALSE;
}

// The handler is told before GTK destroys the window; returning FALSE means it cannot cancel the
// close.
gboolean DesktopWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<DesktopWindow*>(self_ptr);
    if (self->window_handler_) self->window_handler_(WindowEvent::CloseRequested);
    return FALSE;  // the close goes on
}

// closed_ stops finish() from destroying the widget twice, and clearing view_ stops deliver_event
// from touching the destroyed view.
void DesktopWindow::on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<DesktopWindow*>(self_ptr);
    self->closed_ = true;
    self->view_ = nullptr;
    // Quits only when a main loop is running, so a destroy during set-up or in finish() does not
    // call gtk_main_quit outside a loop.
    if (gtk_main_level() > 0) gtk_main_quit();
}

// ---- ShellHost ----------------------------------------------------------------

void DesktopWindow::run_on_main_thread(std::function<void()> task) { invoke_on_main(std::move(task)); }

// main_thread_ is captured in the constructor, so this is true only on the thread that constructed
// the window.
bool DesktopWindow::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

bool DesktopWindow::is_maximized() { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }

// Before the window is realized there is no GdkWindow, and the window counts as not minimized.
bool DesktopWindow::is_minimized() {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

// Frame extents include the decorations and are in logical pixels; multiplying by the window's
// scale gives device pixels, e.g. x = 100 at scale 2 becomes 200.
std::optional<ScreenRect> DesktopWindow::outer_bounds() {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!gdk) return std::nullopt;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    const int s = scale();
    return ScreenRect{std::int64_t(frame.x) * s, std::int64_t(frame.y) * s, std::int64_t(frame.width) * s,
                      std::int64_t(frame.height) * s};
}

// Each monitor's geometry is scaled by that monitor's own factor; with no display the answer is
// nullopt, with zero monitors an empty list.
std::optional<std::vector<ScreenRect>> DesktopWindow::monitors() {
    GdkDisplay* display = window_ ? gtk_widget_get_display(window_) : gdk_display_get_default();
    if (!display) return std::nullopt;
    std::vector<ScreenRect> list;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle r{};
        gdk_monitor_get_geometry(monitor, &r);
        const int s = gdk_monitor_get_scale_factor(monitor);
        list.push_back({std::int64_t(r.x) * s, std::int64_t(r.y) * s, std::int64_t(r.width) * s,
                        std::int64_t(r.height) * s});
    }
    return list;
}

// Takes device pixels and divides by the window's scale with truncation, e.g. x = 301 at scale 2
// moves to logical 150.
bool DesktopWindow::move_to(std::int64_t x, std::int64_t y) {
    if (!window_) return false;
    const int s = scale();
    // The default gravity places the frame's top-left corner.
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(x / s), static_cast<int>(y / s));
    return true;
}

bool DesktopWindow::resize_to(std::int64_t width, std::int64_t height) {
    if (!window_) return false;
    const int s = scale();
    // Saved sizes are outer sizes; GTK sizes the content: take off the frame
    // so that a restore does not grow the window at every start.
    int frame_w = 0, frame_h = 0;
    // Before realization there are no frame extents, so the requested size is used for the content
    // as it stands.
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        int content_w = 0, content_h = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &content_w, &content_h);
        frame_w = std::max(0, frame.width - content_w);
        frame_h = std::max(0, frame.height - content_h);
    }
    // E.g. a saved 2000×1400 at scale 2 with a 1010×730 frame around 1000×700 content gives
    // 1000−10 = 990 by 700−30 = 670; the result is never below 1.
    const int w = std::max(1, static_cast<int>(width / s) - frame_w);
    const int h = std::max(1, static_cast<int>(height / s) - frame_h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    return true;
}

// Prefers the monitor showing the window, then the primary one, then the first; with no monitor at
// all it answers false and does not move.
bool DesktopWindow::center() {
    if (!window_) return false;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return false;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    // With a realized window the full frame, decorations included, is centred; otherwise only the
    // content size is known.
    if (gdk) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        w = frame.width;
        h = frame.height;
    } else {
        gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    }
    // E.g. a 1920×1080 work area at 0,0 and a 1000×700 frame give 460,190; a frame larger than the
    // area is pinned to the area's top-left corner.
    gtk_window_move(GTK_WINDOW(window_), area.x + std::max(0, (area.width - w) / 2),
                    area.y + std::max(0, (area.height - h) / 2));
    return true;
}

bool DesktopWindow::maximize() {
    if (!window_) return false;
    gtk_window_maximize(GTK_WINDOW(window_));
    return true;
}

// Replacing the handler drops the previous one; an empty handler silences on_configure and
// on_delete.
void DesktopWindow::set_window_event_handler(std::function<void(WindowEvent)> handler) {
    window_handler_ = std::move(handler);
}

}  // namespace orvane::desktop
