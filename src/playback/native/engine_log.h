#pragma once
// libVLC's own messages go to the program's log, never to the terminal.
#include <cstdarg>
#include <string>
#include <string_view>

namespace orvane::native_video {

inline constexpr std::string_view kEngineLogTarget = "korvalink_lib::libvlc";

// One message of libVLC from its printf-style pattern, whole however long.
std::string format_engine_message(const char* fmt, va_list ap);

// True for the levels that reach the log: warnings and errors. Notices and
// debug chatter count as debug level, below what the log keeps.
bool engine_level_logged(int vlc_level);

// Writes one warning or error of the module. The same message repeated back
// to back (an output retried again and again) is written once.
void log_engine_message(int vlc_level, std::string_view module, std::string_view text);

}  // namespace orvane::native_video
