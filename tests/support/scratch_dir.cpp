/*
 * Creates a uniquely named folder under the system temporary folder with mkdtemp. On destruction
 * it gives the owner full rights on that folder and on every folder below it, then removes it all.
 * Errors go into error codes, so the destructor never throws.
 */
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
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(path_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // Links to folders are skipped, so rights are only added to real folders inside the
        // scratch folder.
        if (it->is_directory(kind) && !it->is_symlink(kind))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, kind);
    }
    fs::remove_all(path_, ec);
}

}  // namespace orvane::test
