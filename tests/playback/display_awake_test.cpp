// The display is kept awake while something plays, through the screen saver
// service of the session bus, played here by a service of the test.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "media_fixture.h"
#include "playback/native/display_awake.h"
#include "playback/native/main_loop.h"
#include "playback/native/native_player.h"

namespace orvane::native_video {
namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

// org.freedesktop.ScreenSaver on its own connection and thread.
class FakeScreenSaver {
public:
    FakeScreenSaver() {
        // The connection the module's inhibitor uses: the process's shared one.
        if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
            // Held while the fake lives: the last reference would close it.
            shared_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            if (shared_) client_ = g_strdup(g_dbus_connection_get_unique_name(shared_));
        }
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_; });
    }
    ~FakeScreenSaver() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_free(client_);
        if (shared_) g_object_unref(shared_);
    }
    bool available() const { return owned_; }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool wait_for_calls(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
    }

private:
    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                        GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeScreenSaver*>(data);
        // Test programs run side by side on one bus: keep this process's calls.
        const bool ours = self->client_ && std::string(g_dbus_method_invocation_get_sender(invocation)) == self->client_;
        std::string entry = method;
        if (std::string(method) == "Inhibit") {
            const char *app, *reason;
            g_variant_get(params, "(&s&s)", &app, &reason);
            entry += std::string(" ") + app + " / " + reason;
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
        } else {
            guint32 cookie;
            g_variant_get(params, "(u)", &cookie);
            entry += " " + std::to_string(cookie);
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
        if (!ours) return;
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(entry);
        }
        self->changed_.notify_all();
    }

    void run() {
        GMainContext* ctx = g_main_context_new();
        g_main_context_push_thread_default(ctx);
        loop_ = g_main_loop_new(ctx, FALSE);
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(
                                             address,
                                             static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, nullptr)
                                       : nullptr;
        if (bus) {
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
            static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
            g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", info->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                2000, nullptr, nullptr);
            if (reply) {
                guint32 result;
                g_variant_get(reply, "(u)", &result);
                owned_ = result == 1;
                g_variant_unref(reply);
            }
            g_dbus_node_info_unref(info);
        }
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        changed_.notify_all();
        g_main_loop_run(loop_);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(ctx);
        g_main_context_unref(ctx);
    }

    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool owned_ = false;
    char* client_ = nullptr;
    GDBusConnection* shared_ = nullptr;
    std::vector<std::string> calls_;
};

TEST(DisplayAwake, HeldWhilePlayingAndReleasedWhenPlaybackEnds) {
    FakeScreenSaver saver;
    if (!saver.available()) GTEST_SKIP() << "no session bus";
    ASSERT_TRUE(testing::media_files().ok);
    testing::MediaServer server;
    PlayerOptions o;
    o.loop = make_dispatch_loop();
    o.dummy_outputs = true;
    o.discard_audio = true;
    o.display_awake = make_screensaver_inhibitor();
    NativePlayer player(std::move(o));

    player.call("load", Json({{"url", server.url("/media/clip.ts")}}).dump().c_str());
    ASSERT_TRUE(saver.wait_for_calls(1));
    EXPECT_EQ(saver.calls()[0], "Inhibit Orvane Player / Orvane Player: lecture vidéo");
    // The clip ends on its own: the inhibition goes with it, once.
    ASSERT_TRUE(saver.wait_for_calls(2));
    EXPECT_EQ(saver.calls()[1], "UnInhibit 42");
    player.call("stop", "{}");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(saver.calls().size(), 2u);
}

TEST(DisplayAwake, WithoutAServiceNothingFails) {
    auto awake = make_screensaver_inhibitor();
    awake->begin("Orvane Player: lecture vidéo");
    awake->end();
    awake->end();
}

}  // namespace
}  // namespace orvane::native_video
