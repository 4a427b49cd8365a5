// The GTK default main context as the module's loop.
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "playback/native/main_loop.h"

namespace orvane::native_video {
namespace {

using Task = std::function<void()>;

gboolean run_once(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

gboolean run_repeating(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_CONTINUE;
}

void free_task(gpointer data) { delete static_cast<Task*>(data); }

class GtkLoop : public MainLoop {
public:
    void post(Task fn) override {
        // g_idle_add always queues, so posted work keeps its order even when
        // posted from the loop's own thread.
        g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Task(std::move(fn)), free_task);
    }

    std::function<void()> every(std::chrono::milliseconds period, Task fn) override {
        guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(period.count()), run_repeating,
                                      new Task(std::move(fn)), free_task);
        return [id] { g_source_remove(id); };
    }

    // GTK runs on the process's initial thread; that thread counts even
    // before its loop starts (set-up, tests that iterate by hand).
    bool on_loop_thread() const override {
        return g_main_context_is_owner(g_main_context_default()) || syscall(SYS_gettid) == getpid();
    }
};

}  // namespace

std::shared_ptr<MainLoop> make_gtk_main_loop() { return std::make_shared<GtkLoop>(); }

}  // namespace orvane::native_video
