/*
 * Formats libVLC's printf-style messages in full, keeps only warnings and errors, and writes them
 * to the program log under one target, skipping a line identical to the one written just before
 * it. Formatting tries a 256-byte stack buffer first and, when the text is longer, formats again
 * into a string sized by the first pass.
 */
#include "playback/native/engine_log.h"

#include <vlc/vlc.h>

#include <cstdio>
#include <mutex>

#include "core/log.h"

namespace orvane::native_video {

std::string format_engine_message(const char* fmt, va_list ap) {
    va_list again;
    // The first vsnprintf consumes ap, so the second pass needs this copy.
    va_copy(again, ap);
    char small[256];
    const int size = std::vsnprintf(small, sizeof small, fmt, ap);
    std::string text;
    // When formatting fails, the raw pattern is logged instead.
    if (size < 0) {
        text = fmt;
    } else if (static_cast<std::size_t>(size) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(size));
    } else {
        text.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, again);
        text.resize(static_cast<std::size_t>(size));
    }
    va_end(again);
    return text;
}

bool engine_level_logged(int vlc_level) { return vlc_level >= LIBVLC_WARNING; }

void log_engine_message(int vlc_level, std::string_view module, std::string_view text) {
    if (!engine_level_logged(vlc_level)) return;
    std::string line;
    line.reserve(module.size() + text.size() + 2);
    line.append(module.empty() ? std::string_view("libvlc") : module).append(": ").append(text);
    {
        // libVLC logs from its own threads.
        static std::mutex mutex;
        static std::string last;
        std::lock_guard lock(mutex);
        // The previous line is shared by all threads, so a repeat is skipped even when another
        // thread wrote the first copy.
        if (line == last) return;
        last = line;
    }
    log::write(vlc_level >= LIBVLC_ERROR ? log::Level::Error : log::Level::Warn, kEngineLogTarget, line);
}

}  // namespace orvane::native_video
