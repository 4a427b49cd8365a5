// settings.json: any text either reads or is refused with SettingsReadError,
// and what the program writes reads back and writes out the same again.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "settings/settings.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Settings read;
    try {
        read = settings_from_json_text(fuzz::as_text(data, size));
    } catch (const SettingsReadError&) {
        return 0;  // the program starts on defaults with a warning
    }
    std::string written = settings_to_file_text(read);
    Settings again;
    try {
        again = settings_from_json_text(written);
    } catch (const SettingsReadError&) {
        fuzz::broken("a written settings file is refused");
    }
    if (settings_to_file_text(again) != written) fuzz::broken("a written settings file reads back different");
    return 0;
}
