#pragma once
// Peak memory of the running benchmark, read from /proc.
#include <fstream>
#include <string>

namespace orvane::bench {

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:"), or -1.
inline long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Starts a new peak ("VmHWM:") from the current resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace orvane::bench
