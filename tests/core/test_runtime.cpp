// The task runtime and the event hub.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/events.h"
#include "core/runtime.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

std::string thread_name() {
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(Runtime, SpawnRunsOnNamedWorkersInParallel) {
    // What the tasks share outlives the pool (declared before it), so no
    // task still running at the end reads it after it is gone.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::set<std::string> names;
    std::vector<std::promise<void>> done(4);
    std::promise<std::string> blocking_name;
    std::atomic<bool> hold{true};
    Runtime rt(4, 2);
    // Four tasks that each wait for all four: only a pool of four running at
    // once lets them finish.
    for (int i = 0; i < 4; ++i) {
        rt.spawn([&, i] {
            std::unique_lock lock(m);
            names.insert(thread_name());
            ++arrived;
            cv.notify_all();
            cv.wait_for(lock, 5s, [&] { return arrived == 4; });
            done[i].set_value();
        });
    }
    for (auto& d : done) ASSERT_EQ(d.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(arrived, 4);
    EXPECT_EQ(names, std::set<std::string>{"orvane-worker"});

    // A blocking task runs on its own pool, also while every worker is busy.
    for (int i = 0; i < 4; ++i)
        rt.spawn([&] {
            while (hold) std::this_thread::sleep_for(1ms);
        });
    rt.spawn_blocking([&] { blocking_name.set_value(thread_name()); });
    auto f = blocking_name.get_future();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(f.get(), "orvane-blocking");
    hold = false;
}

TEST(Runtime, FailingTaskLeavesThePoolWorking) {
    Runtime rt(1, 1);
    rt.spawn([] { throw std::runtime_error("boom"); });
    rt.spawn_blocking([] { throw 42; });
    std::promise<void> after;
    rt.spawn([&] { after.set_value(); });
    EXPECT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
}

TEST(Runtime, TimersFireAndCancel) {
    Runtime rt(2, 1);
    std::promise<std::chrono::steady_clock::duration> fired;
    const auto start = std::chrono::steady_clock::now();
    rt.after(50ms, [&] { fired.set_value(std::chrono::steady_clock::now() - start); });

    std::atomic<int> cancelled_runs{0};
    auto cancel = rt.after(30ms, [&] { ++cancelled_runs; });
    cancel();
    cancel();  // a second cancel is harmless

    auto f = fired.get_future();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_GE(f.get(), 50ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cancelled_runs, 0);

    // Cancelling after the timer ran does nothing.
    std::promise<void> ran;
    auto late = rt.after(0ms, [&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
    late();
}

TEST(Runtime, TasksStuckWaitingDoNotHoldUpTheOthers) {
    // Sixteen tasks wait (as on a silent server) on a pool of two; a task
    // spawned after them, and one due from a timer, still run at once.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> waiting{0};
    std::promise<void> spawned, timed;
    Runtime rt(2, 1);
    for (int i = 0; i < 16; ++i)
        rt.spawn([&] {
            ++waiting;
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
        });
    rt.spawn([&] { spawned.set_value(); });
    rt.after(1ms, [&] { timed.set_value(); });
    EXPECT_EQ(spawned.get_future().wait_for(2s), std::future_status::ready);
    EXPECT_EQ(timed.get_future().wait_for(2s), std::future_status::ready);
    // The last of the sixteen may still be on its way to its wait.
    for (int i = 0; i < 500 && waiting < 16; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(waiting, 16);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
}

TEST(Runtime, ShutdownWaitsForRunningTasksAndDropsTheRest) {
    std::atomic<bool> finished{false};
    std::atomic<bool> timer_ran{false};
    std::atomic<bool> late_ran{false};
    std::promise<void> started;
    auto rt = std::make_unique<Runtime>(1, 1);
    rt->spawn([&] {
        started.set_value();
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    rt->after(10s, [&] { timer_ran = true; });
    started.get_future().wait();
    const auto t0 = std::chrono::steady_clock::now();
    rt->shutdown();
    EXPECT_TRUE(finished);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);  // the pending timer does not hold it up
    rt->spawn([&] { late_ran = true; });
    rt->shutdown();  // twice is fine
    rt.reset();
    EXPECT_FALSE(timer_ran);
    EXPECT_FALSE(late_ran);

    // Dropped from inside one of its own tasks: no self-join.
    auto inner = std::make_shared<std::unique_ptr<Runtime>>(std::make_unique<Runtime>(1, 1));
    std::promise<void> spawned;
    std::promise<void> dropped;
    (*inner)->spawn([inner, go = spawned.get_future().share(), &dropped] {
        go.wait();  // spawn() has returned: nobody else is inside the runtime
        inner->reset();
        dropped.set_value();
    });
    spawned.set_value();
    EXPECT_EQ(dropped.get_future().wait_for(5s), std::future_status::ready);
}

TEST(EventHub, DeliversToEveryListenerUntilUnsubscribed) {
    EventHub hub;
    std::vector<std::string> seen;
    const int a = hub.subscribe([&](const std::string& n, const Json& p) { seen.push_back("a:" + n + p.dump()); });
    hub.subscribe([&](const std::string& n, const Json&) { seen.push_back("b:" + n); });
    hub.emit("playlist:progress", Json{{"current", 1}});
    hub.unsubscribe(a);
    hub.unsubscribe(a);
    hub.unsubscribe(999);
    hub.emit("playlist:updated", Json());
    EXPECT_EQ(seen, (std::vector<std::string>{"a:playlist:progress{\"current\":1}", "b:playlist:progress",
                                              "b:playlist:updated"}));
}

TEST(EventHub, ListenersMayChangeTheHubWhileCalled) {
    EventHub hub;
    std::vector<std::string> seen;
    int self = 0;
    int victim = 0;
    self = hub.subscribe([&](const std::string& n, const Json&) {
        seen.push_back("self:" + n);
        hub.unsubscribe(self);    // itself
        hub.unsubscribe(victim);  // a later one, not called any more
        hub.subscribe([&](const std::string& m, const Json&) { seen.push_back("new:" + m); });
        if (n == "first") hub.emit("nested", Json());
    });
    victim = hub.subscribe([&](const std::string& n, const Json&) { seen.push_back("victim:" + n); });
    hub.subscribe([](const std::string&, const Json&) { throw std::runtime_error("listener broke"); });
    hub.emit("first", Json());
    hub.emit("second", Json());
    EXPECT_EQ(seen, (std::vector<std::string>{"self:first", "new:nested", "new:second"}));
}

TEST(EventHub, ConcurrentEmitAndSubscribe) {
    EventHub hub;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop) hub.emit("tick", Json());
        });
    for (int i = 0; i < 200; ++i) {
        const int id = hub.subscribe([&](const std::string&, const Json&) { ++calls; });
        std::this_thread::yield();
        hub.unsubscribe(id);
    }
    stop = true;
    for (auto& t : threads) t.join();
    SUCCEED() << calls << " deliveries";
}

}  // namespace
}  // namespace orvane
