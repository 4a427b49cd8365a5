#pragma once
// Pieces of the reports area that only the area and its tests use.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane {

class Connection;
struct Settings;

inline constexpr const char* kBuiltInReportBaseUrl = "https://api.orvaneplayer.app";
inline constexpr const char* kReportPath = "/api/v1/device/report";
inline constexpr const char* kPublicInfoPath = "/api/public/info";
inline constexpr const char* kLogFileName = "korvalink.log";

// Limits of the texts of a report, in bytes.
inline constexpr std::size_t kMessageLimit = 500;
inline constexpr std::size_t kDetailsLimit = 8000;
inline constexpr std::size_t kLogTailLimit = 8000;
inline constexpr std::size_t kDeviceModelLimit = 100;
inline constexpr std::size_t kOsVersionLimit = 60;
inline constexpr std::size_t kReportLogLines = 60;
inline constexpr std::size_t kDiagnosticsLogLines = 80;
// Automatic reports remembered per run; once full, no more go out.
inline constexpr std::size_t kSentReportLimit = 30;

// Empties the register of automatic reports sent in this run (each test
// starts as a fresh run would).
void reset_sent_reports_for_tests();

// The text without Unicode white space at both ends.
std::string trim_white_space(std::string_view text);

// The last n lines of a text file, oldest first: a line ends at "\n", a "\r"
// before it is dropped, a final "\n" opens no further line. A missing or
// unreadable file, or one that is not UTF-8, gives no line.
std::vector<std::string> read_last_lines(const std::filesystem::path& file, std::size_t n);

// Splits a text into lines as read_last_lines does.
std::vector<std::string> split_lines(std::string_view text);

// The secrets the program holds that must never leave the machine in a
// report: playlist passwords, Stalker MAC addresses and portal tokens, the
// proxy password, the metadata services' keys and tokens. The caller holds
// the database lock.
std::vector<std::string> known_secrets(Connection& conn, const Settings& settings);

// Replaces every occurrence of each secret (also percent-encoded, and
// ignoring ASCII case for MAC-like values) with "***". Values shorter than
// four bytes are left alone: they would match ordinary words.
std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets);

// The distribution's pretty name (os-release) and the kernel release.
std::string os_pretty_name();
std::string kernel_release();
// The libVLC version text of the engine this program plays with.
std::string engine_version();

// One playlist line of the diagnostics text: the error as an escaped,
// quoted text inside "Some(...)", or "None".
std::string debug_quoted(std::string_view text);

// The backup document's text: members of every object in ascending byte
// order, two-space indent, UTF-8 unescaped, no final newline.
std::string backup_text(const Json& document);

// The whole file. Throws Error with the system's text, or FileTooLarge when
// it holds more than max_bytes.
struct FileTooLarge : std::runtime_error {
    FileTooLarge() : std::runtime_error("file too large") {}
};
std::string read_file_limited(const std::filesystem::path& path, std::size_t max_bytes);

// Writes text to a sibling temporary file (mode 0600), flushes it and moves
// it over path. Throws Error with the system's text; the earlier file at path
// is never touched on failure.
void write_file_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace orvane
