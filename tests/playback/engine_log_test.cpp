// libVLC's messages in the program's log: warnings and errors at their level,
// chatter left out, a message repeated back to back written once, and long
// messages whole.
#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <cstdarg>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "playback/native/engine_log.h"
#include "support/scratch_dir.h"

namespace orvane::native_video {
namespace {

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format_engine_message(fmt, ap);
    va_end(ap);
    return text;
}

TEST(EngineLog, WritesWarningsAndErrorsOnceEachAndDropsTheChatter) {
    test::ScratchDir dir("engine-log");
    ASSERT_TRUE(log::open_log_file(dir.path() / "korvalink.log"));
    log_engine_message(LIBVLC_DEBUG, "main", "creating demux");
    log_engine_message(LIBVLC_NOTICE, "main", "playlist is empty");
    log_engine_message(LIBVLC_ERROR, "alsa", "cannot open ALSA device");
    log_engine_message(LIBVLC_ERROR, "alsa", "cannot open ALSA device");
    log_engine_message(LIBVLC_WARNING, "", "late picture");
    log_engine_message(LIBVLC_ERROR, "alsa", "cannot open ALSA device");
    log::close_log();

    std::ifstream in(dir.path() / "korvalink.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ERROR korvalink_lib::libvlc] alsa: cannot open ALSA device",
                         "WARN  korvalink_lib::libvlc] libvlc: late picture",
                         "ERROR korvalink_lib::libvlc] alsa: cannot open ALSA device",
                     }));
}

TEST(EngineLog, FormatsMessagesOfAnyLength) {
    EXPECT_EQ(format("HTTP %d error", 404), "HTTP 404 error");
    const std::string long_text(5000, 'x');
    EXPECT_EQ(format("cannot open %s (%s)", long_text.c_str(), "No such file"), "cannot open " + long_text + " (No such file)");
}

}  // namespace
}  // namespace orvane::native_video
