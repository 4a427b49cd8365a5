#pragma once
// The program's log: one file, one line per record at level information and
// above. Without an open file every record is dropped.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::log {

enum class Level { Info, Warn, Error };

// Deletes the file first when it is larger than 5 MiB, then opens it for
// appending. Answers false (and installs nothing) when it cannot be opened.
bool open_log_file(const std::filesystem::path& path);
// Closes the file; later records are dropped until the next open.
void close_log();

void write(Level level, std::string_view target, std::string_view message);

inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }

// Formats one record exactly as it is written (line feed included).
std::string format_record(long long unix_seconds, Level level, std::string_view target, std::string_view message);

// The last n lines of the log file, oldest first (reports attach them).
std::vector<std::string> tail(std::size_t n);

// Targets used across the program.
inline constexpr std::string_view kCore = "korvalink_lib";
inline constexpr std::string_view kGentle = "korvalink_lib::gentle";
inline constexpr std::string_view kSync = "korvalink_lib::sync";

}  // namespace orvane::log
