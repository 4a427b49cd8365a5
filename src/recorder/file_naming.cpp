// What recording files are called and how their names are reserved.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"
#include "recorder/recorder.h"
#include "recorder/recorder_internal.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameChars = 120;
constexpr std::size_t kMaxNameBytes = 255;  // one path component on Linux file systems

bool is_forbidden(char32_t c) {
    switch (c) {
        case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
            return true;
        default:
            return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

// Unicode white space and dots from both ends, until neither is left there:
// a name of dots and blanks leaves nothing.
std::string_view trim_blanks_and_dots(std::string_view text) {
    for (;;) {
        std::string_view t = trim_unicode(text);
        while (!t.empty() && t.front() == '.') t.remove_prefix(1);
        while (!t.empty() && t.back() == '.') t.remove_suffix(1);
        if (t.size() == text.size()) return t;
        text = t;
    }
}

// Bytes of text up to at most max_bytes, never splitting a character.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}


}  // namespace

std::string sanitize_file_name(std::string_view name) {
    std::string replaced;
    replaced.reserve(name.size());
    for (char32_t c : decode_utf8_lossy(name)) append_utf8(replaced, is_forbidden(c) ? U'_' : c);
    const std::string_view trimmed = trim_blanks_and_dots(replaced);
    if (trimmed.empty()) return "enregistrement";
    std::string out;
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < trimmed.size() && chars < kMaxNameChars; ++chars) {
        const Utf8Step step = next_utf8(trimmed, pos);
        out.append(trimmed.substr(pos, step.length));
        pos += step.length;
    }
    return out;
}

std::string fill_file_name_template(std::string_view templ, std::string_view channel, std::string_view title,
                                    std::string_view date) {
    auto replace_all = [](std::string text, std::string_view key, std::string_view value) {
        std::string out;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(key, from)) != std::string::npos; from = at + key.size()) {
            out.append(text, from, at - from);
            out.append(value);
        }
        out.append(text, from, std::string::npos);
        return out;
    };
    std::string name = replace_all(std::string(templ), "{channel}", channel);
    name = replace_all(std::move(name), "{title}", title);
    return replace_all(std::move(name), "{date}", date);
}

std::string file_name_date(std::int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H-%M", &local);
    return std::string(buf, n);
}

std::string numbered_file_name(std::string_view stem, int number, std::string_view extension) {
    std::string suffix = number > 0 ? " (" + std::to_string(number) + ")" : std::string();
    suffix += ".";
    suffix += extension;
    const std::size_t budget = suffix.size() < kMaxNameBytes ? kMaxNameBytes - suffix.size() : 0;
    std::string name(cut_at_char_boundary(stem, budget));
    return name + suffix;
}

fs::path reserve_output_file(const fs::path& folder, std::string_view stem, std::string_view extension) {
    for (int n = 0; n < 10000; ++n) {
        const fs::path candidate = folder / numbered_file_name(stem, n, extension);
        // O_EXCL with O_CREAT refuses any existing entry, a link included, so
        // a planted link is never followed and two recordings never share a file.
        // The file is the user's alone, like everything else the program writes.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) throw Error("Impossible de créer le fichier d'enregistrement : " +
                                         std::string(std::strerror(errno)));
    }
    throw Error("Impossible de créer le fichier d'enregistrement : trop de fichiers de ce nom");
}

}  // namespace orvane
