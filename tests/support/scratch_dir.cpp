#include "support/scratch_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace orvane::test {

ScratchDir::ScratchDir(const std::string& label) {
    std::string tmpl = (std::filesystem::temp_directory_path() / ("orvane-" + label + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace orvane::test
