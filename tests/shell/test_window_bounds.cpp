// Placement of the main window at start and what its close stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/events.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"
#include "shell/window_bounds.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

// One 1920 x 1080 monitor at the origin, so a saved window counts as reachable only by how much of
// it falls inside x 0..1920 and y 0..1080.
const std::vector<ScreenRect> kOneFullHd = {{0, 0, 1920, 1080}};
// A second monitor to the left of the main one, covering x from -1920 up to 0; bounds at x -1920
// are reachable only when this list is the one given.
const std::vector<ScreenRect> kLeftAndMain = {{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}};

// One row of the table: `saved` empty means nothing was stored, and `monitors` empty means the
// monitor list could not be read, which is a different case from an empty list.
struct PlacementCase {
    const char* name;
    std::optional<WindowBounds> saved;
    std::optional<std::vector<ScreenRect>> monitors;
    Placement expected;
};

// The edge rows work out as follows: at x 1800 an 800 px window keeps 1920 - 1800 = 120 px on
// screen, while at x 1700 it keeps 220 px. At y 1065 only 1080 - 1065 = 15 px of the top remains,
// and at y 1060 there are 20 px. Adding 2147483600 and 4294967295 is more than 32 bits can hold. A
// window from x -100000 that is 4000000000 wide covers the whole monitor.
TEST(WindowPlacement, ChoosesKeepCenterOrApply) {
    const PlacementCase cases[] = {
        {"no saved bounds", std::nullopt, kOneFullHd, Placement::Keep},
        {"width 399 is too small", WindowBounds{100, 100, 399, 900}, kOneFullHd, Placement::Center},
        {"height 299 is too small", WindowBounds{100, 100, 900, 299}, kOneFullHd, Placement::Center},
        {"400 x 300 passes the size test", WindowBounds{100, 100, 400, 300}, kOneFullHd, Placement::Apply},
        {"120 px across is not enough", WindowBounds{1800, 100, 800, 600}, kOneFullHd, Placement::Center},
        {"220 px across is enough", WindowBounds{1700, 100, 800, 600}, kOneFullHd, Placement::Apply},
        {"15 px of the top strip is not enough", WindowBounds{100, 1065, 800, 600}, kOneFullHd, Placement::Center},
        {"20 px of the top strip is enough", WindowBounds{100, 1060, 800, 600}, kOneFullHd, Placement::Apply},
        {"title bar above the screen", WindowBounds{100, -30, 800, 600}, kOneFullHd, Placement::Center},
        {"on a left monitor that is there", WindowBounds{-1920, 0, 1200, 800}, kLeftAndMain, Placement::Apply},
        {"on a left monitor that is gone", WindowBounds{-1920, 0, 1200, 800}, kOneFullHd, Placement::Center},
        {"no monitor list: applied untested", WindowBounds{-5000, -5000, 800, 600}, std::nullopt, Placement::Apply},
        {"empty monitor list", WindowBounds{100, 100, 800, 600}, std::vector<ScreenRect>{}, Placement::Center},
        // Sums beyond 32 bits must not wrap into a false overlap.
        {"extreme coordinates", WindowBounds{2147483600, 2147483600, 4294967295u, 4294967295u}, kOneFullHd,
         Placement::Center},
        {"huge window over the monitor", WindowBounds{-100000, 0, 4000000000u, 600}, kOneFullHd, Placement::Apply},
    };
    for (const auto& c : cases) {
        // The case name is streamed into the message so that a failure shows which row broke.
        EXPECT_EQ(choose_placement(c.saved, c.monitors), c.expected) << c.name;
    }
}

// A window that records what the restore and close steps ask of it; the real
// window is exercised under Xvfb in test_desktop_shell.cpp, but no window
// manager there can minimise or maximise.
class RecordingWindow : public ShellHost {
public:
    // This records only the calls that change the window, plus the monitor query; state reads such
    // as is_maximized or outer_bounds leave no entry.
    std::vector<std::string> calls;
    bool maximized = false;
    bool minimized = false;
    // The default outer frame is what CloseStoresBoundsOfANormalWindow expects to find saved after
    // a close.
    std::optional<ScreenRect> outer = ScreenRect{10, 20, 1000, 700};
    std::optional<std::vector<ScreenRect>> screens = kOneFullHd;
    // The handler is kept so that tests can fire window events by hand instead of waiting for a
    // real window.
    std::function<void(WindowEvent)> handler;

    // The task runs at once on the caller's thread, so every step under test has finished before
    // the next assertion.
    void run_on_main_thread(std::function<void()> task) override { task(); }
    bool on_main_thread() const override { return true; }
    bool is_maximized() override { return maximized; }
    bool is_minimized() override { return minimized; }
    std::optional<ScreenRect> outer_bounds() override { return outer; }
    std::optional<std::vector<ScreenRect>> monitors() override {
        calls.push_back("monitors");
        return screens;
    }
    bool move_to(std::int64_t x, std::int64_t y) override {
        calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    bool resize_to(std::int64_t w, std::int64_t h) override {
        calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    }
    bool center() override {
        calls.push_back("center");
        return true;
    }
    bool maximize() override {
        calls.push_back("maximize");
        return true;
    }
    void set_window_event_handler(std::function<void(WindowEvent)> h) override { handler = std::move(h); }
    void* native_window() override { return nullptr; }
    void* native_overlay() override { return nullptr; }
};

class WindowBoundsStore : public ::testing::Test {
protected:
    // The recorder is reached only through state_->shell, so the code under test sees it as the
    // real window.
    void SetUp() override {
        window_ = std::make_shared<RecordingWindow>();
        state_ = std::make_shared<AppState>();
        state_->shell = window_;
        state_->events = std::make_shared<EventHub>();
    }

    // Each call builds a new store over the same settings.json with a memory credential store, so
    // a test can swap settings between phases.
    void use_settings(const Settings& s) {
        state_->settings =
            std::make_shared<SettingsStore>(dir_ / "settings.json", s, make_memory_credential_store());
    }
    Settings stored() { return state_->settings->snapshot(); }
    bool file_written() { return std::filesystem::exists(dir_ / "settings.json"); }

    test::ScratchDir scratch_{"bounds"};
    // This is declared after scratch_ on purpose, because members are initialised in declaration
    // order and the folder must exist first.
    std::filesystem::path dir_ = scratch_.path();
    std::shared_ptr<RecordingWindow> window_;
    std::shared_ptr<AppState> state_;
};

// Both bounds sit on the passing side of the margins: 220 px across and 20 px of the top strip.
// The call list therefore shows the full sequence in order: monitor query, move, resize, then
// maximize.
TEST_F(WindowBoundsStore, RestoreMovesThenResizesThenMaximises) {
    Settings s = default_settings();
    s.main_window_bounds = WindowBounds{1700, 1060, 800, 600};
    s.main_window_maximized = true;
    use_settings(s);
    restore_main_window(*state_);
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"monitors", "move 1700,1060", "resize 800x600", "maximize"}));
}

TEST_F(WindowBoundsStore, RestoreCentresUnreachableOrTinyBoundsAndKeepsWithoutBounds) {
    Settings s = default_settings();
    s.main_window_bounds = WindowBounds{100, 100, 399, 900};
    use_settings(s);
    restore_main_window(*state_);
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"center"}));  // no monitor query for a tiny window

    // The log is cleared so that each phase checks only its own calls.
    window_->calls.clear();
    // The bounds point at the left monitor, but the recorder reports only kOneFullHd, so the
    // monitor query is followed by centring.
    s.main_window_bounds = WindowBounds{-1920, 0, 1200, 800};
    use_settings(s);
    restore_main_window(*state_);
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"monitors", "center"}));

    window_->calls.clear();
    // With no bounds stored the window is neither moved nor centred, yet the maximised flag is
    // still acted on.
    s.main_window_bounds.reset();
    s.main_window_maximized = true;
    use_settings(s);
    restore_main_window(*state_);
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"maximize"}));
}

TEST_F(WindowBoundsStore, CloseStoresBoundsOfANormalWindow) {
    use_settings(default_settings());
    install_main_window_handler(state_);
    // This asserts rather than expects, because calling an empty std::function throws.
    ASSERT_TRUE(window_->handler);
    window_->handler(WindowEvent::CloseRequested);
    const Settings s = stored();
    ASSERT_TRUE(s.main_window_bounds.has_value());
    EXPECT_EQ(*s.main_window_bounds, (WindowBounds{10, 20, 1000, 700}));
    EXPECT_FALSE(s.main_window_maximized);
    EXPECT_TRUE(file_written());
}

// The outer frame of a maximised window fills the screen. The test checks that this frame does not
// replace the stored normal bounds, and that the maximised flag is saved as true.
TEST_F(WindowBoundsStore, CloseOfAMaximisedWindowKeepsTheLastNormalBounds) {
    Settings s = default_settings();
    s.main_window_bounds = WindowBounds{50, 60, 1200, 800};
    use_settings(s);
    window_->maximized = true;
    window_->outer = ScreenRect{0, 0, 1920, 1080};
    save_main_window_on_close(*state_, *window_);
    EXPECT_EQ(*stored().main_window_bounds, (WindowBounds{50, 60, 1200, 800}));
    EXPECT_TRUE(stored().main_window_maximized);
}

// The minimised frame at -32000 is not stored and the earlier maximised flag is left as it was,
// but the settings file must still be written.
TEST_F(WindowBoundsStore, CloseOfAMinimisedWindowChangesNothingButStillWrites) {
    Settings s = default_settings();
    s.main_window_bounds = WindowBounds{50, 60, 1200, 800};
    s.main_window_maximized = true;
    use_settings(s);
    window_->minimized = true;
    window_->outer = ScreenRect{-32000, -32000, 160, 28};
    save_main_window_on_close(*state_, *window_);
    EXPECT_EQ(*stored().main_window_bounds, (WindowBounds{50, 60, 1200, 800}));
    EXPECT_TRUE(stored().main_window_maximized);
    EXPECT_TRUE(file_written());
}

// A missing outer frame means there is nothing to store, so the earlier bounds must survive.
TEST_F(WindowBoundsStore, CloseWithoutAPositionKeepsTheOldBounds) {
    Settings s = default_settings();
    s.main_window_bounds = WindowBounds{50, 60, 1200, 800};
    use_settings(s);
    window_->outer.reset();
    save_main_window_on_close(*state_, *window_);
    EXPECT_EQ(*stored().main_window_bounds, (WindowBounds{50, 60, 1200, 800}));
}

// Each move and each resize must publish exactly one "window:layout" event with a null payload.
// The stop callback must run only on close, and the close itself must add no event.
TEST_F(WindowBoundsStore, MovesAndResizesSendOneLayoutEventEachAndCloseStopsPlayers) {
    use_settings(default_settings());
    std::vector<std::pair<std::string, Json>> events;
    // The lambda captures `events` by reference, so it must outlive the handlers fired below,
    // which it does inside this test.
    state_->events->subscribe([&](const std::string& name, const Json& payload) { events.emplace_back(name, payload); });
    int stops = 0;
    install_main_window_handler(state_, [&] { ++stops; });
    window_->handler(WindowEvent::Moved);
    window_->handler(WindowEvent::Resized);
    ASSERT_EQ(events.size(), 2u);
    for (const auto& [name, payload] : events) {
        EXPECT_EQ(name, "window:layout");
        EXPECT_TRUE(payload.is_null());
    }
    EXPECT_EQ(stops, 0);
    window_->handler(WindowEvent::CloseRequested);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace orvane
