// The mpv instance controller against an in-process fake mpv at the other
// end of a socket pair, and real child processes for the stop sequence.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "fakes/error_text.h"
#include "fakes/test_app.h"
#include "playback/mpv_controller.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fake::error_of;
using fake::TestApp;

// What the fake player does with one request: the reply (none: stays
// silent) and how long to wait before sending it.
struct Scripted {
    std::optional<Json> reply;
    // Each reply is sent from its own answer thread after this delay, so a long delay on one
    // request does not hold up replies to later requests on the same socket.
    std::chrono::milliseconds delay{0};
};
using Script = std::function<Scripted(const Json& request)>;

// A fake mpv on one end of a socket pair: reads JSON lines, records them,
// answers by the script (with the request's request_id), and can drop the
// connection or push an event line.
class FakeMpvPeer {
public:
    // Opens a connected Unix stream pair: fds[0] stays with the fake and fds[1] goes to the
    // transport through take_fd. SOCK_CLOEXEC keeps both ends out of the sleep processes that
    // ProcessChild execs. The serving thread starts at once, so a request written before any test
    // code runs is still read.
    explicit FakeMpvPeer(Script script) : script_(std::move(script)) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
        ours_ = fds[0];
        theirs_ = fds[1];
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting down our end makes the blocked recv in serve return, so the serving thread can be
    // joined. Answer threads are joined after it because serve is the only thread that appends to
    // answers_.
    ~FakeMpvPeer() {
        close_pipe();
        thread_.join();
        for (auto& t : answers_) t.join();
    }
    // The end the transport takes.
    int take_fd() { return std::exchange(theirs_, -1); }
    // The atomic exchange lets a test close the pipe and the destructor call this again without a
    // second shutdown. shutdown, not close, leaves the descriptor valid for serve, which closes it
    // after recv returns. Pending answer threads see closed_ and send nothing.
    void close_pipe() {
        if (!closed_.exchange(true)) ::shutdown(ours_, SHUT_RDWR);
    }
    // Returns a copy under the lock because serve appends from its own thread.
    std::vector<Json> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<Clock::time_point> times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    // write_mutex_ keeps whole lines together, because the serving thread and any number of answer
    // threads write to the same socket. MSG_NOSIGNAL turns a write to a closed peer into an error
    // return instead of SIGPIPE, and that result is discarded.
    void send_line(const Json& j) {
        std::lock_guard lock(write_mutex_);
        const std::string line = j.dump() + "\n";
        (void)!::send(ours_, line.data(), line.size(), MSG_NOSIGNAL);
    }
    // Reads until end of stream or error and splits the bytes on newlines; a partial line waits in
    // buffer until a later chunk brings its newline. Each line is recorded with its arrival time.
    // A time-pos event is pushed before the script is asked for a reply.
    void serve() {
        std::string buffer;
        char chunk[4096];
        while (true) {
            const ssize_t n = ::recv(ours_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
                const Json request = Json::parse(buffer.substr(0, nl));
                buffer.erase(0, nl + 1);
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                    times_.push_back(Clock::now());
                }
                // Events share the socket with replies.
                send_line(Json{{"event", "property-change"}, {"name", "time-pos"}, {"data", 1.5}});
                Scripted s = script_(request);
                // A request without request_id, such as the quit of the stop sequence, is never
                // answered even when the script gives a reply, because the controller would have
                // nothing to match it to.
                if (!s.reply || !request.contains("request_id")) continue;
                Json reply = *s.reply;
                // The caller's id is copied in here, so scripts never see or set it and the
                // controller can route the reply.
                reply["request_id"] = request["request_id"];
                // If the pipe closes before the delay runs out, the closed_ check drops the reply.
                answers_.emplace_back([this, reply, delay = s.delay] {
                    std::this_thread::sleep_for(delay);
                    if (!closed_) send_line(reply);
                });
            }
        }
        ::close(ours_);
    }

    Script script_;
    // theirs_ becomes -1 once take_fd hands it over.
    int ours_ = -1, theirs_ = -1;
    // Set once by close_pipe and read by every answer thread before it sends.
    std::atomic<bool> closed_{false};
    // mutex_ guards the two record vectors and write_mutex_ guards only socket writes, so
    // recording and sending never wait on each other.
    std::mutex mutex_, write_mutex_;
    std::vector<Json> requests_;
    // One entry per request, in the same order as requests_, so a test can measure the gaps
    // between requests.
    std::vector<Clock::time_point> times_;
    std::thread thread_;
    std::vector<std::thread> answers_;
};

// A real process standing in for mpv; records when it was killed.
class ProcessChild : public MpvChild {
public:
    // Forks a real child that runs sleep 30, so the stop sequence has a live process to wait on
    // and kill. If exec fails, the child exits at once with status 127.
    ProcessChild() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Kills and reaps any child that wait did not already reap, so no process outlives the test.
    ~ProcessChild() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Stamps the shared static before sending SIGKILL, so a test can measure how long the stop
    // sequence waited before it forced the kill.
    void kill() override {
        killed_at = Clock::now();
        ::kill(pid_, SIGKILL);
    }
    // Reaps the child and sets pid_ to -1, so running reports false and the destructor skips it.
    void wait() override {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // With WNOHANG, waitpid returns 0 while the child lives. Once the child has exited, this call
    // reaps it and returns its pid, so running is false from then on.
    bool running() override {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    // Static and shared by every ProcessChild, so with several children it holds only the latest
    // kill.
    static inline Clock::time_point killed_at{};

private:
    pid_t pid_ = -1;
};

// One instance wired to a fake peer, added to the controller under a name.
std::shared_ptr<MpvInstance> add_instance(MpvController& controller, const std::string& name, FakeMpvPeer& peer,
                                          bool with_child = false) {
    // The socket transport takes the receiving side of the queue and the instance keeps the
    // sending side.
    auto queue = make_mpv_queue();
    auto instance = std::make_shared<MpvInstance>();
    instance->transport = make_mpv_socket_transport(peer.take_fd(), std::move(queue.receiver));
    instance->queue = std::move(queue.sender);
    // Only the stop tests need a process. Without one, the instance has no child.
    if (with_child) instance->child = std::make_unique<ProcessChild>();
    // Inserts under the controller's mutex and replaces any instance already stored under the
    // name.
    std::lock_guard lock(controller.mutex);
    controller.instances[name] = instance;
    return instance;
}

// Answers with the request's own command array as data, so a test can see from the return value
// exactly what the controller sent.
Scripted echo_data(const Json& request) { return {Json{{"error", "success"}, {"data", request["command"]}}}; }

TEST(MpvRequests, RepliesAreMatchedToTheirRequests) {
    // The first request is answered last; each caller still gets its own reply.
    FakeMpvPeer peer([](const Json& r) {
        // The second element of the command picks the delay: "slow" waits 300 ms and anything else
        // is answered at once.
        const bool slow = r["command"][1] == "slow";
        return Scripted{Json{{"error", "success"}, {"data", r["command"][1]}}, slow ? 300ms : 0ms};
    });
    MpvController c("mpv", "mpv.log");
    add_instance(c, "main", peer);
    Json slow;
    std::thread t([&] { slow = mpv_request(c, "main", Json::array({"get_property", "slow"})); });
    // The 50 ms pause lets the slow request reach the peer first, so the fast one is answered
    // while the slow one is still waiting.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(mpv_request(c, "main", Json::array({"get_property", "fast"})), "fast");
    t.join();
    EXPECT_EQ(slow, "slow");
    // The controller tagged every request with an integer id, which is what the reply matching
    // relies on.
    for (const auto& r : peer.requests()) EXPECT_TRUE(r["request_id"].is_number_integer());
}

TEST(MpvRequests, ReplyErrorsAndData) {
    struct Case {
        Json reply;
        std::string result;  // data dump or error text
    };
    // A missing data member gives null. An error that is absent or not a string (3) counts as
    // success. Only a string other than "success" becomes an error, with "mpv: " put before it.
    const std::vector<Case> cases = {
        {Json{{"error", "success"}}, "null"},
        {Json{{"error", "success"}, {"data", {{"a", 1}}}}, R"({"a":1})"},
        {Json{{"error", 3}, {"data", 7}}, "7"},
        {Json{{"data", true}}, "true"},
        {Json{{"error", "property unavailable"}, {"data", 1}}, "mpv: property unavailable"},
    };
    for (const auto& cs : cases) {
        // A fresh peer and controller for each case keep replies and recorded requests from
        // leaking between cases.
        FakeMpvPeer peer([&](const Json&) { return Scripted{cs.reply}; });
        MpvController c("mpv", "mpv.log");
        add_instance(c, "pip", peer);
        std::string result;
        try {
            result = mpv_request(c, "pip", Json::array({"get_property", "volume"})).dump();
        } catch (const std::exception& e) {
            result = e.what();
        }
        EXPECT_EQ(result, cs.result) << cs.reply.dump();
        EXPECT_EQ(peer.requests().at(0)["command"], Json::array({"get_property", "volume"}));
    }
    MpvController c("mpv", "mpv.log");
    // With no instance under the name, the request fails before anything is sent.
    EXPECT_EQ(error_of([&] { mpv_request(c, "multi-3", Json::array({"stop"})); }), "player 'multi-3' is not running");
}

TEST(MpvRequests, NoReplyWithinFiveSecondsAndLateRepliesAreDropped) {
    std::atomic<int> n{0};
    // ++n is evaluated before n == 1 in the braced list, so the first reply waits 5500 ms, half a
    // second past the five-second limit, and every later reply comes at once.
    FakeMpvPeer peer([&](const Json&) {
        // The first reply comes after the wait has given up.
        return Scripted{Json{{"error", "success"}, {"data", ++n}}, n == 1 ? 5500ms : 0ms};
    });
    MpvController c("mpv", "mpv.log");
    add_instance(c, "main", peer);
    const auto began = Clock::now();
    EXPECT_EQ(error_of([&] { mpv_request(c, "main", Json::array({"get_property", "pause"})); }), "mpv ipc timeout");
    const auto waited = Clock::now() - began;
    // The lower bound shows the wait lasted the full five seconds rather than ending early.
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 6500ms);  // a loaded machine may wake late
    std::this_thread::sleep_for(700ms);  // the late reply arrives and finds no one
    // The answer 2 shows that the late reply carrying 1 was thrown away, not handed to this second
    // request.
    EXPECT_EQ(mpv_request(c, "main", Json::array({"get_property", "pause"})), 2);
}

TEST(MpvRequests, AClosedPipeEndsWaitsAndLaterRequests) {
    FakeMpvPeer peer([](const Json&) { return Scripted{}; });  // never answers
    MpvController c("mpv", "mpv.log");
    add_instance(c, "main", peer);
    std::string waiting;
    const auto began = Clock::now();
    std::thread t([&] { waiting = error_of([&] { mpv_request(c, "main", Json::array({"stop"})); }); });
    std::this_thread::sleep_for(100ms);
    // Shutting down the peer makes the transport see end of stream while the request is still
    // waiting.
    peer.close_pipe();
    t.join();
    // A wait ended by the closed pipe reports the same text as a timeout.
    EXPECT_EQ(waiting, "mpv ipc timeout");
    EXPECT_LT(Clock::now() - began, 2s);  // the dropped reply ends the wait at once
    // Once the pipe is closed, a new request fails at once, and with a different text.
    EXPECT_EQ(error_of([&] { mpv_request(c, "main", Json::array({"stop"})); }), "mpv ipc closed");
    // Only the stop sequence removes an instance.
    EXPECT_NO_THROW(find_mpv_instance(c, "main"));
}

TEST(MpvStop, QuitThenAPauseThenAForcedKill) {
    FakeMpvPeer peer(echo_data);
    MpvController c("mpv", "mpv.log");
    add_instance(c, "main", peer, true);
    // The sleep child is alive, so the instance counts as running.
    EXPECT_TRUE(mpv_player_is_running(c, "main"));

    const auto began = Clock::now();
    stop_player_instance(c, "main");
    const auto requests = peer.requests();
    // Only one line reaches the peer: the quit message.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], Json::parse(R"({"command":["quit"]})"));  // not awaited: no request_id
    // Nothing in the quit message reaches the sleep child, so it is still alive after the pause
    // and the forced kill always happens, at least 150 ms after the stop began.
    EXPECT_GE(ProcessChild::killed_at - began, 150ms);
    EXPECT_FALSE(mpv_player_is_running(c, "main"));
    // The stop removed the instance, so no state is reported for it.
    EXPECT_EQ(mpv_player_state(c, "main"), nullptr);
    EXPECT_NO_THROW(stop_player_instance(c, "main"));  // gone already: nothing to do
}

TEST(MpvStop, AllInstancesOneAfterTheOther) {
    MpvController c("mpv", "mpv.log");
    auto began = Clock::now();
    stop_all_players(c);
    // With no instances the call returns at once, without any pause.
    EXPECT_LT(Clock::now() - began, 50ms);

    FakeMpvPeer a(echo_data), b(echo_data);
    add_instance(c, "multi-0", a, true);
    add_instance(c, "multi-1", b, true);
    began = Clock::now();
    stop_all_players(c);
    // Each instance pays the pause in turn, so two of them take at least 300 ms; a parallel stop
    // could finish sooner.
    EXPECT_GE(Clock::now() - began, 300ms);
    EXPECT_TRUE(c.instances.empty());
    // Each peer saw exactly one line, its quit.
    EXPECT_EQ(a.requests().size(), 1u);
    EXPECT_EQ(b.requests().size(), 1u);
}

TEST(MpvLoad, OptionsText) {
    struct Case {
        std::optional<std::string> title;
        std::optional<double> start;
        std::string options;
    };
    // The title is written as %n% followed by the text, where n is its length in UTF-8 bytes: "éé"
    // gives 4, "" gives 0 and "A, b" gives 4, so a comma in a title does not split the option
    // list. A start of zero or below is left out. A whole number is printed without a decimal
    // point, even 1e21.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, ""},
        {std::string("éé"), std::nullopt, "force-media-title=%4%éé"},
        {std::string(""), std::nullopt, "force-media-title=%0%"},
        {std::nullopt, 0.0, ""},
        {std::nullopt, -5.0, ""},
        {std::nullopt, 90.0, "start=90"},
        {std::nullopt, 12.5, "start=12.5"},
        {std::nullopt, 1e21, "start=1000000000000000000000"},
        {std::string("A, b"), 30.0, "force-media-title=%4%A, b,start=30"},
    };
    for (const auto& c : cases) EXPECT_EQ(mpv_load_options(c.title, c.start), c.options);
}

// Wires the app's mpv controller, the full command table and a dispatcher over the app's shared
// state. mpv() reaches the same controller the commands use, so tests can add instances to it
// directly.
struct CommandsFixture {
    TestApp app;
    CommandRegistry registry;
    std::unique_ptr<CommandDispatcher> d;

    CommandsFixture() {
        install_mpv_controller(app.state());
        register_commands(registry);
        d = std::make_unique<CommandDispatcher>(registry, app.shared_state());
    }
    std::pair<bool, Json> call(const std::string& name, const Json& args) { return d->call(name, args); }
    MpvController& mpv() { return *app.state().mpv; }
};

TEST(MpvCommands, WithoutAnyInstance) {
    CommandsFixture f;
    struct Case {
        std::string command;
        Json args;
        bool ok;
        Json value;  // exact value, or null to only check ok for argument errors
    };
    const std::string not_running = "player 'main' is not running";
    // With no instance, player_stop with quit true, player_state, player_set_bounds and
    // player_show_host succeed with null, and player_is_running gives false. Commands that talk to
    // mpv report the player as not running. player_launch fails with the same platform message for
    // any request.
    const std::vector<Case> cases = {
        {"player_stop", {{"instance", "main"}, {"quit", true}}, true, nullptr},
        {"player_stop", {{"instance", "main"}}, false, not_running},
        {"player_stop", {{"instance", "main"}, {"quit", false}}, false, not_running},
        {"player_state", {{"instance", "main"}}, true, nullptr},
        {"player_is_running", {{"instance", "main"}}, true, false},
        {"player_launch", {{"req", Json::object()}}, false, "Lecteur mpv non disponible sur cette plateforme"},
        {"player_launch", {{"req", {{"instance", "pip"}, {"geometry", "30%+-20+-20"}, {"headers", {"A: b"}}}}},
         false, "Lecteur mpv non disponible sur cette plateforme"},
        {"player_get", {{"instance", "main"}, {"prop", "volume"}}, false, not_running},
        {"player_set", {{"instance", "main"}, {"prop", "volume"}, {"value", 80}}, false, not_running},
        {"player_command", {{"instance", "main"}, {"cmd", {"cycle", "pause"}}}, false, not_running},
        {"player_load", {{"instance", "main"}, {"url", "http://x/"}}, false, not_running},
        {"player_audio_devices", {{"instance", "main"}}, false, not_running},
        {"player_add_subtitle", {{"instance", "main"}, {"path", "/tmp/a.srt"}}, false, not_running},
        {"player_set_bounds", {{"instance", "nobody"}, {"bounds", Json::object()}}, true, nullptr},
        {"player_set_bounds",
         {{"instance", "main"}, {"bounds", {{"x", 1.5}, {"visible", true}, {"holes", {{{"r", 12}}}}}}}, true, nullptr},
        {"player_show_host", {{"instance", "main"}, {"visible", false}}, true, nullptr},
    };
    for (const auto& c : cases) {
        auto [ok, value] = f.call(c.command, c.args);
        EXPECT_EQ(ok, c.ok) << c.command << " " << value.dump();
        EXPECT_EQ(value, c.value) << c.command;
    }
    // Argument errors come before anything else.
    for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
             {"player_launch", {{"req", {{"headers", {{"A", "b"}}}}}}},
             {"player_command", {{"instance", "main"}, {"cmd", "cycle pause"}}},
             {"player_show_host", {{"instance", "main"}}},
             {"player_set_bounds", {{"instance", "main"}, {"bounds", {{"x", "1"}}}}},
         }) {
        auto [ok, value] = f.call(command, args);
        EXPECT_FALSE(ok);
        // Each bad shape is rejected as invalid args even though no instance exists: headers as an
        // object, cmd as a plain string, a missing visible flag, a string coordinate.
        EXPECT_TRUE(value.get<std::string>().starts_with("invalid args")) << command << ": " << value.dump();
    }
}

TEST(MpvCommands, LoadStateAndProperties) {
    CommandsFixture f;
    FakeMpvPeer peer(echo_data);
    auto instance = add_instance(f.mpv(), "main", peer);
    {
        // Presets eof, a position, a NaN fps and one track, so the test can see what loading
        // resets and how the state is written out.
        std::lock_guard lock(instance->state_mutex);
        instance->state.eof = true;
        instance->state.time_pos = 99;
        instance->state.fps = std::nan("");
        MpvTrack track;
        track.id = 1;
        track.type = "audio";
        track.title = "Français";
        track.lang = "fre";
        instance->state.tracks.push_back(track);
    }
    // A load with a title and a start sends loadfile with replace, -1 and the options text, then
    // sets pause to false: two requests in all.
    auto [ok, value] = f.call("player_load", {{"instance", "main"}, {"url", "http://cdn/x.m3u8"}, {"title", "Été"},
                                              {"start", 42}});
    ASSERT_TRUE(ok) << value.dump();
    auto sent = peer.requests();
    ASSERT_EQ(sent.size(), 2u);
    // "Été" is 5 UTF-8 bytes (É and é take two each), hence %5%.
    EXPECT_EQ(sent[0]["command"],
              Json::parse(R"(["loadfile","http://cdn/x.m3u8","replace",-1,"force-media-title=%5%Été,start=42"])"));
    EXPECT_EQ(sent[1]["command"], Json::parse(R"(["set_property","pause",false])"));

    // With a null title and no start, the options text is empty, and loadfile goes out with only
    // the url and replace.
    std::tie(ok, value) = f.call("player_load", {{"instance", "main"}, {"url", "http://cdn/y.ts"}, {"title", nullptr}});
    EXPECT_EQ(peer.requests()[2]["command"], Json::parse(R"(["loadfile","http://cdn/y.ts","replace"])"));

    std::tie(ok, value) = f.call("player_state", {{"instance", "main"}});
    ASSERT_TRUE(ok);
    // The state object keeps its key order: instance first and fullscreen last.
    EXPECT_EQ(value.begin().key(), "instance");
    EXPECT_EQ(value["instance"], "main");
    EXPECT_EQ(value["url"], "http://cdn/y.ts");
    // After the loads, eof is false and timePos is 0, replacing the preset values, and the NaN fps
    // comes out as null.
    EXPECT_EQ(value["eof"], false);
    EXPECT_EQ(value["timePos"], 0.0);
    EXPECT_EQ(value["fps"], nullptr);
    // Track fields that were never set come out as null or false.
    EXPECT_EQ(value["tracks"].dump(),
              R"([{"id":1,"type":"audio","title":"Français","lang":"fre","codec":null,"default":false,)"
              R"("forced":false,"selected":false,"external":false}])");
    EXPECT_EQ(value.back(), false);  // fullscreen last

    // echo_data returns the sent command, so this shows player_command forwards the array
    // unchanged.
    std::tie(ok, value) = f.call("player_command", {{"instance", "main"}, {"cmd", {"seek", 10, "relative"}}});
    EXPECT_EQ(value, Json::parse(R"(["seek",10,"relative"])"));
    std::tie(ok, value) = f.call("player_set", {{"instance", "main"}, {"prop", "speed"}, {"value", 1.5}});
    EXPECT_TRUE(ok);
    // player_set gives null, not the reply's data.
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(peer.requests().back()["command"], Json::parse(R"(["set_property","speed",1.5])"));
    std::tie(ok, value) = f.call("player_audio_devices", {{"instance", "main"}});
    EXPECT_EQ(value, Json::parse(R"(["get_property","audio-device-list"])"));
    // Subtitles are added with the select flag.
    std::tie(ok, value) = f.call("player_add_subtitle", {{"instance", "main"}, {"path", "/tmp/s.srt"}});
    EXPECT_EQ(peer.requests().back()["command"], Json::parse(R"(["sub-add","/tmp/s.srt","select"])"));
}

TEST(MpvCommands, ScreenshotFolderFromUserProfile) {
    CommandsFixture f;
    const char* old = std::getenv("USERPROFILE");
    // The old value is kept so the process environment can be restored at the end.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;

    ::unsetenv("USERPROFILE");
    auto [ok, value] = f.call("player_screenshot", {{"instance", "main"}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "environment variable not found");

    ::setenv("USERPROFILE", (f.app.dir() / "home\xff").c_str(), 1);
    std::tie(ok, value) = f.call("player_screenshot", {{"instance", "main"}});
    // The trailing 0xFF byte is not valid UTF-8. The error quotes the path with that byte written
    // as \xFF.
    EXPECT_EQ(value, "environment variable was not valid unicode: \"" + (f.app.dir() / "home").string() + "\\xFF\"");

    const auto home = f.app.dir() / "home";
    ::setenv("USERPROFILE", home.c_str(), 1);
    // The folder is made before the instance is looked up.
    std::tie(ok, value) = f.call("player_screenshot", {{"instance", "main"}});
    EXPECT_EQ(value, "player 'main' is not running");
    // The folder exists even though the call then failed on the instance lookup.
    EXPECT_TRUE(std::filesystem::is_directory(home / "Pictures" / "Orvane Player"));

    FakeMpvPeer peer(echo_data);
    add_instance(f.mpv(), "main", peer);
    std::tie(ok, value) = f.call("player_screenshot", {{"instance", "main"}});
    ASSERT_TRUE(ok) << value.dump();
    const std::string path = value.get<std::string>();
    // The file gets a capture- prefix and a .png suffix inside that folder, and the same path goes
    // to mpv with the video flag.
    EXPECT_TRUE(path.starts_with((home / "Pictures" / "Orvane Player" / "capture-").string())) << path;
    EXPECT_TRUE(path.ends_with(".png"));
    EXPECT_EQ(peer.requests().back()["command"], Json::array({"screenshot-to-file", path, "video"}));

    // Puts USERPROFILE back as it was, or removes it if it was unset.
    if (saved) {
        ::setenv("USERPROFILE", saved->c_str(), 1);
    } else {
        ::unsetenv("USERPROFILE");
    }
}

TEST(MpvCommands, StopWithQuitForgetsTheHostWindow) {
    CommandsFixture f;
    FakeMpvPeer peer(echo_data);
    add_instance(f.mpv(), "pip", peer, true);
    // Registers a host window for the instance, so the test can see it cleared later.
    f.mpv().host_windows["pip"] = 42;
    auto [ok, value] = f.call("player_is_running", {{"instance", "pip"}});
    EXPECT_EQ(value, true);
    // Without quit, stop sends mpv's stop command and keeps the instance.
    std::tie(ok, value) = f.call("player_stop", {{"instance", "pip"}});
    EXPECT_TRUE(ok);
    EXPECT_EQ(peer.requests().back()["command"], Json::array({"stop"}));
    // With quit, the stop sequence runs and removes both the instance and its host window entry.
    std::tie(ok, value) = f.call("player_stop", {{"instance", "pip"}, {"quit", true}});
    EXPECT_TRUE(ok);
    EXPECT_TRUE(f.mpv().host_windows.empty());
    std::tie(ok, value) = f.call("player_is_running", {{"instance", "pip"}});
    EXPECT_EQ(value, false);
}

}  // namespace
}  // namespace orvane
