#pragma once
// The crash hook: a fatal error (an uncaught exception, a failed internal
// check, a fatal signal) leaves its text in pending-crash.txt so the next
// start can report it. The text is the message ("panic" when there is none),
// a line feed, and the source location "file:line".
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr const char* kPendingCrashFile = "pending-crash.txt";

// The file's text for one crash.
std::string crash_text(std::string_view message, std::string_view location);

// Writes the crash text to path, replacing any older one; failures are ignored.
void write_pending_crash(const std::filesystem::path& path, std::string_view message, std::string_view location);

// Installs the hook for the process: std::terminate and the fatal signals
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL). The handlers in force before
// are kept and run after the text is written.
void install_crash_hook(const std::filesystem::path& crash_file);

// A failed internal check: records the crash with the caller's location, logs
// it, and aborts the process.
[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location where = std::source_location::current());

}  // namespace orvane
