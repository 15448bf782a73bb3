#pragma once
// A private folder for test files, so that tests running side by side never share a path.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ostraline::test::support {

// A fresh folder under the system's temporary directory, "ostraline-<label>-XXXXXX" (the label says
// which tests left one behind), removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& label) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("ostraline-" + label + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace ostraline::test::support
