#pragma once
// A private scratch folder under the system's temporary folder, removed
// with everything in it when the object goes (owner rights given back first,
// so a test that locked a folder does not leave it behind).
#include <filesystem>
#include <string>

namespace orvane::test {

class ScratchDir {
public:
    // The folder is named orvane-<label>-XXXXXX; throws when it cannot be made.
    explicit ScratchDir(const std::string& label = "test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace orvane::test
