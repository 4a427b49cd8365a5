// The scheduler, one pass at a time with the clock set by the test:
// due bookings, passed bookings, reminders with their desktop notification
// (a notification service of the test's own on a private session bus), and
// the background import every 40th pass.
#include <gio/gio.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <signal.h>
#include <thread>

#include "core/clock.h"
#include "core/log.h"
#include "core/runtime.h"
#include "jobs/jobs_state.h"
#include "jobs/scheduler.h"
#include "jobs/background_import.h"
#include "recorder/desktop_notifier.h"
#include "recorder/recorder_test_support.h"
#include "recorder/stream_fixture.h"

namespace orvane::testing {
namespace {

// A private session bus with a notification service that records what it is asked to show.
class TestNotificationService {
public:
    // The daemon is started with popen and its printed address and pid are read back; the serving
    // thread then reports through the promise whether it owns the notification name. `ready` is a
    // local captured by reference, so the constructor must block on the future before returning,
    // and serve sets it exactly once on each of its paths.
    TestNotificationService() {
        FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!p) return;
        char line[512];
        // The daemon prints its address line first and its pid line second; trim drops the
        // trailing newline so the address can be passed to the bus calls.
        if (std::fgets(line, sizeof line, p)) address_ = trim(line);
        if (std::fgets(line, sizeof line, p)) pid_ = std::atoi(line);
        ::pclose(p);
        // Without an address no thread is started and loop_ stays null, so ok() reports false and
        // the destructor has no loop to quit.
        if (address_.empty()) return;
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { serve(ready); });
        ok_ = started.get();
    }
    // Quitting the loop lets serve return and free its connection and context before the join; the
    // daemon is stopped last, after nothing uses its bus.
    ~TestNotificationService() {
        if (loop_) {
            g_main_loop_quit(loop_);
            thread_.join();
        }
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    bool ok() const { return ok_; }
    const std::string& address() const { return address_; }
    // A copy taken under the lock, because the serving thread appends to shown_ whenever a Notify
    // call arrives.
    std::vector<std::pair<std::string, std::string>> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    // Only trailing newlines and spaces are removed, which is all fgets leaves after the address.
    static std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    // A fresh main context is pushed as this thread's default, so the connection's dispatch and
    // the method handler below run inside this thread's loop rather than in any context of the
    // test thread.
    void serve(std::promise<bool>& ready) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        // Connects as a client of the private message bus, authenticating with the address the
        // daemon printed.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus) {
            g_clear_error(&error);
            ready.set_value(false);
            return;
        }
        // Describes the interface the notifier calls; Notify takes eight inputs, of which the
        // fourth and fifth are the summary and body read by the handler.
        static const char* xml =
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
            "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
            "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
            "</interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        // The handler borrows the summary and body strings ("&s") and copies them into shown_
        // under the mutex. It answers with the new size of shown_ as the notification id, so the
        // first gets 1. GetCapabilities offers only "body", and any other method, such as
        // CloseNotification, gets an empty reply.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer self) {
                auto* service = static_cast<TestNotificationService*>(self);
                const std::string name = method;
                if (name == "Notify") {
                    const gchar *summary = nullptr, *body = nullptr;
                    g_variant_get_child(params, 3, "&s", &summary);
                    g_variant_get_child(params, 4, "&s", &body);
                    std::lock_guard lock(service->mutex_);
                    service->shown_.emplace_back(summary, body);
                    g_dbus_method_invocation_return_value(
                        invocation, g_variant_new("(u)", static_cast<guint32>(service->shown_.size())));
                } else if (name == "GetCapabilities") {
                    const gchar* caps[] = {"body", nullptr};
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
                } else if (name == "GetServerInformation") {
                    g_dbus_method_invocation_return_value(invocation,
                                                          g_variant_new("(ssss)", "test", "orvane", "1", "1.2"));
                } else {
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                }
            },
            nullptr, nullptr, {}};
        // `this` is the user data handed to the handler, so the service must outlive the loop; the
        // destructor's join ensures that.
        g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        // Claims the notification name on the private bus; a failed call or the 5000 ms timeout
        // gives a null reply and makes ok() false.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        // loop_ is set before the promise is fulfilled, so once the constructor unblocks the
        // destructor sees a loop to quit and a thread to join.
        loop_ = g_main_loop_new(context, FALSE);
        ready.set_value(reply != nullptr);
        // Blocks until the destructor quits the loop, then releases the objects in the reverse
        // order of their creation.
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        g_dbus_node_info_unref(info);
        g_object_unref(bus);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::string address_;
    int pid_ = 0;
    bool ok_ = false;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> shown_;
};

// Each test moves `now` by hand; the clock hook reads it, so the scheduler sees exactly the time
// the test sets. Every recording by default uses a fake ffmpeg that writes 10 bytes and exits 0,
// with remuxing off.
class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() {
        set_unix_clock_for_tests([this] { return now.load(); });
        f.app.state().runtime = std::make_shared<Runtime>(2, 1);
        // The aliasing constructor shares ownership with the app state while pointing at the
        // fixture's own recorder, so the app's pointer never owns or frees it.
        f.app.state().recorder = std::shared_ptr<RecorderState>(f.app.shared_state(), &f.recorder);
        f.add_channel("pl::1", "pl", "Sport 1", "http://img/1.png");
        f.fake_ffmpeg({.bytes = 10, .code = 0});
        f.set_recording([](RecordingSettings& r) { r.remux_on_finish = false; });
    }
    // Recordings still running are waited for, up to 30 s, before the recorder and the clock hook
    // are dropped, since they may still read both.
    ~SchedulerTest() override {
        f.recorder.active->wait_all_finished(std::chrono::seconds(30));
        f.app.state().recorder.reset();
        set_unix_clock_for_tests(nullptr);
    }
    // Bookings get ids b1, b2, … in order. With no url the row carries channel pl::1 and an empty
    // stream_url, so the scheduler must build the address from the channel; with a url the channel
    // is left out.
    std::string book(std::int64_t start, std::optional<std::int64_t> stop, const std::string& url = "") {
        const std::string id = "b" + std::to_string(++booked);
        auto conn = f.app.state().db->lock();
        conn->prepare("INSERT INTO recordings(id, channel_id, channel_name, title, stream_url, output_path, status, "
                      "scheduled_start, scheduled_stop, created_at) VALUES(?1, ?2, 'Sport 1', 'Match', ?3, '', "
                      "'scheduled', ?4, ?5, 0)")
            .bind(1, id)
            .bind(2, url.empty() ? std::optional<std::string>("pl::1") : std::nullopt)
            .bind(3, url)
            .bind(4, start)
            .bind(5, stop)
            .run();
        return id;
    }
    // The argument lines the fake ffmpeg was started with, in order.
    std::vector<std::string> calls() {
        // The fake ffmpeg appends one line per start to this file; if it was never started the
        // file is missing and the result is empty.
        std::ifstream in(f.app.dir() / "fake-bin" / "calls");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Atomic because the clock hook may be read from recording threads while the test changes it.
    std::atomic<std::int64_t> now{1800000000};
    int booked = 0;
    RecorderFixture f;
};

TEST_F(SchedulerTest, StartsDueBookingsWithTheirBuffersAndFailsPassedOnes) {
    const std::int64_t start = now + 3600, stop = now + 7200;
    const std::string due = book(start, stop, "http://127.0.0.1:9/live.ts");
    const std::string open_ended = book(now + 30, std::nullopt, "http://127.0.0.1:9/other.ts");
    const std::string passed = book(now - 7200, now - 400, "http://127.0.0.1:9/x.ts");
    Scheduler scheduler(f.app.shared_state(), {.start_background_import = [](auto&) {}});

    // Only the open-ended booking starts: it begins at now+30, within the 60 s lead, while `due`
    // starts 3600 s ahead. `passed` ended 400 s ago, so even stop+300 lies 100 s in the past.
    EXPECT_EQ(scheduler.run_pass(), 1u);
    EXPECT_EQ(f.column(due, "status"), "scheduled") << "not before start minus 60 s";
    EXPECT_EQ(f.column(passed, "status"), "failed");
    EXPECT_EQ(f.column(passed, "error"), "Horaire dépassé");
    ASSERT_TRUE(f.wait_status(open_ended, "completed"));
    // No stop: an hour plus the 300 s after.
    EXPECT_NE(calls().at(0).find("-t 3900"), std::string::npos) << calls().at(0);

    // Exactly at the 60 s lead, so `due` starts. Its duration is stop+300−(start−60) = 3600+300+60
    // = 3960 s.
    now = start - 60;
    scheduler.run_pass();
    ASSERT_TRUE(f.wait_status(due, "completed"));
    // Recorded until stop plus 300 s.
    EXPECT_NE(calls().at(1).find("-t " + std::to_string(stop + 300 - (start - 60))), std::string::npos);
    // The booked address is kept on the row after the recording completes.
    EXPECT_EQ(f.column(due, "stream_url"), "http://127.0.0.1:9/live.ts");
}

// A booked programme recorded by the scheduler with the real ffmpeg into the
// default folder, the user's videos folder, and played back.
TEST_F(SchedulerTest, RecordsABookedProgrammeIntoTheVideosFolder) {
    // HOME points into the scratch folder and XDG_CONFIG_HOME is unset, so the default recordings
    // folder resolves under it; both are restored at the end.
    StreamServer server;
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const auto home = f.app.dir() / "home";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string old_config = config ? config : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    f.recorder.ffmpeg_path = program_on_path("ffmpeg");
    f.set_recording([](RecordingSettings& r) {
        r.directory.reset();
        r.remux_on_finish = true;
        r.buffer_after_secs = 0;
        r.filename_template = "{title}";
    });
    f.app.exec("UPDATE live_channels SET stream_url='" + server.url("/live.ts") + "'");
    std::string id;
    {
        auto conn = f.app.state().db->lock();
        id = schedule_recording(*conn, "pl::1", "Journal", now + 60, now + 2);
    }
    Scheduler scheduler(f.app.shared_state(), {.start_background_import = [](auto&) {}});
    scheduler.run_pass();
    EXPECT_EQ(f.column(id, "status"), "recording");
    ASSERT_TRUE(f.wait_status(id, "completed"));
    const auto folder = home / "Videos" / "Orvane Player";
    // The folder the recorder creates is open to its owner only.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // The {title} template gives "Journal", and remuxing on finish gives the .mkv extension.
    EXPECT_EQ(f.column(id, "output_path"), (folder / "Journal.mkv").string());
    EXPECT_NE(probe_streams(folder / "Journal.mkv").find("video"), std::string::npos);
    ::setenv("HOME", old_home.c_str(), 1);
    if (config) ::setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
}

TEST_F(SchedulerTest, ARefusedStartFailsTheBookingOnce) {
    // The fake ffmpeg sleeps 30 s, so `a` keeps the only slot for the whole pass.
    f.fake_ffmpeg({.bytes = 10, .sleep_secs = 30});
    f.set_recording([](RecordingSettings& r) { r.max_concurrent = 1; });
    const std::string a = book(now, now + 600, "http://127.0.0.1:9/a.ts");
    const std::string b = book(now + 10, now + 600, "http://127.0.0.1:9/b.ts");
    // Booked with no url, so the scheduler has to build the address from channel pl::1.
    const std::string unresolvable = book(now + 20, now + 600);  // a channel whose address cannot be made
    Scheduler scheduler(f.app.shared_state(), {.start_background_import = [](auto&) {}});
    scheduler.run_pass();
    EXPECT_EQ(f.column(a, "status"), "recording");
    // `b` is refused because the single slot is taken, and the message quotes the limit.
    EXPECT_EQ(f.column(b, "status"), "failed");
    EXPECT_EQ(f.column(b, "error"), "Nombre maximal d'enregistrements simultanés atteint (1)");
    // Waiting a second checks that `b` stays failed and does not start later.
    EXPECT_TRUE(f.wait_status(b, "failed", std::chrono::seconds(1)));
    EXPECT_EQ(f.column(unresolvable, "status"), "failed");

    // Killing `a` frees the slot, so the next pass could start `b` if it retried failed bookings.
    kill_active_recording(f.recorder, a);
    ASSERT_TRUE(f.wait_status(a, "failed"));
    scheduler.run_pass();
    EXPECT_EQ(f.column(b, "status"), "failed") << "not tried again once a slot is free";
}

// The callback only records that it was called; the test sets and clears import_running by hand to
// stand for a running import.
TEST_F(SchedulerTest, EveryFortiethPassStartsTheBackgroundImportWhenNoneRuns) {
    std::vector<std::uint64_t> started;
    Scheduler scheduler(f.app.shared_state(),
                        {.start_background_import = [&](auto&) { started.push_back(0); }});
    for (int i = 1; i <= 39; ++i) scheduler.run_pass();
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(jobs_state(f.app.state()).import_running.load());
    scheduler.run_pass();  // 40
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(jobs_state(f.app.state()).import_running.load());
    // Pass 80 is also a fortieth pass, but the flag is still set, so it is skipped.
    for (int i = 41; i <= 80; ++i) scheduler.run_pass();
    EXPECT_EQ(started.size(), 1u) << "the import started at pass 40 still runs";
    jobs_state(f.app.state()).import_running = false;
    // With the flag cleared, pass 120 starts the second import.
    for (int i = 81; i <= 120; ++i) scheduler.run_pass();
    EXPECT_EQ(started.size(), 2u);
}

// Default options, so the real background import runs; the flag is polled for up to 500 × 10 ms =
// 5 s.
TEST_F(SchedulerTest, TheRealBackgroundImportClearsItsFlag) {
    Scheduler scheduler(f.app.shared_state());
    for (int i = 1; i <= 40; ++i) scheduler.run_pass();
    for (int i = 0; i < 500 && jobs_state(f.app.state()).import_running.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(jobs_state(f.app.state()).import_running.load());
}

TEST_F(SchedulerTest, TheBackgroundImportAppliesTheRulesAndTellsThePage) {
    // The fixture's recorder is dropped so that start_recorder_and_scheduler installs a real one
    // of its own.
    f.app.state().recorder.reset();
    f.app.state().ffmpeg_path = f.recorder.ffmpeg_path;
    start_recorder_and_scheduler(f.app.shared_state());
    ASSERT_TRUE(f.app.state().recorder);
    f.map_channel("pl::1", "pl", "sport1");
    f.add_programme("sport1", now + 600, now + 1200, "Grand match");
    f.add_programme("sport1", now + 1800, now + 2400, "Match retour");
    {
        auto conn = f.app.state().db->lock();
        // The keyword "match" is expected to select both programmes, "Grand match" and "Match
        // retour", as the count of 2 below shows.
        save_recording_rules(*conn, {recording_rule_from_json(Json::parse(R"({"keyword":"match","enabled":true})"))});
    }
    // Set by hand because run_due_imports is called directly rather than through the scheduler,
    // and it must clear the flag when done.
    jobs_state(f.app.state()).import_running = true;
    run_due_imports(f.app.state());
    EXPECT_FALSE(jobs_state(f.app.state()).import_running.load());
    EXPECT_TRUE(f.wait_event([](const std::string& name, const Json& p) {
        return name == "recording:changed" && p == Json{{"scheduled", 2}};
    }, std::chrono::seconds(1)));
    EXPECT_EQ(f.app.count("SELECT COUNT(*) FROM recordings WHERE status='scheduled'"), 2);
    f.app.state().recorder.reset();
}

TEST_F(SchedulerTest, RemindersFireOnceWithANotification) {
    log::open_log_file(f.app.dir() / "test.log");
    {
        auto conn = f.app.state().db->lock();
        // Of these three, Journal and Bientôt fire on this pass while Plus tard, one second
        // further out at now+121, does not, which places the lead at 120 s.
        add_reminder(*conn, "pl::1", "Journal", now - 3600, now + 600);  // started an hour ago: still fires
        add_reminder(*conn, "pl::1", "Plus tard", now + 121, now + 900);
        add_reminder(*conn, "pl::1", "Bientôt", now + 120, now + 900);
    }
    // No reachable service: the reminder is still sent and marked, with one warning.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (f.app.dir() / "no-bus").string()).c_str(), 1);
    // A new notifier is made after the address changes, because the notifier is expected to use
    // the session bus it finds when created.
    f.recorder.notifier = std::make_shared<DesktopNotifier>("Orvane Player");
    Scheduler scheduler(f.app.shared_state(), {.start_background_import = [](auto&) {}});
    scheduler.run_pass();
    std::vector<std::string> due;
    for (const auto& [name, payload] : f.app.events())
        if (name == "reminder:due") due.push_back(payload["title"].get<std::string>() + "@" + payload["channel"].get<std::string>());
    EXPECT_EQ(due.size(), 2u);
    EXPECT_EQ(f.app.count("SELECT COUNT(*) FROM reminders WHERE notified=1"), 2);
    std::size_t warnings = 0;
    for (const auto& line : log::tail(50))
        if (line.find("desktop notifications unavailable") != std::string::npos) ++warnings;
    // Two reminders fail to notify, but the warning is logged once.
    EXPECT_EQ(warnings, 1u);

    TestNotificationService service;
    ASSERT_TRUE(service.ok()) << "no private session bus";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", service.address().c_str(), 1);
    // A new notifier again, this time pointed at the private service.
    f.recorder.notifier = std::make_shared<DesktopNotifier>("Orvane Player");
    {
        auto conn = f.app.state().db->lock();
        add_reminder(*conn, "pl::1", "Grand match", now + 60, now + 900);
    }
    f.app.clear_events();
    scheduler.run_pass();
    // The second pass must not fire again, since the reminder is already marked notified.
    scheduler.run_pass();
    EXPECT_EQ(service.shown(),
              (std::vector<std::pair<std::string, std::string>>{{"Rappel : Grand match",
                                                                 "Commence bientôt sur Sport 1"}}));
    std::size_t events = 0;
    for (const auto& [name, payload] : f.app.events())
        if (name == "reminder:due") {
            ++events;
            // The payload's first member is its id.
            EXPECT_EQ(payload.dump().substr(0, 6), R"({"id":)");
            EXPECT_EQ(payload["start"], now + 60);
        }
    EXPECT_EQ(events, 1u) << "fired once";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The bus variable is unset and the log closed, so later tests do not inherit them.
    log::close_log();
}

}  // namespace
}  // namespace orvane::testing
