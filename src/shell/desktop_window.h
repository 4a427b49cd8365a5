#pragma once
// The GTK window "main" with its WebKit view: serves the embedded page,
// carries the page's messages to the dispatcher or to the shell operations,
// and pushes events into the page. Private to the desktop shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "commands/dispatcher.h"
#include "core/json.h"
#include "core/shell_host.h"

namespace orvane::desktop {

// One pending answer to the page: sent once, from any thread; the send
// itself happens on the GTK main thread.
class PageReply : public std::enable_shared_from_this<PageReply> {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~PageReply();
    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;

    void ok(Json value);
    void error(const std::string& text);

private:
    void send(Json envelope);
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool sent_ = false;
};

class DesktopWindow : public ShellHost, public std::enable_shared_from_this<DesktopWindow> {
public:
    DesktopWindow();
    ~DesktopWindow() override;

    // Creates the window and its view and shows them (no page yet).
    void build();
    // Connects the dispatcher and the events, then loads the page.
    void start(const CommandRegistry& registry, std::shared_ptr<AppState> state);
    // After the main loop: disconnects everything; answers the exit code.
    int finish();
    bool restart_requested() const { return restart_; }

    // ShellHost
    void run_on_main_thread(std::function<void()> task) override;
    bool on_main_thread() const override;
    bool is_maximized() override;
    bool is_minimized() override;
    std::optional<ScreenRect> outer_bounds() override;
    std::optional<std::vector<ScreenRect>> monitors() override;
    bool move_to(std::int64_t x, std::int64_t y) override;
    bool resize_to(std::int64_t width, std::int64_t height) override;
    bool center() override;
    bool maximize() override;
    void set_window_event_handler(std::function<void(WindowEvent)> handler) override;
    void* native_window() override { return window_; }
    void* native_overlay() override { return overlay_; }

private:
    // GTK and WebKit callbacks
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_test_script_done(GObject* view, GAsyncResult* result, gpointer self);

    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
    void deliver_event(const std::string& name, const Json& payload);
    bool page_is_ours() const;
    void open_externally(const std::string& uri);
    void run_test_script();
    void quit(int code);
    int scale() const;

    // Shell operations (desktop_operations.cpp)
    void run_operation(const std::string& cmd, const Json& args, const std::shared_ptr<PageReply>& reply);
    void window_operation(const std::string& op, const Json& args, const std::shared_ptr<PageReply>& reply);
    void dialog_operation(const std::string& op, const Json& args, const std::shared_ptr<PageReply>& reply);
    void opener_operation(const std::string& op, const Json& args, const std::shared_ptr<PageReply>& reply);
    void notify(const Json& args, const std::shared_ptr<PageReply>& reply);
    Json monitor_json(GdkMonitor* monitor) const;

    GtkWidget* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    std::string key_;
    std::thread::id main_thread_;

    std::shared_ptr<AppState> state_;
    std::unique_ptr<CommandDispatcher> dispatcher_;
    int event_subscription_ = 0;
    // Event names the current document listens to, by listener id.
    std::map<int, std::string> listeners_;
    int next_listener_ = 1;

    std::function<void(WindowEvent)> window_handler_;
    std::optional<GdkRectangle> last_configure_;
    bool closed_ = false;
    bool page_loaded_once_ = false;
    int exit_code_ = 0;
    bool restart_ = false;
};

}  // namespace orvane::desktop
