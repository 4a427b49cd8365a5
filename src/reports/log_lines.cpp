// The end of the log file, as the reports and the diagnostics attach it.
#include "core/utf8.h"
#include "reports/reports_internal.h"

namespace orvane {

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(start, stop - start);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> read_last_lines(const std::filesystem::path& file, std::size_t n) {
    // The log is cut back to nothing at start once it passes 5 MiB, so it
    // is read whole; a file far past that is not read at all.
    std::string text;
    try {
        text = read_file_limited(file, 64u * 1024 * 1024);
    } catch (const std::exception&) {
        return {};
    }
    if (!is_valid_utf8(text)) return {};
    std::vector<std::string> lines = split_lines(text);
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

}  // namespace orvane
