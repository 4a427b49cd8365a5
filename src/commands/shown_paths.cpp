/*
 * Decides whether a path from the page may be opened or revealed on the desktop.
 * checked_shown_path first rejects anything but an absolute name without a NUL byte. It then
 * resolves the name with links followed and checks its kind against the use. The result is
 * accepted when it lies in the data folder or the recordings folder, each resolved the same way,
 * or, for a revealed file only, when the database names it as a recording. A missing entry gets
 * its own message; every other refusal shares one text.
 */
#include "commands/shown_paths.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/app_state.h"
#include "core/db.h"
#include "core/error.h"
#include "recorder/recorder.h"
#include "settings/recordings_folder.h"
#include "settings/settings_store.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

constexpr const char* kRefused =
    "Chemin refusé : seuls le dossier des données, le dossier des enregistrements et leurs fichiers peuvent être "
    "ouverts";

// canonical fails on a missing entry or a broken link; the error code turns that into an empty
// result instead of an exception.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return real;
}

// Compares whole path components, not characters: /data/rec holds /data/rec/a.ts but not
// /data/recordings, and a folder counts as inside itself.
bool inside(const fs::path& item, const fs::path& folder) {
    auto [stop, rest] = std::mismatch(folder.begin(), folder.end(), item.begin(), item.end());
    return stop == folder.end();
}

bool in_a_shown_folder(AppState& state, const fs::path& item) {
    std::vector<fs::path> folders;
    if (!state.data_dir.empty()) folders.push_back(state.data_dir);
    if (state.settings) folders.push_back(recordings_dir(state.settings->snapshot()));
    for (const auto& folder : folders) {
        // A relative folder would resolve against the working directory, so it is never used as a
        // bound.
        if (!folder.is_absolute()) continue;
        if (auto real = resolved(folder); real && inside(item, *real)) return true;
    }
    return false;
}

bool names_a_recording(AppState& state, const std::string& path, const fs::path& real) {
    if (!state.db) return false;
    try {
        auto conn = state.db->lock();
        return is_recording_file(*conn, path) || is_recording_file(*conn, real.string());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

fs::path checked_shown_path(AppState& state, const std::string& path, ShownPathUse use) {
    // Only absolute names of existing entries: never an option, an address or
    // a name relative to wherever the program was started.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) throw Error(kRefused);
    const auto real = resolved(path);
    if (!real) throw Error("Introuvable : " + path);
    std::error_code ec;
    const bool folder = fs::is_directory(*real, ec);
    if (use == ShownPathUse::Open && !folder) throw Error(kRefused);
    if (!folder && !fs::is_regular_file(*real, ec)) throw Error(kRefused);
    if (in_a_shown_folder(state, *real)) return *real;
    if (use == ShownPathUse::Reveal && !folder && names_a_recording(state, path, *real)) return *real;
    throw Error(kRefused);
}

}  // namespace orvane
