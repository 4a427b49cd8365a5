// What the reports say about this computer: its model, its system and the
// video engine.
#include <sys/utsname.h>
#include <unistd.h>
#include <vlc/libvlc.h>

#include <fstream>
#include <sstream>

#include "core/utf8.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"

namespace orvane {

namespace {

// Strips leading and trailing ASCII white space; text that is empty or all white space gives an
// empty string.
std::string trimmed(std::string text) {
    const char* space = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Reads at most the first 4096 bytes of the file. A missing or unreadable file gives an empty
// string, and bytes that are not UTF-8 are replaced by utf8_lossy.
std::string read_small_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return utf8_lossy(text);
}

// A value of os-release: unquoted, with its backslash escapes undone.
std::string os_release_value(std::string value) {
    // Only a value that starts and ends with the same quote mark is unquoted; any other value is
    // returned as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        char quote = value.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            // Inside double quotes a backslash is dropped and the next character is kept as is, so
            // "a\"b" gives a"b. A backslash just before the closing quote is kept, and single
            // quotes undo no escapes.
            if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return value;
}

}  // namespace

std::string local_device_model() {
    // The firmware's product name is the model; machines without one (most
    // virtual ones answer a placeholder) fall back to the computer's name.
    std::string product = trimmed(read_small_file("/sys/class/dmi/id/product_name"));
    if (!product.empty() && product != "To Be Filled By O.E.M." && product != "System Product Name") {
        std::string vendor = trimmed(read_small_file("/sys/class/dmi/id/sys_vendor"));
        // The vendor is put in front unless the product name already begins with it, so vendor
        // "Acme" and product "Box 5" give "Acme Box 5".
        if (!vendor.empty() && product.rfind(vendor, 0) != 0) return vendor + " " + product;
        return product;
    }
    char host[256] = {};
    // Passing one byte less than the buffer keeps a terminating zero even when the name is
    // truncated.
    if (::gethostname(host, sizeof host - 1) == 0) {
        std::string name = trimmed(utf8_lossy(host));
        if (!name.empty()) return name;
    }
    return "Linux";
}

std::string os_pretty_name() {
    // The first file with a non-empty PRETTY_NAME wins; if neither file has one, the result is
    // "Linux".
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::istringstream in(read_small_file(path));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                // 12 is the length of "PRETTY_NAME=".
                std::string value = trimmed(os_release_value(trimmed(line.substr(12))));
                if (!value.empty()) return value;
            }
        }
    }
    return "Linux";
}

std::string kernel_release() {
    struct utsname names{};
    // An empty string means uname failed.
    if (::uname(&names) != 0) return {};
    return utf8_lossy(names.release);
}

std::string engine_version() {
    // A null version from libvlc gives an empty string.
    const char* version = libvlc_get_version();
    return version ? utf8_lossy(version) : std::string();
}

}  // namespace orvane
